/*
 * Checks the texts DateRangeFormatting writes for times, days, ranges, month titles, weekdays and
 * numbers, across locales and time zones. Most tests build a value with formatting(), turn a day
 * and a wall-clock time into an instant with at(), and compare the text after plain() has evened
 * out its spaces. Tests for locales with another calendar first install the locale as the default,
 * then build the value from the current calendar. Exact texts depend on ICU's locale data, so some
 * tests compare two results with each other instead.
 */
#include "CalendarCore/Time/DateRangeFormatting.h"
#include "support/DefaultLocale.h"
#include "support/OtherCalendarLocales.h"
#include "support/TestDates.h"

#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using testsupport::day;

// The id has to name a zone that can be found; no other zone is put in its place.
PlatformTimeZone zone(const char* id)
{
    return PlatformTimeZone::named(id).value();
}

// The value and its calendar get the same locale and zone. Values made without a zone id share New
// York, so one instant reads as the same wall-clock time in two locales.
DateRangeFormatting formatting(const char* locale, const char* zoneId = "America/New_York")
{
    const auto z = zone(zoneId);
    return DateRangeFormatting(locale, z, PlatformCalendar(locale, z));
}

// ICU's own spacing (narrow no-break space before AM/PM, thin spaces around
// interval dashes) shown as plain spaces, so the tests read naturally.
std::string plain(std::string text)
{
    for (const std::string special : {"\u202F", "\u2009", "\u00A0"}) {
        // The special spaces take two or three bytes in UTF-8 and shrink to one. The search
        // resumes at the new blank, so a special space right behind it is found too, and the loop
        // ends because a blank never matches.
        for (std::size_t at = text.find(special); at != std::string::npos; at = text.find(special, at)) {
            text.replace(at, special.size(), " ");
        }
    }
    return text;
}

// The hour and minute are wall-clock time in the value's own zone, since the day is resolved
// through its calendar.
Instant at(const DateRangeFormatting& f, DayDate d, int hour, int minute)
{
    return d.date(f.calendar(), std::nullopt, hour, minute);
}

TEST(DateRangeFormatting, TwelveHourClockComesFromTheHourField)
{
    // The language does not settle the clock: en_US expects twelve hours and en_GB does not. The
    // hours=h23 keyword in a locale id overrides the region's habit.
    struct Case {
        const char* locale;
        bool twelveHour;
    };
    // de_DE and fr_FR quote a literal containing "h" ("HH 'Uhr'", "HH 'h'");
    // ko_KR puts the day period first.
    const Case cases[] = {{"en_US", true}, {"en_GB", false}, {"de_DE", false}, {"fr_FR", false},
                          {"ko_KR", true}, {"ja_JP", false}, {"en_AU", true},  {"en_US@hours=h23", false}};
    for (const auto& c : cases)
        EXPECT_EQ(formatting(c.locale).uses12HourClock(), c.twelveHour) << c.locale;
}

TEST(DateRangeFormatting, TimeStrings)
{
    struct Case {
        const char* locale;
        int hour, minute;
        bool drop;
        const char* expected;
    };
    // The flag drops minutes only when they are zero and the clock has twelve hours: 15:00 becomes
    // "3 PM" in en_US but stays "15:00" in en_GB, and 15:30 keeps its minutes. Hour 0 is written
    // as 12 AM.
    const Case cases[] = {
        {"en_US", 15, 0, true, "3 PM"},  {"en_US", 15, 0, false, "3:00 PM"}, {"en_US", 15, 30, true, "3:30 PM"},
        {"en_US", 0, 0, true, "12 AM"},  {"en_GB", 15, 0, true, "15:00"},    {"en_GB", 15, 0, false, "15:00"},
        {"de_DE", 15, 0, true, "15:00"}, {"de_DE", 9, 5, false, "09:05"},
    };
    const DayDate d = day(2024, 3, 7);
    for (const auto& c : cases) {
        const auto f = formatting(c.locale);
        EXPECT_EQ(plain(f.timeString(at(f, d, c.hour, c.minute), c.drop)), c.expected) << c.locale << " " << c.hour;
    }
}

