/*
 * One background thread sleeps in poll() on three descriptors: an eventfd that asks it to stop, a
 * timer set for the end of the local day, and an inotify watch on the zone directory. start()
 * opens them before the thread exists and stop() closes them after it has ended, so they need no
 * lock. Timer and zone events go through armTimer() first, then notify(), on that thread.
 */
#include "Platform/SystemEventMonitor.h"

#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformTimeZone.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace vantrel {

namespace {

void closeFD(int& fd)
{
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

SystemEventMonitor::SystemEventMonitor() : SystemEventMonitor(Options{}) {}

SystemEventMonitor::SystemEventMonitor(Options options) : options_(std::move(options))
{
    if (!options_.onTimeZoneChange) {
        options_.onTimeZoneChange = [] { PlatformTimeZone::resetCurrentToSystem(); };
    }
    if (!options_.makeCalendar) {
        options_.makeCalendar = [] { return PlatformCalendar::current(); };
    }
}

SystemEventMonitor::~SystemEventMonitor()
{
    stopBeforeExit_.reset();
    stop();
}

Instant SystemEventMonitor::nextDayBoundary(Instant now, const PlatformCalendar& calendar)
{
    const DayDate today = DayDate::containing(now, calendar);
    Instant next = today.endOfDay(calendar);
    if (next <= now) {
        // The day could not be formed in this zone; try a day later.
        next = today.addingDays(1).endOfDay(calendar);
    }
    return next;
}

bool SystemEventMonitor::armTimer()
{
    if (timerFD_ < 0) {
        return false;
    }
    const Instant now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    const Instant boundary = nextDayBoundary(now, options_.makeCalendar());
    const std::int64_t ms = millisecondsSince1970(boundary);
    // it_interval stays zero, so the timer fires once and has to be armed again after each expiry.
    // A boundary of 1,700,000,000,250 ms becomes 1,700,000,000 s and 250,000,000 ns.
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(ms / 1000);
    spec.it_value.tv_nsec = static_cast<long>((ms % 1000) * 1'000'000);
    // Expiry follows the wall clock, and setting that clock makes the next read() fail with
    // ECANCELED.
    return ::timerfd_settime(timerFD_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &spec, nullptr) == 0;
}

bool SystemEventMonitor::start()
{
    if (started_) {
        return true;
    }
    stopFD_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFD_ < 0) {
        return false;
    }
    if (options_.watchesClock) {
        timerFD_ = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
        if (timerFD_ >= 0 && !armTimer()) {
            closeFD(timerFD_);
        }
    }
    inotifyFD_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // The directory is watched, not the file: a watch on the file would stay with the old inode
    // when the link is replaced.
    if (inotifyFD_ >= 0 && ::inotify_add_watch(inotifyFD_, options_.zoneDirectory.c_str(),
                                               IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB) < 0) {
        closeFD(inotifyFD_);
    }
    if (timerFD_ < 0 && inotifyFD_ < 0) {
        closeFD(stopFD_);
        return false;
    }
    started_ = true;
    thread_ = std::thread([this] { run(); });
    if (!stopBeforeExit_)
        stopBeforeExit_.emplace([this] { stop(); });
    return true;
}

// Must not be called from a handler on the monitor's thread, because a thread cannot join itself.
void SystemEventMonitor::stop()
{
    if (!started_) {
        return;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(stopFD_, &one, sizeof one);
    if (thread_.joinable()) {
        thread_.join();
    }
    closeFD(timerFD_);
    closeFD(inotifyFD_);
    closeFD(stopFD_);
    started_ = false;
}

void SystemEventMonitor::run()
{
    // Has room for an event with the longest file name, since read() fails when the next event
    // does not fit. The alignment is needed for the cast to inotify_event below.
    alignas(inotify_event) char buffer[4096 + sizeof(inotify_event) + NAME_MAX + 1];
    while (true) {
        // poll() ignores negative descriptors, so a missing timer or watch needs no special case.
        pollfd fds[3] = {{stopFD_, POLLIN, 0}, {timerFD_, POLLIN, 0}, {inotifyFD_, POLLIN, 0}};
        const int ready = ::poll(fds, 3, -1);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        if (timerFD_ >= 0 && (fds[1].revents & POLLIN) != 0) {
            std::uint64_t expirations = 0;
            const ssize_t got = ::read(timerFD_, &expirations, sizeof expirations);
            if (got < 0 && errno == ECANCELED) {
                armTimer();
                notify(SystemEvent::systemClock);
            } else if (got == static_cast<ssize_t>(sizeof expirations)) {
                armTimer();
                notify(SystemEvent::day);
            }
        }
        if (inotifyFD_ >= 0 && (fds[2].revents & POLLIN) != 0) {
            bool zoneChanged = false;
            // Reads until the non-blocking descriptor is empty, so several changes waiting
            // together give one time-zone event.
            while (true) {
                const ssize_t length = ::read(inotifyFD_, buffer, sizeof buffer);
                if (length <= 0) {
                    break;
                }
                for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= length;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                    if (event->len > 0 && options_.zoneFileName == event->name) {
                        zoneChanged = true;
                    }
                    // The name is padded and len counts the padding: with len 16, the next record
                    // starts 32 bytes further on.
                    offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
            if (zoneChanged) {
                // With the default options, the reset has to come before armTimer(), which would
                // otherwise compute midnight in the old zone.
                options_.onTimeZoneChange();
                armTimer();
                notify(SystemEvent::timeZone);
            }
        }
    }
}

} // namespace vantrel
