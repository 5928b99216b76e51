#pragma once

#include "CalendarCore/Time/PlatformCalendar.h"
#include "CalendarCore/Time/PlatformTimeZone.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace vantrel {

// A wall-clock date as a calendar store keeps a reminder's due and start
// dates: an optional calendar, an optional time zone and optional fields,
// each absent unless set. Not an instant: ReminderRecord::dueInstant reads
// one out of it with a calendar.
struct CalendarDateComponents {
    std::optional<PlatformCalendar> calendar;
    std::optional<PlatformTimeZone> timeZone;
    std::optional<std::int64_t> era;
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> month;
    std::optional<std::int64_t> day;
    std::optional<std::int64_t> hour;
    std::optional<std::int64_t> minute;
    std::optional<std::int64_t> second;
    std::optional<std::int64_t> nanosecond;

    // Every component, calendar and time zone included.
    friend bool operator==(const CalendarDateComponents&, const CalendarDateComponents&) = default;
    std::size_t hash() const noexcept;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::CalendarDateComponents> {
    std::size_t operator()(const vantrel::CalendarDateComponents& c) const noexcept { return c.hash(); }
};
