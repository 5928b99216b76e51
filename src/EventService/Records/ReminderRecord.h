#pragma once

#include "CalendarCore/Recurrence/RecurrenceRule.h"
#include "CalendarCore/Time/Instant.h"
#include "EventService/Records/CalendarDateComponents.h"
#include "EventService/Records/ItemKey.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class PlatformCalendar;

// The event service's value record of one calendar-store reminder. Texts
// compare by canonical equivalence (see CanonicalText.h).
struct ReminderRecord {
    // What undo compares to notice that a reminder changed since a write.
    // The due date is kept as components, so any difference counts, their
    // calendar and time zone included.
    struct Fingerprint {
        std::string title;
        std::string calendarIdentifier;
        std::optional<CalendarDateComponents> dueDate;
        bool isCompleted = false;

        friend bool operator==(const Fingerprint& a, const Fingerprint& b);
        std::size_t hash() const;
    };

    // Empty for a reminder not saved yet.
    std::string identifier;
    // The reminder list.
    std::string calendarIdentifier;
    std::string title;
    std::optional<std::string> notes;
    std::optional<std::string> url;
    std::int64_t priority = 0;
    std::optional<CalendarDateComponents> dueDate;
    std::optional<CalendarDateComponents> startDate;
    bool isCompleted = false;
    std::optional<Instant> completionDate;
    std::optional<RecurrenceRule> recurrenceRule;
    // Seconds relative to the due time.
    std::vector<double> alarmOffsets;
    std::optional<Instant> lastModified;
    // For a reminder not saved yet: the identity to create it under, the
    // same at every attempt (see EventStoreProtocol::writeReminder). None
    // otherwise; what a store reads has none.
    std::optional<std::string> newItemIdentity;

    Fingerprint fingerprint() const;
    // Reminders are keyed by their identifier alone.
    ItemKey itemKey() const { return ItemKey(identifier); }

    // The instant the reminder is due, read with the caller's calendar:
    //  - none without a due date, without year, month or day, or when those
    //    do not form a supported day;
    //  - without an hour: the start of that day in the calendar's own zone
    //    (a zone carried by the components plays no part);
    //  - otherwise the wall-clock time of all the set components in their own
    //    calendar (else the given one) set to their own time zone (else the
    //    given calendar's); when that cannot be formed, the day at their hour
    //    and minute in the given calendar.
    std::optional<Instant> dueInstant(const PlatformCalendar& calendar) const;

    friend bool operator==(const ReminderRecord& a, const ReminderRecord& b);
    std::size_t hash() const;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::ReminderRecord> {
    std::size_t operator()(const vantrel::ReminderRecord& r) const { return r.hash(); }
};
template <>
struct std::hash<vantrel::ReminderRecord::Fingerprint> {
    std::size_t operator()(const vantrel::ReminderRecord::Fingerprint& f) const { return f.hash(); }
};
