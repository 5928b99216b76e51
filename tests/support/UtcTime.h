#pragma once
// Time in the tests that work in UTC: the Gregorian calendar in UTC, and
// instants from its wall-clock fields.

#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "CalendarCore/Time/PlatformTimeZone.h"

namespace vantrel::testsupport {

inline const PlatformCalendar& utc()
{
    static const PlatformCalendar calendar = PlatformCalendar::gregorian(PlatformTimeZone::utc());
    return calendar;
}

// y-m-d h:min:s in UTC.
inline Instant at(int y, int m, int d, int h = 0, int min = 0, int s = 0)
{
    return utc().instant(y, m, d, h, min, s).value();
}

} // namespace vantrel::testsupport
