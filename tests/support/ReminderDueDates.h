#pragma once
// A reminder's due date as the tests write it: the wall-clock fields a
// calendar store keeps (CalendarDateComponents), starting from a day and
// adding only what a test needs, so every other component stays absent:
//   withCalendarAndZone(withTime(dueOn(2026, 3, 10), 9, 30), berlin)

#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Records/CalendarDateComponents.h"

#include <cstdint>

namespace vantrel::testsupport {

// Year, month and day only: no time, calendar or zone. The fields are not
// checked, so a day that does not exist can be written too.
inline CalendarDateComponents dueOn(std::int64_t year, std::int64_t month, std::int64_t day)
{
    CalendarDateComponents due;
    due.year = year;
    due.month = month;
    due.day = day;
    return due;
}

inline CalendarDateComponents dueOn(DayDate day)
{
    return dueOn(day.year(), day.month(), day.day());
}

// `due` at a wall-clock hour and minute.
inline CalendarDateComponents withTime(CalendarDateComponents due, std::int64_t hour, std::int64_t minute)
{
    due.hour = hour;
    due.minute = minute;
    return due;
}

// `due` carrying the calendar it is read in (its zone stays absent).
inline CalendarDateComponents withCalendar(CalendarDateComponents due, const PlatformCalendar& calendar)
{
    due.calendar = calendar;
    return due;
}

// `due` carrying a calendar and that calendar's zone, as a store hands back
// what it read.
inline CalendarDateComponents withCalendarAndZone(CalendarDateComponents due, const PlatformCalendar& calendar)
{
    due.calendar = calendar;
    due.timeZone = calendar.timeZone();
    return due;
}

} // namespace vantrel::testsupport
