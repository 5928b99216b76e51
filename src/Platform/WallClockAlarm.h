#pragma once

#include "CalendarCore/Time/Instant.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"

#include <functional>
#include <optional>

namespace vantrel {

// A one-shot alarm on the wall clock: it fires at an absolute instant, also
// after a suspend (the time spent asleep counts), and it tells its owner when
// the wall clock was set while it was armed (the alarm is then disarmed).
//
// Two implementations: the application's timerfd on CLOCK_REALTIME with
// TFD_TIMER_CANCEL_ON_SET (Vantrel/MenuBar/TimerFdAlarm), and
// ExecutorWallClockAlarm below, which waits with a delayed post (tests drive
// it with a ManualExecutor and a fake wall clock).
//
// Used on one thread (the main thread); the handler runs there.
class WallClockAlarm {
public:
    enum class Event { reached, clockChanged };
    using Handler = std::function<void(Event)>;

    virtual ~WallClockAlarm() = default;

    virtual void setHandler(Handler handler) = 0;
    // Replaces any armed alarm by one for `at` (an instant in the past fires
    // at once).
    virtual void arm(Instant at) = 0;
    virtual void disarm() = 0;
    // When the armed alarm fires; none while idle.
    virtual std::optional<Instant> armedAt() const = 0;
};

// The alarm as a delayed post on an executor, measured from `now()` at the
// time of arming. simulateClockChange() stands for the kernel's cancel-on-set.
class ExecutorWallClockAlarm final : public WallClockAlarm {
public:
    ExecutorWallClockAlarm(Executor& executor, std::function<Instant()> now);
    ~ExecutorWallClockAlarm() override;

    void setHandler(Handler handler) override { handler_ = std::move(handler); }
    void arm(Instant at) override;
    void disarm() override;
    std::optional<Instant> armedAt() const override { return armedAt_; }

    // Disarms and reports a clock change, as the kernel does when the wall
    // clock is set while the alarm is armed. Nothing happens while idle.
    void simulateClockChange();

    // How many times arm() was called (tests count wake-up plans with it).
    int armCount() const { return armCount_; }

private:
    Executor& executor_;
    std::function<Instant()> now_;
    Handler handler_;
    std::optional<Instant> armedAt_;
    Executor::TaskId task_ = 0;
    int armCount_ = 0;
    LifetimeGuard guard_;
};

} // namespace vantrel
