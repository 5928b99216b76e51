/*
 * Carries a reminder from a draft to a stored record. fromDraft() copies a normalised draft,
 * validate() refuses what must not be written, and makeRecord() and write() fill a record, turning
 * day and time into date components in the given calendar. Writing does not validate, so
 * validate() has to come first. The due day governs the rest: without it the record gets no due or
 * start date, no repeat rule and no alert.
 */
#include "EventService/Records/ReminderWriteRequest.h"

#include "CalendarCore/Support/ModelHash.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Records/EventServiceError.h"
#include "EventService/Records/EventWriteRequest.h"

namespace vantrel {

void ReminderWriteRequest::validate() const
{
    // The first failing check decides the message, so a missing title is reported before a bad
    // time or rule.
    if (trimmedTitle(title).empty())
        throw EventServiceError::invalidRequest("Give the reminder a title.");
    if (dueTime && (dueTime->hour < 0 || dueTime->hour > 23 || dueTime->minute < 0 || dueTime->minute > 59))
        throw EventServiceError::invalidRequest("The time is not valid.");
    if (!dueDay && recurrence)
        throw EventServiceError::invalidRequest("A repeating reminder needs a day.");
    if (recurrence && !recurrence->isValid())
        throw EventServiceError::invalidRequest("The repeat rule is not valid.");
}

ReminderWriteRequest ReminderWriteRequest::fromDraft(const ReminderDraft& draft, std::string listIdentifier)
{
    // Fields are taken from the normalised copy, not from the draft itself. Those not set below,
    // such as the repeat rule and the alert, keep the request's defaults.
    const ReminderDraft normalised = draft.normalised();
    ReminderWriteRequest request;
    request.title = normalised.title;
    request.calendarIdentifier = std::move(listIdentifier);
    request.dueDay = normalised.dueDay;
    if (normalised.dueTime) {
        request.dueTime = DueTime{normalised.dueTime->hour, normalised.dueTime->minute};
    }
    request.notes = normalised.notes;
    request.newItemIdentity = normalised.newItemIdentity;
    return request;
}

ReminderRecord ReminderWriteRequest::makeRecord(const PlatformCalendar& calendar) const
{
    ReminderRecord record;
    record.calendarIdentifier = calendarIdentifier;
    record.title = trimmedTitle(title);
    // Set here because write() does not touch the identity.
    record.newItemIdentity = newItemIdentity;
    write(record, calendar);
    return record;
}

// Replaces what the request describes and leaves the record's identifier, completion state and
// last modification as they were.
void ReminderWriteRequest::write(ReminderRecord& record, const PlatformCalendar& calendar) const
{
    record.calendarIdentifier = calendarIdentifier;
    record.title = trimmedTitle(title);
    record.notes = notes && !notes->empty() ? notes : std::nullopt;
    record.url = url;
    record.priority = priority;
    // Cleared up front, so that a request without a day removes an earlier date and repeat rule.
    record.dueDate = std::nullopt;
    record.recurrenceRule = std::nullopt;
    if (dueDay) {
        CalendarDateComponents due;
        // Calendar and zone travel with the components, so ReminderRecord::dueInstant() reads the
        // same wall time even for a caller in another zone.
        due.calendar = calendar;
        due.timeZone = calendar.timeZone();
        due.year = dueDay->year();
        due.month = dueDay->month();
        due.day = dueDay->day();
        if (dueTime) {
            due.hour = dueTime->hour;
            due.minute = dueTime->minute;
            // The wall time the reminder is due at that day: one the clocks
            // skip is written as the time it comes to, so that every reader
            // of the store finds the time the user was shown.
            const ReminderDraft::TimeOfDay wanted{dueTime->hour, dueTime->minute};
            if (wanted.isValid()) {
                const Instant at = wanted.date(*dueDay, calendar);
                const auto parts = calendar.components(at);
                // The time is taken over only if it still lies on the due day, since the day
                // fields above stay unchanged. A result of 00:30 on the next day, stored with this
                // day, would put the reminder almost a day early; the requested time is kept
                // instead.
                if (parts && DayDate::containing(at, calendar) == *dueDay) {
                    due.hour = parts->hour;
                    due.minute = parts->minute;
                }
            }
        }
        record.dueDate = due;
        record.recurrenceRule = recurrence;
    }
    // Follows the due date in both cases, so it is cleared along with it.
    record.startDate = record.dueDate;
    // An alert is relative to the due time, so it needs a due day and a time;
    // without a day there is no time to be relative to.
    record.alarmOffsets.clear();
    if (dueDay && dueTime && alertOffset)
        record.alarmOffsets.push_back(*alertOffset);
}

// The new item's identity is left out, so requests that differ in it alone get the same hash.
std::size_t ReminderWriteRequest::hash() const
{
    std::size_t seed = 0;
    modelhash::add(seed, title);
    modelhash::add(seed, calendarIdentifier);
    modelhash::addOptional(seed, dueDay);
    modelhash::addOptional(seed, dueTime);
    modelhash::addOptional(seed, recurrence);
    modelhash::addOptionalDouble(seed, alertOffset);
    modelhash::addOptional(seed, notes);
    modelhash::addOptional(seed, url);
    modelhash::add(seed, priority);
    return seed;
}

} // namespace vantrel

std::size_t
std::hash<vantrel::ReminderWriteRequest::DueTime>::operator()(const vantrel::ReminderWriteRequest::DueTime& t) const
{
    std::size_t seed = 0;
    vantrel::modelhash::add(seed, t.hour);
    vantrel::modelhash::add(seed, t.minute);
    return seed;
}
