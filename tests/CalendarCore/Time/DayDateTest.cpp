/*
 * Pins down the calendar arithmetic of DayDate, then weekday helpers and DayCell, with fixed
 * tables, sweeps over the supported range and seeded random text. Days run from 1583-01-01 to
 * 3333-12-31: checked construction refuses anything outside, while arithmetic and conversions
 * clamp to the nearer end. Julian day numbers serve as the second, independent form of a day,
 * against which fields, text and hashes are compared. JSON decoding is the one way in that skips
 * the range check, so several tests use it to build extreme values. Later tests tie days to
 * instants through a calendar and a time zone. The tests share no mutable state and can run in any
 * order.
 */
#include "CalendarCore/Time/DayDate.h"

#include <limits>
#include <random>
#include <unordered_set>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CalendarCore/Planning/DayCell.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "support/TestDates.h"

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using testsupport::day;

// An id that yields no zone makes value() throw, so the test ends there instead of running on in
// some other zone.
PlatformTimeZone zone(const char* id)
{
    return PlatformTimeZone::named(id).value();
}

// The two limits are probes for overflow: adding 1 to one or negating the other is undefined for a
// signed type, so code that passes with them has to saturate or check before it computes.
constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64Min = std::numeric_limits<std::int64_t>::min();

TEST(DayDate, ValidationTable)
{
    struct Case {
        std::int64_t y, m, d;
        bool valid;
    };
    // The first row pairs sit one day outside and exactly on each end of the range. The February
    // rows cover the century rule: 1900 and 2100 divide by 100 but not by 400 and have no 29
    // February, while 2000 and 2400 do. The int64 rows put one huge value in each field in turn,
    // which a narrowing conversion before the check could turn into a plausible date.
    const Case cases[] = {
        {1582, 12, 31, false},      {3334, 1, 1, false},        {1583, 1, 1, true},   {3333, 12, 31, true},
        {2000, 2, 29, true},        {2024, 2, 29, true},        {1900, 2, 29, false}, {2023, 2, 29, false},
        {2100, 2, 29, false},       {2400, 2, 29, true},        {2024, 4, 31, false}, {2024, 4, 30, true},
        {2024, 1, 0, false},        {2024, 0, 1, false},        {2024, 13, 1, false}, {int64Max, 1, 1, false},
        {2024, int64Min, 1, false}, {2024, 1, int64Max, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DayDate::make(c.y, c.m, c.d).has_value(), c.valid) << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST(DayDate, JulianDayRoundTripsAndClamps)
{
    struct Case {
        std::int64_t julianDay;
        const char* expected;
    };
    // Numbers just past an end and numbers at the int64 limits must give the same answer: 2299238
    // is one day too early and becomes 1583-01-01, and so does int64Min.
    const Case cases[] = {
        {0, "1583-01-01"},        {2299238, "1583-01-01"},  {2299239, "1583-01-01"},
        {2440588, "1970-01-01"},  {2938778, "3333-12-31"},  {2938779, "3333-12-31"},
        {int64Max, "3333-12-31"}, {int64Min, "1583-01-01"}, {2451545, "2000-01-01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DayDate::fromJulianDay(c.julianDay).description(), c.expected);
    EXPECT_EQ(DayDate::minimum.julianDay(), 2299239);
    EXPECT_EQ(DayDate::maximum.julianDay(), 2938778);
    // Every day of the range survives the trip through its Julian day number,
    // and consecutive numbers are consecutive valid days.
    std::int64_t previous = DayDate::minimumJulianDay - 1;
    // Covers 2938778 - 2299239 + 1 = 639540 days. The assertions inside are fatal ones, so a
    // broken conversion stops at the first bad day instead of reporting each later one.
    for (std::int64_t jd = DayDate::minimumJulianDay; jd <= DayDate::maximumJulianDay; ++jd) {
        const DayDate d = DayDate::fromJulianDay(jd);
        // make() refuses fields that form no valid day, so this catches a conversion that yields
        // something like 30 February even if it would convert back to the same number.
        ASSERT_TRUE(DayDate::make(d.year(), d.month(), d.day())) << jd;
        ASSERT_EQ(d.julianDay(), jd);
        ASSERT_EQ(previous + 1, jd);
        previous = jd;
    }
}

// Decoded fields of any size give a number without overflow, continuing
// smoothly from ordinary sizes to huge ones.
TEST(DayDate, JulianDayOfFieldsOfAnySize)
{
    // The probes straddle a magnitude of one thousand million on both signs. Each compares
    // neighbours, so a jump where huge values begin would show up as an impossible year, day or
    // month length.
    constexpr std::int64_t edge = 1'000'000'000;
    for (const std::int64_t year : {edge - 1, edge, -edge, -edge - 1}) {
        const std::int64_t days = DayDate::julianDayOf(year + 1, 1, 1) - DayDate::julianDayOf(year, 1, 1);
        EXPECT_TRUE(days == 365 || days == 366) << year;
    }
    // Days are the strictest case: one more day must be exactly one more in the result, even with
    // a day field far beyond any month.
    for (const std::int64_t day : {edge - 1, edge, -edge - 1, -edge}) {
        EXPECT_EQ(DayDate::julianDayOf(2000, 1, day + 1), DayDate::julianDayOf(2000, 1, day) + 1) << day;
    }
    // Month numbers outside 1 to 12 carry into the year, so two neighbouring ones still lie 28 to
    // 31 days apart.
    for (const std::int64_t month : {edge - 1, edge, -edge - 1, -edge}) {
        const std::int64_t days = DayDate::julianDayOf(2000, month + 1, 1) - DayDate::julianDayOf(2000, month, 1);
        EXPECT_TRUE(days >= 28 && days <= 31) << month;
    }
    // Results that do not fit saturate at the int64 limit of the same sign rather than wrapping
    // round.
    EXPECT_EQ(DayDate::julianDayOf(int64Max, int64Max, int64Max), int64Max);
    EXPECT_EQ(DayDate::julianDayOf(int64Min, int64Min, int64Min), int64Min);
}

TEST(DayDate, CalendarFacts)
{
    // The expected weekdays can be checked by hand: a Julian day number modulo 7 counts from
    // Monday as 0. 2451545 leaves 5, a Saturday, and 2938778 leaves 3, a Thursday.
    EXPECT_EQ(day(2000, 1, 1).weekday(), Weekday::saturday);
    EXPECT_EQ(day(2024, 3, 7).weekday(), Weekday::thursday);
    EXPECT_EQ(day(1583, 1, 1).weekday(), Weekday::saturday);
    EXPECT_EQ(day(1970, 1, 1).weekday(), Weekday::thursday);
    EXPECT_EQ(day(3333, 12, 31).weekday(), Weekday::thursday);
    EXPECT_EQ(day(2024, 12, 31).dayOfYear(), 366);
    EXPECT_EQ(day(2023, 12, 31).dayOfYear(), 365);
    EXPECT_EQ(day(2024, 2, 10).lastOfMonth(), day(2024, 2, 29));
    EXPECT_EQ(day(2023, 2, 10).lastOfMonth(), day(2023, 2, 28));
    EXPECT_EQ(day(2023, 2, 10).firstOfMonth(), day(2023, 2, 1));
    EXPECT_EQ(DayDate::daysInYear(1900), 365);
    EXPECT_EQ(DayDate::daysInYear(2000), 366);
    // The month comes first and the year second. A month outside 1 to 12 has length 0 rather than
    // being an error, and decoded days depend on that.
    EXPECT_EQ(DayDate::daysInMonth(13, 2024), 0);
    EXPECT_EQ(DayDate::daysInMonth(0, 2024), 0);
    const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(DayDate::daysInMonth(m, 2023), lengths[m - 1]) << m;
}

TEST(DayDate, AddingDaysMonthsYears)
{
    // Going past an end stays at that end. The int64 steps show that the sum is limited before it
    // can overflow.
    EXPECT_EQ(DayDate::maximum.addingDays(1), DayDate::maximum);
    EXPECT_EQ(DayDate::minimum.addingDays(-1), DayDate::minimum);
    EXPECT_EQ(DayDate::minimum.addingDays(int64Min), DayDate::minimum);
    EXPECT_EQ(DayDate::maximum.addingDays(int64Max), DayDate::maximum);
    EXPECT_EQ(day(2024, 2, 28).addingDays(1), day(2024, 2, 29));
    EXPECT_EQ(day(2024, 2, 28).addingDays(2), day(2024, 3, 1));

    struct Case {
        DayDate from;
        std::int64_t months;
        DayDate expected;
    };
    // Two different rules meet here. Inside the range the day is cut to the length of the target
    // month, so 31 March less one month is 29 February 2024. Outside it the result is the end of
    // the range itself: 15 March 1583 less three months would be in 1582 and gives 1 January 1583,
    // not the 15th.
    const Case months[] = {
        {day(1583, 3, 15), -3, day(1583, 1, 1)},       {day(1583, 2, 15), -1, day(1583, 1, 15)},
        {day(3333, 12, 15), 1, day(3333, 12, 31)},     {day(3333, 11, 30), 1, day(3333, 12, 30)},
        {day(2024, 3, 31), -1, day(2024, 2, 29)},      {day(2024, 1, 31), 1, day(2024, 2, 29)},
        {day(2023, 1, 31), 1, day(2023, 2, 28)},       {day(2024, 11, 30), 2, day(2025, 1, 30)},
        {day(2024, 5, 5), int64Max, DayDate::maximum}, {day(2024, 5, 5), int64Min, DayDate::minimum},
    };
    for (const auto& c : months) {
        EXPECT_EQ(c.from.addingMonths(c.months), c.expected) << c.from.description() << " + " << c.months;
    }
    // A leap day moved to a common year falls back to 28 February and does not spill into March.
    EXPECT_EQ(day(2024, 2, 29).addingYears(1), day(2025, 2, 28));
    EXPECT_EQ(day(2024, 2, 29).addingYears(4), day(2028, 2, 29));
    EXPECT_EQ(day(2024, 2, 29).addingYears(int64Max), DayDate::maximum);
    // The sign follows the direction from the receiver to the argument, so an earlier argument
    // gives a negative count.
    EXPECT_EQ(day(2024, 3, 7).daysTo(day(2024, 3, 1)), -6);
    EXPECT_EQ(day(2024, 3, 1).distanceTo(day(2024, 3, 7)), 6);
    EXPECT_EQ(DayDate::minimum.daysTo(DayDate::maximum), 2938778 - 2299239);
}

TEST(DayDate, NearestWeekday)
{
    const DayDate monday = day(2024, 3, 4);
    // The flag says whether the day itself may be the answer. Without it a Monday asked for the
    // next Monday moves a full week, from 4 to 11 March.
    EXPECT_EQ(monday.next(Weekday::monday, false), day(2024, 3, 11));
    EXPECT_EQ(monday.next(Weekday::monday, true), monday);
    EXPECT_EQ(monday.next(Weekday::sunday, false), day(2024, 3, 10));
    EXPECT_EQ(day(2024, 3, 5).previous(Weekday::monday, false), monday);
    EXPECT_EQ(monday.previous(Weekday::monday, false), day(2024, 2, 26));
    EXPECT_EQ(monday.previous(Weekday::monday, true), monday);
    // Clamped at the ends of the range.
    EXPECT_EQ(DayDate::maximum.next(Weekday::monday, false), DayDate::maximum);
    // The clamped results are not Mondays: the range ends on a Thursday and starts on a Saturday.
    // A caller near the ends cannot rely on the weekday it asked for.
    EXPECT_EQ(DayDate::minimum.previous(Weekday::monday, false), DayDate::minimum);
}

TEST(DayDate, TextFormAndParsing)
{
    EXPECT_EQ(day(2024, 3, 7).description(), "2024-03-07");
    struct Case {
        const char* text;
        std::optional<DayDate> expected;
    };
    // Accepted are three parts joined by hyphens, each with an optional plus sign and possibly a
    // single digit, or exactly eight digits in a row. A minus is only ever a separator, so a
    // leading or doubled one fails. Spaces, trailing text, non-ASCII digits and a year too long
    // for 64 bits give no day, and a well-formed date must still exist and lie in the range.
    const Case cases[] = {
        {"2024-03-07", day(2024, 3, 7)},
        {"2024-3-7", day(2024, 3, 7)},
        {"20240307", day(2024, 3, 7)},
        {"+2024-03-07", day(2024, 3, 7)},
        {"2024-+3-+7", day(2024, 3, 7)},
        {"2024-02-30", std::nullopt},
        {"2024--03-07", std::nullopt},
        {"-2024-03-07", std::nullopt},
        {"2024-03-07-", std::nullopt},
        {"2024-03-07T10:00", std::nullopt},
        {" 2024-03-07", std::nullopt},
        {"2024-03-07 ", std::nullopt},
        {"2024/03/07", std::nullopt},
        {"2024030", std::nullopt},
        {"", std::nullopt},
        {"+-+", std::nullopt},
        {"+2024-+-07", std::nullopt},
        {"2024-03", std::nullopt},
        {"99999999999999999999-01-01", std::nullopt},
        {"1582-12-31", std::nullopt},
        {"15830101", day(1583, 1, 1)},
        {"2024-\xD9\xA3-07", std::nullopt}, // Arabic-Indic digit three
    };
    for (const auto& c : cases)
        EXPECT_EQ(DayDate::parse(c.text), c.expected) << '"' << c.text << '"';
    // A step of 997 days samples 642 dates spread over all months and weekdays without parsing the
    // whole range.
    for (std::int64_t jd = DayDate::minimumJulianDay; jd <= DayDate::maximumJulianDay; jd += 997) {
        const DayDate d = DayDate::fromJulianDay(jd);
        EXPECT_EQ(DayDate::parse(d.description()), d);
    }
}

TEST(DayDate, ParsingRandomInputNeverCrashesAndOnlyYieldsValidDays)
{
    // The fixed seed, with plain remainders instead of a library distribution, gives the same
    // texts on each standard library, so a failure can be repeated.
    std::mt19937_64 random(20240307);
    const std::string alphabet = "0123456789-+ T:/\xC3\xA9\x00";
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        const auto length = random() % 14;
        for (std::size_t k = 0; k < length; ++k)
            text += alphabet[random() % alphabet.size()];
        // Few random texts parse. Those that do must pass the same check as make() and come back
        // unchanged from their own description.
        if (auto d = DayDate::parse(text)) {
            ASSERT_TRUE(DayDate::make(d->year(), d->month(), d->day())) << text;
            ASSERT_EQ(DayDate::parse(d->description()), d);
        }
    }
}

TEST(DayDate, OrderingAndHashing)
{
    EXPECT_LT(day(2024, 3, 7), day(2024, 3, 8));
    EXPECT_LT(day(2024, 2, 29), day(2024, 3, 1));
    EXPECT_LT(day(2023, 12, 31), day(2024, 1, 1));
    EXPECT_GT(DayDate::maximum, DayDate::minimum);
    std::unordered_set<DayDate> set;
    for (std::int64_t jd = 2460000; jd < 2460400; ++jd)
        set.insert(DayDate::fromJulianDay(jd));
    // This day is built from fields and the stored one from a Julian day number; both must hash
    // and compare alike for the set to stay at 400.
    set.insert(day(2023, 2, 25)); // already present (Julian day 2460001)
    EXPECT_EQ(set.size(), 400u);
}

TEST(DayDate, Coding)
{
    // The extra parentheses keep the commas of the braced list from splitting the macro's
    // arguments.
    EXPECT_EQ(nlohmann::json(day(2024, 3, 7)), (nlohmann::json{{"year", 2024}, {"month", 3}, {"day", 7}}));
    EXPECT_EQ(nlohmann::json::parse(R"({"year":2024,"month":3,"day":7})").get<DayDate>(), day(2024, 3, 7));
    // Decoding takes the numbers as they stand; operations stay defined.
    const DayDate odd = nlohmann::json::parse(R"({"year":1200,"month":14,"day":40})").get<DayDate>();
    EXPECT_EQ(odd.year(), 1200);
    EXPECT_EQ(odd.month(), 14);
    // Month 14 has length 0, so the last day of that month is reported as day 0 instead of
    // failing.
    EXPECT_EQ(odd.daysInMonth(), 0);
    EXPECT_EQ(odd.lastOfMonth().day(), 0);
    const DayDate huge =
        nlohmann::json::parse(R"({"year":9223372036854775807,"month":-9223372036854775808,"day":1})").get<DayDate>();
    (void)huge.julianDay();
    (void)huge.weekday();
    (void)huge.dayOfYear();
    // The year outweighs the month here: the int64 minimum in months takes back only a twelfth of
    // the int64 maximum in years, so the day still lies far past the end.
    EXPECT_EQ(huge.addingDays(1), DayDate::maximum);
    const DayDate shifted = huge.addingMonths(1);
    EXPECT_TRUE(shifted == DayDate::maximum || shifted == DayDate::minimum);

    const char* failures[] = {
        R"({"year":2024,"month":3})",
        R"({"year":"2024","month":3,"day":7})",
        R"({"year":2024,"month":3.5,"day":7})",
        R"([2024,3,7])",
        R"({"year":2024,"month":null,"day":7})",
        R"({"year":18446744073709551615,"month":3,"day":7})",
    };
    // Each text is valid JSON, so the exception comes from the conversion to a day. The last year
    // is the largest unsigned 64-bit number, which would become -1 if it were converted to signed
    // without a check.
    for (const char* text : failures) {
        EXPECT_THROW((void)nlohmann::json::parse(text).get<DayDate>(), nlohmann::json::exception) << text;
    }
}

TEST(DayDate, ContainingInstantInZones)
{
    const auto cal = PlatformCalendar::gregorian(zone("Europe/Berlin"));
    // 2024-03-06T23:30:00Z is already 7 March in Berlin, still 6 March in New York.
    const Instant t = instantFromWholeSeconds(1709767800);
    EXPECT_EQ(DayDate::containing(t, cal), day(2024, 3, 7));
    // The zone argument overrides the calendar's own: 23:30 UTC is 18:30 on the 6th in New York
    // and 13:30 on the 7th in Kiritimati.
    EXPECT_EQ(DayDate::containing(t, cal, zone("America/New_York")), day(2024, 3, 6));
    EXPECT_EQ(DayDate::containing(t, cal, zone("Pacific/Kiritimati")), day(2024, 3, 7));
    // Outside the range: the nearest end.
    EXPECT_EQ(DayDate::containing(instantFromWholeSeconds(-20000000000), cal), DayDate::minimum);
    // 60000000000 s is about 1901 years after 1970, well past the year 3333.
    EXPECT_EQ(DayDate::containing(instantFromWholeSeconds(60000000000), cal), DayDate::maximum);
    EXPECT_EQ(DayDate::containing(Instant::max(), cal), DayDate::maximum);
    EXPECT_EQ(DayDate::containing(Instant::min(), cal), DayDate::minimum);
    // 1999 BC reads as year 1999 of the era before Christ: still before the range.
    EXPECT_EQ(DayDate::containing(instantFromWholeSeconds(-125000000000), cal), DayDate::minimum);
}

// Day lengths and the round trip day -> instants -> day around time changes.
TEST(DayDate, InstantsAcrossDaylightSavingChanges)
{
    struct Case {
        const char* zone;
        DayDate date;
        std::int64_t lengthSeconds;
    };
    const Case cases[] = {
        {"Europe/Berlin", day(2024, 3, 31), 23 * 3600},
        {"Europe/Berlin", day(2024, 10, 27), 25 * 3600},
        {"Europe/Berlin", day(2024, 7, 1), 24 * 3600},
        {"America/New_York", day(2024, 3, 10), 23 * 3600},
        {"America/New_York", day(2024, 11, 3), 25 * 3600},
        {"Australia/Lord_Howe", day(2024, 4, 7), 24 * 3600 + 1800}, // half-hour change
        {"Australia/Lord_Howe", day(2024, 10, 6), 24 * 3600 - 1800},
        {"Pacific/Apia", day(2011, 12, 29), 24 * 3600},
        {"Pacific/Apia", day(2011, 12, 30), 0}, // the day Samoa skipped
        {"Pacific/Apia", day(2011, 12, 31), 24 * 3600},
    };
    // The base calendar is in UTC on purpose, so the right lengths can only come from the zone
    // passed to each call.
    const auto base = PlatformCalendar("en_US", PlatformTimeZone::utc());
    for (const auto& c : cases) {
        const auto tz = zone(c.zone);
        const Instant start = c.date.startOfDay(base, tz);
        const Instant end = c.date.endOfDay(base, tz);
        EXPECT_EQ(wholeSecondsSince1970(end) - wholeSecondsSince1970(start), c.lengthSeconds)
            << c.zone << " " << c.date.description();
        // Days are half-open: the end of one is the very instant the next begins, which leaves
        // neither gap nor overlap, even around the skipped day.
        EXPECT_EQ(c.date.addingDays(1).startOfDay(base, tz), end);
        // A day of length zero contains no instant, so nothing could map back to it.
        if (c.lengthSeconds > 0) {
            EXPECT_EQ(DayDate::containing(start, base, tz), c.date) << c.zone;
            EXPECT_EQ(DayDate::containing(c.date.noon(base, tz), base, tz), c.date) << c.zone;
            // The end already belongs to the next day, so the last instant tried is one
            // millisecond earlier.
            EXPECT_EQ(DayDate::containing(addingMilliseconds(end, -1), base, tz), c.date) << c.zone;
            const auto local = base.withTimeZone(tz).components(start).value();
            EXPECT_EQ(local.hour * 60 + local.minute, 0) << "local midnight in " << c.zone;
        }
    }
    // A wall time in the spring-forward gap moves forward by the gap.
    const auto berlin = zone("Europe/Berlin");
    const Instant skipped = day(2024, 3, 31).date(base, berlin, 2, 30);
    EXPECT_EQ(wholeSecondsSince1970(skipped), 1711848600); // 03:30 CEST = 01:30Z
    // A repeated wall time takes its first occurrence (still daylight-saving time).
    const Instant repeated = day(2024, 10, 27).date(base, berlin, 2, 30);
    EXPECT_EQ(wholeSecondsSince1970(repeated), 1729989000); // 02:30 CEST = 00:30Z
    // The second 02:30 of that night comes 3600 s later, in standard time, so this check tells the
    // two apart.
    EXPECT_TRUE(berlin.isDaylightSavingTime(repeated));
}

TEST(DayDate, EndsOfTheRangeAndFallback)
{
    const auto cal = PlatformCalendar::gregorian(zone("Europe/Berlin"));
    // The day after the maximum clamps to the maximum, so the last day of the range has no length,
    // unlike the first.
    EXPECT_EQ(DayDate::maximum.endOfDay(cal), DayDate::maximum.startOfDay(cal));
    EXPECT_EQ(DayDate::minimum.endOfDay(cal), day(1583, 1, 2).startOfDay(cal));
    // Noon in UTC of 1970-01-01 is 43200 s after the epoch.
    EXPECT_EQ(wholeSecondsSince1970(day(1970, 1, 1).noon(PlatformCalendar::gregorian())), 43200);
    EXPECT_EQ(wholeSecondsSince1970(day(1970, 1, 2).utcMidnight()), 86400);
    // A decoded day the calendar cannot form falls back to its UTC midnight.
    const DayDate far = nlohmann::json::parse(R"({"year":2000000000,"month":1,"day":1})").get<DayDate>();
    EXPECT_EQ(far.noon(cal), far.utcMidnight());
}

TEST(DayDate, Weekend)
{
    const auto us = PlatformCalendar("en_US", zone("America/New_York"));
    EXPECT_TRUE(day(2024, 3, 9).isWeekend(us));  // Saturday
    EXPECT_TRUE(day(2024, 3, 10).isWeekend(us)); // Sunday
    EXPECT_FALSE(day(2024, 3, 8).isWeekend(us)); // Friday
    // In Israel the weekend is Friday and Saturday.
    const auto il = PlatformCalendar("he_IL", zone("Asia/Jerusalem"), "gregorian");
    // The same two dates give the opposite answers for the United States calendar above: Friday
    // counts here and Sunday does not.
    EXPECT_TRUE(day(2024, 3, 8).isWeekend(il));
    EXPECT_FALSE(day(2024, 3, 10).isWeekend(il));
}

TEST(Weekday, Arithmetic)
{
    EXPECT_FALSE(weekdayFromRaw(0));
    EXPECT_FALSE(weekdayFromRaw(8));
    // Raw numbers run from 1 for Sunday to 7 for Saturday.
    EXPECT_EQ(weekdayFromRaw(2), Weekday::monday);
    // The column is the zero-based distance from the first day of the week: Sunday is 1 and Monday
    // is 2, so 1 - 2 wraps round to 6.
    EXPECT_EQ(weekdayColumn(Weekday::sunday, Weekday::monday), 6);
    EXPECT_EQ(weekdayColumn(Weekday::monday, Weekday::monday), 0);
    EXPECT_EQ(weekdayColumn(Weekday::saturday, Weekday::saturday), 0);
    EXPECT_EQ(advancedWeekday(Weekday::saturday, 1), Weekday::sunday);
    EXPECT_EQ(advancedWeekday(Weekday::monday, -2), Weekday::saturday);
    // Only the remainder by 7 matters. The int64 minimum leaves -1, which makes Monday a Sunday,
    // and the maximum leaves 0, which changes nothing.
    EXPECT_EQ(advancedWeekday(Weekday::monday, int64Min), advancedWeekday(Weekday::monday, int64Min % 7));
    EXPECT_EQ(advancedWeekday(Weekday::monday, int64Max), advancedWeekday(Weekday::monday, int64Max % 7));
    EXPECT_EQ(nextWeekday(Weekday::saturday), Weekday::sunday);
    EXPECT_EQ(previousWeekday(Weekday::sunday), Weekday::saturday);
    const auto fromMonday = orderedWeekdays(Weekday::monday);
    EXPECT_EQ(fromMonday.front(), Weekday::monday);
    EXPECT_EQ(fromMonday.back(), Weekday::sunday);
    EXPECT_LT(Weekday::sunday, Weekday::saturday);
    EXPECT_EQ(allWeekdays.front(), Weekday::sunday);

    EXPECT_EQ(firstWeekday(PlatformCalendar("de_DE", PlatformTimeZone::utc())), Weekday::monday);
    EXPECT_EQ(firstWeekday(PlatformCalendar("en_US", PlatformTimeZone::utc())), Weekday::sunday);
    // An explicit first weekday, given as a raw number, wins over the locale's.
    EXPECT_EQ(firstWeekday(PlatformCalendar("en_US", PlatformTimeZone::utc()).withFirstWeekday(2)), Weekday::monday);

    EXPECT_EQ(nlohmann::json(Weekday::friday), nlohmann::json(6));
    EXPECT_EQ(nlohmann::json(3).get<Weekday>(), Weekday::tuesday);
    // Decoding takes whole numbers from 1 to 7 only; names, fractions and null are refused like
    // numbers out of range.
    for (const char* bad : {"0", "8", "\"monday\"", "2.5", "null"}) {
        EXPECT_THROW((void)nlohmann::json::parse(bad).get<Weekday>(), nlohmann::json::exception) << bad;
    }
}

TEST(DayCell, FieldsWeekdayAndEquality)
{
    const DayCell a{day(2024, 3, 7), 1, 3, true, false, false};
    DayCell b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.weekday(), Weekday::thursday);
    b.isHighlighted = true;
    EXPECT_NE(a, b);
    // Unequal values may share a hash in general; this pair must not, which shows that the
    // highlight flag takes part in the hash.
    EXPECT_NE(std::hash<DayCell>{}(a), std::hash<DayCell>{}(b));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
