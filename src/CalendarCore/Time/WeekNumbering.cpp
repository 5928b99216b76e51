/*
 * Numbers weeks either by arithmetic on day numbers or by asking the platform calendar, with the
 * object's kind choosing between the two. In the arithmetic, week one is the week holding 4
 * January, and a day's number counts the whole weeks from there to the start of its own week. The
 * kind is coded in JSON as an object whose key names it.
 */
#include "CalendarCore/Time/WeekNumbering.h"

#include <nlohmann/json.hpp>

#include "CalendarCore/Support/JsonSupport.h"
#include "CalendarCore/Time/PlatformCalendar.h"

namespace vantrel {
namespace {

constexpr bool inRange(std::int64_t year)
{
    return year >= DayDate::minimumYear && year <= DayDate::maximumYear;
}

// Week start of 4 January of a year inside the supported range.
DayDate weekOneStart(std::int64_t year, Weekday firstWeekday)
{
    return WeekNumbering::weekStart(DayDate::fromJulianDay(DayDate::julianDayOf(year, 1, 4)), firstWeekday);
}

} // namespace

DayDate WeekNumbering::weekStart(DayDate day, Weekday firstWeekday) noexcept
{
    // The column is the number of days to step back: with weeks starting on Monday, Wednesday 4
    // January 2023 has column 2 and gives Monday 2 January.
    const std::int64_t k = weekdayColumn(day.weekday(), firstWeekday);
    return DayDate::fromJulianDay(saturatingSub(day.julianDay(), k));
}

std::optional<DayDate> WeekNumbering::startOfWeekOne(std::int64_t year, Weekday firstWeekday) noexcept
{
    if (!inRange(year))
        return std::nullopt;
    return weekOneStart(year, firstWeekday);
}

WeekNumbering::Week WeekNumbering::week(DayDate day, Weekday firstWeekday) noexcept
{
    const std::int64_t y = day.year();
    const DayDate s = weekStart(day, firstWeekday);
    // The latest year goes first, because the end of December can belong to the next year's week
    // one and early January to the previous year's last week. With Monday weeks, 31 December 2024
    // gives week 1 of 2025, and 1 January 2023 gives week 52 of 2022.
    for (const std::int64_t candidate : {saturatingAdd(y, 1), y, saturatingSub(y, 1)}) {
        if (!inRange(candidate))
            continue;
        const DayDate w = weekOneStart(candidate, firstWeekday);
        if (s >= w)
            return Week{candidate, w.daysTo(s) / 7 + 1};
    }
    // Left for days before week one of the earliest supported year, where the previous year is out
    // of range and a fixed 52 stands in.
    return Week{saturatingSub(y, 1), 52};
}

std::int64_t WeekNumbering::weekCount(std::int64_t year, Weekday firstWeekday) noexcept
{
    // The count needs the following year's week one, so the last supported year also gets the
    // fixed 52. For 2020 with Monday weeks, 30 December 2019 to 4 January 2021 is 371 days, or 53
    // weeks.
    if (year < DayDate::minimumYear || year >= DayDate::maximumYear)
        return 52;
    return weekOneStart(year, firstWeekday).daysTo(weekOneStart(year + 1, firstWeekday)) / 7;
}

WeekNumbering::Week WeekNumbering::calendarWeek(DayDate day, const PlatformCalendar& platformCalendar)
{
    const auto parts = platformCalendar.components(day.noon(platformCalendar));
    if (!parts)
        return Week{day.year(), 1};
    // The year is the one the week belongs to, which can differ from day.year() around New Year.
    return Week{parts->yearForWeekOfYear, parts->weekOfYear};
}

WeekNumbering::Week WeekNumbering::week(DayDate day, const PlatformCalendar& platformCalendar) const
{
    return kind_ == Kind::calendar ? calendarWeek(day, platformCalendar) : isoWeek(day);
}

std::int64_t WeekNumbering::weekNumber(DayDate rowStart, Weekday firstWeekday,
                                       const PlatformCalendar& platformCalendar) const
{
    if (kind_ == Kind::iso8601) {
        // A row that does not start on Monday spans two ISO weeks. Its Thursday picks the one
        // shown: in a Sunday row that is the week of the six days from Monday on.
        const std::int64_t toThursday = weekdayColumn(Weekday::thursday, firstWeekday);
        return isoWeek(rowStart.addingDays(toThursday)).week;
    }
    // When the calendar's weeks start on the same weekday as the row, the row is one calendar week
    // and its first day is enough; otherwise the middle day, three days on, decides.
    if (platformCalendar.firstWeekday() == rawValue(firstWeekday))
        return calendarWeek(rowStart, platformCalendar).week;
    return calendarWeek(rowStart.addingDays(3), platformCalendar).week;
}

void to_json(nlohmann::json& j, const WeekNumbering& numbering)
{
    j = nlohmann::json::object();
    j[numbering.kind() == WeekNumbering::Kind::iso8601 ? "iso8601" : "calendar"] = nlohmann::json::object();
}

void to_json(nlohmann::json& j, const WeekNumbering::Week& week)
{
    j = nlohmann::json{{"year", week.year}, {"week", week.week}};
}

void from_json(const nlohmann::json& j, WeekNumbering::Week& week)
{
    week.year = json_support::requireInt64(j, "year");
    week.week = json_support::requireInt64(j, "week");
}

} // namespace vantrel

namespace nlohmann {

vantrel::WeekNumbering adl_serializer<vantrel::WeekNumbering>::from_json(const json& j)
{
    if (!j.is_object()) {
        throw json::type_error::create(302, std::string("type must be object, but is ") + j.type_name(), &j);
    }
    const bool iso = j.contains("iso8601"), cal = j.contains("calendar");
    // Equal flags mean both keys or neither; exactly one must be present. Its value must be an
    // object, though the contents are not read.
    if (iso == cal)
        throw json::type_error::create(302, "Invalid number of keys found, expected one.", &j);
    const auto& payload = j.at(iso ? "iso8601" : "calendar");
    if (!payload.is_object()) {
        throw json::type_error::create(302, std::string("type must be object, but is ") + payload.type_name(),
                                       &payload);
    }
    return iso ? vantrel::WeekNumbering::iso8601 : vantrel::WeekNumbering::calendar;
}

} // namespace nlohmann
