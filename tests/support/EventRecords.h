#pragma once
// Short builders for the records the event-service tests feed their stores.

#include "CalendarCore/Time/DayDate.h"
#include "EventService/Records/EventRecord.h"
#include "support/TestDates.h"

#include <string>

namespace vantrel::testsupport {

// A day that exists (the test's own dates).

// A timed event with only what a listing needs.
inline EventRecord event(std::string title, Instant start, Instant end, std::string calendarID = "work")
{
    EventRecord record;
    record.title = std::move(title);
    record.calendarIdentifier = std::move(calendarID);
    record.start = start;
    record.end = end;
    return record;
}

} // namespace vantrel::testsupport
