// The repeat menu: presets to rules, rules back to presets for a start day,
// and replacing a draft's rule while keeping its end.

#include <gtest/gtest.h>

#include <string>

#include "CalendarCore/Drafts/EventDraft.h"
#include "support/TestDates.h"

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Preset = EventDraft::RecurrencePreset;
using Frequency = RecurrenceRule::Frequency;
using End = RecurrenceRule::End;
using Occurrence = RecurrenceRule::WeekdayOccurrence;

using testsupport::day;

// 2024-03-20 is a Wednesday, the 20th.
const DayDate wednesday20 = DayDate::unchecked(2024, 3, 20);

// Fills in just the fields most cases vary; the end, first weekday and other lists keep their
// defaults and are set on the result where a case needs them. An Occurrence's second value is its
// ordinal, with 0 for a weekday without one.
RecurrenceRule rule(Frequency frequency, std::int64_t interval, std::vector<Occurrence> weekdays = {},
                    std::vector<std::int64_t> monthDays = {})
{
    return RecurrenceRule{.frequency = frequency,
                          .interval = interval,
                          .daysOfTheWeek = std::move(weekdays),
                          .daysOfTheMonth = std::move(monthDays)};
}

TEST(EventDraftRecurrencePresetTest, RawValuesAndLabels)
{
    // Pairs of raw value and menu label, in menu order. The raw value must read back to the same
    // preset, while the label is for display.
    const std::vector<std::pair<const char*, const char*>> expected = {
        {"never", "Never"},         {"daily", "Every day"},
        {"weekly", "Every week"},   {"fortnightly", "Every 2 weeks"},
        {"monthly", "Every month"}, {"yearly", "Every year"},
        {"custom", "Custom\u2026"}};
    ASSERT_EQ(EventDraft::allRecurrencePresets.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Preset preset = EventDraft::allRecurrencePresets[i];
        EXPECT_EQ(EventDraft::rawValue(preset), expected[i].first);
        EXPECT_EQ(EventDraft::label(preset), expected[i].second);
        EXPECT_EQ(EventDraft::recurrencePresetFromRawValue(expected[i].first), preset);
    }
    // Raw values match exactly, case included. Text that matches none, even empty text, gives no
    // preset rather than falling back to never.
    EXPECT_EQ(EventDraft::recurrencePresetFromRawValue("Weekly"), std::nullopt);
    EXPECT_EQ(EventDraft::recurrencePresetFromRawValue(""), std::nullopt);
}

TEST(EventDraftRecurrencePresetTest, PlainPresetsBuildPlainRulesAndReadBack)
{
    // Fortnightly has no frequency of its own: it is a weekly rule with interval 2, so reading a
    // rule back must look at the interval to tell it from weekly.
    const std::vector<std::tuple<Preset, Frequency, std::int64_t>> plain = {{Preset::daily, Frequency::daily, 1},
                                                                            {Preset::weekly, Frequency::weekly, 1},
                                                                            {Preset::fortnightly, Frequency::weekly, 2},
                                                                            {Preset::monthly, Frequency::monthly, 1},
                                                                            {Preset::yearly, Frequency::yearly, 1}};
    for (const auto& [preset, frequency, interval] : plain) {
        const auto built = EventDraft::rule(preset, End::count(5));
        ASSERT_TRUE(built) << EventDraft::rawValue(preset);
        // Compares the whole rule, so a preset that also filled in weekdays or month days would
        // fail here. The count of 5 shows that the end passed in reaches the rule.
        EXPECT_EQ(*built, (RecurrenceRule{.frequency = frequency, .interval = interval, .end = End::count(5)}));
        EXPECT_TRUE(built->isValid());
        EXPECT_EQ(EventDraft::recurrencePreset(built, wednesday20), preset);
    }
    // Neither preset stands for one definite rule: never means no recurrence, and custom needs a
    // starting point from customStartingPoint(). Callers must therefore handle an empty result.
    EXPECT_EQ(EventDraft::rule(Preset::never, End::never()), std::nullopt);
    EXPECT_EQ(EventDraft::rule(Preset::custom, End::never()), std::nullopt);
    EXPECT_EQ(EventDraft::recurrencePreset(std::nullopt, wednesday20), Preset::never);
}

// The start day is part of the case because the same rule can read differently: monthly on day 15
// is the monthly preset for a start on 15 March, but custom for one on 14 March.
struct ReadCase {
    const char* name;
    RecurrenceRule rule;
    DayDate start;
    Preset expected;
};

