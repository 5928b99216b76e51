#pragma once

#include "Platform/Executor.h"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace vantrel {

namespace signal_detail {

// One connected slot's switch. `calling` is held while the slot runs, so that
// Connection::reset() can wait for a call in progress; it is recursive so that
// a slot may end its own connection.
struct SlotState {
    std::recursive_mutex calling;
    bool active = true; // guarded by `calling`
    virtual ~SlotState() = default;
};

// The part of a signal that outlives it while connections still point at it.
struct Registry {
    virtual ~Registry() = default;
    virtual void remove(const SlotState* slot) = 0;
};

} // namespace signal_detail

// The handle of one connection to a Signal. Move-only; dropping it ends the
// connection.
//
// Ending a connection (reset() or destruction) removes the slot from its
// signal; once that returns, the slot is not running on any thread and is
// never called again, including calls already posted to its delivery
// executor. A slot may end its own connection while it runs (the running call
// finishes; no later call happens). reset() waits for a call running on
// another thread, so do not reset while holding a lock that the slot takes.
// The handle may outlive the signal. Thread-safe for one handle per thread.
class Connection {
public:
    Connection() = default;
    ~Connection() { reset(); }
    Connection(Connection&& other) noexcept = default;
    Connection& operator=(Connection&& other) noexcept
    {
        if (this != &other) {
            reset();
            state_ = std::move(other.state_);
            registry_ = std::move(other.registry_);
        }
        return *this;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void reset();
    // True until reset (or moved from); a connection whose signal is gone
    // still counts as connected until it is reset.
    bool isConnected() const { return state_ != nullptr; }
    bool isActive() const { return isConnected(); }
    explicit operator bool() const { return isConnected(); }

private:
    template <typename... Args>
    friend class Signal;
    Connection(std::shared_ptr<signal_detail::SlotState> state, std::weak_ptr<signal_detail::Registry> registry)
        : state_(std::move(state)), registry_(std::move(registry))
    {}

    std::shared_ptr<signal_detail::SlotState> state_;
    std::weak_ptr<signal_detail::Registry> registry_;
};

// A list of callbacks ("slots") that one call of emit() calls in turn: the
// one subscription mechanism of the platform layers and the event service.
//
// - A slot connected without an executor runs on the emitting thread, inside
//   emit(), outside every lock of the signal.
// - A slot connected with an executor gets each emission posted to that
//   executor (the arguments copied), and runs there; emit() never waits for
//   it. The executor must outlive the connection.
// - Each slot sees the emissions of one emitting thread in order, and never
//   runs twice at once. Slots connected during an emit() are not called by it.
// - Destroying the signal ends every connection as reset() does (the same
//   wait applies).
//
// Every member may be called from any thread.
template <typename... Args>
class Signal {
public:
    using Slot = std::function<void(Args...)>;

    Signal() : shared_(std::make_shared<Shared>()) {}
    ~Signal() { disconnectAll(); }
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    // Ends every connection as reset() does (the same wait applies).
    void disconnectAll()
    {
        std::vector<std::shared_ptr<Entry>> entries;
        {
            std::lock_guard lock(shared_->mutex);
            entries.swap(shared_->entries);
        }
        for (const auto& entry : entries) {
            std::lock_guard calling(entry->calling);
            entry->active = false;
        }
    }

    // Calls the slot on the emitting thread at every emit().
    [[nodiscard]] Connection connect(Slot slot) { return add(nullptr, std::move(slot)); }

    // Posts a call of the slot to `deliverOn` at every emit().
    [[nodiscard]] Connection connect(Executor& deliverOn, Slot slot) { return add(&deliverOn, std::move(slot)); }

    // The same, and posts one call with `current` before any later emission:
    // for values that a new subscriber must receive at once.
    [[nodiscard]] Connection connectWithCurrent(Executor& deliverOn, Slot slot, Args... current)
    {
        auto entry = std::make_shared<Entry>(&deliverOn, std::move(slot));
        std::lock_guard lock(shared_->mutex);
        shared_->entries.push_back(entry);
        // Posted under the lock: an emit() that already sees the entry posts
        // after this.
        Entry::post(entry, std::make_tuple(std::move(current)...));
        return Connection(entry, shared_);
    }

    // Calls every slot connected now once with the arguments.
    void emit(Args... args) const
    {
        std::vector<std::shared_ptr<Entry>> entries;
        {
            std::lock_guard lock(shared_->mutex);
            entries = shared_->entries;
        }
        for (const auto& entry : entries) {
            if (entry->executor) {
                Entry::post(entry, std::make_tuple(args...));
            } else {
                entry->call(args...);
            }
        }
    }

    std::size_t connectionCount() const
    {
        std::lock_guard lock(shared_->mutex);
        return shared_->entries.size();
    }

private:
    struct Entry final : signal_detail::SlotState {
        Entry(Executor* executor_, Slot slot_) : executor(executor_), slot(std::move(slot_)) {}

        template <typename... CallArgs>
        void call(CallArgs&&... args)
        {
            std::lock_guard lock(calling);
            if (active && slot) {
                slot(std::forward<CallArgs>(args)...);
            }
        }

        static void post(const std::shared_ptr<Entry>& entry, std::tuple<std::decay_t<Args>...> args)
        {
            entry->executor->post([entry, args = std::move(args)]() mutable {
                std::apply([&entry](auto&... values) { entry->call(values...); }, args);
            });
        }

        Executor* executor;
        Slot slot;
    };

    struct Shared final : signal_detail::Registry {
        void remove(const signal_detail::SlotState* slot) override
        {
            std::lock_guard lock(mutex);
            entries.erase(std::remove_if(entries.begin(), entries.end(),
                                         [slot](const std::shared_ptr<Entry>& entry) { return entry.get() == slot; }),
                          entries.end());
        }

        mutable std::mutex mutex;
        std::vector<std::shared_ptr<Entry>> entries;
    };

    Connection add(Executor* deliverOn, Slot slot)
    {
        auto entry = std::make_shared<Entry>(deliverOn, std::move(slot));
        {
            std::lock_guard lock(shared_->mutex);
            shared_->entries.push_back(entry);
        }
        return Connection(entry, shared_);
    }

    std::shared_ptr<Shared> shared_;
};

} // namespace vantrel
