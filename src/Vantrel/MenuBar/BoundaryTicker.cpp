/*
 * Turns alarm and system events into ticks for the menu-bar title. Both paths meet in fire(),
 * which reads the wall clock, lets minuteWorkIsDue() decide how much work the tick needs, and
 * calls onTick. Nothing here arms the alarm again after a tick: the owner has to call schedule()
 * for the next one. That call also stores the cadence by which later ticks are judged.
 */
#include "Vantrel/MenuBar/BoundaryTicker.h"

#include "Platform/Log.h"

#include <time.h>

namespace vantrel {

namespace {

using Cadence = MenuBarTitlePlan::Cadence;

// Rounds down below zero too, where `/` rounds towards zero: -1 over 60'000 gives -1, not 0, so
// instants before 1970 fall in the right minute.
constexpr std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

} // namespace

std::string_view BoundaryTicker::text(Reason reason)
{
    switch (reason) {
    case Reason::timer:
        return "timer";
    case Reason::dayChanged:
        return "dayChanged";
    case Reason::timeZoneChanged:
        return "timeZoneChanged";
    case Reason::clockChanged:
        return "clockChanged";
    case Reason::localeChanged:
        return "localeChanged";
    case Reason::wake:
        return "wake";
    }
    return "timer";
}

BoundaryTicker::Clocks BoundaryTicker::Clocks::system()
{
    return Clocks{
        [] { return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()); },
        [] {
            timespec ts{};
            clock_gettime(CLOCK_BOOTTIME, &ts);
            return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
        }};
}

BoundaryTicker::BoundaryTicker(WallClockAlarm& alarm, SystemEventSource& events, Executor& main, Clocks clocks)
    : alarm_(alarm), main_(main), clocks_(std::move(clocks))
{
    alarm_.setHandler(guard_.wrap([this](WallClockAlarm::Event event) {
        fire(event == WallClockAlarm::Event::reached ? Reason::timer : Reason::clockChanged);
    }));
    // Events come on the source's thread, which only posts the guarded call.
    const auto receive = guard_.wrap([this](SystemEvent event) { systemEvent(event); });
    subscription_ =
        events.subscribe([&main, receive](SystemEvent event) { main.post([receive, event] { receive(event); }); });
}

BoundaryTicker::~BoundaryTicker()
{
    subscription_.reset();
    alarm_.setHandler({});
    alarm_.disarm();
}

std::optional<Instant> BoundaryTicker::boundary(Cadence cadence, Instant now)
{
    const std::int64_t ms = millisecondsSince1970(now);
    switch (cadence) {
    case Cadence::none:
        return std::nullopt;
    case Cadence::minute:
        // Strictly after `now`: 120'000 ms, itself a whole minute, gives 180'000.
        return instantFromMilliseconds((floorDiv(ms, 60'000) + 1) * 60'000);
    case Cadence::second:
        return instantFromMilliseconds((floorDiv(ms, 1'000) + 1) * 1'000);
    }
    return std::nullopt;
}

// With minute cadence and `now` at 61'000 ms, the boundary is 120'000: a deadline of 90'000 gives
// 90'005, a past one of 30'000 gives 61'005, and none gives 120'005.
std::optional<Instant> BoundaryTicker::fireDate(Cadence cadence, std::optional<Instant> deadline, Instant now)
{
    const auto next = boundary(cadence, now);
    std::optional<Instant> target;
    if (deadline && *deadline > now)
        target = next ? std::min(*deadline, *next) : *deadline;
    else if (deadline)
        target = now;
    else
        target = next;
    if (!target)
        return std::nullopt;
    return addingMilliseconds(std::max(*target, now), 5);
}

void BoundaryTicker::schedule(Cadence cadence, std::optional<Instant> deadline, Instant now)
{
    cadence_ = cadence;
    deadline_ = deadline;
    alarm_.disarm();
    if (const auto at = fireDate(cadence, deadline, now))
        alarm_.arm(*at);
}

void BoundaryTicker::fire(Reason reason)
{
    if (reason != Reason::timer)
        Log::debug([&] { return "ticker: " + std::string(text(reason)); });
    // Returns before minuteWorkIsDue(), which records the work as done; a tick that nobody hears
    // must not use up the minute's work.
    if (!onTick)
        return;
    const Instant now = clocks_.wall();
    onTick(Tick{now, reason, minuteWorkIsDue(now, reason)});
}

void BoundaryTicker::systemEvent(SystemEvent event)
{
    switch (event) {
    case SystemEvent::day:
        fire(Reason::dayChanged);
        break;
    case SystemEvent::timeZone:
        fire(Reason::timeZoneChanged);
        break;
    case SystemEvent::systemClock:
        fire(Reason::clockChanged);
        break;
    case SystemEvent::wake:
        fire(Reason::wake);
        break;
    }
}

bool BoundaryTicker::minuteWorkIsDue(Instant now, Reason reason)
{
    const std::int64_t wallMinute = floorDiv(millisecondsSince1970(now), 60'000);
    const auto instant = clocks_.monotonic();
    // Only a timer tick of the second cadence can skip the minute work, and only in the same wall
    // minute and within 60 s of the last work. After work at 12:00:10, the tick at 12:00:11 skips
    // it and the one at 12:01:00 does not. The monotonic test still brings the work round if the
    // wall clock was set back into the same minute.
    if (reason == Reason::timer && cadence_ == Cadence::second && lastWallMinute_ == wallMinute && lastMinuteWork_ &&
        instant - *lastMinuteWork_ < std::chrono::seconds(60))
        return false;
    lastWallMinute_ = wallMinute;
    lastMinuteWork_ = instant;
    return true;
}

} // namespace vantrel
