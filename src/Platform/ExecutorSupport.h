#pragma once

// Small helpers shared by the executor implementations.

#include "Platform/Executor.h"

#include <chrono>

namespace vantrel::executor_detail {

// time + delay, saturating at the largest time point; negative delays count as 0.
template <typename TimePoint>
TimePoint addSaturating(TimePoint time, Executor::Duration delay)
{
    if (delay <= Executor::Duration::zero())
        return time;
    using Rep = typename TimePoint::duration;
    const auto room = TimePoint::max() - time;
    const auto step = std::chrono::duration_cast<Rep>(delay);
    if (step >= room)
        return TimePoint::max();
    return time + step;
}

// The same for a plain duration counted from some origin.
inline Executor::Duration addSaturating(Executor::Duration time, Executor::Duration delay)
{
    if (delay <= Executor::Duration::zero())
        return time;
    if (delay >= Executor::Duration::max() - time)
        return Executor::Duration::max();
    return time + delay;
}

// Marks the calling thread as running a task of the given executor, for
// Executor::isCurrent(). Scopes nest; the outer mark is restored on exit.
class CurrentExecutorScope {
public:
    explicit CurrentExecutorScope(const void* owner);
    ~CurrentExecutorScope();
    CurrentExecutorScope(const CurrentExecutorScope&) = delete;
    CurrentExecutorScope& operator=(const CurrentExecutorScope&) = delete;

    static bool isCurrent(const void* owner);

private:
    const void* previous_;
};

} // namespace vantrel::executor_detail
