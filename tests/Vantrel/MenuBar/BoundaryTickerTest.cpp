/*
 * Checks when the menu bar title's ticker wakes, why it says it woke, and whether the per-minute
 * work is due. The ticker arms one alarm at a time and goes idle after a tick; its owner must plan
 * again and call schedule() for the next one. The first tests cover the date arithmetic and single
 * ticks, the later ones run that owner's loop over hours of simulated time and compare the wakes
 * with a separate walk through the planner's answers. All time comes from a ManualExecutor, so
 * nothing really waits.
 */
#include "Vantrel/MenuBar/BoundaryTicker.h"

#include "Platform/ManualExecutor.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Cadence = MenuBarTitlePlan::Cadence;
using Reason = BoundaryTicker::Reason;

// Hours may run past 23: utc(24, 0) is the following midnight and utc(30, 0) is 06:00 on the 15th.
Instant utc(int hour, int minute, double second = 0)
{
    // 2026-12-14 in UTC.
    return addingSeconds(instantFromWholeSeconds(1'797'206'400 + hour * 3600 + minute * 60), second);
}

// The alarm and the ticker keep references to main and events and call wall(), so the members they
// use are declared before them.
struct Rig {
    explicit Rig(Instant start)
        : origin(start), alarm(main, [this] { return wall(); }),
          ticker(alarm, events, main,
                 BoundaryTicker::Clocks{[this] { return wall(); }, [this] { return main.clock()->now(); }})
    {
        ticker.onTick = [this](const BoundaryTicker::Tick& tick) { ticks.push_back(tick); };
    }
    // Wall time is the start plus the executor's elapsed time, cut to whole milliseconds.
    // Advancing the executor therefore moves both of the ticker's clocks together.
    Instant wall() const { return origin + std::chrono::duration_cast<std::chrono::milliseconds>(main.clock()->now()); }

    Instant origin;
    ManualExecutor main;
    SystemEventSource events;
    ExecutorWallClockAlarm alarm;
    BoundaryTicker ticker;
    std::vector<BoundaryTicker::Tick> ticks;
};

TEST(BoundaryTickerTest, FireDatesFollowCadenceAndDeadline)
{
    // The date is the earlier of the next cadence boundary and the deadline, plus 5 ms so that the
    // wake lands just after the change. A boundary equal to now does not count: at 10:16:00 sharp
    // the minute cadence gives 10:17:00.005. A deadline already past is raised to now, so 10:15:41
    // seen at 10:15:42 fires at 10:15:42.005.
    const struct {
        Cadence cadence;
        std::optional<Instant> deadline;
        Instant now;
        std::optional<Instant> fires;
    } rows[] = {
        {Cadence::none, std::nullopt, utc(10, 15, 42.3), std::nullopt},
        {Cadence::minute, std::nullopt, utc(10, 15, 42.3), utc(10, 16, 0.005)},
        {Cadence::minute, std::nullopt, utc(10, 16, 0), utc(10, 17, 0.005)},
        {Cadence::second, std::nullopt, utc(10, 15, 42.3), utc(10, 15, 43.005)},
        {Cadence::minute, utc(10, 15, 50), utc(10, 15, 42), utc(10, 15, 50.005)},
        {Cadence::none, utc(23, 0), utc(10, 15, 42), utc(23, 0, 0.005)},
        {Cadence::minute, utc(10, 15, 41), utc(10, 15, 42), utc(10, 15, 42.005)},
        {Cadence::second, utc(10, 15, 42), utc(10, 15, 42), utc(10, 15, 42.005)},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(BoundaryTicker::fireDate(row.cadence, row.deadline, row.now), row.fires)
            << static_cast<int>(row.cadence) << " at " << millisecondsSince1970(row.now);
    }
}

TEST(BoundaryTickerTest, ScheduleKeepsExactlyOneAlarm)
{
    Rig rig(utc(10, 15, 42.3));
    rig.ticker.schedule(Cadence::none, std::nullopt, rig.wall());
    EXPECT_FALSE(rig.ticker.fireDate());
    EXPECT_EQ(rig.main.pendingCount(), 0u);
    rig.ticker.schedule(Cadence::second, std::nullopt, rig.wall());
    // Replaces the second cadence and does not add to it, so one task stays pending and the next
    // minute is the only wake.
    rig.ticker.schedule(Cadence::minute, std::nullopt, rig.wall());
    EXPECT_EQ(rig.ticker.fireDate(), utc(10, 16, 0.005));
    EXPECT_EQ(rig.main.pendingCount(), 1u);
    // Goes on to 10:16:42.3, far past the alarm, yet brings one tick because nobody schedules
    // again.
    rig.main.advance(60.0);
    ASSERT_EQ(rig.ticks.size(), 1u);
    EXPECT_EQ(rig.ticks[0], (BoundaryTicker::Tick{utc(10, 16, 0.005), Reason::timer, true}));
    EXPECT_FALSE(rig.ticker.fireDate()); // idle until the owner schedules again
}

TEST(BoundaryTickerTest, SecondCadenceGrantsMinuteWorkOncePerMinute)
{
    Rig rig(utc(10, 14, 59.9));
    // Scheduling from inside the handler is what keeps the ticks coming; the recording handler of
    // Rig would stop after one.
    rig.ticker.onTick = [&](const BoundaryTicker::Tick& tick) {
        rig.ticks.push_back(tick);
        rig.ticker.schedule(Cadence::second, std::nullopt, tick.now);
    };
    rig.ticker.schedule(Cadence::second, std::nullopt, rig.wall());
    // The run ends at 10:16:01.1. Index 0 is 10:15:00, index 60 is 10:16:00 and index 61 is
    // 10:16:01, which makes 62 ticks with minute work due at 0 and 60.
    rig.main.advance(61.2); // ticks at 10:15:00.005 ... 10:16:01.005
    ASSERT_EQ(rig.ticks.size(), 62u);
    EXPECT_EQ(rig.ticks[0].now, utc(10, 15, 0.005));
    EXPECT_TRUE(rig.ticks[0].minuteWorkDue);
    for (std::size_t i = 1; i < 60; ++i)
        EXPECT_FALSE(rig.ticks[i].minuteWorkDue) << i;
    EXPECT_EQ(rig.ticks[60].now, utc(10, 16, 0.005));
    EXPECT_TRUE(rig.ticks[60].minuteWorkDue);
    EXPECT_FALSE(rig.ticks[61].minuteWorkDue);
}

TEST(BoundaryTickerTest, ClockChangeAndWakeTickAtOnceWithMinuteWork)
{
    Rig rig(utc(10, 15, 0));
    rig.ticker.schedule(Cadence::second, utc(23, 0), rig.wall());
    rig.main.advance(1.01); // one ordinary tick; minute work recorded at 10:15:01
    ASSERT_EQ(rig.ticks.size(), 1u);
    // The tick left the ticker idle, so it needs an alarm again before a clock change can cancel
    // one.
    rig.ticker.schedule(Cadence::second, utc(23, 0), rig.wall());

    rig.alarm.simulateClockChange();
    ASSERT_EQ(rig.ticks.size(), 2u);
    EXPECT_EQ(rig.ticks[1].reason, Reason::clockChanged);
    // Still within 10:15, whose minute work was already granted. A clock change overrides the
    // once-a-minute rule, since what was computed for the old time may be wrong.
    EXPECT_TRUE(rig.ticks[1].minuteWorkDue);
    EXPECT_FALSE(rig.ticker.fireDate()); // the kernel cancelled it; the owner re-plans

    rig.events.notify(SystemEvent::wake); // from the monitor's thread: delivered on the main executor
    EXPECT_EQ(rig.ticks.size(), 2u);
    rig.main.runUntilIdle();
    ASSERT_EQ(rig.ticks.size(), 3u);
    EXPECT_EQ(rig.ticks[2].reason, Reason::wake);
    EXPECT_TRUE(rig.ticks[2].minuteWorkDue);

    const std::pair<SystemEvent, Reason> mapped[] = {{SystemEvent::day, Reason::dayChanged},
                                                     {SystemEvent::timeZone, Reason::timeZoneChanged},
                                                     {SystemEvent::systemClock, Reason::clockChanged}};
    // Nothing has been scheduled since the clock change, so these events must produce ticks even
    // while the ticker is idle.
    for (const auto& [event, reason] : mapped) {
        rig.events.notify(event);
        rig.main.runUntilIdle();
        EXPECT_EQ(rig.ticks.back().reason, reason);
    }
}

// The owner's loop (plan, then schedule by the plan) over a simulated day,
// against the planner's own answers.
struct DayRun {
    std::vector<Instant> wakes;
};

DayRun runDay(const MenuBarTitlePlan::Options& options, const std::vector<DayItem>& items, Instant from, double seconds)
{
    Rig rig(from);
    const auto zone = PlatformTimeZone::utc();
    const MenuBarTitlePlan::Context context(options, MenuBarTitlePlan::Strings::english, "en_US",
                                            PlatformCalendar::gregorian(zone), zone);
    DayRun run;
    // Planning and scheduling use the same instant, the tick's own, so the alarm is worked out
    // from the moment the plan describes.
    const auto replan = [&](Instant now) {
        const auto plan = context.plan(now, items);
        rig.ticker.schedule(plan.cadence, plan.nextChange, now);
    };
    rig.ticker.onTick = [&](const BoundaryTicker::Tick& tick) {
        run.wakes.push_back(tick.now);
        replan(tick.now);
    };
    // Arms the first alarm; from then on each tick arms the next.
    replan(from);
    rig.main.advance(seconds);
    return run;
}

// The wake-ups the planner asks for, walked without the ticker.
std::vector<Instant> plannedWakes(const MenuBarTitlePlan::Options& options, const std::vector<DayItem>& items,
                                  Instant from, Instant until)
{
    const auto zone = PlatformTimeZone::utc();
    const MenuBarTitlePlan::Context context(options, MenuBarTitlePlan::Strings::english, "en_US",
                                            PlatformCalendar::gregorian(zone), zone);
    std::vector<Instant> out;
    Instant now = from;
    for (;;) {
        const auto plan = context.plan(now, items);
        std::optional<Instant> next = plan.nextChange;
        if (plan.cadence == Cadence::minute || plan.cadence == Cadence::second) {
            const std::int64_t unit = plan.cadence == Cadence::minute ? 60'000 : 1'000;
            // Integer division drops the part of the unit already gone and the + 1 moves to the
            // next boundary: 10:15:42.300 with a unit of 60,000 gives 10:16:00, and 10:16:00
            // itself gives 10:17:00.
            const auto boundary = instantFromMilliseconds((millisecondsSince1970(now) / unit + 1) * unit);
            next = next ? std::min(*next, boundary) : boundary;
        }
        if (!next)
            break;
        // Uses the same 5 ms as the ticker; without it the two lists would differ in every entry.
        now = addingMilliseconds(*next, 5);
        if (now > until)
            break;
        out.push_back(now);
    }
    return out;
}

MenuBarTitlePlan::Options defaults()
{
    // The values are matched to fields by position, so a change in the order of Options has to be
    // repeated here. Tests switch on what they need by field name afterwards.
    return MenuBarTitlePlan::Options{MenuBarTitlePlan::IconStyle::filled,
                                     false,
                                     false,
                                     false,
                                     "",
                                     false,
                                     MenuBarTitlePlan::NextEventWindow::threeHours,
                                     MenuBarTitlePlan::NextEventWidth::regular,
                                     false,
                                     true,
                                     std::nullopt,
                                     600};
}

TEST(BoundaryTickerTest, DateOnlyWakesOnlyAtMidnight)
{
    // Runs from 10:00 to 10:00 the next day, which crosses a single midnight.
    const auto run = runDay(defaults(), {}, utc(10, 0), 86'400);
    ASSERT_EQ(run.wakes.size(), 1u);
    EXPECT_EQ(run.wakes[0], addingMilliseconds(utc(24, 0), 5));
}

TEST(BoundaryTickerTest, ClockWakesByItsPattern)
{
    auto minutes = defaults();
    minutes.clockPattern = "HH:mm";
    // The 0.2 s offset lets the run end at 24:00:00.2, after the midnight tick at 24:00:00.005.
    // Started at 00:00 sharp, it would stop 5 ms short and count 1439.
    const auto byMinute = runDay(minutes, {}, utc(0, 0, 0.2), 86'400);
    EXPECT_EQ(byMinute.wakes.size(), 1440u);
    EXPECT_EQ(byMinute.wakes, plannedWakes(minutes, {}, utc(0, 0, 0.2), utc(24, 0, 0.2)));

    auto seconds = defaults();
    seconds.clockPattern = "HH:mm:ss";
    // The extra 0.01 s takes in the last tick, at 10:00:00.005.
    const auto bySecond = runDay(seconds, {}, utc(9, 0), 3600.01);
    EXPECT_EQ(bySecond.wakes.size(), 3600u);
    EXPECT_EQ(bySecond.wakes, plannedWakes(seconds, {}, utc(9, 0), utc(10, 0, 0.01)));
}

TEST(BoundaryTickerTest, NextEventWakesOnlyWhileOneIsNear)
{
    auto options = defaults();
    options.nextEventEnabled = true;
    DayItem meeting;
    meeting.sourceIdentifier = "m1";
    meeting.title = "Design review";
    meeting.day = *DayDate::make(2026, 12, 14);
    meeting.start = utc(14, 0);
    meeting.end = utc(15, 0);
    meeting.startsToday = meeting.endsToday = true;
    const std::vector<DayItem> items{meeting};

    const auto run = runDay(options, items, utc(6, 0), 86'400);
    EXPECT_EQ(run.wakes, plannedWakes(options, items, utc(6, 0), utc(30, 0)));
    ASSERT_FALSE(run.wakes.empty());
    EXPECT_EQ(run.wakes.front(), utc(11, 0, 0.005)); // the event enters the three-hour window
    // Outside the stretch from three hours before the start to the end of the meeting, the date
    // change at midnight is the only reason to wake.
    for (const auto wake : run.wakes)
        EXPECT_TRUE((wake >= utc(11, 0) && wake <= utc(15, 0, 0.005)) || wake == utc(24, 0, 0.005))
            << millisecondsSince1970(wake);
    EXPECT_EQ(run.wakes.back(), utc(24, 0, 0.005));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