TEST(DateRangeFormatting, TimeRanges)
{
    const DayDate d = day(2024, 3, 7); // a Thursday
    struct Case {
        const char* locale;
        int startHour, startMinute;
        int endDayOffset, endHour, endMinute;
        const char* expected;
    };
    // Within a day, AM or PM is written once if both ends share it and twice if they do not. When
    // the end falls on the next day it gets its weekday and keeps its minutes, while a start on
    // the full hour may lose them: "10 PM – Fri 1:00 AM".
    const Case cases[] = {
        {"en_US", 15, 0, 0, 16, 30, "3:00 – 4:30 PM"},    {"en_US", 11, 0, 0, 13, 0, "11:00 AM – 1:00 PM"},
        {"en_US", 22, 0, 1, 1, 0, "10 PM – Fri 1:00 AM"}, {"en_US", 22, 30, 1, 1, 0, "10:30 PM – Fri 1:00 AM"},
        {"en_GB", 15, 0, 0, 16, 30, "15:00–16:30"},       {"en_GB", 22, 0, 1, 1, 0, "22:00 – Fri 01:00"},
        {"de_DE", 15, 0, 0, 16, 30, "15:00–16:30 Uhr"},   {"de_DE", 22, 0, 1, 1, 0, "22:00 – Fr., 01:00"},
    };
    for (const auto& c : cases) {
        const auto f = formatting(c.locale);
        const Instant start = at(f, d, c.startHour, c.startMinute);
        // The day is moved first and the time set on it afterwards, so the end is the wanted
        // wall-clock time and not a number of hours after the start.
        const Instant end = at(f, d.addingDays(c.endDayOffset), c.endHour, c.endMinute);
        EXPECT_EQ(plain(f.timeRangeString(start, end)), c.expected) << c.locale;
    }
    // Across days the separator is always ours: blank, en dash, blank.
    const auto us = formatting("en_US");
    // The text is searched without plain(), so the blanks around the dash must be ordinary ones
    // and not ICU's thin spaces.
    const std::string crossing = us.timeRangeString(at(us, d, 22, 0), at(us, d.addingDays(1), 1, 0));
    EXPECT_NE(crossing.find(" \u2013 "), std::string::npos);
}

TEST(DateRangeFormatting, RangesUseTheValuesZone)
{
    // 23:30-00:30 in Berlin crosses midnight there but not in New York.
    const auto berlin = formatting("en_GB", "Europe/Berlin");
    // Same locale as the Berlin value, so any difference in the texts comes from the zone.
    const auto newYork = formatting("en_GB", "America/New_York");
    const Instant start = at(berlin, day(2024, 3, 7), 23, 30);
    // In early March Berlin is at UTC+1 and New York at UTC-5, six hours apart: 23:30 on Thursday
    // is 17:30 on Thursday, and the hour that follows stays within the day there.
    const Instant end = addingSeconds(start, std::int64_t{3600});
    EXPECT_EQ(plain(berlin.timeRangeString(start, end)), "23:30 – Fri 00:30");
    EXPECT_EQ(plain(newYork.timeRangeString(start, end)), "17:30–18:30");
}

