#pragma once

// The calendar settings over the event service: options are read from the
// settings store, calendars from the snapshot model's latest snapshot, and
// every setter goes through the service, which stores the option under its
// key and publishes. Without a service (no snapshot model) the setters write
// the keys themselves.
//
// Main thread only.

#include "EventService/Service/EventSnapshotModel.h"
#include "Platform/SettingsStore.h"
#include "Vantrel/Settings/Model/CalendarSettingsAccess.h"

namespace vantrel {

class ServiceCalendarSettings final : public CalendarSettingsAccess {
public:
    // `events` may be null; both must outlive this object.
    ServiceCalendarSettings(EventSnapshotModel* events, SettingsStore& defaults);

    EventServiceOptions flags() const override;
    bool isLoaded() const override;
    std::vector<CalendarInfo> writableCalendars() const override;
    void replaceSelection(std::optional<std::vector<std::string>> calendarIDs,
                          std::optional<std::vector<std::string>> reminderListIDs) override;
    void setShowsReminders(bool on) override;
    void setShowsCompletedReminders(bool on) override;
    void setShowsOverdue(bool on) override;
    void setShowsDeclined(bool on) override;
    void setMergesDuplicates(bool on) override;
    void setDefaultCalendar(std::optional<std::string> identifier) override;

private:
    // The identifiers of the known calendars of one sort, or none before
    // the first fetch.
    std::optional<std::set<std::string>> known(bool reminderLists) const;
    void storeSelection(std::string_view key, const std::set<std::string>& ids);

    EventSnapshotModel* events_;
    SettingsStore& defaults_;
};

} // namespace vantrel
