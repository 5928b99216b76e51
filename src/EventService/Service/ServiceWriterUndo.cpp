// The writer's undo: the actions the writes return, and the reverts they
// run on the service's executor (each revert returns the action that undoes
// it in turn).

#include "EventService/Service/ServiceWriter.h"

#include "EventService/Service/EventServiceShared.h"
#include "EventService/Service/EventServiceStoreWrite.h"
#include "Platform/Log.h"

namespace vantrel {

namespace {

// One error shared by both ways a revert can find the service gone: no executor to post to, or no
// writer left when the task runs.
const EventServiceError& serviceStopped()
{
    static const EventServiceError error = EventServiceError::store("The calendar service has stopped.");
    return error;
}

} // namespace

UndoAction::Revert ServiceWriter::makeRevert(std::function<UndoAction(ServiceWriter&)> body) const
{
    // The service is held weakly, so a kept undo action does not keep it alive. deliverOn is a
    // plain pointer, so that executor must outlive the action. body is copied into the posted task
    // and not moved, which leaves the revert able to run again.
    return [weak = self_, handle = dependencies_.executor, deliverOn = &dependencies_.deliverOn,
            writes = dependencies_.userWrites, body = std::move(body)](UndoAction::Completion done) {
        if (writes)
            done = writes->track(
                std::move(done), +[](const UndoOutcome& outcome) -> std::optional<std::string> {
                    // The tracker gets no text for a success and the error's description for a
                    // failure.
                    if (outcome.succeeded())
                        return std::nullopt;
                    return outcome.error().errorDescription();
                });
        // Wrapped after the tracking, so the tracked completion is what gets delivered on
        // deliverOn, for the early errors below as well as for the outcome.
        done = EventService::Shared::onCaller(*deliverOn, std::move(done));
        auto serviceExecutor = handle.lock();
        if (!serviceExecutor) {
            if (done) {
                done(serviceStopped());
            }
            return;
        }
        serviceExecutor->post([weak, body, done] {
            // Checked a second time, because the service can go between the post and this run.
            // Once locked, the pointer keeps the writer's state alive until the task ends.
            auto writer = weak.lock();
            if (!writer) {
                if (done) {
                    done(serviceStopped());
                }
                return;
            }
            // The revert's reads, writes and refetch count as one change and share one time limit.
            // What body returns or throws as an error becomes the outcome handed to done.
            UndoOutcome outcome =
                resultOf<UndoOutcome>([&] { return writer->asOneChange([&] { return body(*writer); }); });
            if (done) {
                done(std::move(outcome));
            }
        });
    };
}

// The record must be the event as read back after the save: revertAdd() removes it only while the
// stored fingerprint still equals this one. Adding and deleting undo each other, so revertAdd()
// answers with undoForDelete() and revertDelete() with undoForAdd().
UndoAction ServiceWriter::undoForAdd(const EventRecord& record, const std::string& calendarTitle)
{
    return UndoAction{
        UndoAction::Kind::addEvent, UndoAction::makeFeedback("Added", record.title, calendarTitle),
        makeRevert([record, calendarTitle](ServiceWriter& writer) { return writer.revertAdd(record, calendarTitle); })};
}

// The record is captured whole, since the store no longer has the event and revertDelete() builds
// the new one from this copy alone.
UndoAction ServiceWriter::undoForDelete(const EventRecord& record, const std::string& calendarTitle)
{
    return UndoAction{UndoAction::Kind::deleteEvent, feedbackWithout("Deleted", record.title),
                      makeRevert([record, calendarTitle](ServiceWriter& writer) {
                          return writer.revertDelete(record, calendarTitle);
                      })};
}

// `from` is what the store holds now and `to` is what the revert writes back. Swapping them would
// make the revert compare against the old content and end as stale.
UndoAction ServiceWriter::undoForUpdate(const EventRecord& from, const EventRecord& to, EventSpan span,
                                        const std::string& calendarTitle)
{
    return UndoAction{UndoAction::Kind::editEvent, UndoAction::makeFeedback("Updated", from.title, calendarTitle),
                      makeRevert([from, to, span, calendarTitle](ServiceWriter& writer) {
                          return writer.revertUpdate(from, to, span, calendarTitle);
                      })};
}

UndoAction ServiceWriter::undoForAddReminder(const ReminderRecord& reminder, const std::string& listTitle)
{
    return UndoAction{UndoAction::Kind::addReminder, UndoAction::makeFeedback("Added", reminder.title, listTitle),
                      makeRevert([reminder, listTitle](ServiceWriter& writer) {
                          return writer.revertAddReminder(reminder, listTitle);
                      })};
}

// The same direction as in undoForUpdate(): `from` is the reminder as now stored, `to` the content
// to return to.
UndoAction ServiceWriter::undoForReminderUpdate(const ReminderRecord& from, const ReminderRecord& to,
                                                const std::string& listTitle)
{
    return UndoAction{UndoAction::Kind::editReminder, UndoAction::makeFeedback("Updated", from.title, listTitle),
                      makeRevert([from, to, listTitle](ServiceWriter& writer) {
                          return writer.revertReminderUpdate(from, to, listTitle);
                      })};
}

UndoAction ServiceWriter::undoForDeleteReminder(const ReminderRecord& reminder, const std::string& listTitle)
{
    return UndoAction{UndoAction::Kind::deleteReminder, feedbackWithout("Deleted", reminder.title),
                      makeRevert([reminder, listTitle](ServiceWriter& writer) {
                          return writer.revertDeleteReminder(reminder, listTitle);
                      })};
}

UndoAction ServiceWriter::revertAdd(const EventRecord& record, const std::string& calendarTitle)
{
    requireAccess(EventEntity::event);
    const ItemKey key = record.itemKey();
    const auto stored = dependencies_.store.eventRecord(key);
    if (!stored) {
        // Throws when the calendar is gone or read-only, which tells the user more than a stale
        // error. Otherwise control falls through to the check below, which also covers the missing
        // event.
        explainMissingEvent(key, record.calendarIdentifier);
    }
    if (!stored || stored->fingerprint() != record.fingerprint()) {
        throw EventServiceError::stale();
    }
    storeWrite([&] {
        // An added series has to go with its later occurrences. Removing it with thisEvent would
        // take away one occurrence and leave the others.
        dependencies_.store.removeEvent(key, record.isRecurring() ? EventSpan::futureEvents : EventSpan::thisEvent);
    });
    dependencies_.refetch();
    return undoForDelete(record, calendarTitle);
}

UndoAction ServiceWriter::revertDelete(const EventRecord& record, const std::string& calendarTitle)
{
    requireAccess(EventEntity::event);
    (void)writableEventCalendar(record.calendarIdentifier);
    EventRecord copy = record;
    // The deleted event's identity is cleared so that the store takes the copy as a new event. The
    // recreated event may have another identifier, which is why the redo is built from the
    // read-back record and not from `record`.
    copy.identifier.clear();
    copy.occurrenceDate.reset();
    copy.isDetached = false;
    const std::string identifier =
        storeWrite([&] { return dependencies_.store.saveEvent(copy, EventSpan::thisEvent); });
    dependencies_.refetch();
    const EventRecord recreated = readBackEvent(identifier, std::nullopt, copy);
    return undoForAdd(recreated, calendarTitle);
}

UndoAction ServiceWriter::revertUpdate(const EventRecord& from, const EventRecord& to, EventSpan span,
                                       const std::string& calendarTitle)
{
    requireAccess(EventEntity::event);
    const auto stored = dependencies_.store.eventRecord(from.itemKey());
    if (!stored) {
        explainMissingEvent(from.itemKey(), from.calendarIdentifier);
    }
    // Any change since the action was made shows as another fingerprint. Writing `to` over it
    // would silently discard that later edit.
    if (!stored || stored->fingerprint() != from.fingerprint()) {
        throw EventServiceError::stale();
    }
    (void)writableEventCalendar(to.calendarIdentifier);
    EventRecord restored = to;
    // The old content goes onto the item as it is stored now, so identifier, occurrence date and
    // detached state come from `stored` and the rest from `to`.
    restored.identifier = stored->identifier;
    restored.occurrenceDate = stored->occurrenceDate;
    restored.isDetached = stored->isDetached;
    const std::string identifier = storeWrite([&] { return dependencies_.store.saveEvent(restored, span); });
    dependencies_.refetch();
    const EventRecord rewritten = readBackEvent(identifier, restored.occurrenceDate.value_or(restored.start), restored);
    // The roles swap for the redo. After an edit from title A to B, `from` has B and `to` has A;
    // this revert writes A and returns an action whose `from` has A and whose `to` has B.
    return undoForUpdate(rewritten, from, span, calendarTitle);
}

UndoAction ServiceWriter::undoForSplit(const EventRecord& written, const EventRecord& request,
                                       const EventRecord& occurrence, const EventRecord& series,
                                       const EventStoreProtocol::StoredEvent& stored, const std::string& calendarTitle)
{
    // Everything is captured by value: `written` to recognise the new series, `series` and
    // `stored` to check and restore the old one, `request` and `occurrence` for the redo.
    return UndoAction{UndoAction::Kind::editEvent, UndoAction::makeFeedback("Updated", written.title, calendarTitle),
                      makeRevert([written, request, occurrence, series, stored, calendarTitle](ServiceWriter& writer) {
                          return writer.revertSplit(written, request, occurrence, series, stored, calendarTitle);
                      })};
}

// The series is read by its identifier alone: its title and calendar are
// compared, not its dates and rule, which are exactly what the cut changed.
// It goes back as it was stored, with its exceptions and detached
// occurrences, not only as its record has it.
UndoAction ServiceWriter::revertTruncate(const EventRecord& series, const EventRecord& occurrence,
                                         const EventStoreProtocol::StoredEvent& stored,
                                         const std::string& calendarTitle)
{
    (void)calendarTitle;
    requireAccess(EventEntity::event);
    const auto now = dependencies_.store.eventRecord(ItemKey(series.identifier));
    if (!now || now->title != series.title || now->calendarIdentifier != series.calendarIdentifier) {
        throw EventServiceError::stale();
    }
    // The snapshot is written back whole, so a change made to the shortened series since the cut
    // is replaced, unless it touched the title or calendar and was refused above.
    storeWrite([&] { dependencies_.store.restoreEvent(stored); });
    dependencies_.refetch();
    return UndoAction{UndoAction::Kind::deleteEvent, feedbackWithout("Deleted", occurrence.title),
                      makeRevert([occurrence](ServiceWriter& writer) {
                          // The redo runs through deleteEvent(), which does its own checks and
                          // takes a new snapshot. Undoing it again therefore restores the series
                          // as it is stored at that time.
                          return writer.deleteEvent(occurrence.itemKey(), EventSpan::futureEvents);
                      })};
}

UndoAction ServiceWriter::revertSplit(const EventRecord& written, const EventRecord& request,
                                      const EventRecord& occurrence, const EventRecord& series,
                                      const EventStoreProtocol::StoredEvent& stored, const std::string& calendarTitle)
{
    requireAccess(EventEntity::event);
    const auto now = dependencies_.store.eventRecord(written.itemKey());
    if (!now) {
        explainMissingEvent(written.itemKey(), written.calendarIdentifier);
    }
    // Both series are checked before the first write, so a stale undo leaves the store as it was.
    // The new one must match in full, as nothing but a later edit would have changed it.
    if (!now || now->fingerprint() != written.fingerprint()) {
        throw EventServiceError::stale();
    }
    const auto old = dependencies_.store.eventRecord(ItemKey(series.identifier));
    // The old series is compared by title and calendar alone. The split itself changed where it
    // ends, so a full comparison with `series` would fail even without a later edit.
    if (!old || old->title != series.title || old->calendarIdentifier != series.calendarIdentifier) {
        throw EventServiceError::stale();
    }
    // The old series first: a failure in between leaves both series, never
    // neither.
    storeWrite([&] { dependencies_.store.restoreEvent(stored); });
    storeWrite([&] { dependencies_.store.removeEvent(ItemKey(written.identifier), EventSpan::thisEvent); });
    dependencies_.refetch();
    // The redo takes neither `written` nor `stored` along: splitAgain() saves `request` and reads
    // both anew, so that its own undo matches what the store holds then.
    return UndoAction{UndoAction::Kind::editEvent, UndoAction::makeFeedback("Updated", occurrence.title, calendarTitle),
                      makeRevert([request, occurrence, calendarTitle](ServiceWriter& writer) {
                          return writer.splitAgain(request, occurrence, calendarTitle);
                      })};
}

UndoAction ServiceWriter::splitAgain(const EventRecord& request, const EventRecord& occurrence,
                                     const std::string& calendarTitle)
{
    requireAccess(EventEntity::event);
    const ItemKey key = occurrence.itemKey();
    const auto now = dependencies_.store.eventRecord(key);
    if (!now) {
        explainMissingEvent(key, occurrence.calendarIdentifier);
    }
    // The redo applies only while the occurrence is back exactly as it was before the split. If it
    // was edited after the undo, saving `request` would overwrite that edit.
    if (!now || now->fingerprint() != occurrence.fingerprint()) {
        throw EventServiceError::stale();
    }
    (void)writableEventCalendar(request.calendarIdentifier);
    // Both are read before the save, because the save cuts the series and the next undo needs it
    // uncut.
    const auto series = dependencies_.store.eventRecord(ItemKey(key.identifier));
    const auto stored = dependencies_.store.storedEvent(key.identifier);
    if (!series || !stored) {
        throw EventServiceError::stale();
    }
    const std::string identifier =
        storeWrite([&] { return dependencies_.store.saveEvent(request, EventSpan::futureEvents); });
    dependencies_.refetch();
    // Looked up at the occurrence where the new series starts, so that the fingerprint
    // revertSplit() compares later belongs to that occurrence. A request without an occurrence
    // date uses its start.
    const EventRecord written = readBackEvent(identifier, request.occurrenceDate.value_or(request.start), request);
    return undoForSplit(written, request, occurrence, *series, *stored, calendarTitle);
}

UndoAction ServiceWriter::revertAddReminder(const ReminderRecord& reminder, const std::string& listTitle)
{
    requireAccess(EventEntity::reminder);
    const auto stored = dependencies_.store.reminderRecord(reminder.identifier);
    if (!stored) {
        explainMissingReminder(reminder.identifier, reminder.calendarIdentifier);
    }
    // A reminder edited since it was added stays, because removing it would lose the edit.
    if (!stored || stored->fingerprint() != reminder.fingerprint()) {
        throw EventServiceError::stale();
    }
    storeWrite([&] { dependencies_.store.removeReminder(reminder.identifier); });
    dependencies_.refetch();
    return undoForDeleteReminder(reminder, listTitle);
}

UndoAction ServiceWriter::revertReminderUpdate(const ReminderRecord& from, const ReminderRecord& to,
                                               const std::string& listTitle)
{
    requireAccess(EventEntity::reminder);
    const auto stored = dependencies_.store.reminderRecord(from.identifier);
    if (!stored) {
        explainMissingReminder(from.identifier, from.calendarIdentifier);
    }
    if (!stored || stored->fingerprint() != from.fingerprint()) {
        throw EventServiceError::stale();
    }
    (void)writableReminderList(to.calendarIdentifier);
    // Only the edit is undone. Completion and the modification time come from the stored reminder,
    // so this revert neither completes nor reopens it.
    ReminderRecord restored = to;
    restored.identifier = stored->identifier;
    restored.isCompleted = stored->isCompleted;
    restored.completionDate = stored->completionDate;
    restored.lastModified = stored->lastModified;
    const std::string identifier = storeWrite([&] { return dependencies_.store.saveReminder(restored); });
    dependencies_.refetch();
    const ReminderRecord rewritten = readBackReminder(identifier, restored);
    return undoForReminderUpdate(rewritten, from, listTitle);
}

UndoAction ServiceWriter::revertDeleteReminder(const ReminderRecord& reminder, const std::string& listTitle)
{
    requireAccess(EventEntity::reminder);
    (void)writableReminderList(reminder.calendarIdentifier);
    ReminderRecord copy = reminder;
    // With no identifier the copy is saved as a new reminder. The redo uses the read-back record,
    // whose identifier is the one the store answered.
    copy.identifier.clear();
    const std::string identifier = storeWrite([&] { return dependencies_.store.saveReminder(copy); });
    dependencies_.refetch();
    const ReminderRecord recreated = readBackReminder(identifier, copy);
    return undoForAddReminder(recreated, listTitle);
}

// Goes one of two ways. Without a completed copy the reminder itself was changed, and its
// completion fields are set back. With a copy the repeating reminder was moved on, so its dates,
// alarms and rule are set back and the copy is removed.
UndoAction ServiceWriter::revertCompletion(const ReminderRecord& before, const ReminderRecord& after, bool completed,
                                           const std::optional<std::string>& completedCopyID)
{
    requireAccess(EventEntity::reminder);
    const auto stored = dependencies_.store.reminderRecord(before.identifier);
    if (!stored) {
        explainMissingReminder(before.identifier, before.calendarIdentifier);
        throw EventServiceError::stale();
    }
    if (completedCopyID) {
        // The fingerprint cannot be used here, as completing has changed the reminder's dates. If
        // it was due on 3 March and now on 10 March, that is expected, while another title,
        // another list or a completed state means someone changed it since.
        if (stored->title != before.title || stored->calendarIdentifier != before.calendarIdentifier ||
            stored->isCompleted) {
            throw EventServiceError::stale();
        }
        // Built on the stored reminder and not on `before`, so that fields not set below keep the
        // values they have now.
        ReminderRecord restored = *stored;
        restored.dueDate = before.dueDate;
        restored.startDate = before.startDate;
        restored.alarmOffsets = before.alarmOffsets;
        restored.recurrenceRule = before.recurrenceRule;
        restored.isCompleted = false;
        restored.completionDate.reset();
        // The series is restored before its completed copy goes, so a failed
        // save leaves both instead of losing the completed occurrence.
        storeWrite([&] { return dependencies_.store.saveReminder(restored); });
        // The reminder is already restored at this point, so a failure to remove the copy is
        // logged and the undo still counts as done. A copy that is gone already needs no removal.
        try {
            if (dependencies_.store.reminderRecord(*completedCopyID)) {
                storeWrite([&] { dependencies_.store.removeReminder(*completedCopyID); });
            }
        } catch (const EventServiceError& error) {
            Log::debug([&] {
                return "reminders: completed copy " + *completedCopyID + " stays: " + error.errorDescription();
            });
        }
    } else {
        // Here the completion fields are the only change made, so the stored reminder must equal
        // what was read back after the write.
        if (stored->fingerprint() != after.fingerprint()) {
            throw EventServiceError::stale();
        }
        ReminderRecord restored = *stored;
        restored.isCompleted = before.isCompleted;
        restored.completionDate = before.completionDate;
        storeWrite([&] { return dependencies_.store.saveReminder(restored); });
    }
    dependencies_.refetch();
    const std::string identifier = before.identifier;
    // The action describes what this revert did, the opposite of the first change. Undoing a
    // completion yields a "Reopened" action, and running that one completes the reminder again
    // through setReminderCompleted(), with its checks and a new completion date.
    return UndoAction{completed ? UndoAction::Kind::reopenReminder : UndoAction::Kind::completeReminder,
                      feedbackWithout(completed ? "Reopened" : "Completed", before.title),
                      makeRevert([identifier, completed](ServiceWriter& writer) {
                          return writer.setReminderCompleted(identifier, completed);
                      })};
}

} // namespace vantrel
