/*
 * Compares and hashes reminder records and their fingerprints, and works out when a reminder is
 * due. Identifiers, titles and notes go through canonical_text in both comparison and hash, so
 * that equal values hash alike. A field added to one of these pairs has to be handled in the other
 * in the same way. dueInstant() reads the stored date components with a caller's calendar as the
 * fallback.
 */
#include "EventService/Records/ReminderRecord.h"

#include "CalendarCore/Support/ModelHash.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Records/CanonicalText.h"

namespace vantrel {

bool operator==(const ReminderRecord::Fingerprint& a, const ReminderRecord::Fingerprint& b)
{
    return canonical_text::equal(a.title, b.title) &&
           canonical_text::equal(a.calendarIdentifier, b.calendarIdentifier) && a.dueDate == b.dueDate &&
           a.isCompleted == b.isCompleted;
}

std::size_t ReminderRecord::Fingerprint::hash() const
{
    std::size_t seed = 0;
    canonical_text::addHash(seed, title);
    canonical_text::addHash(seed, calendarIdentifier);
    modelhash::addOptional(seed, dueDate);
    modelhash::add(seed, isCompleted);
    return seed;
}

ReminderRecord::Fingerprint ReminderRecord::fingerprint() const
{
    return Fingerprint{title, calendarIdentifier, dueDate, isCompleted};
}

std::optional<Instant> ReminderRecord::dueInstant(const PlatformCalendar& calendar) const
{
    // Components may be set in part; without all three of these there is no day to work from.
    if (!dueDate || !dueDate->year || !dueDate->month || !dueDate->day)
        return std::nullopt;
    const auto day = DayDate::make(*dueDate->year, *dueDate->month, *dueDate->day);
    if (!day)
        return std::nullopt;
    if (!dueDate->hour)
        return day->startOfDay(calendar);

    // Calendar and zone fall back separately. When the components bring a calendar but no zone,
    // the zone is the caller's, not the one inside their calendar.
    const PlatformCalendar base = dueDate->calendar.value_or(calendar);
    const PlatformCalendar reading = base.withTimeZone(dueDate->timeZone.value_or(calendar.timeZone()));
    // Whole milliseconds only; the division drops the rest, so 1,999,999 ns becomes 1 ms.
    const std::int64_t millisecond = dueDate->nanosecond ? *dueDate->nanosecond / 1'000'000 : 0;
    if (auto instant = reading.instant(*dueDate->year, *dueDate->month, *dueDate->day, *dueDate->hour,
                                       dueDate->minute.value_or(0), dueDate->second.value_or(0), millisecond))
        return instant;
    // The fallback gives up the components' own calendar and zone, and their seconds, to keep the
    // day, hour and minute.
    return day->date(calendar, std::nullopt, *dueDate->hour, dueDate->minute.value_or(0), 0);
}

// The url and the new item's identity are compared with plain equality, unlike the other texts.
bool operator==(const ReminderRecord& a, const ReminderRecord& b)
{
    return canonical_text::equal(a.identifier, b.identifier) &&
           canonical_text::equal(a.calendarIdentifier, b.calendarIdentifier) &&
           canonical_text::equal(a.title, b.title) && canonical_text::equalOptional(a.notes, b.notes) &&
           a.url == b.url && a.priority == b.priority && a.dueDate == b.dueDate && a.startDate == b.startDate &&
           a.isCompleted == b.isCompleted && a.completionDate == b.completionDate &&
           a.recurrenceRule == b.recurrenceRule && a.alarmOffsets == b.alarmOffsets &&
           a.lastModified == b.lastModified && a.newItemIdentity == b.newItemIdentity;
}

std::size_t ReminderRecord::hash() const
{
    std::size_t seed = 0;
    canonical_text::addHash(seed, identifier);
    canonical_text::addHash(seed, calendarIdentifier);
    canonical_text::addHash(seed, title);
    canonical_text::addOptionalHash(seed, notes);
    modelhash::addOptional(seed, url);
    modelhash::add(seed, priority);
    modelhash::addOptional(seed, dueDate);
    modelhash::addOptional(seed, startDate);
    modelhash::add(seed, isCompleted);
    modelhash::addOptionalInstant(seed, completionDate);
    modelhash::addOptional(seed, recurrenceRule);
    // The number of offsets goes in before their values, so lists of different length feed the
    // hash differently.
    modelhash::add(seed, alarmOffsets.size());
    for (double offset : alarmOffsets)
        modelhash::addDouble(seed, offset);
    modelhash::addOptionalInstant(seed, lastModified);
    modelhash::addOptional(seed, newItemIdentity);
    return seed;
}

} // namespace vantrel
