/*
 * Keeps tasks in a map sorted by due time and then id, and runs them only inside the calls that
 * drive it. runOneDue takes one task whose time has come; runUntilIdle repeats that, and the
 * advance calls alternate it with moves of the clock. The mutex guards both maps and the id
 * counter and is released before a task runs, so a task may itself post or cancel.
 */
#include "Platform/ManualExecutor.h"

#include "Platform/ExecutorSupport.h"

#include <utility>

namespace vantrel {

namespace {
FakeClock::Duration dueAfter(FakeClock::Duration now, Executor::Duration delay)
{
    return executor_detail::addSaturating(now, delay);
}
} // namespace

ManualExecutor::ManualExecutor(std::shared_ptr<FakeClock> clock)
    : clock_(clock ? std::move(clock) : std::make_shared<FakeClock>())
{}

void ManualExecutor::post(Task task)
{
    if (!task)
        return;
    std::lock_guard lock(mutex_);
    // Immediate tasks get an id for ordering but no entry in delayed_, so cancel() does not find
    // them.
    queue_.emplace(std::make_pair(clock_->now(), ++lastId_), std::move(task));
}

Executor::TaskId ManualExecutor::postAfter(Duration delay, Task task)
{
    if (!task)
        return 0;
    const auto due = dueAfter(clock_->now(), delay);
    std::lock_guard lock(mutex_);
    // Ids start at 1, which leaves 0 free to mean that nothing was queued.
    const TaskId id = ++lastId_;
    queue_.emplace(std::make_pair(due, id), std::move(task));
    delayed_.emplace(id, due);
    return id;
}

bool ManualExecutor::cancel(TaskId id)
{
    std::lock_guard lock(mutex_);
    auto found = delayed_.find(id);
    if (found == delayed_.end())
        return false;
    queue_.erase(std::make_pair(found->second, id));
    delayed_.erase(found);
    return true;
}

bool ManualExecutor::isCurrent() const
{
    return executor_detail::CurrentExecutorScope::isCurrent(this);
}

bool ManualExecutor::runOneDue()
{
    Task task;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty())
            return false;
        auto first = queue_.begin();
        if (first->first.first > clock_->now())
            return false;
        task = std::move(first->second);
        // Reads the id through the iterator, so it must precede the queue erase; for an immediate
        // task it removes nothing.
        delayed_.erase(first->first.second);
        queue_.erase(first);
    }
    executor_detail::CurrentExecutorScope scope(this);
    task();
    return true;
}

std::size_t ManualExecutor::runUntilIdle()
{
    std::size_t count = 0;
    while (runOneDue())
        ++count;
    return count;
}

std::size_t ManualExecutor::advance(Duration step)
{
    const auto target = dueAfter(clock_->now(), step);
    std::size_t count = runUntilIdle();
    // The clock stops at each due time on the way. From 0 with tasks due at 2 s and 5 s, a step of
    // 3 s goes to 2 s, runs the first, then ends at 3 s with the other still queued.
    for (;;) {
        std::optional<Duration> nextDue;
        {
            std::lock_guard lock(mutex_);
            if (!queue_.empty())
                nextDue = queue_.begin()->first.first;
        }
        if (!nextDue || *nextDue > target)
            break;
        clock_->advanceTo(*nextDue);
        count += runUntilIdle();
    }
    clock_->advanceTo(target);
    return count + runUntilIdle();
}

std::size_t ManualExecutor::advance(double seconds)
{
    return advance(durationFromSeconds(seconds));
}

std::size_t ManualExecutor::advanceToNext()
{
    std::optional<Duration> nextDue;
    {
        std::lock_guard lock(mutex_);
        if (!queue_.empty())
            nextDue = queue_.begin()->first.first;
    }
    if (!nextDue)
        return 0;
    clock_->advanceTo(*nextDue);
    return runUntilIdle();
}

std::size_t ManualExecutor::pendingCount() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

std::optional<Executor::Duration> ManualExecutor::nextDelay() const
{
    std::lock_guard lock(mutex_);
    if (queue_.empty())
        return std::nullopt;
    const auto due = queue_.begin()->first.first;
    const auto now = clock_->now();
    // A shared clock may already have passed the due time, so the difference is clamped at zero.
    return due > now ? due - now : Duration::zero();
}

} // namespace vantrel
