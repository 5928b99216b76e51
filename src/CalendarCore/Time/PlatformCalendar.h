#pragma once
// The calendar that models and planners are handed: first weekday, minimum
// days in the first week, time zone and locale, over ICU.
//
// Dates are reckoned in the Gregorian calendar whatever the locale. ICU
// gives some regions another calendar by default (Thailand the Buddhist
// one, Iran and Afghanistan the Persian one, Saudi Arabia the Islamic one),
// while every day Vantrel stores, fetches, reads and shows is a Gregorian
// day. The locale chooses the names, digits and order of the texts, the
// first weekday and the weekend, never the calendar: every ICU calendar,
// date format, interval format, pattern generator and symbol table is made
// for a locale from gregorianLocale() or icuLocale(). The one exception is
// the menu-bar clock's text, which reads in the region's own calendar
// (MenuBarTitlePlan).
//
// A value: copies are one shared pointer to an immutable ICU prototype, and
// every query works on its own clone, so one value may be used from several
// threads at once.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformTimeZone.h"

U_NAMESPACE_BEGIN
class Calendar;
class Locale;
U_NAMESPACE_END

namespace vantrel {

// The fields of an instant in one calendar (month 1 ... 12, weekday 1 = Sunday ... 7).
struct DateComponents {
    int era = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 0;
    int weekOfYear = 0;
    int yearForWeekOfYear = 0;
    int dayOfYear = 0;
    int extendedYear = 0; // proleptic year without eras (1 BC is 0 in the Gregorian calendar)
    bool isLeapMonth = false;
    friend bool operator==(const DateComponents&, const DateComponents&) = default;
};

enum class CalendarUnit { year, month, weekOfYear, day, hour, minute, second };

class PlatformCalendar {
public:
    // ICU's default locale and zone (the user's), in the Gregorian calendar.
    static PlatformCalendar current();
    // An explicit calendar. `calendarSystem` "iso8601" gives ISO 8601's
    // variant of the Gregorian calendar (weeks from Monday, four days in week
    // one); any other, empty included, the Gregorian calendar, as does a
    // calendar named in the locale id ("th_TH@calendar=buddhist").
    PlatformCalendar(std::string_view localeId, const PlatformTimeZone& zone, std::string_view calendarSystem = {});
    // A Gregorian calendar in the zone (locale en_US_POSIX: weeks start on Sunday, one day in week one).
    static PlatformCalendar gregorian(const PlatformTimeZone& zone = PlatformTimeZone::utc());

    const std::string& localeId() const noexcept;
    const std::string& calendarSystem() const noexcept; // ICU type: "gregorian", ISO 8601's variant too
    const PlatformTimeZone& timeZone() const noexcept;
    const std::string& timeZoneId() const noexcept { return timeZone().identifier(); }
    int firstWeekday() const noexcept;           // 1 = Sunday ... 7 = Saturday
    int minimumDaysInFirstWeek() const noexcept; // 1 ... 7

    // Copies with one setting replaced. An explicit first weekday or minimum stays
    // when the locale changes; out-of-range numbers are ignored.
    PlatformCalendar withTimeZone(const PlatformTimeZone& zone) const;
    PlatformCalendar withTimeZone(const std::optional<PlatformTimeZone>& zone) const; // none: unchanged
    PlatformCalendar withLocale(std::string_view localeId) const;
    PlatformCalendar withFirstWeekday(int weekday) const;
    PlatformCalendar withMinimumDaysInFirstWeek(int days) const;

    // The fields of the instant; none when ICU cannot compute them.
    std::optional<DateComponents> components(Instant at) const;
    // The instant of a wall-clock time. Fields are lenient (hour 24 is the next
    // day's midnight); a skipped wall time moves forward by the gap, a repeated
    // one takes its first occurrence. None when ICU cannot form the instant.
    std::optional<Instant> instant(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour = 0,
                                   std::int64_t minute = 0, std::int64_t second = 0,
                                   std::int64_t millisecond = 0) const;
    // The first instant of the calendar day that contains the instant.
    std::optional<Instant> startOfDay(Instant at) const;
    // The calendar's weekend test for the locale's region.
    bool isWeekend(Instant at) const;
    // Calendar arithmetic (adding a month to 31 January gives the month's last day).
    std::optional<Instant> adding(CalendarUnit unit, std::int64_t amount, Instant to) const;

    // A fresh ICU calendar (owned by the caller) with all settings applied.
    std::unique_ptr<icu::Calendar> makeIcuCalendar() const;
    // The locale for ICU's texts of this calendar's dates: the locale id
    // with this calendar's system as its calendar.
    icu::Locale icuLocale() const;
    // The locale for ICU's texts of dates in `localeId`, whatever calendar
    // its region uses: the same locale with the Gregorian calendar.
    static icu::Locale gregorianLocale(std::string_view localeId);
    const icu::Calendar& icuPrototype() const noexcept; // read-only; never call non-const methods

    friend bool operator==(const PlatformCalendar& a, const PlatformCalendar& b) noexcept;

    struct Impl;

private:
    explicit PlatformCalendar(std::shared_ptr<const Impl> impl);
    std::shared_ptr<const Impl> impl_;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::PlatformCalendar> {
    std::size_t operator()(const vantrel::PlatformCalendar& c) const noexcept;
};
