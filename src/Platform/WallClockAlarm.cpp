#include "Platform/WallClockAlarm.h"

namespace vantrel {

ExecutorWallClockAlarm::ExecutorWallClockAlarm(Executor& executor, std::function<Instant()> now)
    : executor_(executor), now_(std::move(now)), alive_(std::make_shared<ExecutorWallClockAlarm*>(this))
{}

ExecutorWallClockAlarm::~ExecutorWallClockAlarm()
{
    disarm();
    alive_.reset();
}

void ExecutorWallClockAlarm::arm(Instant at)
{
    disarm();
    ++armCount_;
    armedAt_ = at;
    const auto delay = std::chrono::duration_cast<Executor::Duration>(at - now_());
    std::weak_ptr<ExecutorWallClockAlarm*> weak = alive_;
    task_ = executor_.postAfter(delay, [weak] {
        auto alive = weak.lock();
        if (!alive)
            return;
        auto& self = **alive;
        self.task_ = 0;
        self.armedAt_.reset();
        if (self.handler_)
            self.handler_(Event::reached);
    });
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
