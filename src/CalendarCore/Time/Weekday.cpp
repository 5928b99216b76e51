/*
 * Turns raw weekday numbers from a calendar or from JSON into Weekday values, falling back to
 * Sunday for a calendar but throwing for JSON.
 */
#include "CalendarCore/Time/Weekday.h"

#include <nlohmann/json.hpp>

#include "CalendarCore/Support/JsonSupport.h"
#include "CalendarCore/Time/PlatformCalendar.h"

namespace vantrel {

Weekday firstWeekday(const PlatformCalendar& calendar)
{
    return weekdayFromRaw(calendar.firstWeekday()).value_or(Weekday::sunday);
}

} // namespace vantrel

namespace nlohmann {

vantrel::Weekday adl_serializer<vantrel::Weekday>::from_json(const json& j)
{
    const auto raw = vantrel::json_support::asInt64(j);
    // The range is tested before the cast, so decoding never yields a Weekday outside 1 to 7.
    if (auto w = vantrel::weekdayFromRaw(raw))
        return *w;
    throw json::out_of_range::create(401, "cannot initialize Weekday from invalid value " + std::to_string(raw), &j);
}

void adl_serializer<vantrel::Weekday>::to_json(json& j, vantrel::Weekday w)
{
    j = vantrel::rawValue(w);
}

} // namespace nlohmann
