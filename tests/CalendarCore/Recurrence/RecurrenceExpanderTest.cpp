/*
 * Checks the days RecurrenceExpander yields for a rule, a start day, a range and a limit. Table
 * tests build rules through a small chained builder and compare the days as text; others cover
 * extreme numbers, the cap on periods walked, the next occurrence and the form that returns
 * instants. The last two tests need no written answers: one compares week-number rules with
 * WeekNumbering, the other checks random rules against properties and against differently computed
 * results for the same rule. Throughout, the start counts as the first occurrence even when the
 * rule does not name it.
 */
#include "CalendarCore/Recurrence/RecurrenceExpander.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CalendarCore/Time/PlatformCalendar.h"
#include "CalendarCore/Time/PlatformTimeZone.h"
#include "CalendarCore/Time/WeekNumbering.h"
#include "support/TestDates.h"

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Rule = RecurrenceRule;
using Freq = RecurrenceRule::Frequency;
using End = RecurrenceRule::End;
using Occ = RecurrenceRule::WeekdayOccurrence;
using List = std::vector<std::int64_t>;

// The extremes probe arithmetic on rule values. This one has no positive counterpart in 64 bits,
// so even negating it would overflow.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

using testsupport::day;

// Both ends belong to the range: a start on the last day of a range is still returned.
DayRange range(const char* a, const char* b)
{
    return DayRange{day(a), day(b)};
}

// Keeps the order given, so expected days must be written in ascending order to match the
// expander's result.
std::vector<DayDate> days(std::initializer_list<const char*> texts)
{
    std::vector<DayDate> out;
    for (const auto* t : texts)
        out.push_back(day(t));
    return out;
}

// A rule built field by field: Rule::make(Freq::monthly).days(...)...
struct R {
    // The rule being built. Setters not called leave the rule's defaults, and the cases rely on
    // them: without weekStart, "weeks from Monday" is what the expected days assume.
    Rule rule{.frequency = Freq::daily};
    // Replaces the daily placeholder above with the wanted frequency.
    explicit R(Freq f) { rule.frequency = f; }
    // Stores the interval unchanged, so values below 1 reach the expander, which treats them as 1.
    R& every(std::int64_t n)
    {
        rule.interval = n;
        return *this;
    }
    // Decides which days share a week. That changes the result of weekly rules with an interval,
    // of set positions within a week, and of week numbers.
    R& weekStart(Weekday w)
    {
        rule.firstWeekday = w;
        return *this;
    }
    // In each pair, ordinal 0 takes every such weekday in the period, 1 the first and -1 the last.
    // For a yearly rule the ordinal counts within the month if months are given, otherwise within
    // the year.
    R& on(std::vector<Occ> v)
    {
        rule.daysOfTheWeek = std::move(v);
        return *this;
    }
    // Negative numbers count from the month's end: -1 is 31 January but 28 February 2025. A day
    // the month lacks is skipped, not moved.
    R& monthDays(List v)
    {
        rule.daysOfTheMonth = std::move(v);
        return *this;
    }
    // Narrows the rule to these months. With a daily rule it filters days; with a yearly rule it
    // also makes weekday ordinals count inside the month.
    R& months(List v)
    {
        rule.monthsOfTheYear = std::move(v);
        return *this;
    }
    // Negative numbers count from the year's last week. A week can reach across New Year, so week
    // 1 of 2026 begins on 2025-12-29.
    R& weeks(List v)
    {
        rule.weeksOfTheYear = std::move(v);
        return *this;
    }
    // Counts from 1 January, or from 31 December when negative. Day 60 is 29 February in 2024 but
    // 1 March in 2025.
    R& yearDays(List v)
    {
        rule.daysOfTheYear = std::move(v);
        return *this;
    }
    // Picks by place from the sorted, distinct days of one period after the other parts have
    // chosen them, so weekdays() with -1 gives the last working day of a month.
    R& positions(List v)
    {
        rule.setPositions = std::move(v);
        return *this;
    }
    // Sets the same field as until(), so the later of the two calls wins. The start uses up one of
    // the count.
    R& count(std::int64_t n)
    {
        rule.end = End::count(n);
        return *this;
    }
    // The until day itself may still be an occurrence: every third day from 2025-01-01 until
    // 2025-01-10 ends on the 10th.
    R& until(const char* text)
    {
        rule.end = End::until(day(text));
        return *this;
    }
    // Lets a finished chain stand directly where a Rule is expected, as in the case tables; it
    // hands out a copy.
    operator Rule() const { return rule; } // NOLINT
};

// Monday to Friday, each with ordinal 0. Together with a set position they form "the last working
// day" and similar rules.
std::vector<Occ> weekdays()
{
    return {Occ(Weekday::monday, 0), Occ(Weekday::tuesday, 0), Occ(Weekday::wednesday, 0), Occ(Weekday::thursday, 0),
            Occ(Weekday::friday, 0)};
}

// One row of a table: the rule is expanded from its start, and the days inside the range must
// equal the expected ones.
struct Case {
    const char* name;
    Rule rule;
    const char* start;
    DayRange range;
    std::vector<DayDate> expected;
    // Rows that leave this out use the expander's own default, so only the two limit cases set it.
    std::int64_t limit = RecurrenceExpander::defaultLimit;
};

