#pragma once
// A calendar day without a time of day, in the Gregorian calendar, valid
// from 1583-01-01 to 3333-12-31. Its Julian day number is the integer key of
// a day everywhere days are counted, compared or used in identifiers.
//
// Day arithmetic is integer arithmetic and never touches ICU; only the
// conversions to and from instants and the weekend test take a calendar.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "CalendarCore/Support/Saturating.h"
#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformTimeZone.h"
#include "CalendarCore/Time/Weekday.h"

namespace vantrel {

class PlatformCalendar;

class DayDate {
public:
    static constexpr std::int64_t minimumYear = 1583;
    static constexpr std::int64_t maximumYear = 3333;
    static constexpr std::int64_t minimumJulianDay = 2299239;   // 1583-01-01
    static constexpr std::int64_t maximumJulianDay = 2938778;   // 3333-12-31
    static constexpr std::int64_t unixEpochJulianDay = 2440588; // 1970-01-01

    static const DayDate minimum; // 1583-01-01
    static const DayDate maximum; // 3333-12-31

    // A valid day in range, or none (no clamping).
    static constexpr std::optional<DayDate> make(std::int64_t year, std::int64_t month, std::int64_t day) noexcept
    {
        if (year < minimumYear || year > maximumYear || month < 1 || month > 12 || day < 1 ||
            day > daysInMonth(month, year)) {
            return std::nullopt;
        }
        return DayDate(year, month, day);
    }

    // The day of a Julian day number, clamped into the supported range first.
    static constexpr DayDate fromJulianDay(std::int64_t julianDay) noexcept
    {
        const std::int64_t j = julianDay < minimumJulianDay   ? minimumJulianDay
                               : julianDay > maximumJulianDay ? maximumJulianDay
                                                              : julianDay;
        const std::int64_t a = j + 32044;
        const std::int64_t b = (4 * a + 3) / 146097;
        const std::int64_t c = a - 146097 * b / 4;
        const std::int64_t d = (4 * c + 3) / 1461;
        const std::int64_t e = c - 1461 * d / 4;
        const std::int64_t m = (5 * e + 2) / 153;
        return DayDate(100 * b + d - 4800 + m / 10, m + 3 - 12 * (m / 10), e - (153 * m + 2) / 5 + 1);
    }

    // The day that contains the instant in the calendar (its zone replaced by
    // `timeZone` when given); instants outside the range give the nearest end.
    static DayDate containing(Instant at, const PlatformCalendar& calendar,
                              const std::optional<PlatformTimeZone>& timeZone = std::nullopt);

    // Parses "Y-M-D" (each piece an optional "+" and ASCII digits) or eight digits "YYYYMMDD".
    static std::optional<DayDate> parse(std::string_view text);

    // Fields as stored. Only decoding can produce values outside the range.
    static constexpr DayDate unchecked(std::int64_t year, std::int64_t month, std::int64_t day) noexcept
    {
        return DayDate(year, month, day);
    }

    constexpr std::int64_t year() const noexcept { return year_; }
    constexpr std::int64_t month() const noexcept { return month_; }
    constexpr std::int64_t day() const noexcept { return day_; }

    // Fliegel and Van Flandern (Gregorian); saturates on decoded nonsense.
    constexpr std::int64_t julianDay() const noexcept { return julianDayOf(year_, month_, day_); }

    static constexpr std::int64_t julianDayOf(std::int64_t year, std::int64_t month, std::int64_t day) noexcept
    {
        // Fields of ordinary size cannot overflow 64 bits: the same formula
        // without the slower 128-bit division.
        constexpr std::int64_t small = 1'000'000'000;
        if (year >= -small && year <= small && month >= -small && month <= small && day >= -small && day <= small) {
            const std::int64_t a = (14 - month) / 12;
            const std::int64_t y = year + 4800 - a;
            const std::int64_t m = month + 12 * a - 3;
            return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
        }
        const __int128 a = (14 - static_cast<__int128>(month)) / 12;
        const __int128 y = static_cast<__int128>(year) + 4800 - a;
        const __int128 m = static_cast<__int128>(month) + 12 * a - 3;
        return saturatingNarrow(static_cast<__int128>(day) + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 -
                                32045);
    }

    constexpr Weekday weekday() const noexcept
    {
        const std::int64_t jd = julianDay();
        return weekdayAtPosition((jd % 7 + 1) % 7);
    }

    constexpr std::int64_t daysInMonth() const noexcept { return daysInMonth(month_, year_); }
    constexpr bool isInLeapYear() const noexcept { return isLeapYear(year_); }
    constexpr DayDate firstOfMonth() const noexcept { return DayDate(year_, month_, 1); }
    constexpr DayDate lastOfMonth() const noexcept { return DayDate(year_, month_, daysInMonth()); }
    constexpr std::int64_t dayOfYear() const noexcept
    {
        return saturatingAdd(saturatingSub(julianDay(), julianDayOf(year_, 1, 1)), 1);
    }

    // "YYYY-MM-DD".
    std::string description() const;

