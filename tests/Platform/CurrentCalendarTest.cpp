#include "Platform/CurrentCalendar.h"

#include "CalendarCore/Time/DayDate.h"

#include <gtest/gtest.h>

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
