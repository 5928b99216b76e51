// The service core's writes: the guards that check access and the target
// calendar, the writes themselves, and the read-back of what was written.
// Each write returns the undo action EventServiceUndo.cpp makes.

#include "EventService/Service/EventServiceCore.h"

#include "EventService/Service/EventServiceStoreWrite.h"
#include "Platform/Log.h"

namespace vantrel {

namespace {

using AccessState = EventSnapshot::AccessState;

} // namespace

// Asks the store each time, so access withdrawn while the service runs is noticed at the next
// write. Anything short of full access is refused.
void EventService::Core::requireAccess(EventEntity entity)
{
    if (store->authorizationStatus(entity) != AccessState::fullAccess) {
        throw EventServiceError::accessNotGranted(entity);
    }
}

namespace {

// Tells a missing calendar from a read-only one, since each has its own error. The result is a
// copy, so callers can still use its title after a refetch has replaced the catalogue.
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

CalendarInfo EventService::Core::writableEventCalendar(const std::string& identifier)
{
    // Loaded on first need only; a catalogue that already has entries is used as it stands.
    if (eventCalendarsByID.empty()) {
        reloadCalendars();
    }
    return writableIn(eventCalendarsByID, identifier);
}

// Looks for a reason in the event's calendar and throws if that is gone or read-only. A normal
// return means no reason was found, so the caller must still throw its own error: itemNotFound for
// writes, stale for reverts.
void EventService::Core::explainMissingEvent(const ItemKey& key, std::optional<std::string> calendarIdentifier)
{
    if (!calendarIdentifier) {
        for (const std::int64_t julianDay : window.julianDays()) {
            for (const DayItem& item : dayLists.events(DayDate::fromJulianDay(julianDay))) {
                // Only the identifier is compared, not the occurrence date, so a cached occurrence
                // other than the one asked for can also name the calendar.
                if (ItemKey::parse(item.sourceIdentifier).identifier == key.identifier) {
                    calendarIdentifier = item.calendarIdentifier;
                    break;
                }
            }
            if (calendarIdentifier) {
                break;
            }
        }
    }
    if (calendarIdentifier) {
        // Reloaded first, because the catalogue in memory may still list a calendar that
        // disappeared together with the event.
        reloadCalendars();
        (void)writableIn(eventCalendarsByID, *calendarIdentifier);
    }
}

// Does for reminders what explainMissingEvent does for events, with the list taken from the cached
// records when the caller does not know it.
void EventService::Core::explainMissingReminder(const std::string& identifier,
                                                std::optional<std::string> listIdentifier)
{
    if (!listIdentifier) {
        for (const auto* records : {&incompleteReminders, &completedReminders}) {
            for (const ReminderRecord& record : *records) {
                if (record.identifier == identifier) {
                    listIdentifier = record.calendarIdentifier;
                    break;
                }
            }
            if (listIdentifier) {
                break;
            }
        }
    }
    if (listIdentifier) {
        reloadCalendars();
        (void)writableIn(reminderListsByID, *listIdentifier);
    }
}

CalendarInfo EventService::Core::writableReminderList(const std::string& identifier)
{
    if (reminderListsByID.empty()) {
        reloadCalendars();
    }
    return writableIn(reminderListsByID, identifier);
}

// Looks for the occurrence first, then for the identifier alone, which also finds an event the
// store no longer keeps under that date. If both miss, the caller's record is returned under the
// new identifier: the write has succeeded by now and must not be reported as failed.
EventRecord EventService::Core::readBackEvent(const std::string& identifier, std::optional<Instant> occurrenceDate,
                                              EventRecord fallback)
{
    if (occurrenceDate) {
        if (auto found = store->eventRecord(ItemKey(identifier, *occurrenceDate))) {
            return *found;
        }
    }
    if (auto found = store->eventRecord(ItemKey(identifier))) {
        return *found;
    }
    fallback.identifier = identifier;
    return fallback;
}

ReminderRecord EventService::Core::readBackReminder(const std::string& identifier, ReminderRecord fallback)
{
    if (auto found = store->reminderRecord(identifier)) {
        return *found;
    }
    fallback.identifier = identifier;
    return fallback;
}

WriteResult EventService::Core::create(const EventWriteRequest& request)
{
    // Access, request and target calendar are all checked before the save, so a refused request
    // leaves the store unchanged.
    requireAccess(EventEntity::event);
    request.validate();
    const CalendarInfo target = writableEventCalendar(request.calendarIdentifier);
    const EventRecord record = request.makeRecord();
    const std::string identifier = storeWrite([&] { return store->saveEvent(record, EventSpan::thisEvent); });
    refetchAfterWrite();
    // The undo action is built on the stored form rather than on the request, because revertAdd
    // compares fingerprints and would find the event stale if the store had adjusted a field.
    const EventRecord saved = readBackEvent(identifier, std::nullopt, request.makeRecord());
    Log::debug([&] { return "created event " + saved.itemKey().string() + " in " + target.title; });
    return WriteResult{saved.itemKey(), undoForAdd(saved, target.title)};
}

WriteResult EventService::Core::update(const ItemKey& key, const EventWriteRequest& request, EventSpan span)
{
    requireAccess(EventEntity::event);
    request.validate();
    const auto old = store->eventRecord(key);
    if (!old) {
        explainMissingEvent(key, std::nullopt);
        throw EventServiceError::itemNotFound(key.string());
    }
    const CalendarInfo target = writableEventCalendar(request.calendarIdentifier);
    // Moving an event takes it out of its old calendar, so that one must be writable too; an event
    // cannot be moved out of a read-only calendar into a writable one.
    if (request.calendarIdentifier != old->calendarIdentifier) {
        (void)writableEventCalendar(old->calendarIdentifier);
    }
    // Starts from the stored event so that fields the request does not write survive. Identifier
    // and occurrence date are set again after the request has written, keeping the save on the
    // same event.
    EventRecord next = *old;
    request.write(next);
    next.identifier = old->identifier;
    next.occurrenceDate = old->occurrenceDate;
    const std::string identifier = storeWrite([&] { return store->saveEvent(next, span); });
    refetchAfterWrite();
    // An event without an occurrence date is looked up by its new start, and readBackEvent falls
    // back to the identifier alone.
    const EventRecord written = readBackEvent(identifier, next.occurrenceDate.value_or(next.start), next);
    Log::debug([&] {
        return "updated event " + key.string() + " -> " + written.itemKey().string() + " (" +
               std::string(rawValue(span)) + ")";
    });
    return WriteResult{written.itemKey(), undoForUpdate(written, *old, span, target.title)};
}

// Removes the event and picks the undo that fits what is left: lengthening a series that was cut
// short, or adding the event again.
UndoAction EventService::Core::deleteEvent(const ItemKey& key, EventSpan span)
{
    requireAccess(EventEntity::event);
    const auto record = store->eventRecord(key);
    if (!record) {
        explainMissingEvent(key, std::nullopt);
        throw EventServiceError::itemNotFound(key.string());
    }
    const CalendarInfo info = writableEventCalendar(record->calendarIdentifier);
    // Read before the removal, which may shorten or remove the series; revertTruncate needs it as
    // it was.
    const auto series = store->eventRecord(ItemKey(key.identifier));
    // True when earlier occurrences stay behind. For a weekly series from 1 March, deleting from
    // 15 March onwards cuts it short; deleting from 1 March onwards leaves nothing, so the undo
    // adds the event again.
    const bool truncates = record->isRecurring() && span == EventSpan::futureEvents && key.occurrenceDate && series &&
                           series->start < record->start;
    storeWrite([&] { store->removeEvent(key, span); });
    refetchAfterWrite();
    Log::debug([&] { return "deleted event " + key.string() + " (" + std::string(rawValue(span)) + ")"; });
    if (truncates) {
        return UndoAction{UndoAction::Kind::deleteEvent, feedbackWithout("Deleted", record->title),
                          makeRevert([series = *series, occurrence = *record, title = info.title](Core& core) {
                              return core.revertTruncate(series, occurrence, title);
                          })};
    }
    EventRecord restored = *record;
    if (span == EventSpan::thisEvent) {
        // Only one occurrence was deleted, so it must come back as a single event; with its rule,
        // the undo would add a whole second series beside the first.
        restored.recurrenceRule.reset();
    }
    return undoForDelete(restored, info.title);
}

WriteResult EventService::Core::createReminder(const ReminderWriteRequest& request)
{
    requireAccess(EventEntity::reminder);
    request.validate();
    const CalendarInfo list = writableReminderList(request.calendarIdentifier);
    const ReminderRecord record = request.makeRecord(calendar);
    const std::string identifier = storeWrite([&] { return store->saveReminder(record); });
    refetchAfterWrite();
    const ReminderRecord saved = readBackReminder(identifier, request.makeRecord(calendar));
    Log::debug([&] { return "created reminder " + identifier + " in " + list.title; });
    return WriteResult{ItemKey(identifier), undoForAddReminder(saved, list.title)};
}

WriteResult EventService::Core::updateReminder(const std::string& identifier, const ReminderWriteRequest& request)
{
    requireAccess(EventEntity::reminder);
    request.validate();
    const auto old = store->reminderRecord(identifier);
    if (!old) {
        explainMissingReminder(identifier, std::nullopt);
        throw EventServiceError::itemNotFound(identifier);
    }
    const CalendarInfo list = writableReminderList(request.calendarIdentifier);
    // As with events, a move needs both the old and the new list to be writable.
    if (request.calendarIdentifier != old->calendarIdentifier) {
        (void)writableReminderList(old->calendarIdentifier);
    }
    ReminderRecord next = *old;
    request.write(next, calendar);
    const std::string savedID = storeWrite([&] { return store->saveReminder(next); });
    refetchAfterWrite();
    const ReminderRecord written = readBackReminder(savedID, next);
    Log::debug([&] { return "updated reminder " + identifier + " in " + list.title; });
    return WriteResult{ItemKey(written.identifier), undoForReminderUpdate(written, *old, list.title)};
}

UndoAction EventService::Core::deleteReminder(const std::string& identifier)
{
    requireAccess(EventEntity::reminder);
    const auto reminder = store->reminderRecord(identifier);
    if (!reminder) {
        explainMissingReminder(identifier, std::nullopt);
        throw EventServiceError::itemNotFound(identifier);
    }
    // Checked before the removal, and its title is kept for the undo action, which may have to add
    // the reminder again.
    const CalendarInfo list = writableReminderList(reminder->calendarIdentifier);
    storeWrite([&] { store->removeReminder(identifier); });
    refetchAfterWrite();
    return undoForDeleteReminder(*reminder, list.title);
}

UndoAction EventService::Core::setReminderCompleted(const std::string& identifier, bool completed)
{
    requireAccess(EventEntity::reminder);
    const auto old = store->reminderRecord(identifier);
    if (!old) {
        explainMissingReminder(identifier, std::nullopt);
        throw EventServiceError::itemNotFound(identifier);
    }
    const auto kind = completed ? UndoAction::Kind::completeReminder : UndoAction::Kind::reopenReminder;
    const std::string feedback = feedbackWithout(completed ? "Completed" : "Reopened", old->title);
    // Nothing is written when the state is already as asked. The action returned still works:
    // completing a completed reminder gives an undo that reopens it.
    if (old->isCompleted == completed) {
        return UndoAction{kind, feedback, makeRevert([identifier, completed](Core& core) {
                              return core.setReminderCompleted(identifier, !completed);
                          })};
    }
    (void)writableReminderList(old->calendarIdentifier);
    ReminderRecord next = *old;
    next.isCompleted = completed;
    // The date goes with the flag: set on completing, cleared on reopening. The second for which a
    // completed reminder lingers in the snapshot is counted from it.
    next.completionDate = completed ? std::optional<Instant>(clock.now()) : std::nullopt;
    // Unlike saveReminder, this also reports the separate copy the store may have made of the
    // completed occurrence; whether there is one decides which way revertCompletion takes.
    const auto saved = storeWrite([&] { return store->writeReminder(next); });
    refetchAfterWrite();
    const ReminderRecord written = readBackReminder(saved.identifier, next);
    const std::optional<std::string> copyID = saved.completedCopyIdentifier;
    return UndoAction{kind, feedback, makeRevert([before = *old, written, completed, copyID](Core& core) {
                          return core.revertCompletion(before, written, completed, copyID);
                      })};
}

} // namespace vantrel