TEST(EventDraftRecurrencePresetTest, RulesReadAsPresetsForTheirStartDay)
{
    // The month, week and year-day lists each name the start's own date (20 March 2024 is day 31 +
    // 29 + 20 = 80 of the year, in week 12). They still read as custom: having any of these fields
    // set is enough, even where it agrees with the start.
    auto withMonths = rule(Frequency::yearly, 1);
    withMonths.monthsOfTheYear = {3};
    auto withWeeks = rule(Frequency::yearly, 1);
    withWeeks.weeksOfTheYear = {12};
    auto withYearDays = rule(Frequency::yearly, 1);
    withYearDays.daysOfTheYear = {80};
    auto withPositions = rule(Frequency::monthly, 1, {{Weekday::wednesday, 0}});
    withPositions.setPositions = {-1};
    // Differs from the plain weekly rule in its end and first weekday, which must not turn a
    // preset into custom.
    auto counted = rule(Frequency::weekly, 1, {{Weekday::wednesday, 0}});
    counted.end = End::until(day("2024-12-31"));
    counted.firstWeekday = Weekday::sunday;
    // Every minute, read as the daily rule of whole days nearest to it.
    auto finerThanDaily = rule(Frequency::daily, 1);
    // The other fields look like plain daily, so without a check of the unread part the menu would
    // show "Every day" for a rule that repeats every minute.
    finerThanDaily.unread =
        RecurrenceRule::Unread{.storedTexts = {"FREQ=MINUTELY"}, .period = RecurrenceRule::Unread::Period::minute};

    // An interval below 1 reads as 1, so 0 and -4 still give the plain preset. A weekly rule may
    // name one weekday without an ordinal, and a monthly or yearly rule one month day, provided it
    // is the start's own. A second entry, another day, an ordinal or a list that does not belong
    // to the frequency makes the rule custom.
    const ReadCase cases[] = {
        {"a rule the fields do not hold", finerThanDaily, wednesday20, Preset::custom},
        {"yearly with the start month", withMonths, wednesday20, Preset::custom},
        {"week numbers", withWeeks, wednesday20, Preset::custom},
        {"days of the year", withYearDays, wednesday20, Preset::custom},
        {"set positions", withPositions, wednesday20, Preset::custom},
        {"daily", rule(Frequency::daily, 1), wednesday20, Preset::daily},
        {"daily interval 0", rule(Frequency::daily, 0), wednesday20, Preset::daily},
        {"daily interval -4", rule(Frequency::daily, -4), wednesday20, Preset::daily},
        {"every other day", rule(Frequency::daily, 2), wednesday20, Preset::custom},
        {"daily on a weekday", rule(Frequency::daily, 1, {{Weekday::wednesday, 0}}), wednesday20, Preset::custom},
        {"daily on a month day", rule(Frequency::daily, 1, {}, {20}), wednesday20, Preset::custom},
        {"weekly", rule(Frequency::weekly, 1), wednesday20, Preset::weekly},
        {"weekly interval 0", rule(Frequency::weekly, 0), wednesday20, Preset::weekly},
        {"weekly on the start weekday", rule(Frequency::weekly, 1, {{Weekday::wednesday, 0}}), wednesday20,
         Preset::weekly},
        {"weekly on another weekday", rule(Frequency::weekly, 1, {{Weekday::thursday, 0}}), wednesday20,
         Preset::custom},
        {"weekly on two weekdays", rule(Frequency::weekly, 1, {{Weekday::wednesday, 0}, {Weekday::friday, 0}}),
         wednesday20, Preset::custom},
        {"weekly with an ordinal", rule(Frequency::weekly, 1, {{Weekday::wednesday, 1}}), wednesday20, Preset::custom},
        {"weekly with a month day", rule(Frequency::weekly, 1, {}, {20}), wednesday20, Preset::custom},
        {"fortnightly", rule(Frequency::weekly, 2), wednesday20, Preset::fortnightly},
        {"fortnightly on the start weekday", rule(Frequency::weekly, 2, {{Weekday::wednesday, 0}}), wednesday20,
         Preset::fortnightly},
        {"every third week", rule(Frequency::weekly, 3), wednesday20, Preset::custom},
        {"end and first weekday do not matter", counted, wednesday20, Preset::weekly},
        {"monthly", rule(Frequency::monthly, 1), wednesday20, Preset::monthly},
        {"monthly on the start day", rule(Frequency::monthly, 1, {}, {15}), day("2024-03-15"), Preset::monthly},
        {"monthly on another day", rule(Frequency::monthly, 1, {}, {15}), day("2024-03-14"), Preset::custom},
        {"monthly on two days", rule(Frequency::monthly, 1, {}, {20, 21}), wednesday20, Preset::custom},
        {"monthly on a weekday", rule(Frequency::monthly, 1, {{Weekday::wednesday, 0}}), wednesday20, Preset::custom},
        {"every other month", rule(Frequency::monthly, 2), wednesday20, Preset::custom},
        {"yearly", rule(Frequency::yearly, 1), wednesday20, Preset::yearly},
        {"yearly on the start day", rule(Frequency::yearly, 0, {}, {20}), wednesday20, Preset::yearly},
        {"every other year", rule(Frequency::yearly, 2), wednesday20, Preset::custom},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EventDraft::recurrencePreset(c.rule, c.start), c.expected) << c.name;
}

