#pragma once

#include "CalendarCore/Drafts/EventDraft.h"
#include "CalendarCore/Recurrence/RecurrenceRule.h"
#include "CalendarCore/Time/Instant.h"
#include "EventService/Records/EventRecord.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// An event as the user wants it written, resolved to one calendar. Which
// stored event an update addresses travels beside it as an ItemKey.
struct EventWriteRequest {
    // As typed; trimmed when tested and written.
    std::string title;
    std::string calendarIdentifier;
    // Used unchanged for timed and all-day events alike; an all-day event
    // ends at the last second of its last day (EventDraft::endInsideLastDay
    // says why and converts a draft's end).
    Instant start{};
    Instant end{}; // may equal start
    bool isAllDay = false;
    // An IANA zone for a timed event; ignored for an all-day event.
    std::optional<std::string> timeZoneIdentifier;
    std::optional<RecurrenceRule> recurrence;
    // The one alert, in seconds relative to the start.
    std::optional<double> alertOffset;
    std::optional<std::string> location;
    std::optional<std::string> url;
    std::optional<std::string> notes;
    // A new event's identity, the same at every attempt to create it
    // (EventDraft::newItemIdentity); makeRecord() passes it on, write()
    // leaves it; the service's update gives it to the store for the new
    // series of a split. Not hashed.
    std::optional<std::string> newItemIdentity;

    // The request that saves a composer or quick-entry draft: into the
    // draft's calendar, else into `defaultCalendarID`; none when neither
    // names one (no calendar can take the event). Every field is copied one
    // to one (the new item's identity too), untrimmed and unvalidated (validate() is the service's), except
    // the end of an all-day draft, which takes the request's form
    // (EventDraft::endInsideLastDay in `calendar`).
    static std::optional<EventWriteRequest> fromDraft(const EventDraft& draft,
                                                      const std::optional<std::string>& defaultCalendarID,
                                                      const PlatformCalendar& calendar);

    // Throws EventServiceError::invalidRequest with the first failing
    // check's message.
    void validate() const;
    // A new record (empty identifier) with the request written into it.
    EventRecord makeRecord() const;
    // Replaces every field the request describes; the record keeps its
    // identifier, occurrence, participants, status and availability.
    void write(EventRecord& record) const;

    friend bool operator==(const EventWriteRequest&, const EventWriteRequest&) = default;
    // eventFieldsHash() of the request (EventDraft.h).
    std::size_t hash() const;
};

// The title as written: leading and trailing white space and line breaks
// (Unicode space separators, tab, U+000A...U+000D, U+0085, U+2028, U+2029)
// removed. Bytes that are not valid UTF-8 count as text.
std::string trimmedTitle(std::string_view title);

} // namespace vantrel
