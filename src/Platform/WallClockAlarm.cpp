/*
 * Turns the wall-clock instant into a delay once, in arm(), and keeps at most one pending task,
 * with task_ at 0 meaning none.
 */
#include "Platform/WallClockAlarm.h"

namespace vantrel {

ExecutorWallClockAlarm::ExecutorWallClockAlarm(Executor& executor, std::function<Instant()> now)
    : executor_(executor), now_(std::move(now))
{}

ExecutorWallClockAlarm::~ExecutorWallClockAlarm()
{
    disarm();
}

void ExecutorWallClockAlarm::arm(Instant at)
{
    disarm();
    ++armCount_;
    armedAt_ = at;
    const auto delay = std::chrono::duration_cast<Executor::Duration>(at - now_());
    task_ = executor_.postAfter(delay, guard_.wrap([this] {
        // The state is cleared before the handler runs, so an alarm the handler arms is not wiped
        // afterwards.
        task_ = 0;
        armedAt_.reset();
        if (handler_)
            handler_(Event::reached);
    }));
}

void ExecutorWallClockAlarm::disarm()
{
    if (task_ != 0)
        executor_.cancel(task_);
    task_ = 0;
    armedAt_.reset();
}

void ExecutorWallClockAlarm::simulateClockChange()
{
    if (!armedAt_)
        return;
    disarm();
    if (handler_)
        handler_(Event::clockChanged);
}

} // namespace vantrel
