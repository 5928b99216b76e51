#pragma once

#include "Platform/Signal.h"

#include <cstddef>
#include <functional>

namespace vantrel {

// Hands "the store changed" to every subscriber: the stores' change
// notifications. Each subscriber gets one call per notify(), on the thread
// that notifies, never while the broadcaster's own lock is held, and never
// two calls at once. Thread-safe.
class ChangeBroadcaster {
public:
    // Ending a subscription (destruction or reset()) removes it; once that
    // returns, its callback is not running on another thread and is never
    // called again. It may be ended from inside its own callback. The
    // subscription may outlive the broadcaster.
    using Subscription = Connection;

    ChangeBroadcaster() = default;
    ChangeBroadcaster(const ChangeBroadcaster&) = delete;
    ChangeBroadcaster& operator=(const ChangeBroadcaster&) = delete;

    // Registers the callback until the returned subscription is dropped.
    [[nodiscard]] Subscription subscribe(std::function<void()> onChange)
    {
        return changed_.connect(std::move(onChange));
    }

    // Calls every current subscriber once.
    void notify() { changed_.notify(); }

    std::size_t subscriberCount() const { return changed_.connectionCount(); }

private:
    Signal<> changed_;
};

} // namespace vantrel
