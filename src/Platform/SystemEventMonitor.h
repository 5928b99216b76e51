#pragma once

#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "Platform/StopBeforeExit.h"
#include "Platform/SystemEventSource.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace vantrel {

// Watches the system for the events of SystemEventSource, on one thread of
// its own:
//  - day: a real-time timer armed for the next local midnight;
//  - system clock: the same timer, created with TFD_TIMER_CANCEL_ON_SET, is
//    cancelled by the kernel whenever the wall clock is set;
//  - time zone: an inotify watch on the directory holding /etc/localtime;
//    when the link is replaced, ICU's default zone is reset first, so the
//    handlers already see the new zone.
// Wake from sleep arrives over D-Bus (logind's PrepareForSleep), which the
// application listens to; it calls notify(SystemEvent::wake).
class SystemEventMonitor final : public SystemEventSource {
public:
    struct Options {
        std::filesystem::path zoneDirectory = "/etc";
        std::string zoneFileName = "localtime";
        // Runs on the monitor's thread before a time-zone event is sent.
        std::function<void()> onTimeZoneChange;
        // The calendar whose midnight ends a day (the current one when empty).
        std::function<PlatformCalendar()> makeCalendar;
        bool watchesClock = true;
    };

    SystemEventMonitor();
    explicit SystemEventMonitor(Options options);
    // Stops the thread and joins it; so does the way out of the process,
    // before any object of static storage duration is destroyed
    // (StopBeforeExit).
    ~SystemEventMonitor() override;

    // Starts watching; false when neither the timer nor the zone watch could
    // be set up. A second call does nothing and answers true.
    bool start();
    void stop();

    // The start of the local day after the one holding `now`.
    static Instant nextDayBoundary(Instant now, const PlatformCalendar& calendar);

private:
    void run();
    bool armTimer();

    Options options_;
    int timerFD_ = -1;
    int inotifyFD_ = -1;
    int stopFD_ = -1;
    std::thread thread_;
    bool started_ = false;
    std::optional<StopBeforeExit> stopBeforeExit_;
};

} // namespace vantrel