// Joins the days into one line, so a mismatch shows readable dates. Both sides of a comparison go
// through it, so the trailing space does not matter.
std::string text(const std::vector<DayDate>& v)
{
    std::string s;
    for (const auto& x : v)
        s += x.description() + " ";
    return s;
}

// Common shapes with known answers. In the pair for 1997-08-05, a Tuesday, weeks from Monday put
// Sunday the 10th in the start's week. With weeks from Sunday, that week's Sunday is 3 August,
// before the start, so the next occurrence is the 17th, two weeks on.
TEST(RecurrenceExpanderTest, WorkedExamples)
{
    // Periods count from the start even when it lies outside the range. Every third week from
    // 2025-01-07 passes 28 January and 18 February unseen, then enters the range from March on 11
    // March. Day 100 shifts likewise with leap years: 10 April in 1997, 9 April in 2000.
    const Case cases[] = {
        {"monthly from the 31st skips short months", R(Freq::monthly), "2025-01-31", range("2025-01-01", "2025-12-31"),
         days({"2025-01-31", "2025-03-31", "2025-05-31", "2025-07-31", "2025-08-31", "2025-10-31", "2025-12-31"})},
        {"yearly from 29 February", R(Freq::yearly), "2024-02-29", range("2024-01-01", "2036-12-31"),
         days({"2024-02-29", "2028-02-29", "2032-02-29", "2036-02-29"})},
        {"last Friday", R(Freq::monthly).on({Occ(Weekday::friday, -1)}), "2025-01-31",
         range("2025-01-01", "2025-06-30"),
         days({"2025-01-31", "2025-02-28", "2025-03-28", "2025-04-25", "2025-05-30", "2025-06-27"})},
        {"last day of the month", R(Freq::monthly).monthDays({-1}), "2025-01-31", range("2025-01-01", "2025-06-30"),
         days({"2025-01-31", "2025-02-28", "2025-03-31", "2025-04-30", "2025-05-31", "2025-06-30"})},
        {"last working day", R(Freq::monthly).on(weekdays()).positions({-1}), "2025-01-31",
         range("2025-01-01", "2025-06-30"),
         days({"2025-01-31", "2025-02-28", "2025-03-31", "2025-04-30", "2025-05-30", "2025-06-30"})},
        {"every other week on Tuesday and Thursday from a Wednesday",
         R(Freq::weekly).every(2).on({Occ(Weekday::tuesday, 0), Occ(Weekday::thursday, 0)}), "2025-01-01",
         range("2025-01-01", "2025-02-10"),
         days({"2025-01-01", "2025-01-02", "2025-01-14", "2025-01-16", "2025-01-28", "2025-01-30"})},
        {"weekly count 3", R(Freq::weekly).count(3), "2025-01-01", range("2025-01-01", "2025-12-31"),
         days({"2025-01-01", "2025-01-08", "2025-01-15"})},
        {"1997-08-05 pair, weeks from Monday",
         R(Freq::weekly)
             .every(2)
             .count(4)
             .on({Occ(Weekday::tuesday, 0), Occ(Weekday::sunday, 0)})
             .weekStart(Weekday::monday),
         "1997-08-05", range("1997-01-01", "1997-12-31"),
         days({"1997-08-05", "1997-08-10", "1997-08-19", "1997-08-24"})},
        {"1997-08-05 pair, weeks from Sunday",
         R(Freq::weekly)
             .every(2)
             .count(4)
             .on({Occ(Weekday::tuesday, 0), Occ(Weekday::sunday, 0)})
             .weekStart(Weekday::sunday),
         "1997-08-05", range("1997-01-01", "1997-12-31"),
         days({"1997-08-05", "1997-08-17", "1997-08-19", "1997-08-31"})},
        {"second-to-last working day, count 7", R(Freq::monthly).on(weekdays()).positions({-2}).count(7), "1997-09-29",
         range("1997-01-01", "1999-12-31"),
         days({"1997-09-29", "1997-10-30", "1997-11-27", "1997-12-30", "1998-01-29", "1998-02-26", "1998-03-30"})},
        {"every third year on days 1, 100 and 200", R(Freq::yearly).every(3).yearDays({1, 100, 200}).count(10),
         "1997-01-01", range("1997-01-01", "2010-12-31"),
         days({"1997-01-01", "1997-04-10", "1997-07-19", "2000-01-01", "2000-04-09", "2000-07-18", "2003-01-01",
               "2003-04-10", "2003-07-19", "2006-01-01"})},
        {"daily every third day until", R(Freq::daily).every(3).until("2025-01-10"), "2025-01-01",
         range("2025-01-01", "2025-12-31"), days({"2025-01-01", "2025-01-04", "2025-01-07", "2025-01-10"})},
        {"every third week, start outside the range", R(Freq::weekly).every(3), "2025-01-07",
         range("2025-03-01", "2025-05-01"), days({"2025-03-11", "2025-04-01", "2025-04-22"})},
        {"Monday of week 1", R(Freq::yearly).weekStart(Weekday::monday).weeks({1}).on({Occ(Weekday::monday, 0)}),
         "2025-01-01", range("2025-01-01", "2028-12-31"),
         days({"2025-01-01", "2025-12-29", "2027-01-04", "2028-01-03"})},
        {"every 31 December", R(Freq::yearly).yearDays({-1}), "2024-12-31", range("2024-01-01", "2027-12-31"),
         days({"2024-12-31", "2025-12-31", "2026-12-31", "2027-12-31"})},
        {"limit 1 gives the start", R(Freq::daily), "2025-01-01", range("2025-01-01", "2025-12-31"),
         days({"2025-01-01"}), 1},
        {"limit 0 gives nothing", R(Freq::daily), "2025-01-01", range("2025-01-01", "2025-12-31"), {}, 0},
    };
    for (const auto& c : cases) {
        // The row's name identifies a failing case, since the loop goes on after a mismatch.
        EXPECT_EQ(text(RecurrenceExpander::occurrences(c.rule, day(c.start), c.range, c.limit)), text(c.expected))
            << c.name;
    }
}

