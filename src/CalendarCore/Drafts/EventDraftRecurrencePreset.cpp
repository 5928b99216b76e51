// The repeat menu of an event draft: its seven choices, the rule each plain
// choice stands for, and which choice any stored rule amounts to.

#include "CalendarCore/Drafts/EventDraft.h"

namespace vantrel {

namespace {

using Preset = EventDraft::RecurrencePreset;
using Frequency = RecurrenceRule::Frequency;

// The menu's own rules are all built here, so they start their weeks on Monday and leave the
// fields not named below at their defaults. That keeps them within what recurrencePreset() accepts
// as plain.
RecurrenceRule plainRule(Frequency frequency, std::int64_t interval,
                         std::vector<RecurrenceRule::WeekdayOccurrence> days, RecurrenceRule::End end)
{
    return RecurrenceRule{.frequency = frequency,
                          .interval = interval,
                          .firstWeekday = Weekday::monday,
                          .daysOfTheWeek = std::move(days),
                          .end = end};
}

} // namespace

std::string_view EventDraft::rawValue(RecurrencePreset preset) noexcept
{
    switch (preset) {
    case Preset::never:
        return "never";
    case Preset::daily:
        return "daily";
    case Preset::weekly:
        return "weekly";
    case Preset::fortnightly:
        return "fortnightly";
    case Preset::monthly:
        return "monthly";
    case Preset::yearly:
        return "yearly";
    case Preset::custom:
        return "custom";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "never";
}

// Compares with the strings of rawValue(), so the two directions cannot drift apart. The match is
// exact: "daily" is found, "Daily" gives nothing.
std::optional<EventDraft::RecurrencePreset> EventDraft::recurrencePresetFromRawValue(std::string_view raw) noexcept
{
    for (const Preset preset : allRecurrencePresets) {
        if (rawValue(preset) == raw)
            return preset;
    }
    return std::nullopt;
}

std::string_view EventDraft::label(RecurrencePreset preset) noexcept
{
    switch (preset) {
    case Preset::never:
        return "Never";
    case Preset::daily:
        return "Every day";
    case Preset::weekly:
        return "Every week";
    case Preset::fortnightly:
        return "Every 2 weeks";
    case Preset::monthly:
        return "Every month";
    case Preset::yearly:
        return "Every year";
    case Preset::custom:
        return "Custom\u2026";
    }
    return "Never";
}

// Both never and custom give nothing, so the result alone cannot tell them apart;
// setRecurrencePreset() handles these two before it calls here.
std::optional<RecurrenceRule> EventDraft::rule(RecurrencePreset preset, RecurrenceRule::End end)
{
    switch (preset) {
    case Preset::daily:
        return plainRule(Frequency::daily, 1, {}, end);
    case Preset::weekly:
        return plainRule(Frequency::weekly, 1, {}, end);
    case Preset::fortnightly:
        return plainRule(Frequency::weekly, 2, {}, end);
    case Preset::monthly:
        return plainRule(Frequency::monthly, 1, {}, end);
    case Preset::yearly:
        return plainRule(Frequency::yearly, 1, {}, end);
    case Preset::never:
    case Preset::custom:
        return std::nullopt;
    }
    return std::nullopt;
}

// An existing rule comes back untouched, with its own end, and then day and end play no part.
// Without one, a draft starting on a Wednesday gets a weekly rule on Wednesday, with ordinal 0.
RecurrenceRule EventDraft::customStartingPoint(const std::optional<RecurrenceRule>& rule, DayDate day,
                                               RecurrenceRule::End end)
{
    if (rule)
        return *rule;
    return plainRule(Frequency::weekly, 1, {RecurrenceRule::WeekdayOccurrence(day.weekday(), 0)}, end);
}

// The day matters because a rule that only spells out the event's own day amounts to the plain
// one. Weekly on Tuesday is weekly for a draft starting on a Tuesday, but custom once the draft
// moves to Wednesday. The rule's end and first weekday are not looked at.
EventDraft::RecurrencePreset EventDraft::recurrencePreset(const std::optional<RecurrenceRule>& rule, DayDate day)
{
    if (!rule)
        return Preset::never;
    // A rule the store holds in a form the fields cannot is none of the plain ones.
    if (rule->unread || !rule->monthsOfTheYear.empty() || !rule->weeksOfTheYear.empty() ||
        !rule->daysOfTheYear.empty() || !rule->setPositions.empty())
        return Preset::custom;

    const auto& weekdays = rule->daysOfTheWeek;
    const auto& monthDays = rule->daysOfTheMonth;
    // Holds when the rule names no weekday, or just the day's own with ordinal 0; a second weekday
    // or another ordinal makes it fail.
    const bool weekdayHolds = weekdays.empty() || (weekdays.size() == 1 && weekdays.front().weekday == day.weekday() &&
                                                   weekdays.front().ordinal == 0);
    const bool monthDayHolds = monthDays.empty() || (monthDays.size() == 1 && monthDays.front() == day.day());
    const std::int64_t interval = rule->effectiveInterval();

    switch (rule->frequency) {
    case Frequency::daily:
        // Here even a weekday or month day that matches the start counts as custom.
        if (interval == 1 && weekdays.empty() && monthDays.empty())
            return Preset::daily;
        break;
    case Frequency::weekly:
        if (weekdayHolds && monthDays.empty()) {
            // An interval of 3 or more matches neither test and falls through to custom.
            if (interval == 1)
                return Preset::weekly;
            if (interval == 2)
                return Preset::fortnightly;
        }
        break;
    case Frequency::monthly:
    case Frequency::yearly:
        // Monthly on day 15 is plain for a draft starting on the 15th and custom for one starting
        // on the 16th.
        if (interval == 1 && weekdays.empty() && monthDayHolds)
            return rule->frequency == Frequency::monthly ? Preset::monthly : Preset::yearly;
        break;
    }
    return Preset::custom;
}

EventDraft::RecurrencePreset EventDraft::recurrencePreset(const PlatformCalendar& calendar) const
{
    return recurrencePreset(recurrence, startDay(calendar));
}

void EventDraft::setRecurrencePreset(RecurrencePreset preset, const PlatformCalendar& calendar)
{
    // Read before recurrence is overwritten, so a change from daily to monthly keeps the end.
    // Choosing never discards it, and the next choice then starts from an unending rule.
    const RecurrenceRule::End keptEnd = recurrence ? recurrence->end : RecurrenceRule::End::never();
    switch (preset) {
    case Preset::never:
        recurrence = std::nullopt;
        return;
    case Preset::custom:
        recurrence = customStartingPoint(recurrence, startDay(calendar), keptEnd);
        return;
    // The five plain choices replace the whole rule: weekdays, month days and interval go, and
    // only the end survives.
    default:
        recurrence = rule(preset, keptEnd);
        return;
    }
}

} // namespace vantrel
