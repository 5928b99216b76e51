#pragma once
// The sample data mode's calendar store: an in-memory store holding the
// sample data set (SampleDataSet) in one of six states of access and content,
// so that the full, empty, no-calendar, denied, not-yet-asked and write-only
// screens can all be shown without calendar access and without touching the
// user's calendars. Everything written in sample mode changes only this
// store and is gone when the process ends.

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "CalendarCore/Items/CalendarInfo.h"
#include "CalendarCore/Items/EventSnapshot.h"
#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Records/EventRecord.h"
#include "EventService/Sample/SampleDataSet.h"
#include "EventService/Sample/SampleMode.h"
#include "EventService/Service/EventService.h"
#include "EventService/Store/InMemoryEventStore.h"
#include "Platform/JsonFileSettingsStore.h"
#include "Platform/SettingsStore.h"

namespace vantrel {

class SampleEventStore {
public:
    SampleEventStore() = delete;

    // The settings suite of sample mode: the application's suite name with
    // ".sample", so sample runs never read or write the user's own settings.
    static constexpr std::string_view defaultsSuite = "vantrel.sample";

    // The store's default event calendar and reminder list, set in every mode
    // (also when the mode has no calendars).
    static constexpr std::string_view defaultEventCalendarID = "work";
    static constexpr std::string_view defaultReminderListID = "reminders";

    static const CalendarInfo& work() { return SampleDataSet::work(); }
    static const CalendarInfo& personal() { return SampleDataSet::personal(); }
    static const CalendarInfo& family() { return SampleDataSet::family(); }
    static const CalendarInfo& holidays() { return SampleDataSet::holidays(); }
    static const CalendarInfo& reminders() { return SampleDataSet::reminders(); }
    static const std::vector<CalendarInfo>& calendars() { return SampleDataSet::calendars(); }
    static const EventRecord::Attendee& me() { return SampleDataSet::me(); }

    // What a mode sets up.
    struct Setup {
        EventSnapshot::AccessState eventsAccess;
        EventSnapshot::AccessState remindersAccess; // full access in every mode
        bool hasCalendars;
        bool isSeeded;
        friend bool operator==(const Setup&, const Setup&) = default;
    };
    static Setup setup(SampleMode mode);

    // A new in-memory store in the mode's state, with the default calendar and
    // reminder list set and, for full, denied, notasked and writeonly, the
    // sample data laid out around `now` in `calendar`. The store's own clock
    // stays the system clock. Access requests are granted, which matters only
    // while access is not determined (notasked).
    static std::shared_ptr<InMemoryEventStore> makeStore(SampleMode mode, const PlatformCalendar& calendar,
                                                         Instant now);
    // The same over a calendar read at each of the store's operations (the
    // data is laid out in the calendar as it is now); the store follows its
    // time-zone changes.
    static std::shared_ptr<InMemoryEventStore> makeStore(SampleMode mode, std::function<PlatformCalendar()> calendar,
                                                         Instant now);

    // Empties the sample suite (resetDefaults) and returns a new, not yet
    // started event service over makeStore(mode, calendar, now) that reads its
    // options from that suite, works in `calendar` as it is at each read
    // (the application passes its current calendar, which follows the
    // system's time zone) and posts its completions to `deliverOn`, as the
    // live service does.
    // `defaults` (the sample suite), `deliverOn` and `systemEvents` must
    // outlive the service.
    static std::unique_ptr<EventService> makeService(SampleMode mode, std::function<PlatformCalendar()> calendar,
                                                     Instant now, SettingsStore& defaults, Executor& deliverOn,
                                                     SystemEventSource* systemEvents = nullptr);

    // Fills a store with the sample events and reminders in seeding order.
    static void seed(InMemoryEventStore& store, const PlatformCalendar& calendar, Instant now);

    // The sample settings suite in the settings directory (the application
    // passes JsonFileSettingsStore::defaultDirectory()).
    static std::unique_ptr<JsonFileSettingsStore> openDefaults(const std::filesystem::path& directory);

    // Empties the sample suite, then turns reminders and overdue reminders on,
    // so each sample run starts from the same settings. Done at every launch.
    static SettingsWriteResult resetDefaults(SettingsStore& defaults);
};

} // namespace vantrel