// Shapes that the reference library gets wrong, checked here by hand against
// the plain reading of the rule parts.
TEST(RecurrenceExpanderTest, HandCheckedShapes)
{
    // Two rows traced. Count 19 every fifth week from Friday: the start's week gives one day and
    // the next four periods four each, 17 in total, so just 23 and 25 February 1902 remain. Day
    // named twice: in March, -3 and 29 are the same day, leaving two days and no third from the
    // end; in September 2146, -3 is the 28th, so 3, 28 and 29 give the 3rd.
    const Case cases[] = {
        // Set positions apply to each week too.
        {"last of Monday and Friday each week",
         R(Freq::weekly).on({Occ(Weekday::monday, 0), Occ(Weekday::friday, 0)}).positions({-1}), "2025-01-03",
         range("2025-01-01", "2025-01-31"),
         days({"2025-01-03", "2025-01-10", "2025-01-17", "2025-01-24", "2025-01-31"})},
        {"first weekday of each week, weeks from Sunday",
         R(Freq::weekly).weekStart(Weekday::sunday).on(weekdays()).positions({1, 5}), "2025-01-06",
         range("2025-01-01", "2025-01-20"),
         days({"2025-01-06", "2025-01-10", "2025-01-13", "2025-01-17", "2025-01-20"})},
        // A month day in a yearly rule without months means that day of every month.
        {"yearly on the 13th", R(Freq::yearly).monthDays({13}), "2025-01-13", range("2025-01-01", "2025-06-30"),
         days({"2025-01-13", "2025-02-13", "2025-03-13", "2025-04-13", "2025-05-13", "2025-06-13"})},
        {"yearly on the last day of each month", R(Freq::yearly).monthDays({-1}).count(4), "2024-01-31",
         range("2024-01-01", "2024-12-31"), days({"2024-01-31", "2024-02-29", "2024-03-31", "2024-04-30"})},
        // A negative month day in a daily rule.
        {"daily on the last two days of the month", R(Freq::daily).monthDays({-1, -2}), "2025-01-30",
         range("2025-01-01", "2025-03-31"),
         days({"2025-01-30", "2025-01-31", "2025-02-27", "2025-02-28", "2025-03-30", "2025-03-31"})},
        // Weeks from Monday: 2025-01-05 is a Sunday and closes the week of 12-30.
        {"every other week on Sunday, weeks from Monday", R(Freq::weekly).every(2).on({Occ(Weekday::sunday, 0)}),
         "2025-01-05", range("2025-01-01", "2025-02-28"),
         days({"2025-01-05", "2025-01-19", "2025-02-02", "2025-02-16"})},
        {"every other week on Sunday and Monday, weeks from Monday",
         R(Freq::weekly).every(2).on({Occ(Weekday::sunday, 0), Occ(Weekday::monday, 0)}), "2025-01-05",
         range("2025-01-01", "2025-01-31"), days({"2025-01-05", "2025-01-13", "2025-01-19", "2025-01-27"})},
        // Weeks that start on another day than Monday, with an interval.
        {"every fifth week from Friday",
         R(Freq::weekly)
             .every(5)
             .weekStart(Weekday::friday)
             .count(19)
             .on({Occ(Weekday::sunday, 0), Occ(Weekday::wednesday, 0), Occ(Weekday::tuesday, 0),
                  Occ(Weekday::thursday, 0)}),
         "1901-09-05", range("1902-02-01", "1903-12-31"), days({"1902-02-23", "1902-02-25"})},
        // Week numbers with weeks from Saturday and Thursday, without weekdays,
        // with months and with set positions.
        {"week 17, weeks from Saturday", R(Freq::yearly).weekStart(Weekday::saturday).weeks({17}), "1996-04-25",
         range("2002-03-24", "2004-02-08"), days({"2002-04-25", "2003-05-01"})},
        {"Fridays of weeks 4, -25 and 20, weeks from Thursday",
         R(Freq::yearly).weekStart(Weekday::thursday).weeks({4, -25, 20}).on({Occ(Weekday::friday, 0)}), "2136-01-20",
         range("2135-11-23", "2136-09-10"), days({"2136-01-20", "2136-05-11", "2136-07-13"})},
        {"weeks -16 and 45 keep the start's weekday", R(Freq::yearly).weeks({-16, 45}).until("2060-01-04"),
         "2058-09-15", range("2058-08-21", "2059-10-27"), days({"2058-09-15", "2058-11-10", "2059-09-14"})},
        {"weeks 52 and 13 within months, weeks from Tuesday",
         R(Freq::yearly).weekStart(Weekday::tuesday).months({4, 5, 7, 3, 9}).weeks({52, 13}), "2178-03-27",
         range("2183-03-20", "2184-05-15"), days({"2183-03-28", "2184-03-26"})},
        {"last of three weekdays in weeks -27 and -52",
         R(Freq::yearly)
             .weeks({-27, -52})
             .on({Occ(Weekday::wednesday, 0), Occ(Weekday::monday, 0), Occ(Weekday::sunday, 0)})
             .positions({-1})
             .count(18),
         "2104-06-29", range("2104-06-24", "2105-09-19"), days({"2104-06-29", "2105-07-05"})},
        {"week 52 reaches into January",
         R(Freq::yearly)
             .weeks({52, 13})
             .on({Occ(Weekday::sunday, 0), Occ(Weekday::thursday, 0), Occ(Weekday::tuesday, 0)})
             .count(29),
         "2061-12-27", range("2061-12-25", "2062-01-05"), days({"2061-12-27", "2061-12-29", "2062-01-01"})},
        // Days of the year within months or month days.
        {"days of the year within months",
         R(Freq::yearly).months({4, 5, 8, 12}).yearDays({128, 115, 138}).until("2086-05-14"), "2080-04-24",
         range("2086-01-28", "2087-11-25"), days({"2086-04-25", "2086-05-08"})},
        {"days of the year that are month days", R(Freq::yearly).monthDays({1, -1}).yearDays({1, 60, -1}), "2024-01-01",
         range("2024-01-01", "2025-12-31"),
         days({"2024-01-01", "2024-02-29", "2024-12-31", "2025-01-01", "2025-03-01", "2025-12-31"})},
        // Decades between occurrences.
        {"Friday 29 February", R(Freq::yearly).months({2}).monthDays({29}).on({Occ(Weekday::friday, 0)}), "2008-02-29",
         range("2008-01-01", "2099-12-31"), days({"2008-02-29", "2036-02-29", "2064-02-29", "2092-02-29"})},
        {"Friday 29 February, counted",
         R(Freq::yearly).months({2}).monthDays({29}).on({Occ(Weekday::friday, 0)}).count(3), "2008-02-29",
         range("2050-01-01", "2099-12-31"), days({"2064-02-29"})},
        // A day named twice (3 and -29 in a 31-day month) is one day for set positions.
        {"set position over a day named twice",
         R(Freq::monthly).every(3).monthDays({-3, 3, 29}).months({3, 9, 1, 7}).positions({-3}).count(27), "2143-09-03",
         range("2146-03-01", "2147-04-11"), days({"2146-09-03"})},
        // Ordinals count in the month when months are given, in the year otherwise.
        {"first Monday of the year", R(Freq::yearly).on({Occ(Weekday::monday, 1)}), "2025-01-06",
         range("2025-01-01", "2027-12-31"), days({"2025-01-06", "2026-01-05", "2027-01-04"})},
        {"last Monday of the year", R(Freq::yearly).on({Occ(Weekday::monday, -1)}), "2025-12-29",
         range("2025-01-01", "2027-12-31"), days({"2025-12-29", "2026-12-28", "2027-12-27"})},
        {"first Monday of March and June", R(Freq::yearly).months({3, 6}).on({Occ(Weekday::monday, 1)}), "2025-03-03",
         range("2025-01-01", "2026-12-31"), days({"2025-03-03", "2025-06-02", "2026-03-02", "2026-06-01"})},
        {"week 53 and the last week", R(Freq::yearly).weeks({53}).on({Occ(Weekday::thursday, 0)}), "2026-12-31",
         range("2020-01-01", "2033-12-31"), days({"2026-12-31", "2032-12-30"})},
        {"last week's Sunday, weeks from Monday", R(Freq::yearly).weeks({-1}).on({Occ(Weekday::sunday, 0)}),
         "2025-12-28", range("2025-01-01", "2027-12-31"), days({"2025-12-28", "2027-01-03"})},
        {"week 1 without weekdays keeps the start's weekday", R(Freq::yearly).weeks({1}), "2025-01-01",
         range("2025-01-01", "2027-12-31"), days({"2025-01-01", "2025-12-31", "2027-01-06"})},
        // Week 1 of the next year reached through a range that ends before 1 January.
        {"week 1 occurrence late in December",
         R(Freq::yearly).weekStart(Weekday::monday).weeks({1}).on({Occ(Weekday::monday, 0)}), "2025-01-01",
         range("2025-12-01", "2025-12-30"), days({"2025-12-29"})},
        {"week 1 occurrence on the until day",
         R(Freq::yearly).weekStart(Weekday::monday).weeks({1}).on({Occ(Weekday::monday, 0)}).until("2025-12-29"),
         "2025-01-01", range("2025-01-01", "2026-12-31"), days({"2025-01-01", "2025-12-29"})},
        {"set position over a year", R(Freq::yearly).on({Occ(Weekday::friday, 0)}).positions({1, -1}), "2025-01-03",
         range("2025-01-01", "2026-12-31"), days({"2025-01-03", "2025-12-26", "2026-01-02", "2026-12-25"})},
        {"repeated and out-of-range positions", R(Freq::monthly).monthDays({1, 2, 3}).positions({1, 1, -3, 4, -4}),
         "2025-01-01", range("2025-01-01", "2025-02-28"), days({"2025-01-01", "2025-02-01"})},
        {"day 366 only in leap years", R(Freq::yearly).yearDays({366}), "2024-12-31", range("2024-01-01", "2028-12-31"),
         days({"2024-12-31", "2028-12-31"})},
        {"daily within months", R(Freq::daily).months({2}).on({Occ(Weekday::saturday, 0)}), "2025-02-01",
         range("2025-01-01", "2026-02-28"),
         days({"2025-02-01", "2025-02-08", "2025-02-15", "2025-02-22", "2026-02-07", "2026-02-14", "2026-02-21",
               "2026-02-28"})},
        {"Friday the 13th", R(Freq::monthly).monthDays({13}).on({Occ(Weekday::friday, 0)}), "2025-06-13",
         range("2025-01-01", "2026-12-31"), days({"2025-06-13", "2026-02-13", "2026-03-13", "2026-11-13"})},
        // The start counts although the lists do not name it; later days do not.
        {"start not on the rule", R(Freq::weekly).on({Occ(Weekday::monday, 0)}).count(3), "2025-01-01",
         range("2025-01-01", "2025-12-31"), days({"2025-01-01", "2025-01-06", "2025-01-13"})},
        {"until before the start keeps the start", R(Freq::daily).until("2024-01-01"), "2025-01-01",
         range("2025-01-01", "2025-12-31"), days({"2025-01-01"})},
        {"count 1", R(Freq::daily).count(1), "2025-01-01", range("2025-01-01", "2025-12-31"), days({"2025-01-01"})},
        {"count counts days before the range", R(Freq::daily).count(5), "2025-01-01", range("2025-01-04", "2025-12-31"),
         days({"2025-01-04", "2025-01-05"})},
        {"start on the range's last day", R(Freq::daily), "2025-01-31", range("2025-01-01", "2025-01-31"),
         days({"2025-01-31"})},
        {"start after the range", R(Freq::daily), "2025-02-01", range("2025-01-01", "2025-01-31"), {}},
        {"interval below 1 acts as 1", R(Freq::daily).every(kMin), "2025-01-01", range("2025-01-01", "2025-01-03"),
         days({"2025-01-01", "2025-01-02", "2025-01-03"})},
    };
    for (const auto& c : cases) {
        // Start, count and until are applied before the range cuts the result. "Friday 29
        // February, counted" uses 2008 and 2036 up, so from 2050 on only 2064 is left.
        EXPECT_EQ(text(RecurrenceExpander::occurrences(c.rule, day(c.start), c.range, c.limit)), text(c.expected))
            << c.name;
    }
}

