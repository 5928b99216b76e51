/*
 * Splits the save that completes a repeating reminder into two records, or returns nothing when
 * the save is an ordinary update. The checks come first; then both results start as copies of the
 * incoming record, and the fields that belong to the series are put back from the stored one.
 */
#include "EventService/Store/ReminderCompletion.h"

#include "CalendarCore/Recurrence/RecurrenceExpander.h"
#include "CalendarCore/Time/DayDate.h"

#include <algorithm>
#include <cstdint>

namespace vantrel {

namespace {

// The same year, month and day as `day`, other components unchanged.
CalendarDateComponents movedTo(CalendarDateComponents components, DayDate day)
{
    components.year = day.year();
    components.month = day.month();
    components.day = day.day();
    return components;
}

} // namespace

std::optional<ReminderCompletion> ReminderCompletion::completing(const ReminderRecord& stored,
                                                                 const ReminderRecord& record, Instant now)
{
    // Also guards the code below, which reads the stored rule and due date without testing them
    // again.
    if (!record.isCompleted || stored.isCompleted || !stored.recurrenceRule || !stored.dueDate ||
        record.calendarIdentifier != stored.calendarIdentifier)
        return std::nullopt;
    const CalendarDateComponents& dueDate = *stored.dueDate;
    if (!dueDate.year || !dueDate.month || !dueDate.day)
        return std::nullopt;
    const auto due = DayDate::make(*dueDate.year, *dueDate.month, *dueDate.day);
    if (!due)
        return std::nullopt;
    const auto nextDay = RecurrenceExpander::nextOccurrence(*stored.recurrenceRule, *due, *due, nextDueHorizonDays);
    if (!nextDay)
        return std::nullopt;

    ReminderCompletion result;
    result.completedCopy = record;
    result.completedCopy.identifier.clear();
    result.completedCopy.recurrenceRule.reset();
    result.completedCopy.isCompleted = true;
    result.completedCopy.completionDate = record.completionDate.value_or(now);

    result.movedOn = record;
    result.movedOn.identifier = stored.identifier;
    result.movedOn.recurrenceRule = stored.recurrenceRule;
    // Starts from the stored due date, so its components other than year, month and day carry
    // over.
    result.movedOn.dueDate = movedTo(dueDate, *nextDay);
    if (stored.startDate)
        result.movedOn.startDate = movedTo(*stored.startDate, *nextDay);
    result.movedOn.isCompleted = false;
    result.movedOn.completionDate.reset();
    // A count of 5 becomes 4. A count of 1 stays 1, so the rule does not end up with a count of 0.
    if (auto count = result.movedOn.recurrenceRule->end.countValue())
        result.movedOn.recurrenceRule->end = RecurrenceRule::End::count(std::max<std::int64_t>(*count - 1, 1));
    return result;
}

} // namespace vantrel
