#pragma once

// The application's wall-clock alarm: a timerfd on CLOCK_REALTIME armed at
// the absolute instant with TFD_TIMER_CANCEL_ON_SET, watched by a socket
// notifier on the main thread. The kernel wakes it at the wall-clock time
// also after a suspend, and cancels it when the wall clock is set, which is
// reported as a clock change. Qt's own timers run on the monotonic clock and
// would fire late after a suspend.

#include "Platform/WallClockAlarm.h"

#include <QSocketNotifier>

#include <memory>

namespace vantrel {

class TimerFdAlarm final : public WallClockAlarm {
public:
    TimerFdAlarm();
    ~TimerFdAlarm() override;
    TimerFdAlarm(const TimerFdAlarm&) = delete;
    TimerFdAlarm& operator=(const TimerFdAlarm&) = delete;

    // False when the kernel refused the timer (the alarm then never fires).
    bool isValid() const { return fd_ >= 0; }

    void setHandler(Handler handler) override { handler_ = std::move(handler); }
    void arm(Instant at) override;
    void disarm() override;
    std::optional<Instant> armedAt() const override { return armedAt_; }

private:
    void readable();

    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    Handler handler_;
    std::optional<Instant> armedAt_;
};

} // namespace vantrel