// Extreme intervals, ordinals, counts and days at either edge of the calendar must neither
// overflow nor loop for long. Where nothing further matches, the start alone is returned.
TEST(RecurrenceExpanderTest, HugeAndOddValuesEndQuickly)
{
    // The whole supported span, 1583-01-01 to 3333-12-31, so the range itself never ends the
    // search early.
    const DayRange all{DayDate::minimum, DayDate::maximum};
    // Periods may reach past the supported days and are cut there. Monthly from 3333-10-31 skips
    // November and stops with 31 December. The working week of 3333-12-29 loses its Friday, which
    // would fall in 3334.
    const Case cases[] = {
        {"interval at the maximum", R(Freq::daily).every(kMax), "2025-01-01", all, days({"2025-01-01"})},
        {"weekly interval at the maximum", R(Freq::weekly).every(kMax), "2025-01-01", all, days({"2025-01-01"})},
        {"monthly interval at the maximum", R(Freq::monthly).every(kMax).count(kMax), "2025-01-01", all,
         days({"2025-01-01"})},
        {"yearly interval at the maximum", R(Freq::yearly).every(kMax), "2025-01-01", all, days({"2025-01-01"})},
        {"most negative ordinal", R(Freq::monthly).on({Occ(Weekday::friday, kMin)}), "2025-01-01", all,
         days({"2025-01-01"})},
        {"most negative values everywhere",
         R(Freq::yearly).monthDays({kMin}).yearDays({kMin}).positions({kMin, kMax}).count(kMax), "2025-01-01", all,
         days({"2025-01-01"})},
        {"most negative week", R(Freq::yearly).weeks({kMin}), "2025-01-01", all, days({"2025-01-01"})},
        {"never matches: 30 February", R(Freq::yearly).months({2}).monthDays({30}), "2025-01-01", all,
         days({"2025-01-01"})},
        {"never matches, daily: the cap ends it", R(Freq::daily).monthDays({32}), "1583-01-01", all,
         days({"1583-01-01"})},
        {"count at the maximum", R(Freq::monthly).count(kMax), "3333-10-31", all, days({"3333-10-31", "3333-12-31"})},
        {"last supported day", R(Freq::daily), "3333-12-30", range("3333-12-01", "3333-12-31"),
         days({"3333-12-30", "3333-12-31"})},
        {"last week runs past the last day", R(Freq::weekly).on(weekdays()), "3333-12-29",
         range("3333-12-01", "3333-12-31"), days({"3333-12-29", "3333-12-30", "3333-12-31"})},
        // Week 1 of 3332 began in 3331. 3333 counts as 52 weeks (the next year's
        // week 1 lies past the supported days), so -1 is its week 52.
        {"yearly weeks at the last year",
         R(Freq::yearly).weekStart(Weekday::monday).weeks({1, -1}).on({Occ(Weekday::monday, 0)}), "3332-01-01",
         range("3332-01-01", "3333-12-31"), days({"3332-01-01", "3332-12-22", "3332-12-29", "3333-12-21"})},
        {"first supported day",
         R(Freq::weekly).weekStart(Weekday::sunday).on({Occ(Weekday::saturday, 0), Occ(Weekday::monday, 0)}),
         "1583-01-01", range("1583-01-01", "1583-01-10"),
         days({"1583-01-01", "1583-01-03", "1583-01-08", "1583-01-10"})},
        {"yearly weeks at the first year", R(Freq::yearly).weeks({1}).on({Occ(Weekday::monday, 0)}), "1583-01-01",
         range("1583-01-01", "1584-12-31"), days({"1583-01-01", "1583-01-03", "1584-01-02", "1584-12-31"})},
        {"monthly at the first year", R(Freq::monthly).monthDays({1}), "1583-01-01", range("1583-01-01", "1583-03-31"),
         days({"1583-01-01", "1583-02-01", "1583-03-01"})},
    };
    for (const auto& c : cases) {
        // A steady clock is used because changes to the system time cannot disturb the measured
        // span.
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(text(RecurrenceExpander::occurrences(c.rule, day(c.start), c.range, c.limit)), text(c.expected))
            << c.name;
        // Generous: a sanitizer build of a runaway loop would take far longer.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5)) << c.name;
    }
}

