/*
 * Builds reminder drafts from a day and list, a parsed quick-entry line or an event, then checks
 * them and works out when they are due. The factories fill in a draft without checking it;
 * issues() reports what is wrong and normalised() returns a tidied copy, and neither changes the
 * draft itself. A due day and time stay separate wall-clock values until dueDate() joins them
 * through TimeOfDay::date(), which needs the calendar.
 */
#include "CalendarCore/Drafts/ReminderDraft.h"

#include <unicode/calendar.h>

#include "CalendarCore/Support/ModelHash.h"
#include "CalendarCore/Support/QuickEntryText.h"
#include "CalendarCore/Support/Saturating.h"

namespace vantrel {

// MARK: Time of day

ReminderDraft::TimeOfDay ReminderDraft::TimeOfDay::of(Instant instant, const PlatformCalendar& calendar)
{
    const auto parts = calendar.components(instant);
    // An instant the calendar cannot split into fields reads as midnight.
    if (!parts)
        return TimeOfDay{0, 0};
    return TimeOfDay{parts->hour, parts->minute};
}

bool ReminderDraft::TimeOfDay::isValid() const noexcept
{
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59;
}

Instant ReminderDraft::TimeOfDay::date(DayDate day, const PlatformCalendar& calendar) const
{
    const Instant dayStart = day.startOfDay(calendar);
    // Elapsed time from the start of the day: 09:30 is 34,200 seconds. The arithmetic saturates
    // because hour and minute are unchecked at this point and could overflow.
    const Instant fallback =
        addingSeconds(dayStart, saturatingAdd(saturatingMul(hour, 3600), saturatingMul(minute, 60)));
    if (!isValid())
        return fallback;

    // The day's own fields (in the calendar's own system), this wall-clock
    // time, read as every local time is (WallTime.h): a skipped time moves
    // forward by the gap, a repeated one takes its first occurrence.
    auto cal = calendar.makeIcuCalendar();
    // One status serves both calls below. ICU functions do nothing once it holds a failure, so the
    // single check after getTime() covers setTime() too.
    UErrorCode status = U_ZERO_ERROR;
    cal->setTime(toUDate(dayStart), status);
    cal->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    cal->setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
    // Setting fields only records them; getTime() resolves them, under the two options chosen
    // above. The casts lose nothing, since isValid() has bounded both values.
    cal->set(UCAL_HOUR_OF_DAY, static_cast<int32_t>(hour));
    cal->set(UCAL_MINUTE, static_cast<int32_t>(minute));
    cal->set(UCAL_SECOND, 0);
    cal->set(UCAL_MILLISECOND, 0);
    const UDate time = cal->getTime(status);
    if (U_FAILURE(status))
        return fallback;
    const Instant result = instantFromUDate(time);
    // Moving a skipped time forward can carry it past midnight: 23:30 in a gap from 23:00 to 24:00
    // becomes 00:30 on the next day. Such a result is dropped for the elapsed-time one.
    if (result < dayStart || DayDate::containing(result, calendar) != day)
        return fallback;
    return result;
}

// MARK: Creating

ReminderDraft ReminderDraft::newDraft(std::optional<DayDate> day, std::optional<std::string> listIdentifier)
{
    ReminderDraft draft;
    draft.listIdentifier = std::move(listIdentifier);
    draft.dueDay = day;
    return draft;
}

ReminderDraft ReminderDraft::fromParsed(const ParsedEvent& parsed, std::optional<std::string> listIdentifier,
                                        std::optional<DayDate> referenceDay, const PlatformCalendar& calendar)
{
    ReminderDraft draft;
    draft.title = parsed.title;
    draft.listIdentifier = std::move(listIdentifier);
    // A time without a date also keeps the parsed day, so that day and time come from the same
    // reading of the line. The reference day counts only when the line names neither.
    if (parsed.hasExplicitDate || parsed.hasExplicitTime)
        draft.dueDay = parsed.startDay;
    else
        draft.dueDay = referenceDay ? *referenceDay : parsed.startDay;
    if (parsed.hasExplicitTime && !parsed.isAllDay)
        draft.dueTime = TimeOfDay::of(parsed.start, calendar);
    return draft;
}

ReminderDraft ReminderDraft::carrying(const EventDraft& event, std::optional<std::string> listIdentifier,
                                      const PlatformCalendar& calendar)
{
    ReminderDraft draft;
    draft.title = event.title;
    draft.listIdentifier = std::move(listIdentifier);
    draft.dueDay = event.startDay(calendar);
    if (!event.isAllDay)
        draft.dueTime = TimeOfDay::of(event.start, calendar);
    draft.notes = event.notes;
    return draft;
}

// MARK: Saving

ReminderDraft ReminderDraft::normalised() const
{
    ReminderDraft copy = *this;
    copy.title = std::string(QuickEntryText::trimWhiteSpace(title));
    if (copy.notes && QuickEntryText::trimWhiteSpace(*copy.notes).empty())
        copy.notes = std::nullopt;
    // Done on the copy, so a leftover time cannot make two otherwise equal undated drafts differ.
    if (!copy.dueDay)
        copy.dueTime = std::nullopt;
    return copy;
}

// Trims the title itself, so a draft gets the same answer before and after normalised(). A bad
// time without a day is no issue, as normalised() drops it.
std::vector<ReminderDraft::Issue> ReminderDraft::issues() const
{
    std::vector<Issue> found;
    if (QuickEntryText::trimWhiteSpace(title).empty())
        found.push_back(Issue::titleMissing);
    if (!listIdentifier)
        found.push_back(Issue::listMissing);
    if (dueDay && dueTime && !dueTime->isValid())
        found.push_back(Issue::invalidTime);
    return found;
}

bool ReminderDraft::isValid() const
{
    return issues().empty();
}

std::optional<Instant> ReminderDraft::dueDate(const PlatformCalendar& calendar) const
{
    if (!dueDay)
        return std::nullopt;
    // An invalid time still gives an instant here, by the elapsed-time path of date(); callers who
    // mind check issues() first.
    return dueTime.value_or(TimeOfDay{0, 0}).date(*dueDay, calendar);
}

// Equality also compares newItemIdentity, which is left out here. Drafts that differ only in it
// are unequal but share a hash, which hashing allows.
std::size_t ReminderDraft::hash() const noexcept
{
    std::size_t seed = 0;
    modelhash::add(seed, title);
    modelhash::addOptional(seed, listIdentifier);
    modelhash::addOptional(seed, dueDay);
    modelhash::addOptional(seed, dueTime);
    modelhash::addOptional(seed, notes);
    return seed;
}

} // namespace vantrel

std::size_t
std::hash<vantrel::ReminderDraft::TimeOfDay>::operator()(const vantrel::ReminderDraft::TimeOfDay& time) const noexcept
{
    std::size_t seed = 0;
    vantrel::modelhash::add(seed, time.hour);
    vantrel::modelhash::add(seed, time.minute);
    return seed;
}
