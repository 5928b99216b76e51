/*
 * Checks how a local wall-clock time becomes an instant on nights when the clocks change. One
 * table of cases is run through instantOfWallTime, through PlatformCalendar and through DayDate,
 * and the three must give the same answer. A second test uses a constant offset, where no change
 * can interfere.
 */
#include "CalendarCore/Time/WallTime.h"

#include <gtest/gtest.h>

#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

struct Case {
    const char* zone;
    int year, month, day, hour, minute;
    std::int64_t utc; // whole seconds since 1970
    const char* what;
};

// The nights the clocks change in 2027: Berlin goes forward 02:00 -> 03:00 on
// 28 March and back 03:00 -> 02:00 on 31 October; Lord Howe goes back
// 02:00 -> 01:30 on 4 April and forward 02:00 -> 02:30 on 3 October.
const Case cases[] = {
    {"Australia/Lord_Howe", 2027, 4, 4, 1, 45, 1806763500, "repeated half hour: the first 01:45 (+11:00)"},
    {"Australia/Lord_Howe", 2027, 4, 4, 1, 30, 1806762600, "start of the repeated half hour"},
    {"Australia/Lord_Howe", 2027, 4, 4, 2, 15, 1806767100, "after the change (+10:30)"},
    {"Europe/Berlin", 2027, 10, 31, 2, 30, 1824942600, "repeated hour: the first 02:30 (CEST)"},
    {"Europe/Berlin", 2027, 10, 31, 3, 0, 1824948000, "after the change (CET)"},
    {"Europe/Berlin", 2027, 3, 28, 2, 30, 1806197400, "skipped hour: forward by the gap, 03:30 CEST"},
    {"Australia/Lord_Howe", 2027, 10, 3, 2, 15, 1822491900, "skipped half hour: forward, 02:45 (+11:00)"},
    {"Europe/Berlin", 2027, 6, 15, 12, 0, 1813053600, "a summer noon"},
};

// In the repeated and the skipped cases alike, the answer is the wall time minus the offset in
// force before the change. Berlin's skipped 02:30 is wall second 1806201000; less 3600 that is
// 1806197400, which the clocks there show as 03:30.
TEST(WallTime, RepeatedTimesAreTheirFirstOccurrenceAndSkippedOnesMoveForward)
{
    for (const Case& c : cases) {
        const PlatformTimeZone zone = PlatformTimeZone::named(c.zone).value();
        // The callback takes a UTC second, not a wall second, so the function under test has to
        // work out which offset applies.
        const auto offsetAt = [&zone](std::int64_t utc) {
            return static_cast<std::int64_t>(zone.secondsFromGMT(instantFromWholeSeconds(utc)));
        };
        const DayDate day = DayDate::make(c.year, c.month, c.day).value();
        // Counts the local time as if it were UTC; 2,440,588 is the Julian day of 1 January 1970.
        // Berlin's summer noon gives 1813060800, two hours above the expected UTC value.
        const std::int64_t wall = (day.julianDay() - 2'440'588) * 86'400 + c.hour * 3600 + c.minute * 60;
        EXPECT_EQ(instantOfWallTime(wall, offsetAt), c.utc) << c.zone << ": " << c.what;
        // The calendars the models resolve typed times with follow the same rule.
        EXPECT_EQ(PlatformCalendar::gregorian(zone).instant(c.year, c.month, c.day, c.hour, c.minute),
                  instantFromWholeSeconds(c.utc))
            << c.zone << ": " << c.what;
        EXPECT_EQ(day.date(PlatformCalendar("en_US", zone), std::nullopt, c.hour, c.minute, 0),
                  instantFromWholeSeconds(c.utc))
            << c.zone << ": " << c.what;
    }
}

TEST(WallTime, AZoneOfOneOffsetIsThatOffset)
{
    // The offset ignores its argument, so the result is just wall minus offset: 0 - (-12,600) =
    // 12,600.
    const auto fixed = [](std::int64_t) { return std::int64_t{-12'600}; };
    EXPECT_EQ(instantOfWallTime(0, fixed), 12'600);
    EXPECT_EQ(instantOfWallTime(1'806'763'500, fixed), 1'806'776'100);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
