/*
 * Builds a ServiceClock from lambdas, either over the system's clocks with a stoppable wait, or
 * over a shared FakeClock that sleep moves and now reads, so a fake sleep shows at once in the
 * reported time.
 */
#include "Platform/ServiceClock.h"

#include "Platform/Executor.h"

#include <condition_variable>
#include <mutex>

namespace vantrel {

ServiceClock ServiceClock::system()
{
    ServiceClock clock;
    clock.now = [] {
        return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    };
    clock.sleep = [](double seconds, std::stop_token stop) {
        if (stop.stop_requested())
            return false;
        const auto duration = Executor::durationFromSeconds(seconds);
        if (duration == Executor::Duration::zero())
            return true;
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // wait_for would overflow on huge durations; saturate the deadline.
        const auto start = std::chrono::steady_clock::now();
        const auto room = std::chrono::steady_clock::time_point::max() - start;
        const auto deadline = duration >= room ? std::chrono::steady_clock::time_point::max() : start + duration;
        // Nothing signals wake and the predicate stays false, so only the deadline or the stop
        // token ends the wait and spurious wake-ups are ignored. The result is false in both
        // cases, hence the separate question to the token.
        wake.wait_until(lock, stop, deadline, [] { return false; });
        return !stop.stop_requested();
    };
    return clock;
}

ServiceClock ServiceClock::fake(std::shared_ptr<FakeClock> fakeClock, Instant origin)
{
    if (!fakeClock)
        fakeClock = std::make_shared<FakeClock>();
    ServiceClock clock;
    clock.now = [fakeClock, origin] {
        // The cast drops fractions: 1.9 ms on the fake clock adds 1 ms to the origin.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(fakeClock->now()).count();
        return addingMilliseconds(origin, ms);
    };
    clock.sleep = [fakeClock](double seconds, std::stop_token stop) {
        if (stop.stop_requested())
            return false;
        fakeClock->advance(seconds);
        return true;
    };
    return clock;
}

} // namespace vantrel
