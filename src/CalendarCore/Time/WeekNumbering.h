#pragma once
// Week numbers: the ISO 8601 week date (and its generalisation to weeks that
// begin on any weekday), or the week of year as a platform calendar counts it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/Weekday.h"

namespace vantrel {

class PlatformCalendar;

class WeekNumbering {
public:
    enum class Kind {
        iso8601,  // week one contains 4 January; weeks begin on Monday
        calendar, // the platform calendar's week of year
    };

    struct Week {
        std::int64_t year = 0; // the week-numbering year
        std::int64_t week = 0; // from 1
        friend constexpr bool operator==(const Week&, const Week&) = default;
    };

    static const WeekNumbering iso8601;
    static const WeekNumbering calendar;

    constexpr WeekNumbering(Kind kind) noexcept : kind_(kind) {}
    constexpr Kind kind() const noexcept { return kind_; }

    // The latest day on or before `day` whose weekday is `firstWeekday` (clamped at 1583-01-01).
    static DayDate weekStart(DayDate day, Weekday firstWeekday) noexcept;
    // The week start of 4 January of the year; none outside 1583 ... 3333.
    static std::optional<DayDate> startOfWeekOne(std::int64_t year, Weekday firstWeekday) noexcept;
    static Week week(DayDate day, Weekday firstWeekday) noexcept;
    // 52 or 53; 52 for 3333 and for every year outside the supported range.
    static std::int64_t weekCount(std::int64_t year, Weekday firstWeekday) noexcept;
    static Week isoWeek(DayDate day) noexcept { return week(day, Weekday::monday); }
    static std::int64_t isoWeekCount(std::int64_t year) noexcept { return weekCount(year, Weekday::monday); }
    // The calendar's week of year and year for week of year of the day's noon.
    static Week calendarWeek(DayDate day, const PlatformCalendar& platformCalendar);

    // The week of the day under this scheme (`platformCalendar` is unused for iso8601).
    Week week(DayDate day, const PlatformCalendar& platformCalendar) const;
    // The number shown for a grid row that begins on `rowStart` in a grid whose
    // weeks begin on `firstWeekday`.
    std::int64_t weekNumber(DayDate rowStart, Weekday firstWeekday, const PlatformCalendar& platformCalendar) const;

    friend constexpr bool operator==(const WeekNumbering&, const WeekNumbering&) = default;

private:
    Kind kind_;
};

inline constexpr WeekNumbering WeekNumbering::iso8601{WeekNumbering::Kind::iso8601};
inline constexpr WeekNumbering WeekNumbering::calendar{WeekNumbering::Kind::calendar};

// Coded forms: {"iso8601": {}} or {"calendar": {}} (anything else fails with
// "Invalid number of keys found, expected one."); a week is {"year", "week"}.
void to_json(nlohmann::json& j, const WeekNumbering& numbering);
void to_json(nlohmann::json& j, const WeekNumbering::Week& week);
void from_json(const nlohmann::json& j, WeekNumbering::Week& week);

} // namespace vantrel

namespace nlohmann {
template <>
struct adl_serializer<vantrel::WeekNumbering> {
    static vantrel::WeekNumbering from_json(const json& j);
    static void to_json(json& j, const vantrel::WeekNumbering& numbering) { vantrel::to_json(j, numbering); }
};
} // namespace nlohmann

template <>
struct std::hash<vantrel::WeekNumbering> {
    std::size_t operator()(const vantrel::WeekNumbering& n) const noexcept
    {
        return std::hash<int>{}(static_cast<int>(n.kind()));
    }
};

template <>
struct std::hash<vantrel::WeekNumbering::Week> {
    std::size_t operator()(const vantrel::WeekNumbering::Week& w) const noexcept
    {
        return std::hash<std::int64_t>{}(w.year) * 31 + std::hash<std::int64_t>{}(w.week);
    }
};
