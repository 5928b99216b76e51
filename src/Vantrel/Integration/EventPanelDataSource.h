#pragma once

// The panel's data source over the event service: every answer comes at once
// from the last snapshot the snapshot model published; asking for a range of
// days also asks the snapshot model to have it fetched, and the fresh
// snapshot arrives later through changes().
//
// Details (attendees, repeat text, the event's own zone) need the stored
// event record: detail() answers from a cache of records and, for a record it
// lacks, starts one lookup and emits changes() once the record has arrived.
//
// Main thread only; asynchronous results are taken in on `main`, and
// callbacks do nothing once the data source is gone.

#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Records/EventRecord.h"
#include "EventService/Service/EventServiceError.h"
#include "EventService/Service/EventSnapshotModel.h"
#include "Platform/Executor.h"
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

    EventPanelDataSource(EventSnapshotModel& events, Executor& main, PlatformCalendar calendar,
                         AuthorizationSource fallbackAuthorization);
    ~EventPanelDataSource() override;
    EventPanelDataSource(const EventPanelDataSource&) = delete;
    EventPanelDataSource& operator=(const EventPanelDataSource&) = delete;

    // Where the undo of a reminder completion is registered; none: not registered.
    std::function<UndoManager*()> undoManager = [] { return nullptr; };
    // Told after a completion or reopening succeeded.
    std::function<void(const UndoAction&)> didComplete;
    // Told when a completion, or its later undo or redo, failed.
    std::function<void(const EventServiceError&)> didFail;

    std::vector<PanelCalendar> calendars() const override;
    PanelAccessState accessState() const override;
    std::vector<DayItem> items(const DayRange& range) override;
    std::vector<DayItem> overdueReminders(DayDate day) const override;
    PanelEventDetail detail(const DayItem& item) override;
    void setCompleted(const DayItem& item, bool completed) override;
    PanelSignal& changes() override { return changes_; }
    bool hasLoaded(const DayRange& range) const override;

    // An occurrence of a repeating event (its key carries an occurrence date).
    static bool isRecurringEvent(const DayItem& item);
    static PanelAccessState accessState(EventSnapshot::AccessState state);
    static PanelCalendar panelCalendar(const CalendarInfo& info);
    // Organiser first (once, with an attendee's status when also invited),
    // then the other attendees in order.
    static std::vector<PanelEventDetail::Attendee> attendees(const EventRecord& record);

    const EventService::SnapshotPtr& snapshot() const { return snapshot_; }

private:
    struct Guard;
    void receive(const EventService::SnapshotPtr& next);
    void lookUp(const std::string& key);

    EventSnapshotModel& events_;
    Executor& main_;
    PlatformCalendar calendar_;
    AuthorizationSource fallbackAuthorization_;
    EventService::SnapshotPtr snapshot_;
    std::optional<DayRange> requestedRange_;
    std::map<std::string, EventRecord> eventRecords_;
    std::int64_t recordsRefetchCount_ = -1;
    std::set<std::string> awaitedRecords_;
    PanelSignal changes_;
    std::shared_ptr<Guard> guard_;
    std::uint64_t observerID_ = 0;
};

} // namespace vantrel
