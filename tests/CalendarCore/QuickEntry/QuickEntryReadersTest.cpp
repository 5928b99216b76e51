// What single words of the quick-entry language mean: times, lengths, units,
// day numbers, years, months, ISO dates, range separators, and the sharing of
// "am"/"pm" between the two ends of a time range.

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "CalendarCore/QuickEntry/QuickEntryReaders.h"

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using R = QuickEntryReaders;
using T = R::TimeOfDay;

// Flattens a parse result into one string, so a single comparison checks presence, hour, minute
// and meridiem together. The hour is printed as stored, with no conversion between dials:
// "midnight" shows as "0:00 AM" while "12am" shows as "12:00 AM", so the tables below tell the two
// apart.
std::string show(const std::optional<T>& t)
{
    if (!t)
        return "none";
    std::string out = std::to_string(t->hour) + ":" + (t->minute < 10 ? "0" : "") + std::to_string(t->minute);
    // A time without a meridiem gets no suffix, which keeps "9:00" (still undecided) distinct from
    // "9:00 AM".
    if (t->meridiem)
        out += t->meridiem->isPM ? " PM" : " AM";
    return out;
}

// `bare` is passed on as the second argument of parseTime and decides whether a lone hour counts:
// "9" is refused when it is false and reads as 9:00 when it is true. An `expected` of "none" means
// no value.
struct TimeRow {
    const char* word;
    bool bare;
    const char* expected;
};

