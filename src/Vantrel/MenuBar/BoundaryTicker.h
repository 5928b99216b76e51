#pragma once

// Wakes the menu-bar item exactly when its title may change: at the next
// minute or second boundary its cadence needs, or at the plan's next change
// (its deadline), whichever comes first; and at every system change that can
// alter a date text (a new day, a new time zone, the wall clock being set, a
// wake from sleep). It never repeats: it holds at most one one-shot alarm,
// which the owner re-arms after every plan. With each wake-up it says whether
// the minute work (a full re-plan) is due or only the clock text needs an
// update.
//
// The alarm runs on the wall clock (a suspend does not delay it) and reports
// a set clock by itself. Linux has no locale-change notification, so the
// `localeChanged` reason is never produced here.
//
// Main thread only: system events arrive on the source's thread and are
// posted to the main executor; the alarm's handler runs on the main thread.

#include "CalendarCore/Planning/MenuBarTitlePlan.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/SystemEventSource.h"
#include "Platform/WallClockAlarm.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace vantrel {

class BoundaryTicker {
public:
    enum class Reason { timer, dayChanged, timeZoneChanged, clockChanged, localeChanged, wake };
    static std::string_view text(Reason reason);

    struct Tick {
        Instant now;
        Reason reason;
        bool minuteWorkDue;
        friend bool operator==(const Tick&, const Tick&) = default;
    };

    struct Clocks {
        std::function<Instant()> wall;
        // A monotonic clock that keeps counting while the system sleeps.
        std::function<std::chrono::nanoseconds()> monotonic;
        // The system's: the wall clock and CLOCK_BOOTTIME.
        static Clocks system();
    };

    // Registers with the system-event source at once.
    BoundaryTicker(WallClockAlarm& alarm, SystemEventSource& events, Executor& main, Clocks clocks);
    ~BoundaryTicker();
    BoundaryTicker(const BoundaryTicker&) = delete;
    BoundaryTicker& operator=(const BoundaryTicker&) = delete;

    // Called on the main thread for every wake-up while set.
    std::function<void(Tick)> onTick;

    // Replaces any armed alarm by one for the next wake-up: the earlier of the
    // cadence's next boundary and the deadline (a deadline at or before `now`
    // fires at once), plus 5 ms so a clock drawn then shows the new value.
    // Cadence none without a deadline arms nothing.
    void schedule(MenuBarTitlePlan::Cadence cadence, std::optional<Instant> deadline, Instant now);

    MenuBarTitlePlan::Cadence cadence() const { return cadence_; }
    const std::optional<Instant>& deadline() const { return deadline_; }
    std::optional<Instant> fireDate() const { return alarm_.armedAt(); }

    // The cadence's next boundary after `now`: none for cadence none; the next
    // whole minute, or the next whole second.
    static std::optional<Instant> boundary(MenuBarTitlePlan::Cadence cadence, Instant now);
    // The fire date that schedule() arms; none when nothing is armed.
    static std::optional<Instant> fireDate(MenuBarTitlePlan::Cadence cadence, std::optional<Instant> deadline,
                                           Instant now);

private:
    void fire(Reason reason);
    void systemEvent(SystemEvent event);
    bool minuteWorkIsDue(Instant now, Reason reason);

    WallClockAlarm& alarm_;
    Executor& main_;
    Clocks clocks_;
    MenuBarTitlePlan::Cadence cadence_ = MenuBarTitlePlan::Cadence::none;
    std::optional<Instant> deadline_;
    std::optional<std::chrono::nanoseconds> lastMinuteWork_;
    std::optional<std::int64_t> lastWallMinute_;
    SystemEventSource::Subscription subscription_;
    LifetimeGuard guard_;
};

} // namespace vantrel
