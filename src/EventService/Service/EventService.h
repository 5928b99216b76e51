#pragma once

#include "CalendarCore/Items/EventSnapshot.h"
#include "CalendarCore/Time/DayRange.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Records/EventEntity.h"
#include "EventService/Records/EventRecord.h"
#include "EventService/Records/EventServiceError.h"
#include "EventService/Records/EventWriteRequest.h"
#include "EventService/Records/ItemKey.h"
#include "EventService/Records/ReminderRecord.h"
#include "EventService/Records/ReminderWriteRequest.h"
#include "EventService/Records/UndoAction.h"
#include "EventService/Service/EventServiceOptions.h"
#include "EventService/Store/EventStoreProtocol.h"
#include "Platform/Executor.h"
#include "Platform/ServiceClock.h"
#include "Platform/Signal.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

namespace vantrel {

class SettingsStore;
class SystemEventSource;

// A value or the error that stopped the operation.
template <typename T>
class ServiceResult {
public:
    ServiceResult(T value) : value_(std::move(value)) {}
    ServiceResult(EventServiceError error) : value_(std::move(error)) {}
    bool succeeded() const noexcept { return std::holds_alternative<T>(value_); }
    const T& value() const { return std::get<T>(value_); }
    T& value() { return std::get<T>(value_); }
    const EventServiceError& error() const { return std::get<EventServiceError>(value_); }

private:
    std::variant<T, EventServiceError> value_;
};

// The one gateway to the calendar store.
//
// All of the service's state lives on one serial executor (its own thread,
// or an injected executor in tests). Every operation below may be called
// from any thread: it is posted to that executor and runs there to its end,
// store calls included, so fetches never overlap.
//
// Completions (the `done` arguments, and the completions of the reverts of
// the undo actions the service hands out) are called exactly once, posted to
// Configuration::deliverOn and so never inside the call that started the
// operation: the application passes its main executor, so no interface code
// ever runs on the service's thread and no caller needs to post again.
//
// Snapshots are immutable values shared with every subscriber: each
// publication is posted to each subscriber's executor before the completion
// of the operation that caused it is posted, so on one executor the
// subscriber receives the snapshot first.
//
// The shown range: the service keeps one range of days, the one the panel
// shows (set by snapshot(range), which only the panel's model calls). Every
// snapshot also holds yesterday, today and tomorrow whatever the shown range
// is, which is what the menu-bar item reads (EventSnapshotModel's
// nextEventItems); so the menu-bar item never asks for a range and never
// moves the panel's. dump() reads its own days without touching the shown
// range and publishes nothing.
//
// Destroying the service stops its observers and timers, ends every
// subscription, and joins its own thread when it has one. Pending
// completions of operations that never ran are dropped.
//
// The application's way out does not wait on the calendar service: it
// calls finish() with a deadline first, and destroys the service only when
// the service's work ended by then (see finish()).
class EventService {
public:
    using SnapshotPtr = std::shared_ptr<const EventSnapshot>;
    using SnapshotHandler = std::function<void(SnapshotPtr)>;
    template <typename T>
    using Completion = std::function<void(T)>;
    struct Shared;
    using WriteCompletion = std::function<void(ServiceResult<WriteResult>)>;
    using UndoCompletion = std::function<void(UndoOutcome)>;

    struct Configuration {
        // Required (the constructor throws std::invalid_argument without it).
        std::shared_ptr<EventStoreProtocol> store;
        // Where completions are posted: the caller's executor (the main
        // executor in the application, sample mode included; a
        // ManualExecutor in tests). Must outlive the service and the undo
        // actions it hands out.
        Executor& deliverOn;
        // Where the options are read from and written to; must outlive the
        // service.
        SettingsStore* settings = nullptr;
        ServiceClock clock = ServiceClock::system();
        // Makes the calendar of all day arithmetic; called again at every
        // full refetch so that zone and locale changes take effect. Callable
        // from any thread. Empty: PlatformCalendar::current().
        std::function<PlatformCalendar()> makeCalendar;
        // The serial executor that owns the service's state. Empty: a
        // SerialExecutor of the service's own.
        std::shared_ptr<Executor> executor;
        // Day, clock, time-zone and wake changes; none: not followed.
        // Must outlive the service.
        SystemEventSource* systemEvents = nullptr;
    };

    // Ends delivery of snapshots to one subscriber. Once reset() (or its
    // destructor) returns, on any thread, the handler is not running and is
    // never called again. It may outlive the service.
    using Subscription = Connection;

    explicit EventService(Configuration configuration);
    ~EventService();
    EventService(const EventService&) = delete;
    EventService& operator=(const EventService&) = delete;

    // Begins following the store, the system events and the settings.
    // Fetches nothing. A second call does nothing.
    void start();
    // The service's end, bounded for the application's way out: it stops
    // following the store, the system and the settings, lets the operations
    // already posted run, then closes the store (EventStoreProtocol::close)
    // and lets its state go, on its own thread, and waits for all of it
    // until `deadline` at most. True when all of it ended in time:
    // destroying the service then waits for nothing. False when some of it
    // still runs (a store call the calendar service does not answer): that
    // work may go on at any time with what the service was given (the
    // store, the settings, the executor it delivers on), so the caller must
    // end the process without destroying any of them, nor any object of
    // static storage duration. Call it once, not on the service's executor,
    // with no other call to the service meanwhile or after it; the service's
    // executor must run on its own (the service's own thread does).
    bool finish(std::chrono::steady_clock::time_point deadline);
    bool isStarted() const;

    Executor& executor() const { return *executor_; }