TEST(EventDraftRecurrencePresetTest, CustomStartsFromTheRuleOrAWeeklyRuleOnTheStartWeekday)
{
    // An existing rule comes back unchanged, its own end included; the count of 2 passed alongside
    // is used only when there is no rule, as the next check shows.
    const auto monthly = rule(Frequency::monthly, 3, {}, {5});
    EXPECT_EQ(EventDraft::customStartingPoint(monthly, wednesday20, End::count(2)), monthly);
    EXPECT_EQ(EventDraft::customStartingPoint(std::nullopt, wednesday20, End::count(2)),
              (RecurrenceRule{
                  .frequency = Frequency::weekly, .daysOfTheWeek = {{Weekday::wednesday, 0}}, .end = End::count(2)}));
}

// Builds a 15-minute draft at 10:00 on the given day in the calendar's zone. Its recurrence stays
// unset, so it starts out as never.
EventDraft draftOn(const PlatformCalendar& calendar, DayDate day)
{
    EventDraft draft;
    draft.title = "Standup";
    draft.start = day.date(calendar, std::nullopt, 10, 0);
    draft.end = day.date(calendar, std::nullopt, 10, 15);
    return draft;
}

TEST(EventDraftRecurrencePresetTest, ChoosingAPresetKeepsTheRulesEnd)
{
    const auto calendar = PlatformCalendar::gregorian(*PlatformTimeZone::named("Europe/Berlin"));
    auto draft = draftOn(calendar, wednesday20);
    EXPECT_EQ(draft.recurrencePreset(calendar), Preset::never);

    // With no earlier rule there is no end to keep, so the new rule never ends.
    draft.setRecurrencePreset(Preset::weekly, calendar);
    EXPECT_EQ(draft.recurrence, EventDraft::rule(Preset::weekly, End::never()));
    EXPECT_EQ(draft.recurrencePreset(calendar), Preset::weekly);

    // A rule that differs from the weekly preset in more than its end. Choosing weekly must
    // replace the interval of 4 and the Sunday first weekday, and carry over just the count of 5.
    draft.recurrence = rule(Frequency::daily, 4, {}, {});
    draft.recurrence->end = End::count(5);
    draft.recurrence->firstWeekday = Weekday::sunday;
    draft.setRecurrencePreset(Preset::weekly, calendar);
    EXPECT_EQ(draft.recurrence, EventDraft::rule(Preset::weekly, End::count(5)));

    draft.setRecurrencePreset(Preset::monthly, calendar);
    EXPECT_EQ(draft.recurrence, EventDraft::rule(Preset::monthly, End::count(5)));
    draft.setRecurrencePreset(Preset::custom, calendar); // an existing rule stays as it is
    EXPECT_EQ(draft.recurrence, EventDraft::rule(Preset::monthly, End::count(5)));

    // Never removes the whole rule, its end included. Choosing custom afterwards therefore starts
    // from a weekly Wednesday rule without an end, not from the count of 5 held before.
    draft.setRecurrencePreset(Preset::never, calendar);
    EXPECT_EQ(draft.recurrence, std::nullopt);
    draft.setRecurrencePreset(Preset::custom, calendar);
    EXPECT_EQ(draft.recurrence, EventDraft::customStartingPoint(std::nullopt, wednesday20, End::never()));
    EXPECT_EQ(draft.recurrencePreset(calendar), Preset::weekly); // weekly on its own weekday reads as weekly
    draft.setRecurrencePreset(Preset::never, calendar);
    EXPECT_EQ(draft.recurrence, std::nullopt);
}

TEST(EventDraftRecurrencePresetTest, ThePresetOfADraftUsesTheStartDayInTheCalendarsZone)
{
    // 23:30 on Tuesday in New York is Wednesday in Berlin.
    const auto newYork = PlatformCalendar::gregorian(*PlatformTimeZone::named("America/New_York"));
    // New York is at UTC-4 on this date and Berlin still at UTC+1, so 23:30 on 19 March is 03:30
    // UTC and 04:30 in Berlin on 20 March.
    const auto berlin = PlatformCalendar::gregorian(*PlatformTimeZone::named("Europe/Berlin"));
    EventDraft draft;
    draft.start = *newYork.instant(2024, 3, 19, 23, 30);
    draft.end = addingSeconds(draft.start, std::int64_t{1800});
    // Tuesday is the start's weekday in New York alone. The same draft thus reads as weekly there
    // and as custom in Berlin, so the preset must be read with the calendar the draft is shown in.
    draft.recurrence = rule(Frequency::weekly, 1, {{Weekday::tuesday, 0}});
    EXPECT_EQ(draft.recurrencePreset(newYork), Preset::weekly);
    EXPECT_EQ(draft.recurrencePreset(berlin), Preset::custom);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
