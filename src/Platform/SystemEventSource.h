#pragma once

#include "Platform/Signal.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace vantrel {

// A change of the system that invalidates what was computed from "now":
// the system time zone, the wall clock being set, a new local day, a wake
// from sleep.
enum class SystemEvent { timeZone, systemClock, day, wake };

// "time zone", "system clock", "day", "wake".
std::string_view reasonText(SystemEvent event);

// Hands system events to its subscribers. This base class only delivers what
// notify() is given (tests and the app's own D-Bus listeners use it as is);
// SystemEventMonitor feeds it from the system.
//
// Thread-safe. Handlers run on the notifying thread, outside any lock of the
// source; once Subscription::reset() (or its destructor) returns, the
// handler is not running on another thread and is never called again.
class SystemEventSource {
public:
    using Handler = std::function<void(SystemEvent)>;

    // Once reset() (or the destructor) returns, the handler is not running
    // on another thread and is never called again.
    using Subscription = Connection;

    SystemEventSource();
    virtual ~SystemEventSource();
    SystemEventSource(const SystemEventSource&) = delete;
    SystemEventSource& operator=(const SystemEventSource&) = delete;

    [[nodiscard]] Subscription subscribe(Handler handler);
    void notify(SystemEvent event);
    std::size_t subscriberCount() const;

private:
    Signal<SystemEvent> events_;
};

} // namespace vantrel
