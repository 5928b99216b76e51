#include "CalendarCore/Time/PlatformCalendar.h"

#include <algorithm>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CalendarCore/Time/DayDate.h"
#include "support/DefaultLocale.h"
#include "support/OtherCalendarLocales.h"

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

PlatformTimeZone zone(const char* id)
{
    return PlatformTimeZone::named(id).value();
}

TEST(PlatformTimeZone, NamesAndOffsets)
{
    EXPECT_FALSE(PlatformTimeZone::named("Not/AZone"));
    EXPECT_FALSE(PlatformTimeZone::named(""));
    EXPECT_TRUE(PlatformTimeZone::named("Etc/Unknown"));
    EXPECT_EQ(PlatformTimeZone::named("GMT+05:30")->secondsFromGMT(Instant{}), 19800);
    EXPECT_EQ(PlatformTimeZone::fixedOffset(-12600).secondsFromGMT(Instant{}), -12600);
    EXPECT_EQ(PlatformTimeZone::fixedOffset(1'000'000).secondsFromGMT(Instant{}), 18 * 3600);
    EXPECT_EQ(PlatformTimeZone::utc().secondsFromGMT(Instant::max()), 0);

    struct Case {
        const char* zone;
        std::int64_t when; // seconds since 1970
        int offset;
        bool dst;
        const char* abbreviation;
    };
    const Case cases[] = {
        {"Europe/Berlin", 1704067200, 3600, false, "GMT+1"}, // 2024-01-01
        {"Europe/Berlin", 1719835200, 7200, true, "GMT+2"},  // 2024-07-01
        {"America/New_York", 1704067200, -18000, false, "EST"},
        {"America/New_York", 1719835200, -14400, true, "EDT"},
        {"Australia/Lord_Howe", 1704067200, 39600, true, "GMT+11"}, // summer: +11:00 (half-hour DST)
        {"Australia/Lord_Howe", 1719835200, 37800, false, "GMT+10:30"},
        {"Pacific/Apia", 1325073600, -36000, true, "GMT-10"}, // 2011-12-28, before the date-line jump
        {"Pacific/Apia", 1325419200, 50400, true, "GMT+14"},  // 2012-01-01
    };
    for (const auto& c : cases) {
        const auto z = zone(c.zone);
        const Instant t = instantFromWholeSeconds(c.when);
        EXPECT_EQ(z.secondsFromGMT(t), c.offset) << c.zone << " " << c.when;
        EXPECT_EQ(z.isDaylightSavingTime(t), c.dst) << c.zone << " " << c.when;
        EXPECT_EQ(z.abbreviation(t), c.abbreviation) << c.zone << " " << c.when;
    }
    // Next change in Berlin after 2024-01-01: 2024-03-31T01:00Z.
    EXPECT_EQ(zone("Europe/Berlin").nextTransition(instantFromWholeSeconds(1704067200)),
              instantFromWholeSeconds(1711846800));
    EXPECT_FALSE(PlatformTimeZone::utc().nextTransition(Instant{}));
    using Style = PlatformTimeZone::NameStyle;
    const auto berlin = zone("Europe/Berlin");
    const Instant july = instantFromWholeSeconds(1719835200);
    EXPECT_EQ(berlin.localizedName(Style::generic, "de_DE", july), "Mitteleuropäische Zeit");
    EXPECT_EQ(berlin.localizedName(Style::daylightSaving, "en_US", july), "Central European Summer Time");
    EXPECT_EQ(berlin.localizedName(Style::shortStandard, "en_GB", july), "CET");
    EXPECT_EQ(berlin.localizedName(Style::shortStandard, "en_US", july), "GMT+1");
    // Germany kept no summer time in 1970: the generic name is the standard one there.
    EXPECT_EQ(berlin.localizedName(Style::generic, "de_DE", Instant{}), "Mitteleuropäische Normalzeit");
}

TEST(PlatformCalendar, LocaleSettings)
{
    struct Case {
        const char* locale;
        int firstWeekday, minimumDays;
        const char* system;
    };
    const Case cases[] = {
        {"en_US", 1, 1, "gregorian"}, {"en_GB", 2, 4, "gregorian"}, {"de_DE", 2, 4, "gregorian"},
        {"th_TH", 1, 1, "gregorian"}, {"ar_EG", 7, 1, "gregorian"}, {"fa_IR", 7, 1, "gregorian"},
    };
    for (const auto& c : cases) {
        const PlatformCalendar cal(c.locale, PlatformTimeZone::utc());
        EXPECT_EQ(cal.firstWeekday(), c.firstWeekday) << c.locale;
        EXPECT_EQ(cal.minimumDaysInFirstWeek(), c.minimumDays) << c.locale;
        EXPECT_EQ(cal.calendarSystem(), c.system) << c.locale;
    }
    const PlatformCalendar us("en_US", zone("Europe/Berlin"));
    EXPECT_EQ(us.withFirstWeekday(2).firstWeekday(), 2);
    EXPECT_EQ(us.withFirstWeekday(0).firstWeekday(), 1); // ignored
    EXPECT_EQ(us.withMinimumDaysInFirstWeek(4).minimumDaysInFirstWeek(), 4);
    // An explicit first weekday survives a change of locale; the locale's own does not.
    EXPECT_EQ(us.withFirstWeekday(4).withLocale("de_DE").firstWeekday(), 4);
    EXPECT_EQ(us.withLocale("de_DE").firstWeekday(), 2);
    EXPECT_EQ(us.withTimeZone(zone("Asia/Tokyo")).timeZoneId(), "Asia/Tokyo");
    EXPECT_EQ(us.withTimeZone(std::optional<PlatformTimeZone>()), us);
    EXPECT_EQ(us.withTimeZone(zone("Asia/Tokyo")).withTimeZone(zone("Europe/Berlin")), us);
    EXPECT_NE(us, us.withFirstWeekday(3));
    EXPECT_FALSE(PlatformCalendar::current().localeId().empty());
}

