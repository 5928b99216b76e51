#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace vantrel {

// The one way an object hands out callbacks that may be called after it is
// gone (posted tasks, timers, completions, callbacks stored in other
// objects). The object owns a LifetimeGuard as a member; wrap(callable)
// returns a copyable callable that calls `callable` while the guard lives and
// does nothing, returning nothing, once the guard is destroyed or ended.
//
// - Declare the guard as the object's last member, so that it ends first:
//   from the destructor's body on, no wrapped call reaches the object.
// - A wrapped callable may itself destroy the guard's owner; it must then
//   not touch the owner after that point (the guard only decides whether a
//   call starts).
// - wrap(callable) takes callables that return nothing (a dropped call has
//   no value to give); wrap(callable, otherwise) answers either way.
// - Single-threaded: the guard, its destruction and every wrapped call
//   belong to one thread (the main thread). For work on other threads use
//   Signal connections, whose reset() waits for a running call.
class LifetimeGuard {
public:
    LifetimeGuard() = default;
    ~LifetimeGuard() = default;
    LifetimeGuard(const LifetimeGuard&) = delete;
    LifetimeGuard& operator=(const LifetimeGuard&) = delete;

    // A callable that forwards its arguments to `callable` while the guard
    // lives. It accepts exactly the arguments `callable` accepts, so Qt's
    // connect() sees the callable's own parameter count.
    template <typename Callable>
    auto wrap(Callable callable) const
    {
        return [ token = std::weak_ptr<const Token>(token_), callable = std::move(callable) ]<typename... Args>(
                   Args && ... args) -> void requires std::is_invocable_v<const Callable&, Args...>
        {
            static_assert(std::is_void_v<std::invoke_result_t<const Callable&, Args...>>,
                          "a guarded call returns nothing");
            if (!token.expired())
                callable(std::forward<Args>(args)...);
        };
    }

    // A callable that returns `callable`'s result while the guard lives and
    // `otherwise`'s (called with the same arguments) after: for callers that
    // need an answer either way.
    template <typename Callable, typename Otherwise>
    auto wrap(Callable callable, Otherwise otherwise) const
    {
        return [
            token = std::weak_ptr<const Token>(token_), callable = std::move(callable), otherwise = std::move(otherwise)
        ]<typename... Args>(Args && ... args) requires std::is_invocable_v<const Callable&, Args...>
        {
            if (token.expired())
                return otherwise(std::forward<Args>(args)...);
            return callable(std::forward<Args>(args)...);
        };
    }

    // Ends the guard before its destruction, for a destructor that must stop
    // calls before its other steps: every callable, also one wrapped later,
    // drops its calls from now on.
    void end() { token_.reset(); }

private:
    struct Token {};
    std::shared_ptr<const Token> token_ = std::make_shared<const Token>();
};

} // namespace vantrel
