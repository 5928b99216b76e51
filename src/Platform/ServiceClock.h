#pragma once

#include "CalendarCore/Time/Instant.h"
#include "Platform/FakeClock.h"

#include <functional>
#include <memory>
#include <stop_token>

namespace vantrel {

// The event service's injectable clock: the current instant and a sleep.
// Both functions may be called from any thread.
//
// The service's own timers are delayed posts on its executor; sleep is for
// code that waits on a thread of its own.
struct ServiceClock {
    // The current instant.
    std::function<Instant()> now;
    // Waits the given number of seconds (0, negative and NaN: no wait; huge
    // values saturate). Returns false, early, when the stop token is
    // triggered (before or during the wait); true when the time passed.
    std::function<bool(double seconds, std::stop_token stop)> sleep;

    // The running application's clock: the system's wall clock and a real
    // wait.
    static ServiceClock system();

    // A clock for tests: now is origin plus the fake clock's time (to the
    // millisecond, rounded down); sleep moves the fake clock forward by the
    // duration and returns at once (false, without moving it, when stopped).
    static ServiceClock fake(std::shared_ptr<FakeClock> clock, Instant origin);
};

} // namespace vantrel