TEST(RecurrenceExpanderTest, PeriodCapStopsLongWalks)
{
    // A counted daily rule walks from its start: 50,000 periods reach a bit
    // past 136 years.
    const Rule rule = R(Freq::daily).count(kMax);
    // From here, 1700-01-01 is 36,525 days away and 1800-01-01 is 73,049. With one period per day,
    // the first is within the cap of 50,000 and the second beyond it.
    const auto start = day("1600-01-01");
    const auto reached = RecurrenceExpander::occurrences(rule, start, range("1700-01-01", "1700-01-03"));
    EXPECT_EQ(reached.size(), 3u);
    // Reaching the cap gives an empty result, not an error.
    EXPECT_TRUE(RecurrenceExpander::occurrences(rule, start, range("1800-01-01", "1800-01-03")).empty());
    // Without a count it skips ahead and reaches any year.
    EXPECT_EQ(RecurrenceExpander::occurrences(R(Freq::daily), start, range("3000-01-01", "3000-01-03")).size(), 3u);
}

// The result must lie strictly after the given day, which is why asking from 2025-01-08, the
// second and last of a count of 2, finds nothing. The final argument limits how many days ahead
// are searched.
TEST(RecurrenceExpanderTest, NextOccurrence)
{
    const Rule rule = R(Freq::weekly).count(2);
    const auto start = day("2025-01-01");
    EXPECT_EQ(RecurrenceExpander::nextOccurrence(rule, start, day("2025-01-01"), 1830), day("2025-01-08"));
    EXPECT_EQ(RecurrenceExpander::nextOccurrence(rule, start, day("2025-01-08"), 1830), std::nullopt);
    // A day long before the start still yields the start with a horizon of 0, so the horizon is
    // not measured from that day here.
    EXPECT_EQ(RecurrenceExpander::nextOccurrence(rule, start, day("2024-06-01"), 0), start);
    // The search begins on 2 January, the day after the one given. Five days more end at 7 January
    // and miss the 8th; six days, in the next check, reach it.
    EXPECT_EQ(RecurrenceExpander::nextOccurrence(rule, start, day("2025-01-01"), 5), std::nullopt);
    EXPECT_EQ(RecurrenceExpander::nextOccurrence(rule, start, day("2025-01-01"), 6), day("2025-01-08"));
    // A negative horizon leaves no day to search.
    EXPECT_EQ(RecurrenceExpander::nextOccurrence(rule, start, day("2025-01-01"), -1), std::nullopt);
    EXPECT_EQ(RecurrenceExpander::nextOccurrence(R(Freq::daily).until("2025-01-03"), start, day("2025-01-03"), 10),
              std::nullopt);
    // Adding the largest horizon to a day would overflow, yet the last supported day must still be
    // found. Asked from that last day, the next check gets nothing.
    EXPECT_EQ(RecurrenceExpander::nextOccurrence(R(Freq::daily), start, day("3333-12-30"), kMax), day("3333-12-31"));
    EXPECT_EQ(RecurrenceExpander::nextOccurrence(R(Freq::daily), start, day("3333-12-31"), kMax), std::nullopt);
}