    // Readable from any thread.
    SnapshotPtr current() const;
    PlatformCalendar calendar() const;
    EventServiceOptions options() const;
    // Full refetches started so far; a change tells readers that records
    // they hold may be stale.
    std::int64_t refetchCount() const;

    // Posts the current snapshot to `deliverOn` at once, then every later
    // one, in generation order. `deliverOn` must outlive the subscription.
    // The application subscribes once, through EventSnapshotModel.
    [[nodiscard]] Subscription subscribe(Executor& deliverOn, SnapshotHandler handler);

    // Makes the range the shown one, fetches what it lacks, publishes, and
    // completes with the published snapshot. The panel's model is the one
    // caller in the application (see "The shown range" above).
    void snapshot(DayRange range, SnapshotHandler done = {});
    // Forgets everything fetched, fetches again and publishes.
    void refetch(std::function<void()> done = {});
    void authorization(Completion<EventSnapshot::Authorization> done);
    // True when full access is granted; never fails. Ends with a refetch.
    void requestEventsAccess(Completion<bool> done = {});
    void requestRemindersAccess(Completion<bool> done = {});

    // Option setters: each stores the option and its settings key, then
    // publishes (or reloads the reminders) and completes.
    void setSelectedCalendarIDs(std::set<std::string> identifiers, std::function<void()> done = {});
    void setSelectedReminderListIDs(std::set<std::string> identifiers, std::function<void()> done = {});
    // Answers whether reminders are now shown with full access.
    void setShowsReminders(bool shows, Completion<bool> done = {});
    void setShowsCompletedReminders(bool shows, std::function<void()> done = {});
    void setShowsOverdue(bool shows, std::function<void()> done = {});
    void setShowsDeclined(bool shows, std::function<void()> done = {});
    void setMergesDuplicates(bool merges, std::function<void()> done = {});
    void setDefaultCalendarID(std::optional<std::string> identifier, std::function<void()> done = {});

    // The stored event or occurrence; none when there is no such item or
    // without full event access, the store's error when it could not be read.
    void event(ItemKey key, Completion<ServiceResult<std::optional<EventRecord>>> done);

    // The records of many items, read in one step of the service.
    struct Lookup {
        // Keyed by the event key text exactly as it was passed in.
        std::map<std::string, EventRecord> events;
        // Keyed by the reminder identifier.
        std::map<std::string, ReminderRecord> reminders;
        // refetchCount() when the lookup ran.
        std::int64_t refetchCount = 0;
    };
    // Reads the records of the event keys (ItemKey texts) and of the reminder
    // identifiers. When knownRefetchCount equals refetchCount(), the keys in
    // `known` are skipped (the caller holds them and they are current);
    // otherwise every key is read. A key without full access for its kind, or
    // naming nothing in the store, is absent from the result. Changes nothing
    // and publishes nothing.
    void lookup(std::vector<std::string> eventKeys, std::vector<std::string> reminderIdentifiers,
                std::set<std::string> known, std::int64_t knownRefetchCount, Completion<Lookup> done);

    // Writes: each checks access and its calendar, changes the store once,
    // refetches and publishes, then completes with the undo of the change.
    void create(EventWriteRequest request, WriteCompletion done);
    void update(ItemKey key, EventWriteRequest request, EventSpan span, WriteCompletion done);
    void deleteEvent(ItemKey key, EventSpan span, UndoCompletion done);
    void createReminder(ReminderWriteRequest request, WriteCompletion done);
    // Writes the request into the stored reminder (its completion, identity
    // and modification date stay) in the service's calendar; the request's
    // list may differ from the stored one (both must be writable). Fails with
    // itemNotFound when the reminder is gone. The undo (kind editReminder)
    // restores the fields the request replaced, unless the reminder changed
    // since (stale).
    void updateReminder(std::string identifier, ReminderWriteRequest request, WriteCompletion done);
    void deleteReminder(std::string identifier, UndoCompletion done);
    void setReminderCompleted(std::string identifier, bool completed, UndoCompletion done);

    // The user's changes under way: the writes above and the reverts of the
    // undo actions they hand out, from the call until their completion runs
    // on Configuration::deliverOn (which sees them ended). Readable from any
    // thread.
    std::size_t writesInFlight() const;
    // Runs `done` on Configuration::deliverOn once no write is under way (at
    // once, posted, when none is); `someFailed` when one that ended
    // meanwhile failed. The way out of the application waits here.
    void whenWritesEnd(std::function<void(bool someFailed)> done);
    // What the latest of those writes that failed failed with (its error's
    // description); none while none has failed.
    std::optional<std::string> lastWriteFailure() const;

    // Tells `handler` on `deliverOn`, in a text for the user, what became of
    // a change that failed partway and was settled on its own once the
    // calendar service answered again (a change to an occurrence and all
    // later ones that had stored its new series without ending the old one
    // is completed). The connection ends the telling.
    [[nodiscard]] Connection observeSettledChanges(Executor& deliverOn, std::function<void(std::string)> handler);

    // The --dump-events report (lines joined by "\n", no final line break)
    // for `days` days from today (below 2: today only), formatted for the
    // locale. Never asks for access. Leaves the shown range alone and
    // publishes nothing.
    void dump(std::int64_t days, std::string localeId, Completion<std::string> done);

    struct Core;

private:
    std::shared_ptr<Executor> executor_;
    Executor& deliverOn_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Core> core_;
    SettingsStore* settings_;
    SystemEventSource* systemEvents_;
    struct Sources;
    std::unique_ptr<Sources> sources_;
};

} // namespace vantrel
