#pragma once

// The event service's state and operations. Private to the service: only
// EventService.cpp and the files that define Core's members include this
// file (EventServiceCore.cpp: construction, fetching and changes;
// EventServicePublishing.cpp; EventServiceOperations.cpp;
// EventServiceWrites.cpp; EventServiceUndo.cpp). Everything in Core runs on
// the service's executor.

#include "CalendarCore/Items/ChangeCoalescer.h"
#include "CalendarCore/Items/FetchWindow.h"
#include "CalendarCore/Links/MeetingLinkDetector.h"
#include "EventService/Service/DayListCache.h"
#include "EventService/Service/EventProjection.h"
#include "EventService/Service/EventService.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantrel {

// What the facade reads from other threads, and the subscribers.
struct EventService::Shared {
    // The completion, made to run on `deliverOn` (posted there); empty
    // stays empty.
    template <typename... T>
    static std::function<void(T...)> onCaller(Executor& deliverOn, std::function<void(T...)> done)
    {
        if (!done) {
            return done;
        }
        return [&deliverOn, done = std::move(done)](T... values) {
            deliverOn.post([done, ... values = std::move(values)]() mutable { done(std::move(values)...); });
        };
    }

    mutable std::mutex mutex;
    // Emitted under `mutex`, with `current`.
    Signal<SnapshotPtr> published;
    SnapshotPtr current;
    PlatformCalendar calendar = PlatformCalendar::gregorian();
    EventServiceOptions options;
    std::int64_t refetchCount = 0;
    bool isStarted = false;
};

struct EventService::Core {
    Core(Configuration configuration, Executor& executor, std::weak_ptr<Executor> executorHandle,
         std::shared_ptr<Shared> shared);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    std::weak_ptr<Core> self;

    // Fixed at construction.
    std::shared_ptr<EventStoreProtocol> store;
    SettingsStore* settings;
    ServiceClock clock;
    std::function<PlatformCalendar()> makeCalendar;
    Executor& executor;
    std::weak_ptr<Executor> executorHandle;
    Executor& deliverOn;
    std::shared_ptr<Shared> shared;
    MeetingLinkDetector detector;

    // State.
    PlatformCalendar calendar;
    EventServiceOptions options;
    FetchWindow window;
    ChangeCoalescer coalescer{0.25, 1.0};
    std::vector<CalendarInfo> calendars;
    EventProjection::CalendarsByID eventCalendarsByID;
    EventProjection::CalendarsByID reminderListsByID;
    // The event items of the fetched days (the window's) and each day's
    // finished list, kept across refetches while unchanged.
    DayListCache dayLists{detector};
    std::vector<ReminderRecord> incompleteReminders;
    std::vector<ReminderRecord> completedReminders;
    bool remindersFetched = false;
    std::optional<DayRange> viewRange;
    // The calendars whose events the store could not read since the last
    // full refetch: their days hold what the store had of them before.
    std::set<std::string> unreadCalendarIDs;
    std::int64_t generation = 0;
    SnapshotPtr current;
    Executor::TaskId timerTask = 0;
    std::uint64_t timerGeneration = 0;
    Executor::TaskId lingerTask = 0;
    std::uint64_t lingerGeneration = 0;
    std::int64_t refetchCount = 0;
    // The reminders' day items of the last publish, reused while the
    // reminders, their lists, the range and the calendar stay the same.
    struct ReminderItems {
        std::uint64_t version = 0;
        DayRange range = DayRange::single(DayDate::minimum);
        PlatformCalendar calendar = PlatformCalendar::gregorian();
        std::vector<std::vector<DayItem>> incomplete;
        std::vector<std::vector<DayItem>> completed;
    };
    std::uint64_t remindersVersion = 1;
    std::optional<ReminderItems> reminderItems;
    const ReminderItems& projectedReminders(const DayRange& range);

    // Fetching.
    DayDate todayAt(Instant now) const { return DayDate::containing(now, calendar); }
    // Fetches what the shown range and yesterday to tomorrow lack.
    void ensureFetched();
    // Fetches what `ranges` lack, and nothing else.
    void ensureFetched(const std::vector<DayRange>& ranges);
    void runRefetch();
    void refetchAfterWrite() { runRefetch(); }
    void reloadCalendars();
    void fetchEvents(const DayRange& range);
    EventSnapshot::IDSet effectiveSelectedReminderListIDs() const;
    void fetchRemindersIfNeeded();

    // Publishing.
    void publish();
    // The snapshot of the caches for `range` (today alone when none); sets
    // `lingerExpiry` to the earliest time a lingering completed reminder has
    // to go.
    SnapshotPtr assemble(std::int64_t generationNumber, const std::optional<DayRange>& range, Instant now,
                         std::optional<Instant>& lingerExpiry);
    std::optional<std::string> resolvedDefaultCalendarID() const;
    std::optional<std::string> resolvedDefaultReminderListID() const;
    void scheduleLingerExpiry(std::optional<Instant> expiry, Instant now);

