/*
 * Reads what the repeat rows show from the host's event draft and writes their changes back to it.
 * The getters work from the draft at each call; the one thing kept here is whether Custom was
 * chosen. A setter changes a copy of the draft and hands the whole copy to the host. The custom
 * and end setters go through editRule, which does nothing unless the draft has a rule the rows can
 * edit, while setPreset works on the draft itself and so also applies when there is no such rule.
 */
#include "Vantrel/Composer/RepeatEditModel.h"

#include <algorithm>
#include <utility>

namespace vantrel {

std::string_view rawValue(RepeatEditModel::EndChoice choice) noexcept
{
    switch (choice) {
    case RepeatEditModel::EndChoice::never:
        return "never";
    case RepeatEditModel::EndChoice::onDate:
        return "onDate";
    case RepeatEditModel::EndChoice::after:
        return "after";
    }
    // Reached only for a value outside the enumerators.
    return "never";
}

RepeatEditModel::RepeatEditModel(EventDraftHost& host) : host_(host) {}

EventDraft::RecurrencePreset RepeatEditModel::preset() const
{
    return EventDraft::recurrencePreset(draft().recurrence, dayOf(draft().start));
}

void RepeatEditModel::setPreset(EventDraft::RecurrencePreset preset)
{
    using Preset = EventDraft::RecurrencePreset;
    // Picking the preset already shown leaves the draft alone. Custom always goes on, because it
    // also has to open the custom rows.
    if (preset != Preset::custom && preset == this->preset())
        return;
    EventDraft d = draft();
    d.setRecurrencePreset(preset, calendar());
    if (preset == Preset::custom)
        customExpanded_ = true;
    // Choosing Custom can leave the draft equal and change only customExpanded_, which is not part
    // of the draft, so the host is told of the change directly.
    if (d == draft())
        host_.stateChanged();
    host_.setDraft(std::move(d));
}

bool RepeatEditModel::showsCustomRows() const
{
    // Comes before the preset test: an unread rule reads as Custom and would otherwise show rows
    // that cannot edit it.
    if (!editsRule())
        return false;
    return customExpanded_ || preset() == EventDraft::RecurrencePreset::custom;
}

bool RepeatEditModel::showsEndRows() const
{
    return editsRule();
}

void RepeatEditModel::editRule(const std::function<void(RecurrenceRule&)>& edit)
{
    if (!editsRule())
        return;
    EventDraft d = draft();
    // The optional holds a rule here, since editsRule has just checked it.
    edit(*d.recurrence);
    host_.setDraft(std::move(d));
}

RecurrenceRule::Frequency RepeatEditModel::customFrequency() const
{
    return draft().recurrence ? draft().recurrence->frequency : RecurrenceRule::Frequency::weekly;
}

void RepeatEditModel::setCustomFrequency(RecurrenceRule::Frequency frequency)
{
    const Weekday startWeekday = dayOf(draft().start).weekday();
    editRule([&](RecurrenceRule& rule) {
        rule.frequency = frequency;
        switch (frequency) {
        // Each frequency drops the day lists that do not belong to it, so a list picked for one
        // does not narrow another. Monthly and yearly keep the days of the month.
        case RecurrenceRule::Frequency::daily:
            rule.daysOfTheWeek.clear();
            rule.daysOfTheMonth.clear();
            break;
        case RecurrenceRule::Frequency::monthly:
        case RecurrenceRule::Frequency::yearly:
            rule.daysOfTheWeek.clear();
            break;
        case RecurrenceRule::Frequency::weekly:
            rule.daysOfTheMonth.clear();
            // A weekly rule gets at least one weekday: a daily rule on an event starting on a
            // Thursday becomes weekly on Thursday. Weekdays already in the rule stay.
            if (rule.daysOfTheWeek.empty())
                rule.daysOfTheWeek.push_back(RecurrenceRule::WeekdayOccurrence(startWeekday, 0));
            break;
        }
    });
}

std::int64_t RepeatEditModel::customInterval() const
{
    // Only the lower bound is applied on reading: a stored 0 shows as 1, but a stored 45 shows as
    // 45, although setCustomInterval would make it 30.
    return draft().recurrence ? std::max<std::int64_t>(1, draft().recurrence->interval) : 1;
}

void RepeatEditModel::setCustomInterval(std::int64_t interval)
{
    editRule([&](RecurrenceRule& rule) { rule.interval = std::clamp<std::int64_t>(interval, 1, 30); });
}

std::set<Weekday> RepeatEditModel::customWeekdays() const
{
    // Entries that differ only in their occurrence number fold into one weekday.
    std::set<Weekday> result;
    if (draft().recurrence)
        for (const auto& occurrence : draft().recurrence->daysOfTheWeek)
            result.insert(occurrence.weekday);
    return result;
}

void RepeatEditModel::toggleWeekday(Weekday weekday)
{
    if (!editsRule())
        return;
    std::set<Weekday> days = customWeekdays();
    if (days.count(weekday)) {
        // With only Monday set, toggling Monday changes nothing; with Monday and Wednesday, it
        // leaves Wednesday.
        if (days.size() < 2)
            return;
        days.erase(weekday);
    } else {
        days.insert(weekday);
    }
    editRule([&](RecurrenceRule& rule) {
        // The list is rebuilt from the set, so occurrence numbers the old entries had are replaced
        // by 0.
        rule.daysOfTheWeek.clear();
        for (Weekday w : days) // Sunday first
            rule.daysOfTheWeek.push_back(RecurrenceRule::WeekdayOccurrence(w, 0));
    });
}

RepeatEditModel::EndChoice RepeatEditModel::endChoice() const
{
    if (!draft().recurrence)
        return EndChoice::never;
    switch (draft().recurrence->end.kind()) {
    case RecurrenceRule::End::Kind::count:
        return EndChoice::after;
    case RecurrenceRule::End::Kind::until:
        return EndChoice::onDate;
    case RecurrenceRule::End::Kind::never:
        return EndChoice::never;
    }
    return EndChoice::never;
}

void RepeatEditModel::setEndChoice(EndChoice choice)
{
    // Taken from the draft before the edit, so it follows the frequency the rule has now.
    const DayDate until = defaultUntilDay();
    editRule([&](RecurrenceRule& rule) {
        switch (choice) {
        case EndChoice::never:
            rule.end = RecurrenceRule::End::never();
            break;
        case EndChoice::onDate:
            // An end that is already a date keeps its day, so choosing the same row again does not
            // put the default back. The count below is kept in the same way: 5 stays 5, while a
            // rule ending otherwise starts at 10.
            if (rule.end.kind() != RecurrenceRule::End::Kind::until)
                rule.end = RecurrenceRule::End::until(until);
            break;
        case EndChoice::after:
            if (rule.end.kind() != RecurrenceRule::End::Kind::count)
                rule.end = RecurrenceRule::End::count(10);
            break;
        }
    });
}

DayDate RepeatEditModel::defaultUntilDay() const
{
    // Also the distance for a draft without a rule. For an event starting on 15 March 2025, a
    // weekly rule gives 15 April 2025, a monthly one 15 March 2026 and a yearly one 15 March 2035.
    std::int64_t months = 1;
    if (draft().recurrence) {
        switch (draft().recurrence->frequency) {
        case RecurrenceRule::Frequency::daily:
        case RecurrenceRule::Frequency::weekly:
            months = 1;
            break;
        case RecurrenceRule::Frequency::monthly:
            months = 12;
            break;
        case RecurrenceRule::Frequency::yearly:
            months = 120;
            break;
        }
    }
    return dayOf(draft().start).addingMonths(months);
}

Instant RepeatEditModel::untilDate() const
{
    // Noon lies well inside the day, so passing this instant back to setUntil in the same calendar
    // gives the same day.
    if (draft().recurrence)
        if (auto until = draft().recurrence->end.untilDay())
            return until->noon(calendar());
    return defaultUntilDay().noon(calendar());
}

void RepeatEditModel::setUntil(Instant date)
{
    const DayDate day = dayOf(date);
    // Replaces an end of either other kind, so a count is lost once a day is set.
    editRule([&](RecurrenceRule& rule) { rule.end = RecurrenceRule::End::until(day); });
}

std::int64_t RepeatEditModel::count() const
{
    if (draft().recurrence)
        if (auto count = draft().recurrence->end.countValue())
            return *count;
    // The same number setEndChoice starts a count with, so the row does not jump when that end is
    // chosen.
    return 10;
}

void RepeatEditModel::setCount(std::int64_t count)
{
    // 0 becomes 1 and 150 becomes 99. An end on a date is replaced by the count.
    editRule(
        [&](RecurrenceRule& rule) { rule.end = RecurrenceRule::End::count(std::clamp<std::int64_t>(count, 1, 99)); });
}

} // namespace vantrel
