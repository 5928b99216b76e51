/*
 * Carries an event from a user's draft to a stored record. fromDraft() resolves the calendar and
 * copies the fields, validate() rejects a request that must not be written, and makeRecord() and
 * write() put it into a new or an existing record. Writing does not validate, so a caller has to
 * run validate() first.
 */
#include "EventService/Records/EventWriteRequest.h"

#include "CalendarCore/Support/UnicodeSpaces.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformTimeZone.h"
#include "EventService/Records/EventServiceError.h"

#include <unicode/utf8.h>

namespace vantrel {

std::string trimmedTitle(std::string_view title)
{
    return std::string(unicode_spaces::trimmedText(title));
}

std::optional<EventWriteRequest> EventWriteRequest::fromDraft(const EventDraft& draft,
                                                              const std::optional<std::string>& defaultCalendarID,
                                                              const PlatformCalendar& calendar)
{
    // The default counts only when the draft names no calendar at all.
    const std::optional<std::string>& target = draft.calendarIdentifier ? draft.calendarIdentifier : defaultCalendarID;
    if (!target) {
        return std::nullopt;
    }
    EventWriteRequest request;
    request.title = draft.title;
    request.calendarIdentifier = *target;
    request.start = draft.start;
    request.end = draft.isAllDay ? EventDraft::endInsideLastDay(draft.start, draft.end, calendar) : draft.end;
    request.isAllDay = draft.isAllDay;
    request.timeZoneIdentifier = draft.timeZoneIdentifier;
    request.recurrence = draft.recurrence;
    request.alertOffset = draft.alertOffset;
    request.location = draft.location;
    request.url = draft.url;
    request.notes = draft.notes;
    request.newItemIdentity = draft.newItemIdentity;
    return request;
}

void EventWriteRequest::validate() const
{
    // Tests the trimmed form because that is what gets written: a title of spaces alone would
    // otherwise be stored empty.
    if (trimmedTitle(title).empty())
        throw EventServiceError::invalidRequest("Give the event a title.");
    // Equal start and end pass, so an event of zero length is allowed.
    if (end < start)
        throw EventServiceError::invalidRequest("The event ends before it starts.");
    if (recurrence && !recurrence->isValid())
        throw EventServiceError::invalidRequest("The repeat rule is not valid.");
}

EventRecord EventWriteRequest::makeRecord() const
{
    EventRecord record;
    record.calendarIdentifier = calendarIdentifier;
    record.title = trimmedTitle(title);
    record.start = start;
    record.end = end;
    record.newItemIdentity = newItemIdentity;
    write(record);
    return record;
}

void EventWriteRequest::write(EventRecord& record) const
{
    record.calendarIdentifier = calendarIdentifier;
    record.title = trimmedTitle(title);
    record.start = start;
    record.end = end;
    record.isAllDay = isAllDay;
    // Cleared first, so that a record turned into an all-day event, or written without a zone,
    // does not keep its former one.
    record.timeZone = std::nullopt;
    if (!isAllDay && timeZoneIdentifier)
        record.timeZone = PlatformTimeZone::named(*timeZoneIdentifier);
    // Empty text is stored as absent, for the location as for the notes below; the url is copied
    // as it is.
    record.location = location && !location->empty() ? location : std::nullopt;
    record.url = url;
    record.notes = notes && !notes->empty() ? notes : std::nullopt;
    record.recurrenceRule = recurrence;
    // Drops every alert the record had, so it ends with one or none.
    record.alarmOffsets.clear();
    if (alertOffset)
        record.alarmOffsets.push_back(*alertOffset);
}

std::size_t EventWriteRequest::hash() const
{
    return eventFieldsHash(*this);
}

} // namespace vantrel