// The form that takes and returns instants repeats the start's local time of day on each
// occurrence, so the gaps between instants vary when the clocks change.
TEST(RecurrenceExpanderTest, DateFormKeepsWallClockTimeAcrossDaylightSaving)
{
    const auto zone = PlatformTimeZone::named("Europe/Berlin");
    ASSERT_TRUE(zone);
    const PlatformCalendar calendar("en_US_POSIX", *zone, "gregorian");
    // The 500 milliseconds are set on purpose to be non-zero: the occurrences are expected at the
    // full second.
    const auto start = calendar.instant(2025, 3, 28, 9, 30, 15, 500);
    ASSERT_TRUE(start);
    const auto instants =
        RecurrenceExpander::occurrences(R(Freq::daily), *start, range("2025-03-28", "2025-03-31"), calendar, 1000);
    // The code below indexes up to the fourth instant, so a shorter result must stop the test
    // here.
    ASSERT_EQ(instants.size(), 4u);
    for (std::size_t i = 0; i < instants.size(); ++i) {
        // Reading the instants back in the same calendar shows the local time; comparing instants
        // alone would not.
        const auto c = calendar.components(instants[i]);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->day, 28 + static_cast<int>(i));
        EXPECT_EQ(c->hour, 9);
        EXPECT_EQ(c->minute, 30);
        EXPECT_EQ(c->second, 15);
        // The start's milliseconds are dropped even for the first occurrence, which therefore
        // differs from the start instant by 500 milliseconds.
        EXPECT_EQ(c->millisecond, 0);
    }
    // 30 March 2025 is 23 hours long in Berlin.
    EXPECT_EQ(instants[3] - instants[2], std::chrono::hours(24));
    // The clocks go forward in the early hours of 30 March, between 09:30 on the 29th and 09:30 on
    // the 30th, so that step is an hour short.
    EXPECT_EQ(instants[2] - instants[1], std::chrono::hours(23));
    EXPECT_TRUE(RecurrenceExpander::occurrences(R(Freq::daily), *start, range("2025-03-28", "2025-03-31"), calendar, 0)
                    .empty());
}

