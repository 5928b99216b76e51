#pragma once

#include "Platform/Executor.h"
#include "Platform/FakeClock.h"

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace vantrel {

// An executor for tests: nothing runs until the test says so. Delayed tasks
// fall due by a FakeClock, which several manual executors (and a fake
// ServiceClock) may share. Tasks run on the thread that drives the executor,
// ordered by due time and then by posting order, so runs are deterministic.
// post/postAfter/cancel may be called from any thread.
class ManualExecutor final : public Executor {
public:
    explicit ManualExecutor(std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>());

    ManualExecutor(const ManualExecutor&) = delete;
    ManualExecutor& operator=(const ManualExecutor&) = delete;

    const std::shared_ptr<FakeClock>& clock() const { return clock_; }

    using Executor::postAfter;
    void post(Task task) override;
    TaskId postAfter(Duration delay, Task task) override;
    bool cancel(TaskId id) override;
    bool isCurrent() const override;

    // Runs every task that is due at the clock's time, including those that
    // the tasks themselves post and that are due. Returns how many ran.
    std::size_t runUntilIdle();

    // Moves the clock forward by the step, running each task as it falls due
    // with the clock set to the task's due time. Returns how many ran.
    std::size_t advance(Duration step);
    std::size_t advance(double seconds);

    // Moves the clock to the earliest pending task's due time (if later than
    // now) and runs what is due then. Returns how many ran; 0 when nothing
    // is pending.
    std::size_t advanceToNext();

    // Tasks waiting, due or not.
    std::size_t pendingCount() const;
    // Time from the clock's now until the earliest pending task is due
    // (0 when one is due already); nothing when no task is pending.
    std::optional<Duration> nextDelay() const;

private:
    bool runOneDue();

    std::shared_ptr<FakeClock> clock_;
    mutable std::mutex mutex_;
    std::map<std::pair<Duration, TaskId>, Task> queue_;
    std::unordered_map<TaskId, Duration> delayed_;
    TaskId lastId_ = 0;
};

} // namespace vantrel