    static constexpr bool isLeapYear(std::int64_t year) noexcept
    {
        return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    }
    static constexpr std::int64_t daysInYear(std::int64_t year) noexcept { return isLeapYear(year) ? 366 : 365; }
    static constexpr std::int64_t daysInMonth(std::int64_t month, std::int64_t year) noexcept
    {
        if (month < 1 || month > 12)
            return 0;
        if (month == 2)
            return isLeapYear(year) ? 29 : 28;
        if ((0x15AA >> month) & 1)
            return 31;
        if ((0xA50 >> month) & 1)
            return 30;
        return 0;
    }

    // Arithmetic: every result is inside the supported range.
    constexpr DayDate addingDays(std::int64_t days) const noexcept
    {
        return fromJulianDay(saturatingAdd(julianDay(), days));
    }
    constexpr DayDate addingMonths(std::int64_t months) const noexcept
    {
        const std::int64_t t = saturatingAdd(saturatingAdd(saturatingMul(year_, 12), saturatingSub(month_, 1)), months);
        if (t <= 18995)
            return minimum_();
        if (t > 40007)
            return maximum_();
        const std::int64_t y = t / 12, m = t % 12 + 1;
        const std::int64_t len = daysInMonth(m, y);
        return DayDate(y, m, day_ < len ? day_ : len);
    }
    constexpr DayDate addingYears(std::int64_t years) const noexcept { return addingMonths(saturatingMul(years, 12)); }
    // Positive when `other` is later.
    constexpr std::int64_t daysTo(const DayDate& other) const noexcept
    {
        return saturatingSub(other.julianDay(), julianDay());
    }
    // The stride operations (same as daysTo and addingDays).
    constexpr std::int64_t distanceTo(const DayDate& other) const noexcept { return daysTo(other); }
    constexpr DayDate advancedBy(std::int64_t days) const noexcept { return addingDays(days); }

    // The nearest later (earlier) day with the weekday; the day itself counts
    // only when `includingSelf`.
    constexpr DayDate next(Weekday w, bool includingSelf) const noexcept
    {
        std::int64_t k = (((rawValue(w) - rawValue(weekday())) % 7) + 7) % 7;
        if (k == 0 && !includingSelf)
            k = 7;
        return fromJulianDay(saturatingAdd(julianDay(), k));
    }
    constexpr DayDate previous(Weekday w, bool includingSelf) const noexcept
    {
        std::int64_t k = (((rawValue(weekday()) - rawValue(w)) % 7) + 7) % 7;
        if (k == 0 && !includingSelf)
            k = 7;
        return fromJulianDay(saturatingSub(julianDay(), k));
    }

    // Instants of the day in the calendar (its zone replaced by `timeZone` when
    // given). Every conversion goes through the day's noon; when the calendar
    // cannot form the instant, the UTC midnight that begins the day is used.
    Instant noon(const PlatformCalendar& calendar,
                 const std::optional<PlatformTimeZone>& timeZone = std::nullopt) const;
    Instant date(const PlatformCalendar& calendar, const std::optional<PlatformTimeZone>& timeZone, std::int64_t hour,
                 std::int64_t minute, std::int64_t second = 0) const;
    Instant startOfDay(const PlatformCalendar& calendar,
                       const std::optional<PlatformTimeZone>& timeZone = std::nullopt) const;
    // The start of the following day: the exclusive end of this day.
    Instant endOfDay(const PlatformCalendar& calendar,
                     const std::optional<PlatformTimeZone>& timeZone = std::nullopt) const;
    // The calendar's weekend test applied to the day's noon.
    bool isWeekend(const PlatformCalendar& calendar) const;

    // The UTC midnight that begins the day.
    constexpr Instant utcMidnight() const noexcept
    {
        return instantFromWholeSeconds(saturatingMul(saturatingSub(julianDay(), unixEpochJulianDay), 86400));
    }

    friend constexpr bool operator==(const DayDate&, const DayDate&) noexcept = default;
    friend constexpr std::strong_ordering operator<=>(const DayDate& a, const DayDate& b) noexcept
    {
        if (auto c = a.year_ <=> b.year_; c != 0)
            return c;
        if (auto c = a.month_ <=> b.month_; c != 0)
            return c;
        return a.day_ <=> b.day_;
    }

private:
    constexpr DayDate(std::int64_t y, std::int64_t m, std::int64_t d) noexcept : year_(y), month_(m), day_(d) {}
    static constexpr DayDate minimum_() noexcept { return DayDate(1583, 1, 1); }
    static constexpr DayDate maximum_() noexcept { return DayDate(3333, 12, 31); }

    std::int64_t year_;
    std::int64_t month_;
    std::int64_t day_;
};

inline constexpr DayDate DayDate::minimum = DayDate::minimum_();
inline constexpr DayDate DayDate::maximum = DayDate::maximum_();

} // namespace vantrel

template <>
struct std::hash<vantrel::DayDate> {
    std::size_t operator()(const vantrel::DayDate& d) const noexcept
    {
        std::size_t h = std::hash<std::int64_t>{}(d.year());
        h ^= std::hash<std::int64_t>{}(d.month()) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= std::hash<std::int64_t>{}(d.day()) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

// Coded as {"year": Y, "month": M, "day": D}; decoding requires the three
// integer keys and takes the numbers as they stand.
namespace nlohmann {
template <>
struct adl_serializer<vantrel::DayDate> {
    static vantrel::DayDate from_json(const json& j);
    static void to_json(json& j, const vantrel::DayDate& d);
};
} // namespace nlohmann
