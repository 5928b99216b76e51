#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace vantrel {

// A place where work runs: the main queue (the app's Qt-backed one, or a
// ManualExecutor in tests) or the event service's own SerialExecutor.
//
// Tasks posted to one executor run one at a time, in the order of their due
// time; tasks with the same due time run in the order they were posted.
// Every member may be called from any thread.
class Executor {
public:
    using Task = std::function<void()>;
    // Identifies a delayed task for cancel(). Never 0; 0 means "no task".
    using TaskId = std::uint64_t;
    using Duration = std::chrono::nanoseconds;

    virtual ~Executor() = default;

    // Runs the task as soon as the tasks before it have run.
    virtual void post(Task task) = 0;

    // Runs the task once the delay has passed (a negative delay counts as 0).
    // Returns an id that cancel() accepts; 0 when the executor no longer
    // accepts work (it is shutting down) and the task was dropped.
    virtual TaskId postAfter(Duration delay, Task task) = 0;

    // Same, with the delay in seconds. NaN and negative delays count as 0;
    // delays too large for a 64-bit count of nanoseconds saturate.
    TaskId postAfter(double seconds, Task task) { return postAfter(durationFromSeconds(seconds), std::move(task)); }

    // Drops a task posted with postAfter that has not started. Returns true
    // when it was dropped; false when it already ran, is running, was
    // cancelled before, or the id is unknown. Never waits for a running task.
    virtual bool cancel(TaskId id) = 0;

    // True while the calling code runs inside a task of this executor.
    virtual bool isCurrent() const = 0;

    // Converts seconds to a duration: NaN and negative values give 0, values
    // beyond the range saturate at the largest duration.
    static Duration durationFromSeconds(double seconds);
};

} // namespace vantrel
