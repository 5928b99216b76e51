/*
 * Checks the English sentences RecurrenceDescriber makes from a rule, its start day, a calendar
 * and a locale. The table tests fill a short spec, turn it into a rule, and compare the whole
 * sentence, so a changed comma or ordinal fails. The start matters where a rule names no day of
 * its own, and the calendar supplies both the order of weekdays and the zone of the until date.
 * Rules that were read only in part and the list-joining helper have their own tests at the end.
 */
#include "CalendarCore/Recurrence/RecurrenceDescriber.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CalendarCore/Time/PlatformTimeZone.h"
#include "support/TestDates.h"

using namespace vantrel;
using Frequency = RecurrenceRule::Frequency;
using End = RecurrenceRule::End;
using Occ = RecurrenceRule::WeekdayOccurrence;

namespace {
namespace VANTREL_TEST_FILE {

// The rule fields these tests vary, with defaults that mean "every day, forever". Cases name just
// the fields they need, and designated initializers must follow this declaration order.
struct RuleSpec {
    Frequency frequency = Frequency::daily;
    std::int64_t interval = 1;
    std::vector<Occ> daysOfTheWeek = {};
    std::vector<std::int64_t> daysOfTheMonth = {};
    std::vector<std::int64_t> monthsOfTheYear = {};
    End end = End::never();
};

// Copies the spec into a full rule. Fields without a counterpart in the spec, such as set
// positions and unread, keep the rule's own defaults.
RecurrenceRule rule(const RuleSpec& s)
{
    // The rule's own first weekday (Sunday here) is never what orders the weekdays.
    return RecurrenceRule{.frequency = s.frequency,
                          .interval = s.interval,
                          .firstWeekday = Weekday::sunday,
                          .daysOfTheWeek = s.daysOfTheWeek,
                          .daysOfTheMonth = s.daysOfTheMonth,
                          .monthsOfTheYear = s.monthsOfTheYear,
                          .end = s.end};
}

using testsupport::day;

// The zone name must be one the platform knows, because the result of named() is dereferenced
// without a check.
PlatformCalendar calendarFor(const char* locale, const char* zone = "Europe/London")
{
    return PlatformCalendar(locale, *PlatformTimeZone::named(zone));
}

// Ordinal 0 means the weekday without a number, so a monthly rule reads "on Friday" and not "on
// the first Friday".
Occ every(Weekday w)
{
    return Occ(w, 0);
}

// The examples for British English, where weeks start on Monday.
TEST(RecurrenceDescriber, BritishEnglishExamples)
{
    const auto calendar = calendarFor("en_GB");
    // The weekly case below lists Friday, Monday, Wednesday and expects Monday first. That holds
    // only if this calendar starts its weeks on Monday, so the test stops here otherwise.
    ASSERT_EQ(firstWeekday(calendar), Weekday::monday);
    // Used where the sentence must not depend on the start. Cases that name no day pass their own:
    // the 15th gives "on the 15th", 3 June 2025 gives "on Tuesday".
    const DayDate anyDay = day(2025, 6, 2);
    struct Case {
        RuleSpec spec;
        DayDate start;
        const char* sentence;
    } cases[] = {
        {{.frequency = Frequency::daily}, anyDay, "Every day"},
        {{.frequency = Frequency::daily, .interval = 3, .end = End::count(5)}, anyDay, "Every 3 days, 5 times"},
        {{.frequency = Frequency::weekly,
          .daysOfTheWeek = {every(Weekday::friday), every(Weekday::monday), every(Weekday::wednesday)}},
         anyDay,
         "Every week on Monday, Wednesday and Friday"},
        {{.frequency = Frequency::weekly, .interval = 2, .end = End::until(day(2025, 12, 31))},
         day(2025, 6, 3) /* a Tuesday */,
         "Every 2 weeks on Tuesday, until 31 Dec 2025"},
        {{.frequency = Frequency::monthly}, day(2025, 6, 15), "Every month on the 15th"},
        {{.frequency = Frequency::monthly, .daysOfTheMonth = {1, 15}}, anyDay, "Every month on the 1st and 15th"},
        {{.frequency = Frequency::monthly, .daysOfTheMonth = {-1}}, anyDay, "Every month on the last day"},
        {{.frequency = Frequency::monthly, .daysOfTheMonth = {-2}, .end = End::count(1)},
         anyDay,
         "Every month on the 2nd last day, once"},
        {{.frequency = Frequency::monthly, .daysOfTheWeek = {Occ(Weekday::monday, 1), Occ(Weekday::friday, -1)}},
         anyDay,
         "Every month on the first Monday and the last Friday"},
        {{.frequency = Frequency::yearly}, day(2025, 3, 15), "Every year on 15 March"},
        {{.frequency = Frequency::yearly, .monthsOfTheYear = {3, 6}}, anyDay, "Every year in March and June"},
        {{.frequency = Frequency::yearly, .daysOfTheMonth = {1, 15}, .monthsOfTheYear = {3}},
         anyDay,
         "Every year in March on the 1st and 15th"},
        {{.frequency = Frequency::yearly,
          .interval = 2,
          .daysOfTheWeek = {Occ(Weekday::monday, 1)},
          .monthsOfTheYear = {9}},
         anyDay,
         "Every 2 years on the first Monday of September"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecurrenceDescriber::describe(rule(c.spec), c.start, calendar, "en_GB"), c.sentence);
    }
}

// Pins the fallbacks and odd values: intervals below 1 read as 1, counts below 2 read as "once",
// and ordinals are words up to "fifth" but digits from "6th" on.
TEST(RecurrenceDescriber, EdgeCases)
{
    const auto gb = calendarFor("en_GB");
    // A Saturday. The weekly, monthly and yearly cases without usable days therefore read "on
    // Saturday", "on the 15th" and "on 15 March".
    const DayDate start = day(2025, 3, 15);
    struct Case {
        RuleSpec spec;
        const char* sentence;
    } cases[] = {
        // Repeated weekdays and ordinals in a weekly rule: each day once, in week order.
        {{.frequency = Frequency::weekly,
          .daysOfTheWeek = {every(Weekday::sunday), Occ(Weekday::wednesday, 2), every(Weekday::sunday)}},
         "Every week on Wednesday and Sunday"},
        // Days of the month win over weekdays.
        {{.frequency = Frequency::monthly, .daysOfTheWeek = {every(Weekday::monday)}, .daysOfTheMonth = {3}},
         "Every month on the 3rd"},
        // Weekday phrases of a monthly rule keep the rule's order and repeats.
        {{.frequency = Frequency::monthly,
          .daysOfTheWeek = {every(Weekday::friday), every(Weekday::monday), every(Weekday::friday)}},
         "Every month on Friday, Monday and Friday"},
        // Days of the month without months: the start's day and month.
        {{.frequency = Frequency::yearly, .daysOfTheMonth = {1}}, "Every year on 15 March"},
        {{.frequency = Frequency::monthly, .daysOfTheWeek = {Occ(Weekday::monday, 6)}},
         "Every month on the 6th Monday"},
        {{.frequency = Frequency::monthly, .daysOfTheWeek = {Occ(Weekday::monday, -2)}},
         "Every month on the 2nd last Monday"},
        {{.frequency = Frequency::monthly, .daysOfTheWeek = {Occ(Weekday::tuesday, 2), Occ(Weekday::tuesday, 5)}},
         "Every month on the second Tuesday and the fifth Tuesday"},
        {{.frequency = Frequency::weekly, .interval = 1}, "Every week on Saturday"},
        {{.frequency = Frequency::weekly, .interval = 0}, "Every week on Saturday"},
        {{.frequency = Frequency::weekly, .interval = -4}, "Every week on Saturday"},
        {{.frequency = Frequency::monthly, .interval = 2}, "Every 2 months on the 15th"},
        {{.frequency = Frequency::daily, .end = End::count(0)}, "Every day, once"},
        {{.frequency = Frequency::daily, .end = End::count(-3)}, "Every day, once"},
        {{.frequency = Frequency::daily, .end = End::count(2)}, "Every day, 2 times"},
        // Month numbers outside 1 to 12 are written as numbers.
        {{.frequency = Frequency::yearly, .monthsOfTheYear = {13, 0, 12}}, "Every year in 13, 0 and December"},
        {{.frequency = Frequency::yearly, .daysOfTheWeek = {Occ(Weekday::sunday, -1)}},
         "Every year on the last Sunday"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RecurrenceDescriber::describe(rule(c.spec), start, gb, "en_GB"), c.sentence);
    }
}

TEST(RecurrenceDescriber, WeekOrderFollowsTheCalendar)
{
    // One rule goes to both calendars, and its own first weekday is Sunday in both calls, so a
    // different order can come only from the calendar.
    const RecurrenceRule r =
        rule({.frequency = Frequency::weekly, .daysOfTheWeek = {every(Weekday::wednesday), every(Weekday::sunday)}});
    const DayDate start = day(2025, 1, 1);
    EXPECT_EQ(RecurrenceDescriber::describe(r, start, calendarFor("en_US", "America/New_York"), "en_US"),
              "Every week on Sunday and Wednesday");
    // Monday starts the week here, which moves Sunday from first place to last.
    EXPECT_EQ(RecurrenceDescriber::describe(r, start, calendarFor("en_GB"), "en_GB"),
              "Every week on Wednesday and Sunday");
}

// The frame words "Every", "on", "and" and "until" stay English whatever the locale; weekday
// names, month names and the until date follow it.
TEST(RecurrenceDescriber, OtherLocalesChangeOnlyNamesAndDates)
{
    const auto de = calendarFor("de_DE", "Europe/Berlin");
    const DayDate start = day(2025, 3, 15);
    EXPECT_EQ(RecurrenceDescriber::describe(rule({.frequency = Frequency::weekly,
                                                  .daysOfTheWeek = {every(Weekday::friday), every(Weekday::monday)}}),
                                            start, de, "de_DE"),
              "Every week on Montag and Freitag");
    EXPECT_EQ(RecurrenceDescriber::describe(rule({.frequency = Frequency::yearly, .monthsOfTheYear = {3}}), start, de,
                                            "de_DE"),
              "Every year in März");
    // The German date is checked by its parts, so its punctuation and spacing are left open.
    const std::string until = RecurrenceDescriber::describe(
        rule({.frequency = Frequency::daily, .end = End::until(day(2025, 12, 31))}), start, de, "de_DE");
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix check.
    EXPECT_EQ(until.rfind("Every day, until ", 0), 0u) << until;
    EXPECT_NE(until.find("31"), std::string::npos) << until;
    EXPECT_NE(until.find("2025"), std::string::npos) << until;
    EXPECT_NE(until.find("Dez"), std::string::npos) << until;
}

TEST(RecurrenceDescriber, UntilDayIsTheDayInTheCalendarZone)
{
    // Noon of the day is formatted in the calendar's own zone, so far-off zones keep the day.
    for (const char* zone : {"Pacific/Kiritimati", "Pacific/Pago_Pago", "UTC"}) {
        // Kiritimati is 14 hours ahead of UTC and Pago Pago 11 behind. Noon UTC on 1 January would
        // already be 2 January in Kiritimati, and midnight UTC still 31 December in Pago Pago.
        const auto calendar = calendarFor("en_GB", zone);
        EXPECT_EQ(
            RecurrenceDescriber::describe(rule({.frequency = Frequency::daily, .end = End::until(day(2026, 1, 1))}),
                                          day(2025, 1, 1), calendar, "en_GB"),
            "Every day, until 1 Jan 2026")
            << zone;
    }
}

// A rule the store holds in a form the fields cannot is never told as the
// daily rule of whole days its fields hold.
TEST(RecurrenceDescriber, ARuleReadOnlyInPartSaysNoMoreThanIsKnown)
{
    using Unread = RecurrenceRule::Unread;
    using Period = Unread::Period;
    const auto calendar = calendarFor("en_GB");
    // Pairs the unread part with the weekdays and end that could be read. A known period is told
    // with its interval; any weekday, other part or second rule turns the sentence into "Custom
    // repeat", yet a known end is still added.
    struct Case {
        Unread unread;
        std::vector<Occ> daysOfTheWeek;
        End end;
        const char* sentence;
    } cases[] = {
        {{.storedTexts = {"FREQ=MINUTELY;COUNT=1000000"}, .period = Period::minute},
         {},
         End::count(1000000),
         "Every minute, 1000000 times"},
        {{.storedTexts = {"FREQ=MINUTELY;INTERVAL=15"}, .period = Period::minute, .periodInterval = 15},
         {},
         End::never(),
         "Every 15 minutes"},
        {{.storedTexts = {"FREQ=HOURLY;INTERVAL=2"}, .period = Period::hour, .periodInterval = 2},
         {},
         End::until(day(2025, 12, 31)),
         "Every 2 hours, until 31 Dec 2025"},
        {{.storedTexts = {"FREQ=SECONDLY;COUNT=1"}, .period = Period::second}, {}, End::count(1), "Every second, once"},
        // More than the period: hours on some weekdays, times of day, more rules.
        {{.storedTexts = {"FREQ=HOURLY;BYDAY=MO"}, .period = Period::hour},
         {every(Weekday::monday)},
         End::count(5),
         "Custom repeat, 5 times"},
        {{.storedTexts = {"FREQ=DAILY;BYHOUR=9,17"}, .hasOtherParts = true}, {}, End::never(), "Custom repeat"},
        {{.storedTexts = {"FREQ=WEEKLY;COUNT=3", "FREQ=MONTHLY"}}, {}, End::count(3), "Custom repeat"},
    };
    for (const auto& c : cases) {
        // Without the unread part this would read as a plain daily rule, for example "Every day, 5
        // times".
        RecurrenceRule r = rule({.frequency = Frequency::daily, .daysOfTheWeek = c.daysOfTheWeek, .end = c.end});
        r.unread = c.unread;
        // The first stored text labels a failure, so each case needs at least one.
        EXPECT_EQ(RecurrenceDescriber::describe(r, day(2025, 6, 2), calendar, "en_GB"), c.sentence)
            << c.unread.storedTexts.front();
    }
}

// Commas separate the items except the last two, which "and" joins without a comma before it. An
// empty list gives an empty string.
TEST(RecurrenceDescriber, List)
{
    EXPECT_EQ(RecurrenceDescriber::list({}), "");
    EXPECT_EQ(RecurrenceDescriber::list({"a"}), "a");
    EXPECT_EQ(RecurrenceDescriber::list({"a", "b"}), "a and b");
    EXPECT_EQ(RecurrenceDescriber::list({"a", "b", "c"}), "a, b and c");
    EXPECT_EQ(RecurrenceDescriber::list({"a", "b", "c", "d"}), "a, b, c and d");
}

} // namespace VANTREL_TEST_FILE
} // namespace
