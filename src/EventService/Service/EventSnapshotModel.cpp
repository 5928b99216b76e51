/*
 * Keeps the latest event snapshot for the main executor and turns the service's revert actions
 * into undo and redo steps. A delivery from the subscription replaces the held snapshot at once
 * and queues a single task that tells the observers. An undo step starts its revert
 * asynchronously; the outcome returns through a task on the main executor and a shared pending
 * object, which lets a redo chosen early wait for the undo it follows. Callbacks that touch the
 * model go through its guard, since they can outlive it.
 */
#include "EventService/Service/EventSnapshotModel.h"

namespace vantrel {

void PendingUndo::value(Waiter waiter)
{
    std::optional<UndoOutcome> known;
    {
        std::lock_guard lock(mutex_);
        if (!result_) {
            // The check and the push share one lock, so an outcome arriving in between cannot
            // leave this waiter stranded in the list.
            waiters_.push_back(std::move(waiter));
            return;
        }
        known = result_;
    }
    // Runs after the lock is released: the mutex is not recursive, so a waiter calling back into
    // this object would otherwise deadlock.
    waiter(std::move(*known));
}

void PendingUndo::resolve(UndoOutcome outcome)
{
    std::vector<Waiter> waiters;
    {
        std::lock_guard lock(mutex_);
        // The first outcome wins. registerUndo relies on this, as it resolves the same object
        // inside the guarded handler and again after it.
        if (result_) {
            return;
        }
        result_ = outcome;
        waiters.swap(waiters_);
    }
    for (auto& waiter : waiters) {
        waiter(outcome);
    }
}

bool PendingUndo::isResolved() const
{
    std::lock_guard lock(mutex_);
    return result_.has_value();
}

EventSnapshotModel::EventSnapshotModel(EventService& service, Executor& main, const PlatformCalendar& calendar,
                                       Instant now)
    : service_(service), main_(main),
      snapshot_(std::make_shared<const EventSnapshot>(EventSnapshot::placeholder(DayDate::containing(now, calendar))))
{
    subscription_ = service_.subscribe(main_, guard_.wrap([this](SnapshotPtr next) { receive(next); }));
}

EventSnapshotModel::~EventSnapshotModel()
{
    subscription_.reset();
}

void EventSnapshotModel::receive(const SnapshotPtr& next)
{
    snapshot_ = next;
    // If A, B and C arrive before the queued task runs, A posts it, B and C only replace the
    // snapshot, and observers hear once, of C.
    if (tellPending_) {
        return;
    }
    tellPending_ = true;
    main_.post(guard_.wrap([this] { tellObservers(); }));
}

void EventSnapshotModel::tellObservers()
{
    // Cleared before notifying, so that a snapshot received while observers run queues another
    // round.
    tellPending_ = false;
    // The local copy keeps the snapshot alive for the observers even if snapshot_ is replaced
    // meanwhile.
    const SnapshotPtr current = snapshot_;
    changed_.notify(current);
}

Connection EventSnapshotModel::observe(Observer observer)
{
    return changed_.connect(std::move(observer));
}

void EventSnapshotModel::show(const DayRange& range)
{
    service_.snapshot(range);
}

void EventSnapshotModel::refresh()
{
    service_.refetch();
}

void EventSnapshotModel::registerUndo(UndoAction action, UndoManager& manager,
                                      std::function<void(UndoOutcome)> onResult)
{
    const UndoAction::Kind kind = action.kind;
    manager.registerUndo(guard_.wrap([this, action, &manager, onResult] {
        // Read now because the manager has usually finished this step by the time the revert
        // answers.
        const bool undoing = manager.isUndoing();
        auto pending = std::make_shared<PendingUndo>();
        // Whether the opposite step ran before the revert answered: it then
        // waits for that answer and reports it itself.
        auto oppositeStarted = std::make_shared<bool>(false);
        action.revert([main = &main_,
                       guard = guard_.wrap(
                           [this, action, &manager, onResult, undoing, pending, oppositeStarted](UndoOutcome outcome) {
                               pending->resolve(outcome);
                               // The manager must also be idle, since a registration made during
                               // an undo or redo counts as that step's opposite.
                               if (!outcome.succeeded() && undoing && !*oppositeStarted && !manager.isUndoing() &&
                                   !manager.isRedoing()) {
                                   // Nothing was undone, so the change is still there: its undo
                                   // is offered again, which drops the redo that has nothing to
                                   // redo.
                                   registerUndo(action, manager, onResult);
                               }
                               if (onResult) {
                                   onResult(outcome);
                               }
                           }),
                       pending](UndoOutcome outcome) {
            main->post([guard, pending, outcome] {
                guard(outcome);
                // Without the model the outcome still reaches a waiting step.
                pending->resolve(outcome);
            });
        });
        UndoAction opposite{action.kind, action.feedback, [pending, oppositeStarted](UndoAction::Completion done) {
                                *oppositeStarted = true;
                                // A failed first step left nothing to reverse, so its outcome is
                                // passed on as this step's own. After a success the inverse is
                                // built from the outcome and reverted.
                                pending->value([done](UndoOutcome outcome) {
                                    if (!outcome.succeeded()) {
                                        done(outcome);
                                        return;
                                    }
                                    const UndoAction next = outcome.inverse();
                                    next.revert(done);
                                });
                            }};
        // Going through registerUndo again gives the opposite step an opposite of its own, so undo
        // and redo can alternate without end.
        registerUndo(std::move(opposite), manager, onResult);
    }));
    manager.setActionName(std::string(UndoAction::actionName(kind)));
}

std::vector<DayItem> EventSnapshotModel::nextEventItems(Instant around, const PlatformCalendar& calendar) const
{
    std::vector<DayItem> result;
    if (!snapshot_ || snapshot_->authorization().events != EventSnapshot::AccessState::fullAccess) {
        return result;
    }
    const DayDate day = DayDate::containing(around, calendar);
    for (const DayDate d : {day, day.addingDays(1)}) {
        for (const DayItem& item : snapshot_->items(d)) {
            // An item running over midnight is kept only for the day it starts on, so it is not
            // returned twice.
            if (item.startsToday) {
                result.push_back(item);
            }
        }
    }
    return result;
}

} // namespace vantrel
