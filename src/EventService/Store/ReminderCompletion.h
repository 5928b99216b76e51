#pragma once

#include "CalendarCore/Time/Instant.h"
#include "EventService/Records/ReminderRecord.h"

#include <cstdint>
#include <optional>

namespace vantrel {

// Completing a repeating reminder, the one rule every store follows.
//
// A save that completes a reminder which repeats and has a due day does not
// complete the series: a completed copy without repetition keeps the
// occurrence that was done, and the reminder itself moves on to its next due
// day (its start day moves by as much), open again, with one occurrence
// fewer when its rule counts them. Both take what the saved record says
// (an edited title, notes, alerts...), so an edit made while completing is
// kept. The rule's next day is sought from the stored due day.
//
// The save is a plain update instead when the stored reminder was already
// completed, does not repeat, has no whole due day, has no next day within
// five years, or the record moves it to another list.
struct ReminderCompletion {
    // How far ahead the next due day is sought.
    static constexpr std::int64_t nextDueHorizonDays = 1830;

    // The completed copy: no identifier yet, no repetition, completed at the
    // record's completion date (else `now`).
    ReminderRecord completedCopy;
    // The reminder itself on its next due day, with the stored identifier.
    ReminderRecord movedOn;

    static std::optional<ReminderCompletion> completing(const ReminderRecord& stored, const ReminderRecord& record,
                                                        Instant now);
};

} // namespace vantrel