    // Changes.
    void handle(const ChangeCoalescer::Action& action);
    void storeChanged();
    void environmentChanged(std::string_view reason);
    void defaultsChanged();
    void reloadReminders();
    void setOptions(EventServiceOptions value);

    // Operations of the facade.
    SnapshotPtr snapshotFor(const DayRange& range);
    EventSnapshot::Authorization authorization();
    bool requestAccess(EventEntity entity);
    void setSelectedCalendarIDs(const std::set<std::string>& identifiers);
    void setSelectedReminderListIDs(const std::set<std::string>& identifiers);
    bool setShowsReminders(bool shows);
    void setShowsCompletedReminders(bool shows);
    void setShowsOverdue(bool shows);
    void setShowsDeclined(bool shows);
    void setMergesDuplicates(bool merges);
    void setDefaultCalendarID(const std::optional<std::string>& identifier);
    std::optional<EventRecord> event(const ItemKey& key);
    EventService::Lookup lookup(const std::vector<std::string>& eventKeys,
                                const std::vector<std::string>& reminderIdentifiers, const std::set<std::string>& known,
                                std::int64_t knownRefetchCount);
    std::string dump(std::int64_t days, const std::string& localeId);

    // Write guards and writes (throw EventServiceError).
    void requireAccess(EventEntity entity);
    CalendarInfo writableEventCalendar(const std::string& identifier);
    // An event that cannot be read any more: throws calendarNotFound or
    // calendarReadOnly when the calendar it was in (given, or the one it was
    // shown in) is gone or no longer writable; returns otherwise.
    void explainMissingEvent(const ItemKey& key, std::optional<std::string> calendarIdentifier);
    // The same for a reminder and its list.
    void explainMissingReminder(const std::string& identifier, std::optional<std::string> listIdentifier);
    CalendarInfo writableReminderList(const std::string& identifier);
    EventRecord readBackEvent(const std::string& identifier, std::optional<Instant> occurrenceDate,
                              EventRecord fallback);
    ReminderRecord readBackReminder(const std::string& identifier, ReminderRecord fallback);

    WriteResult create(const EventWriteRequest& request);
    WriteResult update(const ItemKey& key, const EventWriteRequest& request, EventSpan span);
    UndoAction deleteEvent(const ItemKey& key, EventSpan span);
    WriteResult createReminder(const ReminderWriteRequest& request);
    WriteResult updateReminder(const std::string& identifier, const ReminderWriteRequest& request);
    UndoAction deleteReminder(const std::string& identifier);
    UndoAction setReminderCompleted(const std::string& identifier, bool completed);

    // Reverts (throw EventServiceError).
    UndoAction revertAdd(const EventRecord& record, const std::string& calendarTitle);
    UndoAction revertDelete(const EventRecord& record, const std::string& calendarTitle);
    UndoAction revertUpdate(const EventRecord& from, const EventRecord& to, EventSpan span,
                            const std::string& calendarTitle);
    UndoAction revertTruncate(const EventRecord& series, const EventRecord& occurrence,
                              const std::string& calendarTitle);
    UndoAction revertAddReminder(const ReminderRecord& reminder, const std::string& listTitle);
    UndoAction revertReminderUpdate(const ReminderRecord& from, const ReminderRecord& to, const std::string& listTitle);
    UndoAction revertDeleteReminder(const ReminderRecord& reminder, const std::string& listTitle);
    UndoAction revertCompletion(const ReminderRecord& before, const ReminderRecord& after, bool completed,
                                const std::optional<std::string>& completedCopyID);

    // The actions the writes and reverts return.
    UndoAction undoForAdd(const EventRecord& record, const std::string& calendarTitle);
    UndoAction undoForDelete(const EventRecord& record, const std::string& calendarTitle);
    UndoAction undoForUpdate(const EventRecord& from, const EventRecord& to, EventSpan span,
                             const std::string& calendarTitle);
    UndoAction undoForAddReminder(const ReminderRecord& reminder, const std::string& listTitle);
    UndoAction undoForReminderUpdate(const ReminderRecord& from, const ReminderRecord& to,
                                     const std::string& listTitle);
    UndoAction undoForDeleteReminder(const ReminderRecord& reminder, const std::string& listTitle);
    // A revert that runs `body` on the service's executor and completes
    // with its action or error.
    UndoAction::Revert makeRevert(std::function<UndoAction(Core&)> body) const;
};

} // namespace vantrel
