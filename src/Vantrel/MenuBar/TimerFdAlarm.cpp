/*
 * Turns a kernel timer's descriptor into alarm events. arm() sets an absolute time, the notifier
 * calls readable() from the event loop, and readable() reads the outcome and tells the handler.
 * armedAt_ holds an instant only while the timer is set.
 */
#include "Vantrel/MenuBar/TimerFdAlarm.h"

#include "Platform/Log.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/timerfd.h>
#include <unistd.h>

namespace vantrel {

TimerFdAlarm::TimerFdAlarm() : fd_(timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC))
{
    if (fd_ < 0) {
        Log::write(std::string("menu-bar timer unavailable: ") + std::strerror(errno));
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readable(); });
}

TimerFdAlarm::~TimerFdAlarm()
{
    // Goes first, so that it never watches a closed descriptor.
    notifier_.reset();
    if (fd_ >= 0)
        close(fd_);
}

void TimerFdAlarm::arm(Instant at)
{
    if (fd_ < 0)
        return;
    // A zero time would disarm the timer, so instants up to 1970 become 1 ms, long past, and fire
    // at once. 1500 ms becomes 1 s and 500,000,000 ns.
    const std::int64_t ms = std::max<std::int64_t>(millisecondsSince1970(at), 1);
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(ms / 1000);
    spec.it_value.tv_nsec = static_cast<long>((ms % 1000) * 1'000'000);
    if (timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0)
        armedAt_ = at;
    else
        armedAt_.reset();
}

void TimerFdAlarm::disarm()
{
    if (fd_ < 0)
        return;
    itimerspec off{};
    timerfd_settime(fd_, 0, &off, nullptr);
    armedAt_.reset();
}

void TimerFdAlarm::readable()
{
    std::uint64_t expirations = 0;
    const ssize_t got = read(fd_, &expirations, sizeof expirations);
    if (got < 0 && errno == ECANCELED) {
        // Comes before the handler, so that an arm() made by the handler stands.
        disarm();
        if (handler_)
            handler_(Event::clockChanged);
        return;
    }
    if (got != static_cast<ssize_t>(sizeof expirations))
        return; // nothing to read (a stale wake-up after re-arming)
    armedAt_.reset();
    if (handler_)
        handler_(Event::reached);
}

} // namespace vantrel