// ICU gives some regions another calendar: Thailand's counts 2567 for 2024,
// Iran's 1402, Saudi Arabia's 1445. Days are Gregorian whatever the
// locale; the region still gives the first weekday and the weekend.
TEST(PlatformCalendar, ReckonsInTheGregorianCalendarWhateverTheLocale)
{
    const auto& locales = testsupport::localesWithAnotherCalendar();
    for (const char* expected : {"th_TH", "fa_IR", "ps_AF", "ar_SA"})
        EXPECT_NE(std::find(locales.begin(), locales.end(), expected), locales.end()) << expected;
    const Instant thursday = instantFromWholeSeconds(1709812800); // 2024-03-07T12:00Z
    const PlatformTimeZone bangkok = zone("Asia/Bangkok");
    for (const std::string& locale : locales) {
        testsupport::ScopedDefaultLocale guard(locale.c_str());
        const std::string buddhist = locale + "@calendar=buddhist";
        for (const PlatformCalendar& calendar :
             {PlatformCalendar::current().withTimeZone(bangkok), PlatformCalendar(locale, bangkok),
              PlatformCalendar(locale, bangkok, "persian"), PlatformCalendar(buddhist, bangkok),
              PlatformCalendar("en_US", bangkok).withLocale(locale)}) {
            EXPECT_EQ(calendar.calendarSystem(), "gregorian") << locale;
            const auto parts = calendar.components(thursday);
            ASSERT_TRUE(parts) << locale;
            EXPECT_EQ((std::vector<int>{parts->year, parts->month, parts->day, parts->hour}),
                      (std::vector<int>{2024, 3, 7, 19}))
                << locale;
            EXPECT_EQ(calendar.instant(2024, 3, 7, 19), thursday) << locale;
            EXPECT_EQ(DayDate::containing(thursday, calendar), DayDate::make(2024, 3, 7)) << locale;
            EXPECT_EQ(DayDate::make(2024, 3, 7)->startOfDay(calendar), calendar.instant(2024, 3, 7)) << locale;
            EXPECT_EQ(calendar.adding(CalendarUnit::month, 1, thursday), calendar.instant(2024, 4, 7, 19)) << locale;
            // The region's week: Iran's and Afghanistan's start on Saturday.
            const PlatformCalendar own(locale, bangkok, "gregorian");
            EXPECT_EQ(calendar.firstWeekday(), own.firstWeekday()) << locale;
            EXPECT_EQ(calendar.isWeekend(thursday), own.isWeekend(thursday)) << locale;
        }
    }
    EXPECT_EQ(PlatformCalendar("fa_IR", bangkok).firstWeekday(), 7);
    // ISO 8601's variant keeps its weeks.
    const PlatformCalendar iso("th_TH", bangkok, "iso8601");
    EXPECT_EQ(iso.calendarSystem(), "gregorian");
    EXPECT_EQ(iso.firstWeekday(), 2);
    EXPECT_EQ(iso.minimumDaysInFirstWeek(), 4);
    EXPECT_EQ(iso.components(thursday)->year, 2024);
}

