// Date phrases of the quick-entry language: ranges of days, single days,
// weekdays, ordinal and relative days, numeric dates in the locale's order,
// and the coming-date rule for dates typed without a year. Unless a row says
// otherwise today is Wednesday 20 March 2024 in a day-first English locale.

#include <gtest/gtest.h>

#include <string>

#include "CalendarCore/QuickEntry/QuickEntryParser.h"
#include "support/QuickEntryTestSupport.h"

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using quickentrytest::at;
using quickentrytest::londonCalendar;
using quickentrytest::Row;
using quickentrytest::rowName;
using quickentrytest::summary;
using quickentrytest::wednesday;

// Checks how date phrases become days by comparing a one-line summary of each parse with the
// expected text. The helper below builds a calendar and a parser for each call, reads the row's
// `now` as local time in that calendar and hands line and instant to the parser. The three tables
// share one parameterised test with the helper's defaults, while the two tests at the end vary the
// month-first option and the locale. In a summary the quoted title comes first, then the span, the
// explicit parts in braces and, after the bar, the claimed tokens.
std::string run(const Row& row, std::optional<bool> monthFirst = std::nullopt, const char* locale = "en_GB")
{
    const PlatformCalendar calendar = londonCalendar(locale);
    const QuickEntryParser parser(calendar, {3600, 300, monthFirst});
    return summary(calendar, parser.parse(row.line, at(calendar, row.now)));
}

class DatePhrases : public testing::TestWithParam<Row> {};

TEST_P(DatePhrases, Parse)
{
    // A phrase that is not claimed shows up twice in the summary: its words stay in the title, and
    // the span falls back to one hour from 11:00, the next whole hour after 10:20.
    EXPECT_EQ(run(GetParam()), GetParam().expected);
}

