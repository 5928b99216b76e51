#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vantrel {

// Hands "the store changed" to every subscriber: the stores' change
// notifications. Each subscriber gets one call per notify(), on the thread
// that notifies, never while the broadcaster's own lock is held, and never
// two calls at once. Thread-safe.
class ChangeBroadcaster {
public:
    class Subscription;

    ChangeBroadcaster();
    ~ChangeBroadcaster();
    ChangeBroadcaster(const ChangeBroadcaster&) = delete;
    ChangeBroadcaster& operator=(const ChangeBroadcaster&) = delete;

    // Registers the callback until the returned subscription is dropped.
    [[nodiscard]] Subscription subscribe(std::function<void()> onChange);

    // Calls every current subscriber once.
    void notify();

    std::size_t subscriberCount() const;

    // Ending a subscription (destruction or reset()) removes it; once that
    // returns, its callback is not running on another thread and is never
    // called again. It may be ended from inside its own callback. The
    // subscription may outlive the broadcaster.
    class Subscription {
    public:
        Subscription() = default;
        ~Subscription() { reset(); }
        Subscription(Subscription&& other) noexcept = default;
        Subscription& operator=(Subscription&& other) noexcept
        {
            if (this != &other) {
                reset();
                entry_ = std::move(other.entry_);
                owner_ = std::move(other.owner_);
            }
            return *this;
        }
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

        void reset();
        bool isActive() const { return entry_ != nullptr; }

    private:
        friend class ChangeBroadcaster;
        struct Entry;
        struct Shared;
        Subscription(std::shared_ptr<Entry> entry, std::weak_ptr<Shared> owner)
            : entry_(std::move(entry)), owner_(std::move(owner))
        {}
        std::shared_ptr<Entry> entry_;
        std::weak_ptr<Shared> owner_;
    };

private:
    std::shared_ptr<Subscription::Shared> shared_;
};

} // namespace vantrel
