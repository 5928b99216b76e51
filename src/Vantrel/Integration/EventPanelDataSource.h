#pragma once

// The panel's data source over the event service: every answer comes at once
// from the last snapshot the snapshot model published; asking for a range of
// days also asks the snapshot model to have it fetched, and the fresh
// snapshot arrives later through changes().
//
// Day lists are the snapshot's own, shared: no item is copied for them.
//
// Details (attendees, repeat text, the event's own zone) need the stored
// records, kept only for the items the panel prepares details of (the
// agenda's) and those detail() was asked for (while the snapshot holds
// them): after every new snapshot, and whenever those items change, one
// batched lookup of the event service reads the records the cache lacks (all
// of them once the service has refetched), and the cache lets go of the
// others. detail() answers from that cache; for a record it lacks it answers
// with what the item alone gives, marks the record as awaited, and emits
// changes() once it has arrived.
//
// Main thread only; the snapshot model's service must deliver its
// completions on the main executor (its deliverOn), where they are taken in
// as they come. Callbacks do nothing once the data source is gone.

#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Records/EventRecord.h"
#include "EventService/Records/EventServiceError.h"
#include "EventService/Service/EventSnapshotModel.h"
#include "Platform/CurrentCalendar.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/Signal.h"
#include "Platform/UndoManager.h"
#include "Vantrel/Panel/Model/PanelDataSource.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace vantrel {

class EventPanelDataSource final : public PanelDataSource {
public:
    using AuthorizationSource = std::function<EventSnapshot::Authorization()>;

    // Dates become days in `calendar` as it is at each call.
    EventPanelDataSource(EventSnapshotModel& events, CurrentCalendar calendar,
                         AuthorizationSource fallbackAuthorization);
    ~EventPanelDataSource() override;
    EventPanelDataSource(const EventPanelDataSource&) = delete;
    EventPanelDataSource& operator=(const EventPanelDataSource&) = delete;

    // What a reminder's completion or reopening asks of the application and
    // tells it: where its undo is registered (none: not registered), and
    // that it, or its later undo or redo, failed.
    class Host {
    public:
        virtual ~Host() = default;
        virtual UndoManager* undoManager() = 0;
        virtual void completionFailed(EventServiceError error) = 0;

    protected:
        Host() = default;
        Host(const Host&) = default;
        Host& operator=(const Host&) = default;
    };

    // Set by the owner; without one (null) no undo is registered and a
    // failure is only logged. The host outlives the data source or unsets
    // itself.
    void setHost(Host* host) { host_ = host; }

    std::vector<PanelCalendar> calendars() const override;
    PanelAccessState accessState() const override;
    std::vector<DayItem> items(const DayRange& range) override;
    DayLists dayLists(const DayRange& range) override;
    std::vector<DayItem> overdueReminders(DayDate day) const override;
    PanelEventDetail detail(const DayItem& item) override;
    void prepareDetails(const std::vector<const DayItem*>& items) override;
    void setCompleted(const DayItem& item, bool completed) override;
    Signal<>& changes() override { return changes_; }
    bool hasLoaded(const DayRange& range) const override;
    FetchWindow unreadDays() const override;
    // Before the first snapshot every day with access granted; after it the
    // days outside the snapshot's range.
    FetchWindow readingDays(const DayRange& range) const override;
    bool hasReadCalendars() const override;

    // An occurrence of a repeating event (its key carries an occurrence date).
    static bool isRecurringEvent(const DayItem& item);
    static PanelAccessState accessState(EventSnapshot::AccessState state);
    static PanelCalendar panelCalendar(const CalendarInfo& info);
    // Organiser first (once, with an attendee's status when also invited),
    // then the other attendees in order.
    static std::vector<PanelEventDetail::Attendee> attendees(const EventRecord& record);

    const EventService::SnapshotPtr& snapshot() const { return snapshot_; }

private:
    // Record keys: events by their item's source identifier (occurrence date
    // included), reminders by their identifier (none).
    struct RecordKeys {
        std::set<std::string> events;
        std::set<std::string> reminders;

        static std::string key(const DayItem& item);
        void add(const DayItem& item);
        bool contains(const DayItem& item) const;
        friend bool operator==(const RecordKeys&, const RecordKeys&) = default;
    };

    void receive(const EventService::SnapshotPtr& next);
    // Asks the snapshot model for the range once.
    void request(const DayRange& range);
    // Keeps the asked records whose items the snapshot still holds.
    void forgetAskedGone();
    // Starts a lookup of the prepared and awaited records; a newer one supersedes it.
    void scheduleLookup();
    void apply(EventService::Lookup lookup, const RecordKeys& wanted);
    std::optional<std::string> describe(const RecurrenceRule& rule, DayDate start) const;

    EventSnapshotModel& events_;
    CurrentCalendar calendar_;
    AuthorizationSource fallbackAuthorization_;
    EventService::SnapshotPtr snapshot_;
    std::optional<DayRange> requestedRange_;
    // Keyed by the item's source identifier (occurrence date included).
    std::map<std::string, EventRecord> eventRecords_;
    // Keyed by the reminder's identifier (no occurrence date).
    std::map<std::string, ReminderRecord> reminderRecords_;
    std::int64_t recordsRefetchCount_ = -1;
    // Bumped by every lookup started; only the newest one's result is taken in.
    std::uint64_t lookupGeneration_ = 0;
    RecordKeys prepared_;
    RecordKeys asked_;
    // The asked records not read yet.
    RecordKeys awaited_;
    Signal<> changes_;
    Host* host_ = nullptr;
    Connection observer_;
    LifetimeGuard guard_;
};

} // namespace vantrel