// Without a year the start decides: 12 March is past on 20 March 2024, so the range moves to 2025,
// while 22 March stays in 2024. The end is then fitted to the start: 27-31 feb ends on 28 February
// 2025, dec 28 - jan 3 runs into the next year, and an end before the start collapses to the start
// day. A start day that no year has, as in 30-31 feb, leaves the phrase in the title. The literal
// with the dash is split because a hex escape would otherwise swallow the digits 24.
INSTANTIATE_TEST_SUITE_P(
    Ranges, DatePhrases,
    testing::Values(
        Row{"Trip 12-14 march", wednesday, "'Trip' all-day 2025-03-12..2025-03-14 {date,end} | date'12-14 march'"},
        Row{"Trip 22-24 march", wednesday, "'Trip' all-day 2024-03-22..2024-03-24 {date,end} | date'22-24 march'"},
        Row{"Trip 22-24 march 2026", wednesday,
            "'Trip' all-day 2026-03-22..2026-03-24 {date,end} | date'22-24 march 2026'"},
        Row{"Trip 12 to 14 march 2026", wednesday,
            "'Trip' all-day 2026-03-12..2026-03-14 {date,end} | date'12 to 14 march 2026'"},
        Row{"Trip 30-31 feb", wednesday, "'Trip 30-31 feb' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
        Row{"Trip 27-31 feb", wednesday, "'Trip' all-day 2025-02-27..2025-02-28 {date,end} | date'27-31 feb'"},
        Row{"Trip 14-12 april", wednesday, "'Trip' all-day 2024-04-14..2024-04-14 {date,end} | date'14-12 april'"},
        Row{"Trip march 12-14", wednesday, "'Trip' all-day 2025-03-12..2025-03-14 {date,end} | date'march 12-14'"},
        Row{"Trip mar 3 - 5", wednesday, "'Trip' all-day 2025-03-03..2025-03-05 {date,end} | date'mar 3 - 5'"},
        Row{"Trip from 22\xE2\x80\x93"
            "24 mar.",
            wednesday,
            "'Trip' all-day 2024-03-22..2024-03-24 {date,end} | date'from 22\xE2\x80\x93"
            "24 mar.'"},
        Row{"Trip dec 28 - jan 3", wednesday,
            "'Trip' all-day 2024-12-28..2025-01-03 {date,end} | date'dec 28 - jan 3'"},
        Row{"Trip 28 dec 2026 to 3 jan 2026", wednesday,
            "'Trip' all-day 2026-12-28..2026-12-28 {date,end} | date'28 dec 2026 to 3 jan 2026'"},
        Row{"Trip from 2024-04-01 to 2024-04-03", wednesday,
            "'Trip' all-day 2024-04-01..2024-04-03 {date,end} | date'from 2024-04-01 to 2024-04-03'"},
        Row{"Trip 2024-04-03 - 2024-04-01", wednesday,
            "'Trip' all-day 2024-04-03..2024-04-03 {date,end} | date'2024-04-03 - 2024-04-01'"}),
    rowName);

// A bare ordinal means the next month that has the day, today included: the 31st asked on 15 April
// skips to 31 May, and the 30th asked on 31 January skips February. Month steps clamp instead, so
// a month after 31 January 2024 is 29 February. On a Wednesday, "wed" and "this wed" are today and
// "next wed" is a week on. 29 feb asked on 1 March 2024 stays on the day just past, since 2025 has
// no such day. "the 5" lacks the ordinal ending and stays in the title.
INSTANTIATE_TEST_SUITE_P(
    SingleDays, DatePhrases,
    testing::Values(
        Row{"Dentist on the 5th", wednesday, "'Dentist' all-day 2024-04-05..2024-04-05 {date} | date'on the 5th'"},
        Row{"Dentist the 20th", wednesday, "'Dentist' all-day 2024-03-20..2024-03-20 {date} | date'the 20th'"},
        Row{"Dentist the 31st", wednesday, "'Dentist' all-day 2024-03-31..2024-03-31 {date} | date'the 31st'"},
        Row{"Dentist the 31st", "2024-04-15 10:20", "'Dentist' all-day 2024-05-31..2024-05-31 {date} | date'the 31st'"},
        Row{"Dentist 30th", "2024-01-31 10:20", "'Dentist' all-day 2024-03-30..2024-03-30 {date} | date'30th'"},
        Row{"Party the 5", wednesday, "'Party the 5' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
        Row{"Party 5th march", wednesday, "'Party' all-day 2025-03-05..2025-03-05 {date} | date'5th march'"},
        Row{"Party march 5th", wednesday, "'Party' all-day 2025-03-05..2025-03-05 {date} | date'march 5th'"},
        Row{"Party march 14th 2026", wednesday,
            "'Party' all-day 2026-03-14..2026-03-14 {date} | date'march 14th 2026'"},
        Row{"Party the 5th of march", wednesday,
            "'Party of march' all-day 2024-04-05..2024-04-05 {date} | date'the 5th'"},
        Row{"Meeting next wed", wednesday, "'Meeting' all-day 2024-03-27..2024-03-27 {date} | date'next wed'"},
        Row{"Meeting this wed", wednesday, "'Meeting' all-day 2024-03-20..2024-03-20 {date} | date'this wed'"},
        Row{"Meeting wed.", wednesday, "'Meeting' all-day 2024-03-20..2024-03-20 {date} | date'wed.'"},
        Row{"Meeting on Tuesday", wednesday, "'Meeting' all-day 2024-03-26..2024-03-26 {date} | date'on Tuesday'"},
        Row{"Call day after tomorrow", wednesday,
            "'Call' all-day 2024-03-22..2024-03-22 {date} | date'day after tomorrow'"},
        Row{"Call tmrw", wednesday, "'Call' all-day 2024-03-21..2024-03-21 {date} | date'tmrw'"},
        Row{"Call tonight", wednesday, "'Call' all-day 2024-03-20..2024-03-20 {date} | date'tonight'"},
        Row{"Call on 2024-04-02", wednesday, "'Call' all-day 2024-04-02..2024-04-02 {date} | date'on 2024-04-02'"},
        Row{"Review in 2 weeks", wednesday, "'Review' all-day 2024-04-03..2024-04-03 {date} | date'in 2 weeks'"},
        Row{"Review in a month", wednesday, "'Review' all-day 2024-04-20..2024-04-20 {date} | date'in a month'"},
        Row{"Review in 1 month", "2024-01-31 10:20",
            "'Review' all-day 2024-02-29..2024-02-29 {date} | date'in 1 month'"},
        Row{"Review in 3 days", wednesday, "'Review' all-day 2024-03-23..2024-03-23 {date} | date'in 3 days'"},
        Row{"Review in 0 days", wednesday, "'Review in 0 days' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
        Row{"Party 29 feb", "2024-03-01 10:20", "'Party' all-day 2024-02-29..2024-02-29 {date} | date'29 feb'"},
        Row{"Party 29 feb", "2024-02-20 10:20", "'Party' all-day 2024-02-29..2024-02-29 {date} | date'29 feb'"},
        Row{"Party march 2026", wednesday, "'Party march 2026' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"}),
    rowName);

// Day and month are never swapped to rescue a date: 3/14 would need a fourteenth month and is left
// in the title. A two-digit year 26 reads as 2026, and an impossible day such as 29/2/2023, an
// empty part or a fourth part leaves the whole word unclaimed.
INSTANTIATE_TEST_SUITE_P(
    NumericDayFirst, DatePhrases,
    testing::Values(Row{"Party 14/3", wednesday, "'Party' all-day 2025-03-14..2025-03-14 {date} | date'14/3'"},
                    Row{"Party 21/3", wednesday, "'Party' all-day 2024-03-21..2024-03-21 {date} | date'21/3'"},
                    Row{"Party 3/14", wednesday, "'Party 3/14' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
                    Row{"Party 14/3/26", wednesday, "'Party' all-day 2026-03-14..2026-03-14 {date} | date'14/3/26'"},
                    Row{"Party 29/2/2023", wednesday, "'Party 29/2/2023' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
                    Row{"Party 14//3", wednesday, "'Party 14//3' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"},
                    Row{"Party 1/2/3/4", wednesday, "'Party 1/2/3/4' 2024-03-20 11:00 -> 2024-03-20 12:00 {}"}),
    rowName);

TEST(QuickEntryDates, MonthFirstOption)
{
    EXPECT_EQ(run({"Party 3/14", wednesday, ""}, true), "'Party' all-day 2025-03-14..2025-03-14 {date} | date'3/14'");
    // With the month first, 14 is no month, so the word stays in the title.
    EXPECT_EQ(run({"Party 14/3", wednesday, ""}, true), "'Party 14/3' 2024-03-20 11:00 -> 2024-03-20 12:00 {}");
    // The option wins over the locale.
    EXPECT_EQ(run({"Party 14/3", wednesday, ""}, false, "en_US"),
              "'Party' all-day 2025-03-14..2025-03-14 {date} | date'14/3'");
}

TEST(QuickEntryDates, LocaleDecidesTheOrderOfNumericDates)
{
    // With no option set the locale decides, so the same text that en_GB leaves unclaimed is 14
    // March here.
    EXPECT_EQ(run({"Party 3/14", wednesday, ""}, std::nullopt, "en_US"),
              "'Party' all-day 2025-03-14..2025-03-14 {date} | date'3/14'");
    EXPECT_EQ(run({"Party 14/3", wednesday, ""}, std::nullopt, "de_DE"),
              "'Party' all-day 2025-03-14..2025-03-14 {date} | date'14/3'");
    EXPECT_TRUE(QuickEntryParser::localeWritesMonthFirst("en_US"));
    EXPECT_FALSE(QuickEntryParser::localeWritesMonthFirst("en_GB"));
    EXPECT_FALSE(QuickEntryParser::localeWritesMonthFirst("fr_FR"));
    // Japanese dates run year, month, day; the month still comes before the day, which is what
    // counts.
    EXPECT_TRUE(QuickEntryParser::localeWritesMonthFirst("ja_JP"));
    // An unknown locale falls back to ICU's root data rather than failing.
    (void)QuickEntryParser::localeWritesMonthFirst("xx_YY@calendar=nonsense");
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
