#pragma once

// The model behind the Calendars tab: the calendars and reminder lists, their
// selection, the access to events and reminders, the default calendar for new
// events and the event service's stored options ("calendars.*").
//
// Two modes, fixed at construction:
//  - Live: follows the snapshots of an EventSnapshotModel (calendars coming
//    and going, access changes, selections, the resolved default calendar)
//    and sends every change to the event service, which stores it and
//    publishes a new snapshot.
//  - Sample (a sample mode is given): calendars and access are made up from
//    the mode, and every change is written straight into the sample suite.
//
// Every operation updates the published state at once (so a check box
// follows the click), then lets the service confirm it through the next
// snapshot. `flags` is re-read whenever the model's store changes, whoever
// changed it. Nothing here fails or reports an error.
//
// Main thread only: snapshots and store notifications are delivered through
// `main`, and the snapshot model's service must deliver its completions there
// too (its deliverOn). Completions that arrive after the model is gone do
// nothing.

#include "CalendarCore/Items/CalendarInfo.h"
#include "CalendarCore/Items/EventSnapshot.h"
#include "EventService/Sample/SampleMode.h"
#include "EventService/Service/EventServiceOptions.h"
#include "EventService/Service/EventSnapshotModel.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/SettingsStore.h"
#include "Platform/Signal.h"
#include "Vantrel/Settings/Model/CalendarSettingsAccess.h"

#include <QMetaObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class CalendarsSettingsModel final : public CalendarSettingsAccess {
public:
    using AccessState = EventSnapshot::AccessState;
    using Authorization = EventSnapshot::Authorization;
    // Reads a variable of the process environment (none: unset).
    using Environment = std::function<std::optional<std::string>(std::string_view)>;

    // The variable that overrides the reminders access of sample mode.
    static constexpr std::string_view sampleRemindersVariable = "VANTREL_SAMPLE_REMINDERS";

    // Live mode when `sampleMode` is none: `events` is required then (without
    // one the model stays empty and unloaded). In sample mode `events` is
    // ignored and `sampleDefaults` is the store read and written.
    // `defaults`, `sampleDefaults`, `events` and `main` must outlive the model.
    CalendarsSettingsModel(EventSnapshotModel* events, SettingsStore& defaults, std::optional<SampleMode> sampleMode,
                           SettingsStore& sampleDefaults, Executor& main, Environment environment = processEnvironment);
    ~CalendarsSettingsModel() override;
    CalendarsSettingsModel(const CalendarsSettingsModel&) = delete;
    CalendarsSettingsModel& operator=(const CalendarsSettingsModel&) = delete;

    // Event calendars and reminder lists together, in the order delivered.
    const std::vector<CalendarInfo>& calendars() const { return calendars_; }
    const Authorization& authorization() const { return authorization_; }
    const std::set<std::string>& selectedCalendarIDs() const { return selectedCalendarIDs_; }
    const std::set<std::string>& selectedReminderListIDs() const { return selectedReminderListIDs_; }
    const std::optional<std::string>& defaultCalendarID() const { return defaultCalendarID_; }
    // The stored options as last read (and as the setters left them).
    EventServiceOptions flags() const override { return flags_; }
    // True once real calendar data has arrived (at once in sample mode).
    bool isLoaded() const override { return isLoaded_; }
    bool isSampleMode() const { return sampleMode_.has_value(); }
    const std::optional<SampleMode>& sampleMode() const { return sampleMode_; }
    SettingsStore& store() const { return store_; }

    // The writable event calendars, in the order of calendars().
    std::vector<CalendarInfo> writableCalendars() const override;
    std::vector<CalendarInfo> eventCalendars() const { return CalendarInfo::eventCalendars(calendars_); }
    std::vector<CalendarInfo> reminderLists() const { return CalendarInfo::reminderLists(calendars_); }

    bool isSelected(const CalendarInfo& calendar) const;
    // Ticks or unticks one calendar or list; the key then always holds an
    // explicit list (an empty one selects nothing).
    void setSelected(bool selected, const CalendarInfo& calendar);
    // Replaces the selections as a whole (the settings import); none leaves
    // that selection alone. The list becomes the selection by
    // selectionToApply(): kept as it is while the calendars are not known
    // yet, else only the identifiers that exist here.
    void replaceSelection(std::optional<std::vector<std::string>> calendarIDs,
                          std::optional<std::vector<std::string>> reminderListIDs) override;

    void setShowsReminders(bool on) override;
    void setShowsCompletedReminders(bool on) override;
    void setShowsOverdue(bool on) override;
    void setShowsDeclined(bool on) override;
    void setMergesDuplicates(bool on) override;
    // Sets (or with none clears) the calendar for new events.
    void setDefaultCalendar(std::optional<std::string> id) override;

    void requestCalendarAccess();
    void requestRemindersAccess();
    // Reads the access again (live mode); when it changed, assigns it and
    // asks for a full refetch so the calendars follow. The application calls
    // it when it becomes active again.
    void refreshAuthorization();

    // The made-up access of a sample mode; `remindersOverride` is the value of
    // VANTREL_SAMPLE_REMINDERS ("granted", "notasked", "denied", any letter
    // case; anything else changes nothing).
    static Authorization sampleAuthorization(SampleMode mode, const std::optional<std::string>& remindersOverride);
    // The five sample calendars for full and empty, none for the other modes.
    static std::vector<CalendarInfo> sampleCalendars(SampleMode mode);

    // Called after every change of the published state.
    // Calls the observer after every change until the connection ends.
    [[nodiscard]] Connection observe(std::function<void()> observer) { return observers_.connect(std::move(observer)); }

    static std::optional<std::string> processEnvironment(std::string_view name);

private:
    void take(const EventService::SnapshotPtr& snapshot);
    void reloadFlags();
    void applySampleSelection();
    void storeSelection(bool reminderLists, const std::set<std::string>& ids);
    void readAuthorization(bool refreshOnChange);
    // The identifiers of one sort, or none while they are not known.
    std::optional<std::set<std::string>> known(bool reminderLists) const;
    // Runs `body` when called while the model exists.
    void changed() { observers_.notify(); }

    EventSnapshotModel* events_;
    std::optional<SampleMode> sampleMode_;
    SettingsStore& store_;
    std::vector<CalendarInfo> calendars_;
    Authorization authorization_;
    std::set<std::string> selectedCalendarIDs_;
    std::set<std::string> selectedReminderListIDs_;
    std::optional<std::string> defaultCalendarID_;
    EventServiceOptions flags_;
    bool isLoaded_ = false;
    Signal<> observers_;
    Connection snapshots_;
    SettingsStore::Subscription storeChanges_;
    QMetaObject::Connection activation_;
    LifetimeGuard guard_;
};

} // namespace vantrel
