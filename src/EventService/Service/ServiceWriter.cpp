// The writer's guards that check access and the target calendar, the writes
// themselves, and the read-back of what was written. Each write returns the
// undo action ServiceWriterUndo.cpp makes.

#include "EventService/Service/ServiceWriter.h"

#include "EventService/Service/EventServiceStoreWrite.h"
#include "EventService/Service/ServiceFetcher.h"
#include "Platform/Log.h"

namespace vantrel {

namespace {

using AccessState = EventSnapshot::AccessState;

// A write the store gave up on partway: it may have stored some of it.
bool leftUnanswered(const EventServiceError& error)
{
    // Any other kind counts as a definite answer. update() remembers a split for these two alone,
    // and settleHalfDoneSplit() keeps one pending for them alone, so a kind added here would be
    // tried again at later calls.
    return error.kind() == EventServiceError::Kind::store || error.kind() == EventServiceError::Kind::storedInPart;
}

} // namespace

// self_ is still empty here. makeRevert() copies it into each action, so an action made before
// bind() holds an empty handle and completes with the service-stopped error even after bind() has
// run.
ServiceWriter::ServiceWriter(Dependencies dependencies) : dependencies_(std::move(dependencies)) {}

void ServiceWriter::requireAccess(EventEntity entity)
{
    // Asked of the store at each call and not remembered here. Any state short of full access is
    // refused.
    if (dependencies_.store.authorizationStatus(entity) != AccessState::fullAccess) {
        throw EventServiceError::accessNotGranted(entity);
    }
}

namespace {

// A missing calendar can be named only by its identifier, a read-only one by its title. The result
// is a copy, so a caller may use its title after a refetch has replaced the catalogue.
CalendarInfo writableIn(const EventProjection::CalendarsByID& catalogue, const std::string& identifier)
{
    const auto found = catalogue.find(identifier);
    if (found == catalogue.end()) {
        throw EventServiceError::calendarNotFound(identifier);
    }
    if (!found->second.allowsModifications) {
        throw EventServiceError::calendarReadOnly(found->second.title);
    }
    return found->second;
}

} // namespace

CalendarInfo ServiceWriter::writableEventCalendar(const std::string& identifier)
{
    // Only an empty catalogue is loaded here. A filled one is taken as it stands, so a calendar it
    // does not list is reported as not found without another reload.
    if (dependencies_.fetched.eventCalendars().empty()) {
        dependencies_.fetched.reloadCalendars();
    }
    return writableIn(dependencies_.fetched.eventCalendars(), identifier);
}

// A normal return says only that the calendar explains nothing: it is unknown, or present and
// writable. Callers must then throw an error of their own, itemNotFound in the writes and stale in
// the reverts.
void ServiceWriter::explainMissingEvent(const ItemKey& key, std::optional<std::string> calendarIdentifier)
{
    if (!calendarIdentifier) {
        calendarIdentifier = dependencies_.fetched.calendarShowing(key.identifier);
    }
    if (calendarIdentifier) {
        // Reloaded even when the catalogue is filled, unlike in the guards: the item may be
        // missing because its calendar has just gone, and an older catalogue could still list that
        // calendar as writable.
        dependencies_.fetched.reloadCalendars();
        (void)writableIn(dependencies_.fetched.eventCalendars(), *calendarIdentifier);
    }
}

void ServiceWriter::explainMissingReminder(const std::string& identifier, std::optional<std::string> listIdentifier)
{
    if (!listIdentifier) {
        listIdentifier = dependencies_.fetched.listHolding(identifier);
    }
    // When no list was given and none was found to hold the reminder, there is nothing to check
    // and the caller's own error stands.
    if (listIdentifier) {
        dependencies_.fetched.reloadCalendars();
        (void)writableIn(dependencies_.fetched.reminderLists(), *listIdentifier);
    }
}

CalendarInfo ServiceWriter::writableReminderList(const std::string& identifier)
{
    if (dependencies_.fetched.reminderLists().empty()) {
        dependencies_.fetched.reloadCalendars();
    }
    return writableIn(dependencies_.fetched.reminderLists(), identifier);
}

// Tries the exact occurrence, then the identifier alone, then settles for the caller's record. The
// identifier alone need not answer the occurrence just written, so it comes second. An error in
// the first lookup skips the second.
EventRecord ServiceWriter::readBackEvent(const std::string& identifier, std::optional<Instant> occurrenceDate,
                                         EventRecord fallback)
{
    // The write is made: a read-back the store cannot answer leaves the
    // written record as it was asked for.
    try {
        if (occurrenceDate) {
            if (auto found = dependencies_.store.eventRecord(ItemKey(identifier, *occurrenceDate))) {
                return *found;
            }
        }
        if (auto found = dependencies_.store.eventRecord(ItemKey(identifier))) {
            return *found;
        }
    } catch (const EventServiceError& error) {
        Log::debug([&] { return "events: no read-back of " + identifier + ": " + error.errorDescription(); });
    }
    // The fallback may carry no identifier (a new event) or that of the old series (a split). The
    // one the store answered replaces it, or the undo action would look up the wrong item.
    fallback.identifier = identifier;
    return fallback;
}

ReminderRecord ServiceWriter::readBackReminder(const std::string& identifier, ReminderRecord fallback)
{
    // An error here is logged and not passed on: throwing would report a finished write as failed
    // and lose its undo action.
    try {
        if (auto found = dependencies_.store.reminderRecord(identifier)) {
            return *found;
        }
    } catch (const EventServiceError& error) {
        Log::debug([&] { return "reminders: no read-back of " + identifier + ": " + error.errorDescription(); });
    }
    fallback.identifier = identifier;
    return fallback;
}

WriteResult ServiceWriter::create(const EventWriteRequest& request)
{
    requireAccess(EventEntity::event);
    request.validate();
    const CalendarInfo target = writableEventCalendar(request.calendarIdentifier);
    const EventRecord record = request.makeRecord();
    const std::string identifier =
        storeWrite([&] { return dependencies_.store.saveEvent(record, EventSpan::thisEvent); });
    dependencies_.refetch();
    // A new event is looked up by its identifier alone. The undo is built from what the store
    // answers and not from the request, because revertAdd() compares fingerprints and would end as
    // stale if the store had adjusted a field.
    const EventRecord saved = readBackEvent(identifier, std::nullopt, request.makeRecord());
    Log::debug([&] { return "created event " + saved.itemKey().string() + " in " + target.title; });
    return WriteResult{saved.itemKey(), undoForAdd(saved, target.title)};
}

WriteResult ServiceWriter::update(const ItemKey& key, const EventWriteRequest& request, EventSpan span)
{
    requireAccess(EventEntity::event);
    request.validate();
    auto old = dependencies_.store.eventRecord(key);
    // Saved again after an attempt that may have split the series already.
    bool splitBefore = false;
    // Say an earlier attempt ended the series before 15 March and its answer was lost: the key for
    // 15 March then finds nothing, and the occurrence is rebuilt from the series. This needs
    // newItemIdentity, as the store matches the new save with the earlier one by it.
    if (!old && span == EventSpan::futureEvents && request.newItemIdentity) {
        old = occurrenceBeforeSplit(key);
        splitBefore = old.has_value();
    }
    if (!old) {
        explainMissingEvent(key, std::nullopt);
        throw EventServiceError::itemNotFound(key.string());
    }
    const CalendarInfo target = writableEventCalendar(request.calendarIdentifier);
    // A move takes the event out of its old calendar, so that one must be writable as well as the
    // target.
    if (request.calendarIdentifier != old->calendarIdentifier) {
        (void)writableEventCalendar(old->calendarIdentifier);
    }
    EventRecord next = *old;
    request.write(next);
    // Set again after the request has written its fields, so that the save still addresses the
    // stored occurrence.
    next.identifier = old->identifier;
    next.occurrenceDate = old->occurrenceDate;
    // The identity of the new series a change to this and later occurrences
    // splits off, the same at every attempt (EventStoreProtocol::saveEvent).
    next.newItemIdentity = request.newItemIdentity;
    // A change that splits its series is undone by putting the series back
    // as it is stored now, its later occurrences and exceptions among them.
    std::optional<EventRecord> series;
    std::optional<EventStoreProtocol::StoredEvent> seriesBefore;
    // The snapshot must be taken before the save cuts the series. With splitBefore the stored
    // series may be cut already, and putting that back would not restore its later occurrences, so
    // the plain update undo is used instead.
    if (span == EventSpan::futureEvents && old->isRecurring() && old->occurrenceDate && !splitBefore) {
        series = dependencies_.store.eventRecord(ItemKey(key.identifier));
        // A change from the first occurrence on leaves no earlier part behind. For a series
        // starting on 1 March, a change at 1 March takes no snapshot, while one at 8 March does.
        if (series && series->start < *old->occurrenceDate) {
            seriesBefore = dependencies_.store.storedEvent(key.identifier);
        }
    }
    const bool splits = seriesBefore && next.newItemIdentity;
    // This attempt takes over from the pending one. Left in place, the older record could later be
    // saved over this one. If this save goes unanswered too, the handler below keeps the newer
    // record.
    if (splits && halfDoneSplit_ && halfDoneSplit_->request.newItemIdentity == next.newItemIdentity) {
        halfDoneSplit_.reset(); // saved again by the user now
    }
    std::string identifier;
    try {
        identifier = storeWrite([&] { return dependencies_.store.saveEvent(next, span); });
    } catch (const EventServiceError& error) {
        // The occurrence as it was before is kept beside the request, because
        // settleHalfDoneSplit() compares its fingerprint to see whether it was changed since. The
        // caller still gets the error.
        if (splits && leftUnanswered(error)) {
            halfDoneSplit_ = HalfDoneSplit{next, *old, target.title};
        }
        throw;
    }
    dependencies_.refetch();
    const EventRecord written = readBackEvent(identifier, next.occurrenceDate.value_or(next.start), next);
    Log::debug([&] {
        return "updated event " + key.string() + " -> " + written.itemKey().string() + " (" +
               std::string(rawValue(span)) + ")";
    });
    // Another identifier than the old one shows that the save made a new series, which the undo
    // has to take away again. With the same identifier there is no second series, and the plain
    // update undo fits.
    if (seriesBefore && identifier != old->identifier) {
        return WriteResult{written.itemKey(), undoForSplit(written, next, *old, *series, *seriesBefore, target.title)};
    }
    return WriteResult{written.itemKey(), undoForUpdate(written, *old, span, target.title)};
}

// Rereads the occurrence and then takes back the new series, drops the split, or saves it again.
// In each case halfDoneSplit_ is cleared only after the store has answered, so that an unanswered
// call is tried again at the next settling.
void ServiceWriter::settleHalfDoneSplit()
{
    if (!halfDoneSplit_) {
        return;
    }
    // A copy, because halfDoneSplit_ is reset below while the log lines and messages still need
    // the record.
    const HalfDoneSplit split = *halfDoneSplit_;
    const std::string title = split.request.title.empty() ? std::string("Untitled") : split.request.title;
    try {
        requireAccess(EventEntity::event);
        const auto now = dependencies_.store.eventRecord(split.occurrence.itemKey());
        const bool changed = now && now->fingerprint() != split.occurrence.fingerprint();
        // The series is asked for only when the occurrence is missing. That tells a deleted series
        // from one that merely ends before this occurrence.
        const bool seriesGone = !now && !dependencies_.store.eventRecord(ItemKey(split.occurrence.identifier));
        if (changed || seriesGone) {
            takeBackNewSeries(split);
            halfDoneSplit_.reset();
            dependencies_.refetch();
            Log::debug([&] {
                return "events: the split at " + split.occurrence.itemKey().string() + " is taken back (" +
                       (changed ? "changed" : "removed") + ")";
            });
            if (dependencies_.tell) {
                dependencies_.tell("Your change to \u201c" + title + "\u201d and the events after it was not saved: " +
                                   (changed ? "the event was changed" : "the event was deleted") +
                                   " meanwhile, so the part already saved is taken back.");
            }
            return;
        }
        if (!now) {
            // The occurrence is gone while its series stays: most likely
            // the attempt ended the series after all.
            halfDoneSplit_.reset();
            Log::debug(
                [&] { return "events: the split at " + split.occurrence.itemKey().string() + " no longer applies"; });
            return;
        }
        const std::string identifier =
            storeWrite([&] { return dependencies_.store.saveEvent(split.request, EventSpan::futureEvents); });
        halfDoneSplit_.reset();
        dependencies_.refetch();
        Log::debug([&] {
            return "events: the split at " + split.occurrence.itemKey().string() + " is completed as " + identifier;
        });
        if (dependencies_.tell) {
            dependencies_.tell(
                "Your change to \u201c" + title +
                "\u201d and the events after it is saved after all: the calendar service answered again.");
        }
    } catch (const EventServiceError& error) {
        // Not answered again: tried once more at the next change.
        if (!leftUnanswered(error)) {
            // Another kind of error is taken as final and the split is forgotten. Either way the
            // error goes to the log and not to the caller.
            halfDoneSplit_.reset();
        }
        Log::debug([&] { return "events: the split is not completed: " + error.errorDescription(); });
    }
}

void ServiceWriter::takeBackNewSeries(const HalfDoneSplit& split)
{
    // Found by the identity it was stored under: saved under it as a new
    // event, the store answers the series stored already (or stores one
    // when none was), which then goes whole.
    EventRecord newSeries = split.request;
    // Without these the record is saved as a new event and not as a change to the old series.
    // newItemIdentity stays, since the store finds the stored series by it.
    newSeries.identifier.clear();
    newSeries.occurrenceDate.reset();
    newSeries.isDetached = false;
    const std::string identifier =
        storeWrite([&] { return dependencies_.store.saveEvent(newSeries, EventSpan::thisEvent); });
    // If this removal goes unanswered, the next settling starts again with the save above, which
    // answers the same series by its identity.
    storeWrite([&] { dependencies_.store.removeEvent(ItemKey(identifier), EventSpan::futureEvents); });
}

std::optional<EventRecord> ServiceWriter::occurrenceBeforeSplit(const ItemKey& key)
{
    if (!key.occurrenceDate) {
        return std::nullopt;
    }
    auto series = dependencies_.store.eventRecord(ItemKey(key.identifier));
    // A key at or before the start of the series names no later occurrence, so no split can have
    // cut it off.
    if (!series || !series->isRecurring() || series->start >= *key.occurrenceDate) {
        return std::nullopt;
    }
    EventRecord occurrence = std::move(*series);
    // The record read by identifier has the times of the series' start, so only its length is
    // carried over: 09:00 to 10:30 is 5,400,000 ms, and an occurrence at 09:00 on 15 March ends at
    // 10:30 that day.
    const std::int64_t length = millisecondsSince1970(occurrence.end) - millisecondsSince1970(occurrence.start);
    occurrence.start = *key.occurrenceDate;
    occurrence.end = addingMilliseconds(occurrence.start, length);
    occurrence.occurrenceDate = key.occurrenceDate;
    occurrence.isDetached = false;
    return occurrence;
}

UndoAction ServiceWriter::deleteEvent(const ItemKey& key, EventSpan span)
{
    requireAccess(EventEntity::event);
    const auto record = dependencies_.store.eventRecord(key);
    if (!record) {
        explainMissingEvent(key, std::nullopt);
        throw EventServiceError::itemNotFound(key.string());
    }
    const CalendarInfo info = writableEventCalendar(record->calendarIdentifier);
    const auto series = dependencies_.store.eventRecord(ItemKey(key.identifier));
    // For a weekly series from 1 March, deleting from 15 March on leaves 1 and 8 March and counts
    // as a cut. Deleting from 1 March on leaves nothing, and the undo then recreates the event
    // from its record.
    const bool truncates = record->isRecurring() && span == EventSpan::futureEvents && key.occurrenceDate && series &&
                           series->start < record->start;
    // The series as it is stored now, for the undo to put back whole.
    std::optional<EventStoreProtocol::StoredEvent> stored;
    if (truncates) {
        stored = dependencies_.store.storedEvent(key.identifier);
        // Thrown before the removal: without the snapshot the undo could not put the series back.
        if (!stored) {
            throw EventServiceError::itemNotFound(key.string());
        }
    }
    storeWrite([&] { dependencies_.store.removeEvent(key, span); });
    dependencies_.refetch();
    Log::debug([&] { return "deleted event " + key.string() + " (" + std::string(rawValue(span)) + ")"; });
    if (truncates) {
        return UndoAction{UndoAction::Kind::deleteEvent, feedbackWithout("Deleted", record->title),
                          makeRevert([series = *series, occurrence = *record, stored = *stored,
                                      title = info.title](ServiceWriter& writer) {
                              return writer.revertTruncate(series, occurrence, stored, title);
                          })};
    }
    EventRecord restored = *record;
    // A single occurrence comes back as an event of its own. With its rule kept, the undo would
    // create a second series beside the one that still stands.
    if (span == EventSpan::thisEvent) {
        restored.recurrenceRule.reset();
    }
    return undoForDelete(restored, info.title);
}

WriteResult ServiceWriter::createReminder(const ReminderWriteRequest& request)
{
    requireAccess(EventEntity::reminder);
    request.validate();
    const CalendarInfo list = writableReminderList(request.calendarIdentifier);
    const ReminderRecord record = request.makeRecord(dependencies_.fetched.calendar());
    const std::string identifier = storeWrite([&] { return dependencies_.store.saveReminder(record); });
    dependencies_.refetch();
    const ReminderRecord saved = readBackReminder(identifier, request.makeRecord(dependencies_.fetched.calendar()));
    Log::debug([&] { return "created reminder " + identifier + " in " + list.title; });
    return WriteResult{ItemKey(identifier), undoForAddReminder(saved, list.title)};
}

WriteResult ServiceWriter::updateReminder(const std::string& identifier, const ReminderWriteRequest& request)
{
    requireAccess(EventEntity::reminder);
    request.validate();
    const auto old = dependencies_.store.reminderRecord(identifier);
    if (!old) {
        explainMissingReminder(identifier, std::nullopt);
        throw EventServiceError::itemNotFound(identifier);
    }
    const CalendarInfo list = writableReminderList(request.calendarIdentifier);
    // Moving a reminder also changes the list it leaves, so both lists must be writable.
    if (request.calendarIdentifier != old->calendarIdentifier) {
        (void)writableReminderList(old->calendarIdentifier);
    }
    ReminderRecord next = *old;
    request.write(next, dependencies_.fetched.calendar());
    const std::string savedID = storeWrite([&] { return dependencies_.store.saveReminder(next); });
    dependencies_.refetch();
    const ReminderRecord written = readBackReminder(savedID, next);
    Log::debug([&] { return "updated reminder " + identifier + " in " + list.title; });
    return WriteResult{ItemKey(written.identifier), undoForReminderUpdate(written, *old, list.title)};
}

UndoAction ServiceWriter::deleteReminder(const std::string& identifier)
{
    requireAccess(EventEntity::reminder);
    // Read before the removal, because this record is all the undo has to recreate the reminder
    // from.
    const auto reminder = dependencies_.store.reminderRecord(identifier);
    if (!reminder) {
        explainMissingReminder(identifier, std::nullopt);
        throw EventServiceError::itemNotFound(identifier);
    }
    const CalendarInfo list = writableReminderList(reminder->calendarIdentifier);
    storeWrite([&] { dependencies_.store.removeReminder(identifier); });
    dependencies_.refetch();
    return undoForDeleteReminder(*reminder, list.title);
}

UndoAction ServiceWriter::setReminderCompleted(const std::string& identifier, bool completed)
{
    requireAccess(EventEntity::reminder);
    const auto old = dependencies_.store.reminderRecord(identifier);
    if (!old) {
        explainMissingReminder(identifier, std::nullopt);
        throw EventServiceError::itemNotFound(identifier);
    }
    const auto kind = completed ? UndoAction::Kind::completeReminder : UndoAction::Kind::reopenReminder;
    const std::string feedback = feedbackWithout(completed ? "Completed" : "Reopened", old->title);
    if (old->isCompleted == completed) {
        return UndoAction{kind, feedback, makeRevert([identifier, completed](ServiceWriter& writer) {
                              return writer.setReminderCompleted(identifier, !completed);
                          })};
    }
    (void)writableReminderList(old->calendarIdentifier);
    // Starts from the stored record, so that only the two completion fields differ. Reopening
    // clears the date, and completing takes it from the service's clock.
    ReminderRecord next = *old;
    next.isCompleted = completed;
    next.completionDate = completed ? std::optional<Instant>(dependencies_.clock.now()) : std::nullopt;
    const auto saved = storeWrite([&] { return dependencies_.store.writeReminder(next); });
    dependencies_.refetch();
    const ReminderRecord written = readBackReminder(saved.identifier, next);
    // Set when completing left a completed copy under an identifier of its own. It decides which
    // way revertCompletion() goes, and names the copy to remove.
    const std::optional<std::string> copyID = saved.completedCopyIdentifier;
    return UndoAction{kind, feedback, makeRevert([before = *old, written, completed, copyID](ServiceWriter& writer) {
                          return writer.revertCompletion(before, written, completed, copyID);
                      })};
}

} // namespace vantrel