TEST(QuickEntryReaders, Times)
{
    // A separator followed by two minute digits is enough without `bare`, so "3.14" reads as 3:14,
    // while "9:5" fails even with it. Hour 0 goes with "am" but not with "pm", and hours above 12
    // take no suffix. The last row spells an Arabic-Indic nine in UTF-8 bytes: only ASCII digits
    // are accepted.
    const TimeRow rows[] = {
        {"noon", false, "12:00 PM"}, {"midday", false, "12:00 PM"}, {"midnight", false, "0:00 AM"},
        {"9pm", false, "9:00 PM"},   {"9.30am", false, "9:30 AM"},  {"9a.m.", false, "9:00 AM"},
        {"9p.m.", false, "9:00 PM"}, {"9:30pm", false, "9:30 PM"},  {"12.15am", false, "12:15 AM"},
        {"7p", false, "7:00 PM"},    {"7a", false, "7:00 AM"},      {"am", true, "none"},
        {"vod", true, "none"},       {"12am", false, "12:00 AM"},   {"0am", false, "0:00 AM"},
        {"0am", true, "0:00 AM"},    {"0pm", false, "none"},        {"0pm", true, "none"},
        {"13pm", false, "none"},     {"13pm", true, "none"},        {"9", false, "none"},
        {"9", true, "9:00"},         {"24", true, "none"},          {"23", true, "23:00"},
        {"9:5", true, "none"},       {"9:60", true, "none"},        {"9:30:00", true, "none"},
        {":30", true, "none"},       {"3.14", false, "3:14"},       {"14:30", false, "14:30"},
        {"9.05", false, "9:05"},     {"123", true, "none"},         {"1:30pm", false, "1:30 PM"},
        {"13:30pm", false, "none"},  {"009", true, "none"},         {"\xD9\xA9pm", false, "none"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(show(R::parseTime(row.word, row.bare)), row.expected) << row.word << " bare=" << row.bare;
}

// Shared by the two duration tests. `days` tells the parser whether day units are allowed,
// `expected` is in seconds, and `{}` stands for a refused word.
struct LengthRow {
    const char* word;
    bool days;
    std::optional<double> expected;
};

TEST(QuickEntryReaders, Durations)
{
    // Digits after the hour part are minutes, with or without a unit: "1h30" is 3600 + 1800 =
    // 5400. Zero is accepted for "0h" but refused for "0m" and "0h0m", and a fraction with no
    // leading digit works for hours but not for minutes. "2d" needs the days flag, and "2days" is
    // refused even with it.
    const LengthRow rows[] = {
        {"45m", false, 2700},  {"90min", false, 5400}, {"1.5m", false, 90},       {"2d", true, 172800},
        {"2d", false, {}},     {"2days", true, {}},    {"m", false, {}},          {"mins", false, {}},
        {"0m", false, {}},     {".5m", false, {}},     {".5h", false, 1800},      {"1h", false, 3600},
        {"1.5h", false, 5400}, {"2hrs", false, 7200},  {"1hs", false, 3600},      {"0h", false, 0},
        {"1h30", false, 5400}, {"1h30m", false, 5400}, {"1hr15min", false, 4500}, {"0h30", false, 1800},
        {"0h0m", false, {}},   {"1hour", false, {}},   {"h30", false, {}},        {"5mins", false, 300},
        {"-5m", false, {}},    {"0x10m", false, {}},   {"infm", false, {}},       {"1e2m", false, 6000},
        {"1h-5", false, {}},   {"1e400m", false, {}},  {"1e-400m", false, {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(R::parseDuration(row.word, row.days), row.expected) << row.word << " days=" << row.days;
    // Huge lengths stop at the span of supported days.
    EXPECT_EQ(R::parseDuration("1e300h", false), R::maximumSeconds);
    // Here 1e308 * 3600 is beyond the range of a double, so the cap must also hold when the sum
    // overflows to infinity, not just for large finite values as above.
    EXPECT_EQ(R::parseDuration("1e308h1e308m", false), R::maximumSeconds);
}

TEST(QuickEntryReaders, DurationUnits)
{
    // These are units standing as words of their own, each giving the seconds in one unit. Long
    // forms such as "hour" are valid here although "1hour" is refused as a joined word.
    const LengthRow rows[] = {
        {"m", false, 60},       {"min", false, 60},     {"mins", false, 60}, {"minute", false, 60},
        {"minutes", false, 60}, {"h", false, 3600},     {"hr", false, 3600}, {"hrs", false, 3600},
        {"hour", false, 3600},  {"hours", false, 3600}, {"d", true, 86400},  {"day", true, 86400},
        {"days", true, 86400},  {"days", false, {}},    {"sec", true, {}},   {"week", true, {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(R::parseDurationUnit(row.word, row.days), row.expected) << row.word;
}

TEST(QuickEntryReaders, Numbers)
{
    EXPECT_EQ(R::parseNumber("1.5"), 1.5);
    EXPECT_EQ(R::parseNumber("-2"), -2);
    EXPECT_EQ(R::parseNumber("+2"), 2);
    EXPECT_EQ(R::parseNumber(".5"), 0.5);
    EXPECT_EQ(R::parseNumber("5."), 5);
    EXPECT_EQ(R::parseNumber("1e3"), 1000);
    // Underflow and overflow are treated differently: a number too small for a double becomes 0,
    // while "1e400" in the list below yields no value.
    EXPECT_EQ(R::parseNumber("1e-400"), 0);
    for (const char* bad : {"", "-", ".", "e5", "1e", "0x10", "inf", "nan", "infinity", "1e400", "1,5", "1 5", "١"})
        EXPECT_FALSE(R::parseNumber(bad).has_value()) << bad;
    // A leading zero does not switch to octal, so the result is 42 and not 34.
    EXPECT_EQ(R::parseInteger("042"), 42);
    // Too many digits saturate at the largest 64-bit value instead of failing, so a result from
    // parseInteger may be a cap and not the number typed.
    EXPECT_EQ(R::parseInteger("99999999999999999999999"), std::numeric_limits<std::int64_t>::max());
    for (const char* bad : {"", "+1", "-1", "1.0", "1e3"})
        EXPECT_FALSE(R::parseInteger(bad).has_value()) << bad;
}

TEST(QuickEntryReaders, DayNumbersYearsMonthsAndUnits)
{
    EXPECT_EQ(R::parseDayNumber("31st"), 31);
    // The ordinal suffix need not agree with the number; only the range 1 to 31 and the shape of
    // the word matter.
    EXPECT_EQ(R::parseDayNumber("1th"), 1);
    EXPECT_EQ(R::parseDayNumber("2nd"), 2);
    EXPECT_EQ(R::parseDayNumber("07"), 7);
    for (const char* bad : {"32", "0", "123", "st", "1 st", "x1"})
        EXPECT_FALSE(R::parseDayNumber(bad).has_value()) << bad;

    // Years must have exactly four digits and lie between 1583 and 3333, both ends included; the
    // refused list probes one step outside each end.
    EXPECT_EQ(R::parseYear("2026"), 2026);
    EXPECT_EQ(R::parseYear("1583"), 1583);
    EXPECT_EQ(R::parseYear("3333"), 3333);
    for (const char* bad : {"0999", "3334", "1582", "26", "20260"})
        EXPECT_FALSE(R::parseYear(bad).has_value()) << bad;

    EXPECT_EQ(R::parseMonth("mar."), 3);
    EXPECT_EQ(R::parseMonth("sept"), 9);
    EXPECT_EQ(R::parseMonth("may"), 5);
    EXPECT_EQ(R::parseMonth("december"), 12);
    // Abbreviations are matched as whole spellings, not as prefixes: "mar" and "sept" are known,
    // "marc" is not.
    EXPECT_FALSE(R::parseMonth("marc").has_value());

    EXPECT_EQ(R::parseDayUnit("day"), 1);
    EXPECT_EQ(R::parseDayUnit("wks"), 7);
    // Months have no fixed number of days, so they are reported as 0. That differs from no value,
    // which means the word is not a unit at all, as with "year".
    EXPECT_EQ(R::parseDayUnit("months"), 0);
    EXPECT_FALSE(R::parseDayUnit("year").has_value());

    EXPECT_EQ(R::parseWeekday("weds."), Weekday::wednesday);
    EXPECT_EQ(R::parseWeekday("thurs"), Weekday::thursday);
    EXPECT_FALSE(R::parseWeekday("wednes").has_value());
}

TEST(QuickEntryReaders, IsoDatesAndSeparators)
{
    EXPECT_EQ(R::parseISODate("2025-03-14"), DayDate::make(2025, 3, 14));
    // "2025-02-30" has the right shape but names no real day, so the calendar is checked as well
    // as the format.
    for (const char* bad : {"2025-3-14", "2025/03/14", "2025-02-30", "2025-03-14x", "20250314"})
        EXPECT_FALSE(R::parseISODate(bad).has_value()) << bad;

    // The escaped bytes are the UTF-8 form of the en dash.
    for (const char* separator : {"-", "\xE2\x80\x93", "to", "until", "till"})
        EXPECT_TRUE(R::isRangeSeparator(std::string_view(separator))) << separator;
    for (const char* other : {"through", "thru", "--", "and"})
        EXPECT_FALSE(R::isRangeSeparator(std::string_view(other))) << other;
    EXPECT_FALSE(R::isRangeSeparator(std::nullopt));
}

// Holds both ends before reconciling and their expected text afterwards.
struct ReconcileRow {
    T start;
    T end;
    const char* expectedStart;
    const char* expectedEnd;
};

TEST(QuickEntryReaders, Reconcile)
{
    const R::Meridiem am{false}, pm{true};
    // An end lacking a meridiem takes the other's if start then still precedes end on the 12-hour
    // dial, otherwise the opposite one. "9-11pm" has 9 < 11, so both are PM; "11-1pm" has 11 > 1,
    // so the start becomes AM. Nothing changes when both ends or neither carry a meridiem, or when
    // the end without one has an hour above 12, such as 13 or 14.
    const ReconcileRow rows[] = {
        {{9, 0, {}}, {11, 0, pm}, "9:00 PM", "11:00 PM"},
        {{11, 0, {}}, {1, 0, pm}, "11:00 AM", "1:00 PM"},
        // On the 12-hour dial 12 counts as 0: "10-12pm" ends at noon, "12-2pm" starts at noon.
        {{10, 0, {}}, {12, 0, pm}, "10:00 AM", "12:00 PM"},
        {{12, 0, {}}, {2, 0, pm}, "12:00 PM", "2:00 PM"},
        {{11, 0, am}, {1, 0, {}}, "11:00 AM", "1:00 PM"},
        {{12, 0, pm}, {2, 0, {}}, "12:00 PM", "2:00 PM"},
        {{9, 0, am}, {5, 0, {}}, "9:00 AM", "5:00 PM"},
        {{1, 0, pm}, {11, 0, {}}, "1:00 PM", "11:00 PM"},
        {{11, 0, am}, {12, 0, {}}, "11:00 AM", "12:00 PM"},
        {{10, 0, pm}, {12, 0, {}}, "10:00 PM", "12:00 AM"},
        {{9, 0, {}}, {11, 0, {}}, "9:00", "11:00"},
        {{9, 0, am}, {11, 0, pm}, "9:00 AM", "11:00 PM"},
        {{13, 0, {}}, {11, 0, pm}, "13:00", "11:00 PM"},
        {{9, 0, pm}, {14, 0, {}}, "9:00 PM", "14:00"},
    };
    // The row is copied because reconcile changes both times in place and the table is const.
    for (auto row : rows) {
        R::reconcile(row.start, row.end);
        EXPECT_EQ(show(row.start), row.expectedStart);
        EXPECT_EQ(show(row.end), row.expectedEnd);
    }
}

TEST(QuickEntryReaders, MeridiemWords)
{
    EXPECT_EQ(R::meridiemWord("a.m."), R::Meridiem{false});
    EXPECT_EQ(R::meridiemWord("p"), R::Meridiem{true});
    // Dots are ignored wherever they stand, but letters must remain once they are gone, so "..."
    // gives no value.
    EXPECT_EQ(R::meridiemWord("p..m"), R::Meridiem{true});
    EXPECT_FALSE(R::meridiemWord("pmm").has_value());
    EXPECT_FALSE(R::meridiemWord("...").has_value());
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