// Zones whose rules changed after ICU's own copy of the database was made:
// times read as the system's rules have them.
TEST(DateRangeFormatting, TimesFollowTheSystemsZoneRules)
{
    // The instants are fixed in UTC, so the expected hour depends on nothing but the offset the
    // zone's rules give.
    const PlatformCalendar utc("en_GB", PlatformTimeZone::utc());
    // Nuuk reads 13:00 at 14:00 UTC in July (UTC-1) and at 15:00 UTC in January (UTC-2). Almaty is
    // at UTC+5, so 8:00 UTC is 13:00, and Mexico City stays at UTC-6 in July, so 19:00 UTC is
    // 13:00.
    const struct {
        const char* zone;
        int month, day, hour; // UTC, in 2025
        const char* expected;
    } cases[] = {
        {"America/Nuuk", 7, 2, 14, "13:00–14:00"},
        {"America/Nuuk", 1, 15, 15, "13:00–14:00"},
        {"Asia/Almaty", 6, 2, 8, "13:00–14:00"},
        {"America/Mexico_City", 7, 2, 19, "13:00–14:00"},
    };
    for (const auto& c : cases) {
        const auto f = formatting("en_GB", c.zone);
        const Instant start = utc.instant(2025, c.month, c.day, c.hour).value();
        EXPECT_EQ(plain(f.timeRangeString(start, addingSeconds(start, std::int64_t{3600}))), c.expected) << c.zone;
    }
}