// Week-number rules pick the same days as WeekNumbering's weeks, for every
// first weekday and at both ends of the supported years. (WeekNumbering
// clamps week starts at 1583-01-01, so its weeks of 1583 are left out; the
// expander counts them from the true week start in 1582.)
TEST(RecurrenceExpanderTest, WeekNumbersAgreeWithWeekNumbering)
{
    // Near the beginning, in the middle and at the very end of the supported years. The first
    // range opens on 10 January 1584, clear of weeks that belong to 1583.
    const DayRange ranges[] = {range("1584-01-10", "1590-12-31"), range("2020-01-01", "2031-12-31"),
                               range("3326-01-01", "3333-12-31")};
    const auto start = day("1583-01-01");
    // With all seven weekdays a chosen week gives each of its days, so a week that begins a day
    // too early or too late shows up.
    std::vector<Occ> all;
    for (auto w : allWeekdays)
        all.emplace_back(w, 0);
    for (auto first : allWeekdays) {
        // Week 1 and the last week are the ones that can cross New Year; week 27 lies in the
        // middle of the year.
        const Rule rule = R(Freq::yearly).weekStart(first).weeks({1, 27, -1}).on(all);
        for (const auto& r : ranges) {
            std::vector<DayDate> expected;
            if (r.contains(start))
                expected.push_back(start);
            r.forEachDay([&](DayDate day) {
                if (day == start)
                    return;
                // The week's year can differ from the day's: with weeks from Monday, 2025-12-29
                // belongs to week 1 of 2026.
                const auto week = WeekNumbering::week(day, first);
                // Days at the edge may belong to a week year the calendar does not support; they
                // are not expected.
                if (week.year < DayDate::minimumYear || week.year > DayDate::maximumYear)
                    return;
                // The rule's -1 is matched through the number of weeks in the week's own year, so
                // it can stand for week 52 or week 53.
                if (week.week == 1 || week.week == 27 || week.week == WeekNumbering::weekCount(week.year, first)) {
                    expected.push_back(day);
                }
            });
            // At most about 250 days come from the longest range, 12 years of three weeks, so this
            // limit never cuts the result.
            EXPECT_EQ(text(RecurrenceExpander::occurrences(rule, start, r, 100000)), text(expected))
                << "weeks from " << rawValue(first) << " in " << r.lower.description();
        }
    }
}

