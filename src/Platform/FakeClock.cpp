/*
 * Moves an atomic nanosecond count forward without a lock, by retrying a compare-and-exchange
 * until no other thread has interfered.
 */
#include "Platform/FakeClock.h"

#include "Platform/Executor.h"
#include "Platform/ExecutorSupport.h"

namespace vantrel {

void FakeClock::advance(Duration step)
{
    if (step <= Duration::zero())
        return;
    auto current = nanos_.load(std::memory_order_acquire);
    for (;;) {
        const auto next = executor_detail::addSaturating(Duration(current), step);
        if (nanos_.compare_exchange_weak(current, next.count(), std::memory_order_acq_rel))
            return;
    }
}

void FakeClock::advance(double seconds)
{
    advance(Executor::durationFromSeconds(seconds));
}

void FakeClock::advanceTo(Duration time)
{
    auto current = nanos_.load(std::memory_order_acquire);
    // A failed exchange reloads current, so the loop also ends when another thread has already
    // moved the clock past time.
    while (time.count() > current) {
        if (nanos_.compare_exchange_weak(current, time.count(), std::memory_order_acq_rel))
            return;
    }
}

} // namespace vantrel
