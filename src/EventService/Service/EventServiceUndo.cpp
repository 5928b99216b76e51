// The service core's undo: the actions the writes return, and the reverts
// they run on the service's executor (each revert returns the action that
// undoes it in turn).

#include "EventService/Service/EventServiceCore.h"

#include "EventService/Service/EventServiceStoreWrite.h"
#include "Platform/Log.h"

namespace vantrel {

namespace {

const EventServiceError& serviceStopped()
{
    static const EventServiceError error = EventServiceError::store("The calendar service has stopped.");
    return error;
}

} // namespace

// Wraps `body` so that it can be started from outside the service: it runs on the service's
// executor with the live core, and its outcome goes to the completion on `deliverOn`. The action
// holds core and executor weakly, so keeping an undo action around does not keep the service
// alive. `deliverOn` is held by address and must outlive the action.
UndoAction::Revert EventService::Core::makeRevert(std::function<UndoAction(Core&)> body) const
{
    return [weak = self, handle = executorHandle, deliverOn = &deliverOn,
            body = std::move(body)](UndoAction::Completion done) {
        // Wrapped before the first check, so the failures below reach the caller on the same
        // executor as a success.
        done = Shared::onCaller(*deliverOn, std::move(done));
        auto serviceExecutor = handle.lock();
        if (!serviceExecutor) {
            if (done) {
                done(serviceStopped());
            }
            return;
        }
        serviceExecutor->post([weak, body, done] {
            // The core can go between the posting and the running of this task, so it is checked
            // again here, apart from the executor.
            auto core = weak.lock();
            if (!core) {
                if (done) {
                    done(serviceStopped());
                }
                return;
            }
            // Holds either the next undo action or the error. The completion is called after the
            // try block, so a failure in handing over the result is not taken for a failure of the
            // revert.
            std::optional<UndoOutcome> outcome;
            try {
                outcome.emplace(body(*core));
            } catch (const EventServiceError& error) {
                outcome.emplace(error);
            } catch (const std::exception& error) {
                outcome.emplace(EventServiceError::store(error.what()));
            }
            if (done) {
                done(std::move(*outcome));
            }
        });
    };
}

// `record` should be the event as read back from the store, because revertAdd compares its
// fingerprint with the stored one before removing anything. The lambda owns copies, since the
// revert may run long after the write.
UndoAction EventService::Core::undoForAdd(const EventRecord& record, const std::string& calendarTitle)
{
    return UndoAction{
        UndoAction::Kind::addEvent, UndoAction::makeFeedback("Added", record.title, calendarTitle),
        makeRevert([record, calendarTitle](Core& core) { return core.revertAdd(record, calendarTitle); })};
}

// The feedback names no calendar, but the title is carried along: revertDelete needs it for the
// "Added" feedback of the action it returns.
UndoAction EventService::Core::undoForDelete(const EventRecord& record, const std::string& calendarTitle)
{
    return UndoAction{
        UndoAction::Kind::deleteEvent, feedbackWithout("Deleted", record.title),
        makeRevert([record, calendarTitle](Core& core) { return core.revertDelete(record, calendarTitle); })};
}

// `from` is what the store holds now and `to` what the revert brings back. After renaming Lunch to
// Dinner, `from` is Dinner and the feedback names Dinner; once reverted, the roles swap and the
// next action names Lunch.
UndoAction EventService::Core::undoForUpdate(const EventRecord& from, const EventRecord& to, EventSpan span,
                                             const std::string& calendarTitle)
{
    return UndoAction{UndoAction::Kind::editEvent, UndoAction::makeFeedback("Updated", from.title, calendarTitle),
                      makeRevert([from, to, span, calendarTitle](Core& core) {
                          return core.revertUpdate(from, to, span, calendarTitle);
                      })};
}

UndoAction EventService::Core::undoForAddReminder(const ReminderRecord& reminder, const std::string& listTitle)
{
    return UndoAction{
        UndoAction::Kind::addReminder, UndoAction::makeFeedback("Added", reminder.title, listTitle),
        makeRevert([reminder, listTitle](Core& core) { return core.revertAddReminder(reminder, listTitle); })};
}

// The direction is that of undoForUpdate: `from` is the reminder as written, `to` the one to
// restore.
UndoAction EventService::Core::undoForReminderUpdate(const ReminderRecord& from, const ReminderRecord& to,
                                                     const std::string& listTitle)
{
    return UndoAction{
        UndoAction::Kind::editReminder, UndoAction::makeFeedback("Updated", from.title, listTitle),
        makeRevert([from, to, listTitle](Core& core) { return core.revertReminderUpdate(from, to, listTitle); })};
}

UndoAction EventService::Core::undoForDeleteReminder(const ReminderRecord& reminder, const std::string& listTitle)
{
    return UndoAction{
        UndoAction::Kind::deleteReminder, feedbackWithout("Deleted", reminder.title),
        makeRevert([reminder, listTitle](Core& core) { return core.revertDeleteReminder(reminder, listTitle); })};
}

// Removes the added event only while it is still as it was written; an edit made since then
// changes the fingerprint and the revert stops as stale.
UndoAction EventService::Core::revertAdd(const EventRecord& record, const std::string& calendarTitle)
{
    requireAccess(EventEntity::event);
    const ItemKey key = record.itemKey();
    const auto stored = store->eventRecord(key);
    if (!stored) {
        // Throws a more telling error if the calendar itself is gone or read-only. If it returns,
        // the check below still ends the revert as stale.
        explainMissingEvent(key, record.calendarIdentifier);
    }
    if (!stored || stored->fingerprint() != record.fingerprint()) {
        throw EventServiceError::stale();
    }
    // A recurring event goes with its later occurrences; the span for a single event would take
    // out one occurrence and leave the rest of the series.
    storeWrite([&] { store->removeEvent(key, record.isRecurring() ? EventSpan::futureEvents : EventSpan::thisEvent); });
    refetchAfterWrite();
    return undoForDelete(record, calendarTitle);
}

UndoAction EventService::Core::revertDelete(const EventRecord& record, const std::string& calendarTitle)
{
    requireAccess(EventEntity::event);
    (void)writableEventCalendar(record.calendarIdentifier);
    // The deleted event's identity is dropped, so it is saved as a new event. The identifier the
    // save returns is the one to use from here on, and the returned action is built on the record
    // read back under it.
    EventRecord copy = record;
    copy.identifier.clear();
    copy.occurrenceDate.reset();
    copy.isDetached = false;
    const std::string identifier = storeWrite([&] { return store->saveEvent(copy, EventSpan::thisEvent); });
    refetchAfterWrite();
    const EventRecord recreated = readBackEvent(identifier, std::nullopt, copy);
    return undoForAdd(recreated, calendarTitle);
}

UndoAction EventService::Core::revertUpdate(const EventRecord& from, const EventRecord& to, EventSpan span,
                                            const std::string& calendarTitle)
{
    requireAccess(EventEntity::event);
    const auto stored = store->eventRecord(from.itemKey());
    if (!stored) {
        explainMissingEvent(from.itemKey(), from.calendarIdentifier);
    }
    if (!stored || stored->fingerprint() != from.fingerprint()) {
        throw EventServiceError::stale();
    }
    (void)writableEventCalendar(to.calendarIdentifier);
    EventRecord restored = to;
    // Content comes from `to`, identity from the record now in the store, so the save addresses
    // the event that was just checked even if `to` carries an older identifier or occurrence date.
    restored.identifier = stored->identifier;
    restored.occurrenceDate = stored->occurrenceDate;
    restored.isDetached = stored->isDetached;
    const std::string identifier = storeWrite([&] { return store->saveEvent(restored, span); });
    refetchAfterWrite();
    const EventRecord rewritten = readBackEvent(identifier, restored.occurrenceDate.value_or(restored.start), restored);
    // The roles swap: the rewritten event is now the state to check against, and the undone edit
    // is what the next revert brings back.
    return undoForUpdate(rewritten, from, span, calendarTitle);
}

// Undoes a deletion that cut a series short. The earlier occurrences are still stored, so the
// series is saved again as it was before the cut instead of being added as a second event.
UndoAction EventService::Core::revertTruncate(const EventRecord& series, const EventRecord& occurrence,
                                              const std::string& calendarTitle)
{
    (void)calendarTitle;
    requireAccess(EventEntity::event);
    const auto stored = store->eventRecord(ItemKey(series.identifier));
    // The deletion itself changed the stored series, so a match with the record captured before it
    // cannot be asked for; title and calendar serve as the check.
    if (!stored || stored->title != series.title || stored->calendarIdentifier != series.calendarIdentifier) {
        throw EventServiceError::stale();
    }
    EventRecord restored = series;
    restored.occurrenceDate.reset();
    storeWrite([&] { return store->saveEvent(restored, EventSpan::futureEvents); });
    refetchAfterWrite();
    return UndoAction{UndoAction::Kind::deleteEvent, feedbackWithout("Deleted", occurrence.title),
                      makeRevert([occurrence](Core& core) {
                          return core.deleteEvent(occurrence.itemKey(), EventSpan::futureEvents);
                      })};
}

UndoAction EventService::Core::revertAddReminder(const ReminderRecord& reminder, const std::string& listTitle)
{
    requireAccess(EventEntity::reminder);
    const auto stored = store->reminderRecord(reminder.identifier);
    if (!stored) {
        explainMissingReminder(reminder.identifier, reminder.calendarIdentifier);
    }
    if (!stored || stored->fingerprint() != reminder.fingerprint()) {
        throw EventServiceError::stale();
    }
    storeWrite([&] { store->removeReminder(reminder.identifier); });
    refetchAfterWrite();
    return undoForDeleteReminder(reminder, listTitle);
}

UndoAction EventService::Core::revertReminderUpdate(const ReminderRecord& from, const ReminderRecord& to,
                                                    const std::string& listTitle)
{
    requireAccess(EventEntity::reminder);
    const auto stored = store->reminderRecord(from.identifier);
    if (!stored) {
        explainMissingReminder(from.identifier, from.calendarIdentifier);
    }
    if (!stored || stored->fingerprint() != from.fingerprint()) {
        throw EventServiceError::stale();
    }
    (void)writableReminderList(to.calendarIdentifier);
    ReminderRecord restored = to;
    restored.identifier = stored->identifier;
    // Completion stays as the store has it: undoing an edit must neither tick nor reopen the
    // reminder.
    restored.isCompleted = stored->isCompleted;
    restored.completionDate = stored->completionDate;
    restored.lastModified = stored->lastModified;
    const std::string identifier = storeWrite([&] { return store->saveReminder(restored); });
    refetchAfterWrite();
    const ReminderRecord rewritten = readBackReminder(identifier, restored);
    return undoForReminderUpdate(rewritten, from, listTitle);
}

UndoAction EventService::Core::revertDeleteReminder(const ReminderRecord& reminder, const std::string& listTitle)
{
    requireAccess(EventEntity::reminder);
    (void)writableReminderList(reminder.calendarIdentifier);
    ReminderRecord copy = reminder;
    // As in revertDelete, the reminder returns under the identifier the save gives it, not its
    // former one.
    copy.identifier.clear();
    const std::string identifier = storeWrite([&] { return store->saveReminder(copy); });
    refetchAfterWrite();
    const ReminderRecord recreated = readBackReminder(identifier, copy);
    return undoForAddReminder(recreated, listTitle);
}

// Handles two shapes of completion. With `completedCopyID`, the store kept the reminder open and
// put the finished occurrence in a separate copy, so the series is put back and the copy removed.
// Without it, the one reminder had its state changed, and the completion fields are set back.
UndoAction EventService::Core::revertCompletion(const ReminderRecord& before, const ReminderRecord& after,
                                                bool completed, const std::optional<std::string>& completedCopyID)
{
    requireAccess(EventEntity::reminder);
    const auto stored = store->reminderRecord(before.identifier);
    if (!stored) {
        explainMissingReminder(before.identifier, before.calendarIdentifier);
        throw EventServiceError::stale();
    }
    if (completedCopyID) {
        if (stored->title != before.title || stored->calendarIdentifier != before.calendarIdentifier ||
            stored->isCompleted) {
            throw EventServiceError::stale();
        }
        // Starts from the stored record, so changes made since to other fields are kept. If a
        // daily reminder due on the 3rd moved on to the 4th when completed, its due date returns
        // to the 3rd.
        ReminderRecord restored = *stored;
        restored.dueDate = before.dueDate;
        restored.startDate = before.startDate;
        restored.alarmOffsets = before.alarmOffsets;
        restored.recurrenceRule = before.recurrenceRule;
        restored.isCompleted = false;
        restored.completionDate.reset();
        // The series is restored before its completed copy goes, so a failed
        // save leaves both instead of losing the completed occurrence.
        storeWrite([&] { return store->saveReminder(restored); });
        if (store->reminderRecord(*completedCopyID)) {
            try {
                storeWrite([&] { store->removeReminder(*completedCopyID); });
            } catch (const EventServiceError& error) {
                // The series is already restored, so a copy that cannot be removed is logged and
                // the revert goes on; throwing here would skip the refetch and cost the caller the
                // next undo action.
                Log::debug([&] {
                    return "reminders: completed copy " + *completedCopyID + " stays: " + error.errorDescription();
                });
            }
        }
    } else {
        if (stored->fingerprint() != after.fingerprint()) {
            throw EventServiceError::stale();
        }
        ReminderRecord restored = *stored;
        restored.isCompleted = before.isCompleted;
        restored.completionDate = before.completionDate;
        storeWrite([&] { return store->saveReminder(restored); });
    }
    refetchAfterWrite();
    // Kind and feedback name what the revert has just done, not the original change. With
    // `completed` true the reminder was reopened here, so the action says "Reopened" and its own
    // revert completes it again.
    const std::string identifier = before.identifier;
    return UndoAction{
        completed ? UndoAction::Kind::reopenReminder : UndoAction::Kind::completeReminder,
        feedbackWithout(completed ? "Reopened" : "Completed", before.title),
        makeRevert([identifier, completed](Core& core) { return core.setReminderCompleted(identifier, completed); })};
}

} // namespace vantrel
