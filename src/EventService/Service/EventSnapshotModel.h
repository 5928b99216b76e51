#pragma once

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Time/DayRange.h"
#include "EventService/Records/UndoAction.h"
#include "EventService/Service/EventService.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/Signal.h"
#include "Platform/UndoManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vantrel {

// Carries the outcome of one asynchronous revert to whoever waits for it.
// Thread-safe; the outcome is set once and never changes.
class PendingUndo {
public:
    using Waiter = std::function<void(UndoOutcome)>;

    // Calls the waiter with the outcome: at once when it is known, else when
    // it arrives (on the thread that resolves it), in arrival order.
    void value(Waiter waiter);
    // Sets the outcome (later calls are ignored) and resumes the waiters,
    // outside the lock.
    void resolve(UndoOutcome outcome);
    bool isResolved() const;

private:
    mutable std::mutex mutex_;
    std::optional<UndoOutcome> result_;
    std::vector<Waiter> waiters_;
};

// The main queue's face of the event service: the latest snapshot as a
// property, requests for other ranges and refetches that return at once,
// and the registration of the service's undo actions with the undo manager.
// Everything here, construction and destruction included, runs on the main
// executor; the service never calls into the model on its own thread.
//
// Snapshots: `snapshot()` takes each snapshot the service delivers as soon
// as it arrives on the main executor (so a completion of the service posted
// after a publication already finds it here). Observers are told later, in
// one task posted to the main executor after the first arrival: a burst of
// snapshots arriving in one turn of the main loop is told once, with the
// latest, and `snapshot()` already holds that value when they are told.
//
// The shown range: the panel calls show() for the days it shows; the
// menu-bar item only reads nextEventItems(), which every snapshot can answer
// whatever range is shown. Nothing else calls show().
class EventSnapshotModel {
public:
    using SnapshotPtr = EventService::SnapshotPtr;
    // Called on the main executor after `snapshot()` changed, with its new
    // value (every received snapshot counts as a change; several received
    // in one turn count as one).
    using Observer = std::function<void(const SnapshotPtr& current)>;

    // Starts with the placeholder for today in `calendar` and subscribes.
    EventSnapshotModel(EventService& service, Executor& main, const PlatformCalendar& calendar, Instant now);
    // Ends the subscription: later snapshots are not received.
    ~EventSnapshotModel();
    EventSnapshotModel(const EventSnapshotModel&) = delete;
    EventSnapshotModel& operator=(const EventSnapshotModel&) = delete;

    const SnapshotPtr& snapshot() const { return snapshot_; }
    EventService& service() const { return service_; }

    // Tells the observer of every change until the connection ends.
    // Observers may add and remove observers while being told; one removed
    // meanwhile is not told, one added is told from the next change on.
    [[nodiscard]] Connection observe(Observer observer);

    // The snapshot for the range arrives later through snapshot().
    void show(const DayRange& range);
    // A full refetch; its snapshot arrives through snapshot().
    void refresh();

    // Registers the action with the undo manager under its kind's name. When
    // the manager performs it, the revert starts and the opposite step is
    // registered at once (it waits for the revert's result when invoked
    // early). An undo that fails changed nothing: unless its redo already
    // started, the undo is registered again, which drops that redo.
    // `onResult` runs on the main executor with each outcome.
    void registerUndo(UndoAction action, UndoManager& manager, std::function<void(UndoOutcome)> onResult);

    // The next-event source: nothing without full event access; otherwise the
    // items of the instant's day, then of the next day, that start on it.
    std::vector<DayItem> nextEventItems(Instant around, const PlatformCalendar& calendar) const;

private:
    void receive(const SnapshotPtr& next);
    void tellObservers();

    EventService& service_;
    Executor& main_;
    SnapshotPtr snapshot_;
    Signal<const SnapshotPtr&> changed_;
    bool tellPending_ = false;
    EventService::Subscription subscription_;
    // Lets handlers and deliveries notice that the model is gone.
    LifetimeGuard guard_;
};

} // namespace vantrel
