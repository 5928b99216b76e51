/*
 * Checks week numbers and week years under two schemes, the ISO 8601 rule and the rule of a given
 * calendar. Hand-picked dates around New Year fix the ISO results, and a day-by-day comparison
 * with ICU covers the stretch between. Further tests cover week starts, weeks per year, the number
 * shown beside a grid row, and the JSON forms. Dates at both ends of the supported range are
 * included, where a week can reach past the first or last year.
 */
#include "CalendarCore/Time/WeekNumbering.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CalendarCore/Time/PlatformCalendar.h"
#include "support/TestDates.h"

namespace vantrel {
// Printers live in the type's namespace, where the test framework looks for
// them; static keeps them to this file.
[[maybe_unused]] static void PrintTo(const WeekNumbering::Week& w, std::ostream* os)
{
    *os << w.year << "-W" << w.week;
}
namespace {
namespace VANTREL_TEST_FILE {

using testsupport::day;

TEST(WeekNumbering, IsoWeeksAtYearBoundaries)
{
    struct Case {
        DayDate date;
        WeekNumbering::Week expected;
    };
    // A week belongs to the year that holds its Thursday. 1 January 2021 is a Friday whose
    // Thursday is 31 December 2020, so it is still 2020-W53; 30 December 2024 is a Monday whose
    // Thursday is 2 January 2025, so it is 2025-W1. The week year can thus be 1582 for a date in
    // 1583.
    const Case cases[] = {
        {day(2020, 12, 31), {2020, 53}}, {day(2021, 1, 1), {2020, 53}},   {day(2021, 1, 3), {2020, 53}},
        {day(2021, 1, 4), {2021, 1}},    {day(2024, 12, 29), {2024, 52}}, {day(2024, 12, 30), {2025, 1}},
        {day(2025, 12, 28), {2025, 52}}, {day(2025, 12, 29), {2026, 1}},  {day(2026, 12, 31), {2026, 53}},
        {day(2027, 1, 3), {2026, 53}},   {day(2027, 1, 4), {2027, 1}},    {day(3333, 12, 31), {3333, 53}},
        {day(1583, 1, 1), {1582, 52}},   {day(1583, 1, 2), {1582, 52}},   {day(1583, 1, 3), {1583, 1}},
        {day(2024, 3, 7), {2024, 10}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WeekNumbering::isoWeek(c.date), c.expected) << c.date.description();
}

// The integer rule agrees with ICU's ISO 8601 calendar on every day of a long stretch.
TEST(WeekNumbering, IsoWeeksAgreeWithIcu)
{
    const PlatformCalendar iso("en_GB", PlatformTimeZone::utc(), "iso8601");
    // ICU counts weekdays from Sunday as 1, so 2 is Monday. If either setting differed, the loop
    // below would be comparing two different rules.
    ASSERT_EQ(iso.firstWeekday(), 2);
    ASSERT_EQ(iso.minimumDaysInFirstWeek(), 4);
    // ASSERT ends the test at the first day that differs, instead of reporting up to some 16,800
    // of them.
    for (DayDate d = day(1995, 1, 1); d <= day(2040, 12, 31); d = d.addingDays(1)) {
        ASSERT_EQ(WeekNumbering::isoWeek(d), WeekNumbering::calendarWeek(d, iso)) << d.description();
    }
}

TEST(WeekNumbering, OtherFirstWeekdaysAndWeekStarts)
{
    // The rule of at least four days in the year holds for other first weekdays too. The Sunday
    // week from 27 December 2026 has five days in 2026 and is its week 52, as week one began on 4
    // January.
    EXPECT_EQ(WeekNumbering::week(day(2021, 1, 3), Weekday::sunday), (WeekNumbering::Week{2021, 1}));
    EXPECT_EQ(WeekNumbering::week(day(2026, 12, 31), Weekday::sunday), (WeekNumbering::Week{2026, 52}));
    EXPECT_EQ(WeekNumbering::weekStart(day(2024, 3, 7), Weekday::monday), day(2024, 3, 4));
    // A date that falls on the first weekday starts its own week; with Friday first, the same
    // Thursday goes back the full six days.
    EXPECT_EQ(WeekNumbering::weekStart(day(2024, 3, 7), Weekday::thursday), day(2024, 3, 7));
    EXPECT_EQ(WeekNumbering::weekStart(day(2024, 3, 7), Weekday::friday), day(2024, 3, 1));
    // Both days belong to a week whose Monday lies in 1582, and the answer is the earliest date
    // instead of a failure.
    EXPECT_EQ(WeekNumbering::weekStart(day(1583, 1, 1), Weekday::monday), DayDate::minimum);
    EXPECT_EQ(WeekNumbering::weekStart(day(1583, 1, 2), Weekday::monday), DayDate::minimum);

    EXPECT_EQ(WeekNumbering::startOfWeekOne(2021, Weekday::monday), day(2021, 1, 4));
    // Week one can begin in the previous December: 1 January 2026 is a Thursday, so its Monday is
    // 29 December 2025.
    EXPECT_EQ(WeekNumbering::startOfWeekOne(2026, Weekday::monday), day(2025, 12, 29));
    EXPECT_FALSE(WeekNumbering::startOfWeekOne(1582, Weekday::monday));
    EXPECT_FALSE(WeekNumbering::startOfWeekOne(3334, Weekday::monday));
}

TEST(WeekNumbering, WeekCounts)
{
    struct Case {
        std::int64_t year;
        std::int64_t weeks;
    };
    // Years for which no week one can be found, such as 1582, 3334 and the smallest 64-bit value,
    // answer 52 instead of failing.
    const Case cases[] = {
        {2015, 53}, {2020, 53}, {2026, 53}, {2021, 52}, {2024, 52},
        {3333, 52}, {3332, 52}, {1582, 52}, {3334, 52}, {std::numeric_limits<std::int64_t>::min(), 52}};
    for (const auto& c : cases)
        EXPECT_EQ(WeekNumbering::isoWeekCount(c.year), c.weeks) << c.year;
    // The count matches the last week of each year.
    for (std::int64_t y = 1583; y < 3333; y += 7) {
        // The day before the next year's week one is the last day of this year's last week, so its
        // week number is the count. The loop ends before 3333 because 3334 has no week one to
        // dereference.
        const auto last = WeekNumbering::isoWeek(WeekNumbering::startOfWeekOne(y + 1, Weekday::monday)->addingDays(-1));
        EXPECT_EQ(last, (WeekNumbering::Week{y, WeekNumbering::isoWeekCount(y)})) << y;
    }
}

TEST(WeekNumbering, GridRowNumbers)
{
    const PlatformCalendar us("en_US", PlatformTimeZone::utc()); // Sunday first, one day in week one
    const PlatformCalendar de("de_DE", PlatformTimeZone::utc()); // Monday first, four days in week one
    const WeekNumbering iso = WeekNumbering::iso8601;
    const WeekNumbering cal = WeekNumbering::calendar;
    // The ISO scheme numbers a row by its Thursday, here 31 December 2020, whatever weekday the
    // grid starts on, and the US calendar passed in does not alter that.
    EXPECT_EQ(iso.weekNumber(day(2020, 12, 27), Weekday::sunday, us), 53);
    EXPECT_EQ(iso.weekNumber(day(2021, 1, 4), Weekday::monday, us), 1);
    EXPECT_EQ(iso.weekNumber(day(2024, 12, 28), Weekday::saturday, us), 1); // its Thursday is 2025-01-02

    // Calendar scheme, grid and calendar agree on the first weekday: the row's first day.
    EXPECT_EQ(cal.weekNumber(day(2024, 12, 29), Weekday::sunday, us), 1); // US week 1 of 2025
    // Four of the row's days must fall in 2025 for the German calendar; 30 December to 5 January
    // has five.
    EXPECT_EQ(cal.weekNumber(day(2024, 12, 30), Weekday::monday, de), 1);
    // Grid starting on Monday over a Sunday-first calendar: the row's middle day (Thursday).
    EXPECT_EQ(cal.weekNumber(day(2024, 12, 23), Weekday::monday, us), 52);
    // Monday's row runs to Sunday 29 December, which already opens US week 1. The middle day lies
    // in the US week that covers most of the row.
    EXPECT_EQ(cal.weekNumber(day(2024, 12, 23), Weekday::monday, us),
              WeekNumbering::calendarWeek(day(2024, 12, 26), us).week);
    EXPECT_EQ(cal.week(day(2024, 12, 30), de), (WeekNumbering::Week{2025, 1}));
    EXPECT_EQ(cal.week(day(2024, 12, 30), us), (WeekNumbering::Week{2025, 1}));
    EXPECT_EQ(iso.week(day(2024, 12, 30), us), (WeekNumbering::Week{2025, 1}));
}

TEST(WeekNumbering, Coding)
{
    // Each scheme is written as an object with one key, the scheme's name, holding an empty
    // object.
    EXPECT_EQ(nlohmann::json(WeekNumbering::iso8601).dump(), R"({"iso8601":{}})");
    EXPECT_EQ(nlohmann::json(WeekNumbering::calendar).dump(), R"({"calendar":{}})");
    EXPECT_EQ(nlohmann::json::parse(R"({"calendar":{}})").get<WeekNumbering>(), WeekNumbering::calendar);
    EXPECT_EQ(nlohmann::json::parse(R"({"iso8601":{}})").get<WeekNumbering>(), WeekNumbering::iso8601);
    // No key, two keys and one unknown key all give the same message. The try block is there
    // because EXPECT_THROW does not look at the text; reaching ADD_FAILURE means the bad input was
    // accepted.
    for (const char* bad : {R"({})", R"({"iso8601":{},"calendar":{}})", R"({"gregorian":{}})"}) {
        try {
            (void)nlohmann::json::parse(bad).get<WeekNumbering>();
            ADD_FAILURE() << bad;
        } catch (const nlohmann::json::type_error& e) {
            EXPECT_NE(std::string(e.what()).find("Invalid number of keys found, expected one."), std::string::npos)
                << bad;
        }
    }
    EXPECT_THROW((void)nlohmann::json::parse(R"("iso8601")").get<WeekNumbering>(), nlohmann::json::exception);
    EXPECT_THROW((void)nlohmann::json::parse(R"({"iso8601":1})").get<WeekNumbering>(), nlohmann::json::exception);

    const WeekNumbering::Week week{2025, 1};
    EXPECT_EQ(nlohmann::json(week), (nlohmann::json{{"year", 2025}, {"week", 1}}));
    EXPECT_EQ(nlohmann::json(week).get<WeekNumbering::Week>(), week);
    // Both the year and the week are required.
    EXPECT_THROW((void)nlohmann::json::parse(R"({"year":2025})").get<WeekNumbering::Week>(), nlohmann::json::exception);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
