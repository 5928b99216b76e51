#pragma once

#include "CalendarCore/Drafts/ReminderDraft.h"
#include "CalendarCore/Recurrence/RecurrenceRule.h"
#include "CalendarCore/Time/DayDate.h"
#include "EventService/Records/ReminderRecord.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vantrel {

class PlatformCalendar;

// A reminder as the user wants it written, resolved to one reminder list.
struct ReminderWriteRequest {
    // A wall-clock time on the due day, in the calendar that builds the
    // record; not an instant. A time the clocks skip that day is written as
    // the time it comes to (ReminderDraft::TimeOfDay::date).
    struct DueTime {
        std::int64_t hour = 0;   // 0...23 when valid
        std::int64_t minute = 0; // 0...59 when valid

        friend bool operator==(const DueTime&, const DueTime&) = default;
    };

    // As typed; trimmed when tested and written.
    std::string title;
    // The reminder list.
    std::string calendarIdentifier;
    std::optional<DayDate> dueDay;
    std::optional<DueTime> dueTime;
    // Only meaningful with a due day.
    std::optional<RecurrenceRule> recurrence;
    // The one alert, in seconds relative to the due time; used only when the
    // reminder has a due day and a due time.
    std::optional<double> alertOffset;
    std::optional<std::string> notes;
    std::optional<std::string> url;
    std::int64_t priority = 0;
    // A new reminder's identity, the same at every attempt to create it
    // (ReminderDraft::newItemIdentity); makeRecord() passes it on. Not hashed.
    std::optional<std::string> newItemIdentity;

    // The request that saves a composer or quick-entry reminder draft into
    // the list the caller chose: the normalised draft's title, notes, due day
    // and time of day (none without a day) and new item's identity; no repeat
    // rule, alert or link, priority 0.
    static ReminderWriteRequest fromDraft(const ReminderDraft& draft, std::string listIdentifier);

    // Throws EventServiceError::invalidRequest with the first failing
    // check's message.
    void validate() const;
    // A new record (empty identifier, not completed) with the request
    // written into it.
    ReminderRecord makeRecord(const PlatformCalendar& calendar) const;
    // Replaces the fields the request describes; due and start dates are
    // components in the calendar and its time zone.
    void write(ReminderRecord& record, const PlatformCalendar& calendar) const;

    friend bool operator==(const ReminderWriteRequest&, const ReminderWriteRequest&) = default;
    std::size_t hash() const;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::ReminderWriteRequest::DueTime> {
    std::size_t operator()(const vantrel::ReminderWriteRequest::DueTime& t) const;
};
template <>
struct std::hash<vantrel::ReminderWriteRequest> {
    std::size_t operator()(const vantrel::ReminderWriteRequest& r) const { return r.hash(); }
};
