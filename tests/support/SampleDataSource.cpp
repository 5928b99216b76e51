/*
 * Serves calendars, items, details and an access state from memory, so a panel can be driven
 * without a calendar service. The mode decides the access state and whether calendars are listed,
 * while items and details come from what the constructor was given, whatever the mode. Stored
 * items are not changed after construction: completing a reminder records its source identifier in
 * a set, and both item queries lay that set over the copies they return. The static sample
 * builders fit together through the same identifiers, items being made first and details then
 * derived from them.
 */
#include "support/SampleDataSource.h"

#include <optional>

namespace vantrel {

namespace {

// Text that does not parse as a colour gives the neutral colour instead of failing.
RGBAColor hex(std::string_view text)
{
    return RGBAColor::fromHex(text).value_or(RGBAColor::neutral);
}

} // namespace

// The order matters: sampleItems() picks calendars by position, 0 for Work up to 4 for Reminders,
// so a new entry belongs at the end. Built once on first use, so the returned reference stays
// valid.
const std::vector<PanelCalendar>& SampleDataSource::sampleCalendars()
{
    static const std::vector<PanelCalendar> calendars{
        {"work", "Work", hex("#3478F6"), false, "iCloud", false},
        {"personal", "Personal", hex("#30D158"), false, "iCloud", false},
        {"family", "Family", hex("#FF9F0A"), false, "Google", false},
        {"holidays", "UK Holidays", hex("#BF5AF2"), false, "Subscriptions", true},
        {"reminders", "Reminders", hex("#FF453A"), true, "iCloud", false},
    };
    return calendars;
}

SampleDataSource::SampleDataSource(SampleMode mode, PlatformCalendar calendar, std::vector<DayItem> items,
                                   Details details)
    : mode_(mode), calendar_(std::move(calendar)), store_(std::move(items)), details_(std::move(details))
{}

std::vector<PanelCalendar> SampleDataSource::calendars() const
{
    if (mode_ == SampleMode::full || mode_ == SampleMode::empty)
        return sampleCalendars();
    return {};
}

// The granted modes differ in calendars(): nocalendars has access but lists none, as the refused
// modes do.
PanelAccessState SampleDataSource::accessState() const
{
    switch (mode_) {
    case SampleMode::full:
    case SampleMode::empty:
    case SampleMode::nocalendars:
        return PanelAccessState::granted;
    case SampleMode::denied:
        return PanelAccessState::denied;
    case SampleMode::notasked:
        return PanelAccessState::notDetermined;
    case SampleMode::writeonly:
        return PanelAccessState::writeOnly;
    }
    return PanelAccessState::denied;
}

// For a reminder the set alone decides, overriding any completion flag the item was constructed
// with. Events pass through unchanged.
DayItem SampleDataSource::withCompletion(DayItem item) const
{
    if (item.isReminder)
        item.isCompleted = completed_.contains(item.sourceIdentifier);
    return item;
}

std::vector<DayItem> SampleDataSource::items(const DayRange& range)
{
    std::vector<DayItem> result;
    for (const auto& item : store_) {
        // Only the item's own day is compared, not its start and end. Results keep the order of
        // the store, which need not be by time.
        if (range.contains(item.day))
            result.push_back(withCompletion(item));
    }
    return result;
}

std::vector<DayItem> SampleDataSource::overdueReminders(DayDate day) const
{
    std::vector<DayItem> result;
    for (const auto& item : store_) {
        // Strictly before: of the samples, asking for today gives the passport reminder of two
        // days ago but not the milk one, due today.
        if (!item.isReminder || !(item.day < day))
            continue;
        DayItem current = withCompletion(item);
        if (!current.isCompleted)
            result.push_back(std::move(current));
    }
    return result;
}

PanelEventDetail SampleDataSource::detail(const DayItem& item)
{
    if (const auto found = details_.find(item.sourceIdentifier); found != details_.end()) {
        PanelEventDetail detail = found->second;
        // The caller's item replaces the one stored with the detail, so the answer carries the day
        // and completion state the caller holds.
        detail.item = item;
        return detail;
    }
    // Goes through calendars(), so in a mode that lists none the search finds nothing and the bare
    // detail has no source title.
    for (const auto& calendar : calendars()) {
        if (calendar.id == item.calendarIdentifier)
            return PanelEventDetail::bare(item, calendar.sourceTitle, calendar.isReadOnly);
    }
    return PanelEventDetail::bare(item);
}

void SampleDataSource::setCompleted(const DayItem& item, bool completed)
{
    if (completed)
        completed_.insert(item.sourceIdentifier);
    else
        completed_.erase(item.sourceIdentifier);
    // Comes after the set has changed, so a reader reacting to it gets the new state. It is sent
    // even if the state was already the one asked for.
    changes_.notify();
}

std::vector<DayItem> SampleDataSource::sampleItems(const PlatformCalendar& calendar, DayDate today)
{
    const auto& calendars = sampleCalendars();
    const auto at = [&](DayDate day, int hour, int minute) { return day.date(calendar, std::nullopt, hour, minute); };
    // The index is not checked and must be a position in sampleCalendars(). Both day flags are
    // true because each sample fits within one day.
    const auto make = [&](std::string id, std::string title, std::size_t calendarIndex, DayDate day) {
        DayItem item;
        item.sourceIdentifier = std::move(id);
        item.title = std::move(title);
        item.calendarIdentifier = calendars[calendarIndex].id;
        item.calendarTitle = calendars[calendarIndex].title;
        item.calendarColor = calendars[calendarIndex].color;
        item.day = day;
        item.startsToday = true;
        item.endsToday = true;
        return item;
    };
    std::vector<DayItem> items;

    DayItem standup = make("sample-standup", "Team stand-up", 0, today);
    standup.start = at(today, 9, 30);
    standup.end = at(today, 9, 45);
    standup.participationStatus = DayItem::ParticipationStatus::accepted;
    standup.location = "Room 4.2";
    items.push_back(standup);

    DayItem lunch = make("sample-lunch", "Lunch with Vod", 1, today);
    lunch.start = at(today, 13, 0);
    lunch.end = at(today, 13, 45);
    lunch.location = "Corner Café\nHigh Street 5";
    items.push_back(lunch);

    DayItem holiday = make("sample-holiday", "Bank holiday", 3, today.addingDays(2));
    holiday.isAllDay = true;
    holiday.start = holiday.day.startOfDay(calendar);
    // An all-day item ends at the start of the following day: with today the 10th, it runs from
    // midnight on the 12th to midnight on the 13th.
    holiday.end = holiday.day.addingDays(1).startOfDay(calendar);
    items.push_back(holiday);

    DayItem dinner = make("sample-dinner", "Family dinner", 2, today.addingDays(1));
    dinner.start = at(dinner.day, 19, 0);
    dinner.end = at(dinner.day, 21, 0);
    items.push_back(dinner);

    DayItem review = make("sample-review", "Design review", 0, today.addingDays(3));
    review.start = at(review.day, 15, 0);
    review.end = at(review.day, 16, 0);
    review.participationStatus = DayItem::ParticipationStatus::pending;
    items.push_back(review);

    DayItem overdue = make("sample-reminder-overdue", "Renew passport", 4, today.addingDays(-2));
    overdue.isReminder = true;
    overdue.start = at(overdue.day, 10, 0);
    // A reminder is a moment, so its end equals its start.
    overdue.end = overdue.start;
    items.push_back(overdue);

    DayItem open = make("sample-reminder-open", "Buy milk", 4, today);
    open.isReminder = true;
    open.start = at(today, 18, 0);
    open.end = open.start;
    open.notes = "Oat milk, two cartons";
    items.push_back(open);
    return items;
}

SampleDataSource::Details SampleDataSource::sampleDetails(const std::vector<DayItem>& items)
{
    Details details;
    for (const auto& item : items) {
        // Only the stand-up gets a full detail; the others take the bare one built in detail().
        // The identifier must match the one in sampleItems().
        if (item.sourceIdentifier != "sample-standup")
            continue;
        PanelEventDetail detail;
        detail.item = item;
        detail.attendees = {
            {"Ada Lovelace", DayItem::ParticipationStatus::accepted, true, false},
            {"Me", DayItem::ParticipationStatus::accepted, false, true},
            {"Grace Hopper", DayItem::ParticipationStatus::tentative, false, false},
        };
        detail.recurrenceDescription = "Every weekday";
        detail.timeZoneIdentifier = "Europe/London";
        detail.sourceTitle = "iCloud";
        detail.canRespond = true;
        details.emplace(item.sourceIdentifier, std::move(detail));
    }
    return details;
}

} // namespace vantrel