TEST(DateRangeFormatting, RelativeDayNames)
{
    const auto f = formatting("en_US");
    const auto& labels = DateRangeFormatting::RelativeDayLabels::english;
    const DayDate today = day(2024, 3, 7);
    struct Case {
        std::int64_t offset;
        const char* expected;
    };
    // Two to six days ahead, the weekday alone is clear; seven days ahead it would repeat today's,
    // so the date is written. Days before yesterday get a date as well. The year joins in when it
    // is not today's: 300 days before March 7, 2024 is May 12, 2023.
    const Case cases[] = {
        {-1, "Yesterday"}, {0, "Today"},       {1, "Tomorrow"},    {2, "Saturday"},
        {6, "Wednesday"},  {7, "Thu, Mar 14"}, {-2, "Tue, Mar 5"}, {-300, "Fri, May 12, 2023"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(f.relativeDayName(today.addingDays(c.offset), today, labels), c.expected) << c.offset;
    }
    // The caller supplies the words for the nearest days, while weekday names come from the
    // locale: three days after Thursday, March 7 is "Sonntag".
    const DateRangeFormatting::RelativeDayLabels german{"Heute", "Morgen", "Gestern"};
    const auto de = formatting("de_DE");
    EXPECT_EQ(de.relativeDayName(today, today, german), "Heute");
    EXPECT_EQ(de.relativeDayName(today.addingDays(3), today, german), "Sonntag");
}

TEST(DateRangeFormatting, DatesAndMonthTitles)
{
    struct Case {
        const char* locale;
        std::string shortThisYear, shortOtherYear, longDate, month;
    };
    const Case cases[] = {
        {"en_US", "Fri, Jan 2", "Fri, Jan 2, 2026", "January 2, 2026", "January 2026"},
        {"en_GB", "Fri, 2 Jan", "Fri, 2 Jan 2026", "2 January 2026", "January 2026"},
        {"de_DE", "Fr., 2. Jan.", "Fr., 2. Jan. 2026", "2. Januar 2026", "Januar 2026"},
    };
    const DayDate d = day(2026, 1, 2);
    for (const auto& c : cases) {
        const auto f = formatting(c.locale);
        EXPECT_EQ(plain(f.shortDateString(d, day(2026, 1, 1))), c.shortThisYear) << c.locale;
        // The reference day is just three days earlier but lies in 2025, so the year is written.
        // What counts is the calendar year, not the distance.
        EXPECT_EQ(plain(f.shortDateString(d, day(2025, 12, 30))), c.shortOtherYear) << c.locale;
        EXPECT_EQ(plain(f.longDateString(d)), c.longDate) << c.locale;
        EXPECT_EQ(plain(f.monthTitle(d)), c.month) << c.locale;
    }
}

// The number a text writes, in whatever digits: "۲۰۲۴" and "2024" are 2024.
std::int64_t numberIn(const std::string& text)
{
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    std::int64_t value = 0;
    // Steps by whole code points, so a character stored as a surrogate pair is looked at once.
    for (int32_t i = 0; i < unicode.length(); i = unicode.moveIndex32(i, 1)) {
        // Characters that are no digits give -1 and are skipped, so digits on both sides of a word
        // run together: a text with year 2024 and then day 7 would read as 20247. Pass a single
        // field, or a pattern whose digits are meant to be read as one number.
        if (const int32_t digit = u_charDigitValue(unicode.char32At(i)); digit >= 0)
            value = value * 10 + digit;
    }
    return value;
}

// In a locale whose own calendar is another (Thailand's Buddhist one,
// Iran's Persian one, Saudi Arabia's Islamic one), the texts name the
// Gregorian day, with the locale's names, digits and order, as the system
// formats them.
TEST(DateRangeFormatting, LocalesWithAnotherCalendarWriteGregorianDays)
{
    const struct {
        const char* locale;
        const char* longDate;
        const char* month;
        const char* shortDate;
    } rows[] = {
        {"th_TH", "7 มีนาคม 2024", "มีนาคม 2024", "พฤ. 7 มี.ค."},
        {"fa_IR", "۷ مارس ۲۰۲۴", "مارس ۲۰۲۴", "پنجشنبه ۷ مارس"},
        {"ps_AF", "د ۲۰۲۴ د مارچ ۷", "۲۰۲۴ مارچ", "پينځنۍ, مارچ ۷"},
        {"ar_SA", "٧ مارس ٢٠٢٤", "مارس ٢٠٢٤", "الخميس، ٧ مارس"},
    };
    const DayDate d = day(2024, 3, 7);
    const PlatformTimeZone bangkok = zone("Asia/Bangkok");
    for (const auto& row : rows) {
        // Has to stand before PlatformCalendar::current(), which is called while this locale is
        // the default. It lasts to the end of the loop body, so the next row starts without it.
        testsupport::ScopedDefaultLocale guard(row.locale);
        const DateRangeFormatting f(row.locale, bangkok, PlatformCalendar::current());
        EXPECT_EQ(f.longDateString(d), row.longDate) << row.locale;
        EXPECT_EQ(f.monthTitle(d), row.month) << row.locale;
        EXPECT_EQ(f.shortDateString(d, day(2024, 1, 1)), row.shortDate) << row.locale;
    }
    // For the wider list no exact texts are written down; the numbers are read back instead,
    // whatever digits and words surround them.
    for (const std::string& locale : testsupport::localesWithAnotherCalendar()) {
        testsupport::ScopedDefaultLocale guard(locale.c_str());
        const DateRangeFormatting f(locale, bangkok, PlatformCalendar::current());
        // Noon is taken in the value's own zone, far from midnight, so the instant formats as the
        // same day.
        const Instant noon = d.noon(f.calendar());
        EXPECT_EQ(numberIn(f.format(noon, "y")), 2024) << locale;
        EXPECT_EQ(numberIn(f.format(noon, "M")), 3) << locale;
        EXPECT_EQ(numberIn(f.format(noon, "d")), 7) << locale;
        // Year, month and day are padded and joined, so one number checks all three: 2024, 03 and
        // 07 give 20240307. A Buddhist year would give 25670307.
        EXPECT_EQ(numberIn(f.formatPattern(noon, "yyyyMMdd")), 20240307) << locale;
        // The year in the locale's own digits, to be looked for in the longer texts below.
        const std::string year = f.format(noon, "y");
        const std::string full =
            f.styledString(noon, DateRangeFormatting::Style::fullStyle, DateRangeFormatting::Style::none);
        EXPECT_NE(full.find(year), std::string::npos) << locale << ": " << full;
        // The reference day lies in 2023 so that the range has to write its year.
        const std::string range = f.dateRangeString(d, day(2024, 3, 9), day(2023, 1, 1));
        EXPECT_NE(range.find(year), std::string::npos) << locale << ": " << range;
    }
}

// Numbers standing alone (the month grid's days and weeks) take the digits
// the locale's dates take, without grouping, whatever its calendar.
TEST(DateRangeFormatting, NumbersTakeTheDigitsOfTheLocalesDates)
{
    // The rows with 2024 would show a grouping mark, as in "2,024", if one were used. Zero and
    // two-digit numbers check that every digit is converted.
    const struct {
        const char* locale;
        std::int64_t number;
        const char* text;
    } rows[] = {
        {"en_US", 7, "7"},   {"en_US", 2024, "2024"}, {"de_DE", 31, "31"},     {"th_TH", 14, "14"},
        {"fa_IR", 7, "۷"},   {"fa_IR", 31, "۳۱"},     {"ps_AF", 14, "۱۴"},     {"ar_SA", 7, "٧"},
        {"ar_SA", 53, "٥٣"}, {"ar_SA", 0, "٠"},       {"fa_IR", 2024, "۲۰۲۴"},
    };
    const PlatformTimeZone bangkok = zone("Asia/Bangkok");
    for (const auto& row : rows) {
        testsupport::ScopedDefaultLocale guard(row.locale);
        const DateRangeFormatting f(row.locale, bangkok, PlatformCalendar::current());
        EXPECT_EQ(f.numberString(row.number), row.text) << row.locale << " " << row.number;
    }
    // The same digits as the day of a date, in every locale with a calendar
    // of its own and a few without.
    std::vector<std::string> locales = testsupport::localesWithAnotherCalendar();
    // The comparison below is with the day field of a date, so these locales need no expected
    // digits written here.
    locales.insert(locales.end(), {"en_US", "ar_EG", "hi_IN", "bn_BD", "mr_IN"});
    // The day must stay 17, the number formatted below.
    const DayDate d = day(2024, 3, 17);
    for (const std::string& locale : locales) {
        testsupport::ScopedDefaultLocale guard(locale.c_str());
        const DateRangeFormatting f(locale, bangkok, PlatformCalendar::current());
        EXPECT_EQ(f.numberString(17), f.format(d.noon(f.calendar()), "d")) << locale;
    }
}

TEST(DateRangeFormatting, DayRanges)
{
    struct Case {
        const char* locale;
        DayDate first, last, today;
        const char* expected;
    };
    // A range of one day reads like a short date, with its weekday; longer ranges leave the
    // weekday out. The year is left out only if both ends lie in the year of today: March 3 to 5,
    // 2026 gains ", 2026" when seen from 2025, and a range over New Year names both years.
    const Case cases[] = {
        {"en_US", day(2026, 3, 3), day(2026, 3, 3), day(2026, 1, 1), "Tue, Mar 3"},
        {"en_US", day(2026, 3, 3), day(2026, 3, 5), day(2026, 1, 1), "Mar 3 – 5"},
        {"en_US", day(2026, 3, 3), day(2026, 3, 5), day(2025, 1, 1), "Mar 3 – 5, 2026"},
        {"en_US", day(2025, 12, 30), day(2026, 1, 2), day(2025, 6, 1), "Dec 30, 2025 – Jan 2, 2026"},
        {"en_US", day(2026, 3, 30), day(2026, 4, 2), day(2026, 1, 1), "Mar 30 – Apr 2"},
        {"en_GB", day(2026, 3, 3), day(2026, 3, 5), day(2026, 1, 1), "3–5 Mar"},
        {"en_GB", day(2025, 12, 30), day(2026, 1, 2), day(2025, 6, 1), "30 Dec 2025 – 2 Jan 2026"},
        {"de_DE", day(2026, 3, 3), day(2026, 3, 5), day(2026, 1, 1), "3.–5. März"},
        {"de_DE", day(2026, 3, 3), day(2026, 3, 3), day(2025, 1, 1), "Di., 3. März 2026"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plain(formatting(c.locale).dateRangeString(c.first, c.last, c.today)), c.expected)
            << c.locale << " " << c.first.description() << ".." << c.last.description();
    }
}

TEST(DateRangeFormatting, DaysAreShownInTheValuesZoneAcrossTimeChanges)
{
    // A day's text is that of its noon in the value's zone, even on days that
    // are shorter or longer, or (Apia, 2011-12-30) skipped altogether.
    for (const char* id : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Pacific/Apia"}) {
        const auto f = formatting("en_US", id);
        // March 31, 2024 is Berlin's 23-hour day, and on October 6 Lord Howe moves its clocks by
        // half an hour. Both days are checked in the other zones too.
        EXPECT_EQ(f.longDateString(day(2024, 3, 31)), "March 31, 2024") << id;
        EXPECT_EQ(f.longDateString(day(2024, 10, 6)), "October 6, 2024") << id;
        EXPECT_EQ(f.monthTitle(day(2011, 12, 29)), "December 2011") << id;
    }
}

TEST(DateRangeFormatting, LocaleStylesAndPatterns)
{
    using Style = DateRangeFormatting::Style;
    const auto us = formatting("en_US");
    const auto de = formatting("de_DE");
    // 3 PM in New York, the zone both values share, so the German texts show 15:00 for the same
    // instant.
    const Instant t = at(us, day(2026, 12, 13), 15, 0);
    EXPECT_EQ(plain(us.styledString(t, Style::none, Style::shortStyle)), "3:00 PM");
    EXPECT_EQ(us.styledString(t, Style::fullStyle, Style::none), "Sunday, December 13, 2026");
    // With neither a date nor a time style there is nothing to write, and the result is empty.
    EXPECT_EQ(us.styledString(t, Style::none, Style::none), "");
    EXPECT_EQ(de.styledString(t, Style::none, Style::shortStyle), "15:00");
    EXPECT_EQ(de.styledString(t, Style::fullStyle, Style::none), "Sonntag, 13. Dezember 2026");
    // The quotes keep "Uhr" as literal text; bare letters in an ICU pattern stand for fields.
    EXPECT_EQ(de.formatPattern(t, "HH:mm 'Uhr'"), "15:00 Uhr");
    EXPECT_EQ(us.format(t, "EEEE"), "Sunday");
}

TEST(DateRangeFormatting, WeekdaySymbols)
{
    const auto en = formatting("en_US");
    EXPECT_EQ(en.weekdaySymbols(Weekday::monday, false),
              (std::vector<std::string>{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}));
    // Narrow names repeat, with "T" for Tuesday and Thursday and "S" for both weekend days, so the
    // position in the list is what tells them apart.
    EXPECT_EQ(en.weekdaySymbols(Weekday::monday, true), (std::vector<std::string>{"M", "T", "W", "T", "F", "S", "S"}));
    EXPECT_EQ(en.weekdaySymbols(Weekday::sunday, true), (std::vector<std::string>{"S", "M", "T", "W", "T", "F", "S"}));
    // The list starts at the given day and wraps around: Saturday, Sunday, then Monday to Friday.
    EXPECT_EQ(formatting("de_DE").weekdaySymbols(Weekday::saturday, false),
              (std::vector<std::string>{"Sa", "So", "Mo", "Di", "Mi", "Do", "Fr"}));
}

// Each of ICU's widths, in order from the first weekday. Persian's
// abbreviated names are the whole words; the shortened ones are not.
TEST(DateRangeFormatting, WeekdaySymbolsInEachWidth)
{
    using Width = DateRangeFormatting::WeekdayWidth;
    const auto en = formatting("en_US");
    // The bool form and the width form must agree: false means abbreviated and, as checked below,
    // true means narrow.
    EXPECT_EQ(en.weekdaySymbols(Weekday::monday, Width::abbreviated), en.weekdaySymbols(Weekday::monday, false));
    EXPECT_EQ(en.weekdaySymbols(Weekday::monday, Width::shortened),
              (std::vector<std::string>{"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"}));
    EXPECT_EQ(en.weekdaySymbols(Weekday::monday, Width::narrow), en.weekdaySymbols(Weekday::monday, true));
    // Persian tells the widths apart where English looks much alike: Sunday is a digit and a
    // letter when shortened, but a different single letter when narrow.
    const auto fa = formatting("fa_IR");
    EXPECT_EQ(fa.weekdaySymbols(Weekday::saturday, Width::abbreviated),
              (std::vector<std::string>{"شنبه", "یکشنبه", "دوشنبه", "سه‌شنبه", "چهارشنبه", "پنجشنبه", "جمعه"}));
    EXPECT_EQ(fa.weekdaySymbols(Weekday::saturday, Width::shortened),
              (std::vector<std::string>{"ش", "۱ش", "۲ش", "۳ش", "۴ش", "۵ش", "ج"}));
    EXPECT_EQ(fa.weekdaySymbols(Weekday::saturday, Width::narrow),
              (std::vector<std::string>{"ش", "ی", "د", "س", "چ", "پ", "ج"}));
}

TEST(DateRangeFormatting, EqualityStoresTheCalendarWithTheValuesZoneAndLocale)
{
    const auto berlin = zone("Europe/Berlin");
    // The calendar comes with another locale and zone on purpose. The value must replace both with
    // its own, as the checks on a.calendar() show.
    const DateRangeFormatting a("en_GB", berlin, PlatformCalendar("en_US", zone("Asia/Tokyo")));
    // Built from a separate calendar, so equality has to rest on the contents.
    const DateRangeFormatting b("en_GB", berlin, PlatformCalendar("en_US", zone("Asia/Tokyo")));
    EXPECT_EQ(a, b);
    // Equal values need equal hashes, or a lookup in an unordered container would miss them.
    EXPECT_EQ(std::hash<DateRangeFormatting>{}(a), std::hash<DateRangeFormatting>{}(b));
    EXPECT_EQ(a.calendar().timeZoneId(), "Europe/Berlin");
    EXPECT_EQ(a.calendar().localeId(), "en_GB");
    // Once the calendar has taken the value's zone, the locale is the one difference left, and it
    // is enough.
    EXPECT_NE(a, DateRangeFormatting("en_US", berlin, PlatformCalendar("en_US", berlin)));
}

// One value used from several threads at once gives the same texts as on one thread.
TEST(DateRangeFormatting, ConcurrentUseGivesTheSameTexts)
{
    const auto f = formatting("de_DE", "Europe/Berlin");
    // Holds f by reference, so all runs share one value. The runs are collected before f goes out
    // of scope.
    auto texts = [&f] {
        std::vector<std::string> out;
        for (int i = 0; i < 200; ++i) {
            // Steps of three days reach 597 days past January 1, 2024, into August 2025, so the
            // texts cover several time changes and dates in and outside the reference year.
            const DayDate d = day(2024, 1, 1).addingDays(i * 3);
            out.push_back(f.longDateString(d));
            out.push_back(f.timeRangeString(at(f, d, 9, i % 60), at(f, d, 17, 0)));
            // The range grows from 0 to 8 days and starts over; at 0 it is a single day, which is
            // written differently.
            out.push_back(f.dateRangeString(d, d.addingDays(i % 9), day(2024, 6, 1)));
        }
        return out;
    };
    // Made on this thread before the others start, as the measure for their results.
    const auto expected = texts();
    std::vector<std::future<std::vector<std::string>>> runs;
    // The async policy forces a thread for each run; the default one may put the work off until
    // get() and do it one run after another.
    for (int t = 0; t < 6; ++t)
        runs.push_back(std::async(std::launch::async, texts));
    // get() waits for its run and passes on an exception, and the comparison takes place on the
    // test's own thread.
    for (auto& run : runs)
        EXPECT_EQ(run.get(), expected);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