// Every result must be strictly ascending, inside the range, start first when
// it lies in the range, at most `limit` long, and agree with a walk over the
// whole range with the same rule.
TEST(RecurrenceExpanderTest, SeededRandomRulesKeepTheirPromises)
{
    // A fixed seed repeats the same rules on every run with one standard library. Distributions
    // may draw differently in another, so the trace message below, not the iteration, identifies a
    // case.
    std::mt19937_64 rng(20260214);
    // Both bounds can be drawn. Everything random in this test goes through here, so adding or
    // moving a call changes all later cases.
    const auto pick = [&](std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
    };
    // Makes a list of up to maxLen numbers, possibly empty and possibly with repeats, which the
    // expander has to accept.
    const auto list = [&](std::int64_t maxLen, std::int64_t lo, std::int64_t hi) {
        List v;
        const auto n = pick(0, maxLen);
        for (std::int64_t i = 0; i < n; ++i) {
            std::int64_t x = pick(lo, hi);
            // About one number in 41 becomes an extreme 64-bit value instead.
            if (pick(0, 40) == 0)
                x = pick(0, 1) ? kMin : kMax;
            v.push_back(x);
        }
        return v;
    };
    for (int iteration = 0; iteration < 3000; ++iteration) {
        // The values are positional and must follow the order of the rule's fields. Most bounds go
        // one step past what a calendar can hold, such as day 32, months 0 and 13, week 54 and day
        // 367, and the interval starts at -1, so odd values mix with valid ones.
        Rule rule(static_cast<Freq>(pick(0, 3)), pick(-1, 4), weekdayAtPosition(pick(0, 6)), {}, list(2, -32, 32),
                  list(2, 0, 13), list(2, -54, 54), list(2, -367, 367), list(2, -5, 5), End::never());
        // Rarely, the step to the second period is so large that it leaves the calendar.
        if (pick(0, 50) == 0)
            rule.interval = kMax;
        // Up to three weekdays with ordinals from -6 to 6. Ordinal 0 takes every such weekday, and
        // 6 exceeds the five a month can hold.
        const auto nDays = pick(0, 3);
        for (std::int64_t i = 0; i < nDays; ++i)
            rule.daysOfTheWeek.emplace_back(weekdayAtPosition(pick(0, 6)), pick(-6, 6));
        const auto start = DayDate::fromJulianDay(pick(DayDate::minimumJulianDay, DayDate::maximumJulianDay));
        // A third of the rules end by count, a third by day, and the rest keep the endless end set
        // above. Counts of -1 and 0 and until days before the start are included.
        switch (pick(0, 2)) {
        case 0:
            rule.end = End::count(pick(-1, 30));
            break;
        case 1:
            rule.end = End::until(start.addingDays(pick(-100, 3000)));
            break;
        default:
            break;
        }
        // Begins between 400 days before and 2000 days after the start, so ranges before, around
        // and well past it all occur.
        const auto lower = start.addingDays(pick(-400, 2000));
        const DayRange r{lower, lower.addingDays(pick(0, 800))};
        // About one case in four gets a small limit from 0 to 5; the others use the default.
        const auto limit = pick(0, 3) == 0 ? pick(0, 5) : RecurrenceExpander::defaultLimit;
        const auto got = RecurrenceExpander::occurrences(rule, start, r, limit);
        // Prints the rule as JSON with its start and range if a check in this iteration fails,
        // which is enough to replay the case.
        SCOPED_TRACE(nlohmann::json(rule).dump() + " from " + start.description() + " in " + r.lower.description() +
                     "..." + r.upper.description());
        ASSERT_LE(static_cast<std::int64_t>(got.size()), std::max<std::int64_t>(limit, 0));
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_TRUE(r.contains(got[i]));
            if (i > 0) {
                // Strictly less, so a day returned twice fails as well as one out of order.
                ASSERT_LT(got[i - 1], got[i]);
            }
        }
        // Holds even for a count of 0 or -1 and for an until day before the start: the start is
        // kept whenever the range contains it and the limit allows one day.
        if (limit >= 1 && r.contains(start)) {
            ASSERT_FALSE(got.empty());
            ASSERT_EQ(got.front(), start);
        }
        // Without a count the walk skips ahead; with a count that is never reached
        // it walks every period from the start: both must give the same days.
        if (rule.end.kind() == End::Kind::never && start.daysTo(r.upper) < 40000) {
            // The bound of 40,000 days keeps even a daily rule under the cap of 50,000 periods.
            // Beyond the cap the counted walk would stop early and differ for that reason alone.
            Rule counted = rule;
            counted.end = End::count(kMax);
            ASSERT_EQ(text(RecurrenceExpander::occurrences(counted, start, r, limit)), text(got));
        }
        // Splitting the range must not change the days (the skip-ahead is exact).
        if (limit == RecurrenceExpander::defaultLimit && r.count() > 1) {
            // Five days split into two and three. A range of one day is left out because its first
            // half would end before it begins. Small limits are left out too, as each half could
            // then return up to the limit by itself.
            const auto mid = r.lower.addingDays(r.count() / 2);
            auto joined = RecurrenceExpander::occurrences(rule, start, DayRange{r.lower, mid.addingDays(-1)});
            const auto second = RecurrenceExpander::occurrences(rule, start, DayRange{mid, r.upper});
            // The halves do not overlap and the first lies wholly before the second, so appending
            // keeps the days ascending without a sort.
            joined.insert(joined.end(), second.begin(), second.end());
            ASSERT_EQ(text(joined), text(got));
        }
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