TEST(PlatformCalendar, ComponentsAndInstants)
{
    const PlatformCalendar cal("de_DE", zone("Europe/Berlin"));
    const auto c = cal.components(instantFromWholeSeconds(1735560000)).value(); // 2024-12-30T12:00Z
    EXPECT_EQ(
        (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute, c.weekday, c.weekOfYear, c.yearForWeekOfYear}),
        (std::vector<int>{2024, 12, 30, 13, 0, 2, 1, 2025}));
    EXPECT_EQ(cal.instant(2024, 12, 30, 13), instantFromWholeSeconds(1735560000));
    // Lenient fields roll over.
    EXPECT_EQ(cal.instant(2024, 12, 31, 24), cal.instant(2025, 1, 1, 0));
    EXPECT_EQ(cal.instant(2024, 13, 1), cal.instant(2025, 1, 1));
    // Values too large to form an instant give none instead of overflowing.
    EXPECT_FALSE(cal.instant(std::numeric_limits<std::int64_t>::max(), 1, 1));
    EXPECT_FALSE(cal.instant(2024, 1, 1, std::numeric_limits<std::int64_t>::min()));
    EXPECT_FALSE(cal.adding(CalendarUnit::day, std::numeric_limits<std::int64_t>::max(), Instant{}));

    EXPECT_EQ(cal.adding(CalendarUnit::month, 1, *cal.instant(2024, 1, 31, 10)), cal.instant(2024, 2, 29, 10));
    // Adding a day across the change to summer time keeps the wall clock.
    EXPECT_EQ(cal.adding(CalendarUnit::day, 1, *cal.instant(2024, 3, 30, 10)), cal.instant(2024, 3, 31, 10));
    EXPECT_EQ(cal.startOfDay(*cal.instant(2024, 3, 31, 18)), cal.instant(2024, 3, 31, 0));
    EXPECT_TRUE(cal.isWeekend(*cal.instant(2024, 3, 30, 12)));
    EXPECT_FALSE(cal.isWeekend(*cal.instant(2024, 3, 29, 12)));
}

// A day whose midnight does not exist starts at the first instant it has.
TEST(PlatformCalendar, StartOfDayWithoutMidnight)
{
    // Santiago, Chile: clocks went from 00:00 to 01:00 on 2024-09-08.
    const PlatformCalendar cal("es_CL", zone("America/Santiago"));
    const Instant start = *cal.startOfDay(*cal.instant(2024, 9, 8, 12));
    const auto c = cal.components(start).value();
    EXPECT_EQ((std::vector<int>{c.day, c.hour, c.minute}), (std::vector<int>{8, 1, 0}));
    EXPECT_EQ(DayDate::make(2024, 9, 8)->startOfDay(cal), start);
}

TEST(PlatformCalendar, OneValueOnManyThreads)
{
    const PlatformCalendar cal("en_US", zone("America/New_York"));
    auto work = [cal] {
        std::vector<std::int64_t> out;
        for (int i = 0; i < 300; ++i) {
            const DayDate d = DayDate::make(2024, 1, 1)->addingDays(i);
            out.push_back(wholeSecondsSince1970(d.startOfDay(cal)));
            out.push_back(DayDate::containing(d.noon(cal), cal).julianDay());
        }
        return out;
    };
    const auto expected = work();
    std::vector<std::future<std::vector<std::int64_t>>> runs;
    for (int t = 0; t < 6; ++t)
        runs.push_back(std::async(std::launch::async, work));
    for (auto& r : runs)
        EXPECT_EQ(r.get(), expected);
}

// Each thread keeps working copies of the calendars it used last; more
// calendars than it keeps, used in turn, must each still answer with their
// own zone and week settings.
TEST(PlatformCalendar, ManyCalendarsInTurnKeepTheirSettings)
{
    std::vector<PlatformCalendar> calendars;
    for (const char* id :
         {"Europe/Berlin", "America/New_York", "Asia/Tokyo", "Australia/Sydney", "America/Santiago", "Asia/Kolkata"}) {
        const PlatformCalendar cal("en_GB", zone(id));
        calendars.push_back(cal);
        calendars.push_back(cal.withFirstWeekday(1).withMinimumDaysInFirstWeek(1));
    }
    // 2027-01-01T12:00Z: week 53 of 2026 with weeks from Monday and four days
    // in week one, week 1 of 2027 with weeks from Sunday and one day.
    const Instant at = instantFromWholeSeconds(1798804800);
    auto answers = [&](const PlatformCalendar& cal) {
        const auto c = cal.components(at).value();
        return std::vector<std::int64_t>{c.day,
                                         c.hour,
                                         c.weekOfYear,
                                         c.yearForWeekOfYear,
                                         wholeSecondsSince1970(*cal.instant(2024, 3, 31, 2, 30)),
                                         wholeSecondsSince1970(*cal.startOfDay(at)),
                                         wholeSecondsSince1970(*cal.adding(CalendarUnit::month, 1, at))};
    };
    // Each alone on a fresh thread, then all in turn on this one, twice.
    std::vector<std::vector<std::int64_t>> expected;
    for (const auto& cal : calendars)
        expected.push_back(std::async(std::launch::async, answers, cal).get());
    ASSERT_EQ(expected[0][2], 53);
    ASSERT_EQ(expected[1][2], 1);
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < calendars.size(); ++i)
            EXPECT_EQ(answers(calendars[i]), expected[i]) << i;
    }
    // A calendar that is gone is not mistaken for a new one made in its place.
    for (int i = 0; i < 20; ++i) {
        const PlatformCalendar cal("en_US", zone(i % 2 ? "Asia/Tokyo" : "Europe/Berlin"));
        EXPECT_EQ(answers(cal), expected[i % 2 ? 5 : 1]) << i;
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
