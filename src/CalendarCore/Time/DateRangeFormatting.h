#pragma once
// The short date and time texts of the user interface: day headings, times
// of items, time and day ranges, month titles, long dates and weekday column
// titles, all from ICU's localized skeletons so that order, punctuation and
// names follow the locale.
//
// A value; ICU pattern generators and formatters are cached per locale, zone,
// calendar and skeleton behind locks, so a value can be used on any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "CalendarCore/Time/PlatformTimeZone.h"
#include "CalendarCore/Time/Weekday.h"

namespace vantrel {

class DateRangeFormatting {
public:
    // The locale's date and time styles (ICU's kShort ... kFull).
    enum class Style { none, shortStyle, mediumStyle, longStyle, fullStyle };

    struct RelativeDayLabels {
        std::string today;
        std::string tomorrow;
        std::string yesterday;
        static const RelativeDayLabels english; // "Today", "Tomorrow", "Yesterday"
        friend bool operator==(const RelativeDayLabels&, const RelativeDayLabels&) = default;
    };

    // Stores the calendar with its locale and zone replaced by the other two.
    DateRangeFormatting(std::string_view localeId, const PlatformTimeZone& timeZone, const PlatformCalendar& calendar);

    const std::string& locale() const noexcept { return locale_; }
    const PlatformTimeZone& timeZone() const noexcept { return timeZone_; }
    const PlatformCalendar& calendar() const noexcept { return calendar_; }

    // The locale's hour field (skeleton "j") is a 12-hour one (h or K).
    bool uses12HourClock() const;
    // "3 PM" (whole hour, dropping, 12-hour clock) or "3:00 PM" / "15:00".
    std::string timeString(Instant at, bool dropWholeHourMinutes) const;
    // "3:00 – 4:30 PM" on one day; "10 PM – Sat 1:00 AM" across days.
    std::string timeRangeString(Instant start, Instant end) const;
    // Yesterday / Today / Tomorrow, the weekday name 2 ... 6 days ahead, else a short date.
    std::string relativeDayName(DayDate day, DayDate today, const RelativeDayLabels& labels) const;
    // "Thu, Mar 7", with the year when the day is not in today's year.
    std::string shortDateString(DayDate day, DayDate today) const;
    std::string longDateString(DayDate day) const; // "March 7, 2024"
    std::string monthTitle(DayDate day) const;     // "March 2024"
    // A range of whole days (both inclusive).
    std::string dateRangeString(DayDate first, DayDate last, DayDate today) const;
    // Seven standalone weekday names in column order (narrow: one letter in
    // English); an empty list when the locale gives no seven names.
    std::vector<std::string> weekdaySymbols(Weekday startingFrom, bool narrow) const;
    // The same in one of ICU's widths: abbreviated ("Mon"; what narrow = false
    // gives), shortened ("Mo"; in Persian "۲ش" where the abbreviated name is
    // the whole word) or narrow ("M"). A width is not always narrower than the
    // one before it (German's shortened names have a period).
    enum class WeekdayWidth { abbreviated, shortened, narrow };
    std::vector<std::string> weekdaySymbols(Weekday startingFrom, WeekdayWidth width) const;

    // A whole number in the locale's digits and without grouping, as the
    // dates show their numbers ("7" in English, "۷" in Persian, "٧" in Arabic).
    std::string numberString(std::int64_t number) const;

    // An instant in a skeleton ("EEEdMMM") localized for this value.
    std::string format(Instant at, std::string_view skeleton) const;
    // An instant in a fixed ICU pattern ("HH:mm"), in this value's locale, zone and calendar.
    std::string formatPattern(Instant at, std::string_view pattern) const;
    // An instant in the locale's date and time styles, e.g. (none, shortStyle)
    // "3:00 PM", (fullStyle, none) "Sunday, December 13, 2026"; empty when both are none.
    std::string styledString(Instant at, Style dateStyle, Style timeStyle) const;
    // The locale's pattern for a skeleton (empty when ICU has none).
    std::string patternForSkeleton(std::string_view skeleton) const;

    friend bool operator==(const DateRangeFormatting& a, const DateRangeFormatting& b) noexcept
    {
        return a.locale_ == b.locale_ && a.timeZone_ == b.timeZone_ && a.calendar_ == b.calendar_;
    }

private:
    std::string intervalString(Instant from, Instant to, std::string_view skeleton) const;
    bool sameDay(Instant a, Instant b) const;

    std::string locale_;
    PlatformTimeZone timeZone_;
    PlatformCalendar calendar_;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::DateRangeFormatting::RelativeDayLabels> {
    std::size_t operator()(const vantrel::DateRangeFormatting::RelativeDayLabels& l) const noexcept
    {
        const std::hash<std::string> h;
        return (h(l.today) * 31 + h(l.tomorrow)) * 31 + h(l.yesterday);
    }
};

template <>
struct std::hash<vantrel::DateRangeFormatting> {
    std::size_t operator()(const vantrel::DateRangeFormatting& f) const noexcept
    {
        std::size_t h = std::hash<std::string>{}(f.locale());
        h = h * 31 + std::hash<vantrel::PlatformTimeZone>{}(f.timeZone());
        return h * 31 + std::hash<vantrel::PlatformCalendar>{}(f.calendar());
    }
};
