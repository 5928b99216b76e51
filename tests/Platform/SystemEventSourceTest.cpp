/*
 * Checks how system events travel from their origin to subscribers, and when the next local day
 * begins. The first tests drive an event source by hand through notify(), with handlers that live
 * as long as their subscription. The day-boundary tests pass in both the instant and the calendar,
 * so they depend on neither the current time nor the machine's zone. The last test runs a started
 * monitor on a temporary directory and collects its callbacks in a mutex-guarded log.
 */
#include "Platform/SystemEventSource.h"
#include "Platform/SystemEventMonitor.h"

#include "CalendarCore/Time/DayDate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <unistd.h>
#include <vector>

using namespace vantrel;

TEST(SystemEventSourceTest, DeliversToSubscribersUntilReset)
{
    SystemEventSource source;
    std::vector<SystemEvent> seen;
    auto subscription = source.subscribe([&](SystemEvent event) { seen.push_back(event); });
    source.notify(SystemEvent::wake);
    source.notify(SystemEvent::day);
    // From here the handler is gone, so the timeZone event below must not reach `seen`.
    subscription.reset();
    source.notify(SystemEvent::timeZone);
    EXPECT_EQ(seen, (std::vector<SystemEvent>{SystemEvent::wake, SystemEvent::day}));
    EXPECT_EQ(source.subscriberCount(), 0u);
}

TEST(SystemEventSourceTest, ResetFromInsideTheHandler)
{
    SystemEventSource source;
    int calls = 0;
    // Declared before subscribe() because the handler captures it by reference and resets it from
    // within its own call.
    SystemEventSource::Subscription subscription;
    subscription = source.subscribe([&](SystemEvent) {
        ++calls;
        subscription.reset();
    });
    source.notify(SystemEvent::wake);
    // The first event already ended the subscription, so this one must leave `calls` at 1.
    source.notify(SystemEvent::wake);
    EXPECT_EQ(calls, 1);
}

TEST(SystemEventSourceTest, ReasonTexts)
{
    EXPECT_EQ(reasonText(SystemEvent::timeZone), "time zone");
    EXPECT_EQ(reasonText(SystemEvent::systemClock), "system clock");
    EXPECT_EQ(reasonText(SystemEvent::day), "day");
    EXPECT_EQ(reasonText(SystemEvent::wake), "wake");
}

TEST(SystemEventMonitorTest, NextDayBoundaryIsTheFollowingLocalMidnight)
{
    const auto zone = PlatformTimeZone::named("Europe/Berlin").value();
    const PlatformCalendar calendar("en_US", zone);
    const Instant now = calendar.instant(2026, 3, 28, 23, 59, 30).value();
    EXPECT_EQ(SystemEventMonitor::nextDayBoundary(now, calendar), calendar.instant(2026, 3, 29).value());
    // The night the clocks go forward: still the next midnight.
    const Instant noon = calendar.instant(2026, 3, 29, 12).value();
    // This day has only 23 hours in Berlin, so adding 24 hours to its start would give 01:00 on
    // the 30th.
    EXPECT_EQ(SystemEventMonitor::nextDayBoundary(noon, calendar), calendar.instant(2026, 3, 30).value());
    // A time exactly on midnight counts as part of the day it starts: the result is the following
    // midnight, never the input itself.
    EXPECT_EQ(SystemEventMonitor::nextDayBoundary(calendar.instant(2026, 3, 30).value(), calendar),
              calendar.instant(2026, 3, 31).value());
}

// Zones whose rules changed after ICU's own copy of the database was made:
// the day ends at the midnight of the system's rules.
TEST(SystemEventMonitorTest, NextDayBoundaryFollowsTheSystemsZoneRules)
{
    // Both instants are written in UTC, so the expected value doesn't depend on the zone rules
    // under test. For Almaty, 12:00 UTC is 17:00 local, and midnight comes seven hours later at
    // 19:00 UTC on the same day.
    const PlatformCalendar utc("en_US", PlatformTimeZone::utc());
    const struct {
        const char* zone;
        int month, day, hour;             // now, UTC, in 2025
        int nextMonth, nextDay, nextHour; // the next local midnight, UTC
    } cases[] = {
        {"America/Nuuk", 7, 1, 12, 7, 2, 1},        // midnight at -01
        {"Asia/Almaty", 6, 1, 12, 6, 1, 19},        // midnight at +05
        {"America/Mexico_City", 7, 1, 12, 7, 2, 6}, // midnight at -06
    };
    for (const auto& c : cases) {
        const PlatformCalendar calendar("en_US", PlatformTimeZone::named(c.zone).value());
        EXPECT_EQ(SystemEventMonitor::nextDayBoundary(utc.instant(2025, c.month, c.day, c.hour).value(), calendar),
                  utc.instant(2025, c.nextMonth, c.nextDay, c.nextHour).value())
            << c.zone;
    }
}

TEST(SystemEventMonitorTest, ReplacingTheZoneLinkSendsOneTimeZoneEventAfterTheReset)
{
    // mkdtemp() replaces the X's in place, so this must be a writable array, and the path is built
    // only afterwards.
    char pattern[] = "/tmp/vantrel-zone-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path directory(pattern);

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> log;
    SystemEventMonitor::Options options;
    options.zoneDirectory = directory;
    options.watchesClock = false;
    // Logs without waking the waiter, which waits for the event that has to follow this entry.
    options.onTimeZoneChange = [&] {
        std::lock_guard lock(mutex);
        log.push_back("reset");
    };
    SystemEventMonitor monitor(options);
    auto subscription = monitor.subscribe([&](SystemEvent event) {
        std::lock_guard lock(mutex);
        log.push_back(std::string(reasonText(event)));
        changed.notify_all();
    });
    ASSERT_TRUE(monitor.start());

    std::ofstream(directory / "unrelated") << "x";
    std::ofstream(directory / "localtime.new") << "zone";
    // The link's name appears by a rename, with the content already written under another name.
    std::filesystem::rename(directory / "localtime.new", directory / "localtime");
    {
        std::unique_lock lock(mutex);
        // A timeout isn't checked here: it leaves fewer than two entries in the log, which fails
        // the size check below.
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return !log.empty() && log.back() == "time zone"; });
    }
    monitor.stop();
    {
        std::lock_guard lock(mutex);
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[0], "reset");
        EXPECT_EQ(log[1], "time zone");
    }
    // A stopped monitor still passes on a manual notify(), and the handler has run by the time the
    // call returns.
    monitor.notify(SystemEvent::wake);
    EXPECT_EQ(log.back(), "wake");
    std::filesystem::remove_all(directory);
}
