#include "Platform/CurrentCalendar.h"

#include "CalendarCore/QuickEntry/QuickEntryParser.h"
#include "CalendarCore/Time/DayDate.h"
#include "support/ScopedProcessZone.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace vantrel;

namespace {

PlatformTimeZone zone(const char* identifier)
{
    return *PlatformTimeZone::named(identifier);
}

PlatformCalendar newYork()
{
    return PlatformCalendar("en_US", zone("America/New_York"), "gregorian");
}

} // namespace

// Every holder reads the one calendar: a move reaches them all, and changes
// nothing else of the calendar.
TEST(CurrentCalendarTest, CopiesShareOneCalendar)
{
    CurrentCalendar current(newYork());
    const CurrentCalendar holder = current;
    const auto read = holder.reader();
    current.setTimeZone(zone("Europe/Berlin"));
    EXPECT_EQ(holder.timeZone().identifier(), "Europe/Berlin");
    EXPECT_EQ(read().timeZoneId(), "Europe/Berlin");
    EXPECT_EQ(read().localeId(), "en_US");
    EXPECT_EQ(read().calendarSystem(), "gregorian");
    // 23:30 on 4 March in New York is already 5 March in Berlin.
    const Instant lateEvening = newYork().instant(2024, 3, 4, 23, 30).value();
    EXPECT_EQ(DayDate::containing(lateEvening, holder.calendar()), DayDate::make(2024, 3, 5));
}

// Only a time-zone change moves it, to the zone of the system then; the
// subscribers after it already read the new zone, on the reporting thread.
TEST(CurrentCalendarTest, FollowsTheSystemsTimeZoneBeforeOthersHearOfIt)
{
    SystemEventSource system;
    PlatformTimeZone systemZone = zone("Asia/Tokyo");
    CurrentCalendar current(newYork());
    auto following = current.follow(system, [&] { return systemZone; });
    std::vector<std::string> seenByLaterSubscriber;
    auto later =
        system.subscribe([&](SystemEvent) { seenByLaterSubscriber.push_back(current.timeZone().identifier()); });

    system.notify(SystemEvent::day);
    system.notify(SystemEvent::wake);
    system.notify(SystemEvent::systemClock);
    EXPECT_EQ(current.timeZone().identifier(), "America/New_York");

    std::thread([&] { system.notify(SystemEvent::timeZone); }).join();
    EXPECT_EQ(current.timeZone().identifier(), "Asia/Tokyo");
    EXPECT_EQ(seenByLaterSubscriber.back(), "Asia/Tokyo");

    following.reset();
    systemZone = zone("Europe/Berlin");
    system.notify(SystemEvent::timeZone);
    EXPECT_EQ(current.timeZone().identifier(), "Asia/Tokyo") << "no longer followed";
}

// After the system's zone changes to one TZ names by a POSIX rule or by a
// plain copy of a zone file, the shared calendar reads local times, the next
// midnight (the badge's day change) and quick entry's times as the C library
// does.
TEST(CurrentCalendarTest, FollowsTheZoneTheCLibraryReads)
{
    const char* dir = std::getenv("TZDIR");
    const std::string zones = dir && dir[0] == '/' ? dir : "/usr/share/zoneinfo";
    if (!std::filesystem::is_regular_file(zones + "/Asia/Almaty"))
        GTEST_SKIP() << "no zone files on this system";
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-zone-copy-XXXXXX").string();
    const std::string folder = ::mkdtemp(pattern.data());
    std::filesystem::copy_file(zones + "/Asia/Almaty", folder + "/Almaty");

    SystemEventSource system;
    CurrentCalendar current(newYork());
    auto following = current.follow(system);
    for (const std::string& tz :
         std::vector<std::string>{"EST5EDT,M3.2.0,M11.1.0", "<+0545>-5:45", ":" + folder + "/Almaty"}) {
        SCOPED_TRACE("TZ=" + tz);
        test::ScopedProcessZone scoped(tz);
        PlatformTimeZone::resetCurrentToSystem();
        system.notify(SystemEvent::timeZone);
        for (const std::time_t at : {std::time_t{1'736'942'400}, std::time_t{1'752'580'800}}) {
            std::tm local{};
            ::localtime_r(&at, &local);
            const PlatformCalendar calendar = current.calendar();
            const auto c = calendar.components(Instant{std::chrono::seconds(at)}).value();
            EXPECT_EQ(c.day, local.tm_mday);
            EXPECT_EQ(c.hour, local.tm_hour);
            EXPECT_EQ(c.minute, local.tm_min);
            // The next local midnight.
            std::tm midnight = local;
            midnight.tm_mday += 1;
            midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
            midnight.tm_isdst = -1;
            const std::time_t next = std::mktime(&midnight);
            const Instant badge =
                DayDate::containing(Instant{std::chrono::seconds(at)}, calendar).addingDays(1).startOfDay(calendar);
            EXPECT_EQ(badge, Instant{std::chrono::seconds(next)});
            // Quick entry stores "tomorrow 1pm" at the C library's 13:00.
            std::tm lunch = midnight;
            lunch.tm_hour = 13;
            lunch.tm_isdst = -1;
            const std::time_t stored = std::mktime(&lunch);
            const QuickEntryParser parser(calendar, {3600, 300, std::nullopt});
            const auto parsed = parser.parse("Lunch tomorrow 1pm", Instant{std::chrono::seconds(at)});
            ASSERT_TRUE(parsed);
            EXPECT_EQ(parsed->start, Instant{std::chrono::seconds(stored)});
        }
        EXPECT_EQ(CurrentCalendar::system().timeZone(), current.timeZone());
    }
    std::filesystem::remove_all(folder);
}
