#pragma once

#include <atomic>
#include <chrono>

namespace vantrel {

// A clock for tests that moves only when told to. Its time is a count of
// nanoseconds from the moment it was made (0). ManualExecutor schedules by it
// and ServiceClock::fake() reads wall time from it. Thread-safe.
class FakeClock {
public:
    using Duration = std::chrono::nanoseconds;

    FakeClock() = default;
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    // Time passed since the clock was made.
    Duration now() const { return Duration(nanos_.load(std::memory_order_acquire)); }

    // Moves the clock forward; negative steps are ignored and the time
    // saturates at the largest duration.
    void advance(Duration step);
    void advance(double seconds);

    // Moves the clock forward to the given time; an earlier time is ignored.
    void advanceTo(Duration time);

private:
    std::atomic<Duration::rep> nanos_{0};
};

} // namespace vantrel
