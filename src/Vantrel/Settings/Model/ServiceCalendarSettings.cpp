/*
 * Routes each change either to the event service or straight into the store, depending on whether
 * a snapshot model was given. An imported selection first passes selectionToApply() together with
 * the result of known(), and only what comes out of that is written. No options or calendars are
 * cached here, so each read reflects the store or the latest snapshot at that moment.
 */
#include "Vantrel/Settings/Model/ServiceCalendarSettings.h"

namespace vantrel {

using Keys = EventServiceOptions::Keys;

ServiceCalendarSettings::ServiceCalendarSettings(EventSnapshotModel* events, SettingsStore& defaults)
    : events_(events), defaults_(defaults)
{}

EventServiceOptions ServiceCalendarSettings::flags() const
{
    return EventServiceOptions::load(defaults_);
}

bool ServiceCalendarSettings::isLoaded() const
{
    // A snapshot of generation 0 counts as not loaded, so its calendars are not taken as the real
    // ones.
    return events_ && events_->snapshot() && events_->snapshot()->generation() > 0;
}

std::optional<std::set<std::string>> ServiceCalendarSettings::known(bool reminderLists) const
{
    if (!isLoaded())
        return std::nullopt;
    const auto& access = events_->snapshot()->authorization();
    // Access is judged for the requested sort alone: reminders may be unknown while events are
    // known. None means "cannot tell", whereas an empty set means that there really are no such
    // calendars.
    if ((reminderLists ? access.reminders : access.events) != EventSnapshot::AccessState::fullAccess)
        return std::nullopt;
    std::set<std::string> ids;
    for (const auto& calendar : events_->snapshot()->calendars()) {
        if (calendar.isReminderList == reminderLists)
            ids.insert(calendar.id);
    }
    return ids;
}

std::vector<CalendarInfo> ServiceCalendarSettings::writableCalendars() const
{
    std::vector<CalendarInfo> result;
    if (!isLoaded())
        return result;
    for (const auto& calendar : events_->snapshot()->calendars()) {
        if (calendar.isEventCalendar() && calendar.allowsModifications)
            result.push_back(calendar);
    }
    return result;
}

void ServiceCalendarSettings::storeSelection(std::string_view key, const std::set<std::string>& ids)
{
    // Starting from an array makes an empty set store an empty list.
    SettingsStore::Value list = SettingsStore::Value::array();
    for (const auto& id : ids) // a set iterates in ascending order
        list.push_back(id);
    defaults_.set(key, std::move(list));
}

void ServiceCalendarSettings::replaceSelection(std::optional<std::vector<std::string>> calendarIDs,
                                               std::optional<std::vector<std::string>> reminderListIDs)
{
    // The two selections are independent, and either is left untouched when its argument is none
    // or selectionToApply() returns none. Without a snapshot model known() gives none, so the list
    // is then judged without any calendars to compare it with.
    if (calendarIDs) {
        if (auto ids = selectionToApply(*calendarIDs, known(false))) {
            if (events_)
                events_->service().setSelectedCalendarIDs(std::move(*ids));
            else
                storeSelection(Keys::selected, *ids);
        }
    }
    if (reminderListIDs) {
        if (auto ids = selectionToApply(*reminderListIDs, known(true))) {
            if (events_)
                events_->service().setSelectedReminderListIDs(std::move(*ids));
            else
                storeSelection(Keys::selectedReminderLists, *ids);
        }
    }
}

// The five switches share this shape: one route or the other, never both, so with a service this
// class does not write the key itself.
void ServiceCalendarSettings::setShowsReminders(bool on)
{
    if (events_)
        events_->service().setShowsReminders(on);
    else
        defaults_.setBool(Keys::showReminders, on);
}

void ServiceCalendarSettings::setShowsCompletedReminders(bool on)
{
    if (events_)
        events_->service().setShowsCompletedReminders(on);
    else
        defaults_.setBool(Keys::showCompletedReminders, on);
}

void ServiceCalendarSettings::setShowsOverdue(bool on)
{
    if (events_)
        events_->service().setShowsOverdue(on);
    else
        defaults_.setBool(Keys::showOverdue, on);
}

void ServiceCalendarSettings::setShowsDeclined(bool on)
{
    if (events_)
        events_->service().setShowsDeclined(on);
    else
        defaults_.setBool(Keys::showDeclined, on);
}

void ServiceCalendarSettings::setMergesDuplicates(bool on)
{
    if (events_)
        events_->service().setMergesDuplicates(on);
    else
        defaults_.setBool(Keys::mergeDuplicates, on);
}

void ServiceCalendarSettings::setDefaultCalendar(std::optional<std::string> identifier)
{
    if (events_) {
        events_->service().setDefaultCalendarID(std::move(identifier));
        return;
    }
    // None removes the key, so that no identifier is stored, not even an empty one.
    if (identifier)
        defaults_.setString(Keys::defaultCalendar, *identifier);
    else
        defaults_.remove(Keys::defaultCalendar);
}

} // namespace vantrel
