/*
 * Stands between the composer's drafts and ids and the event service's requests, keys and errors.
 * Lists, defaults and access are read from the current snapshot at each call, while writes go to
 * the service and answer through a completion. A successful write comes back as an undo handle,
 * and running that handle yields another for the opposite change. Creating and updating also
 * record the id of the saved item, which the caller can use to find its row.
 */
#include "Vantrel/Integration/EventComposerStore.h"

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Time/DayDate.h"

#include <utility>

namespace vantrel {

namespace {

// Whose words tell the failure of an undo of this kind.
EventComposerStore::Subject subjectOf(UndoAction::Kind kind)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a newly added kind. The return after the switch covers values outside the enumeration.
    switch (kind) {
    case UndoAction::Kind::addEvent:
    case UndoAction::Kind::editEvent:
    case UndoAction::Kind::deleteEvent:
        return EventComposerStore::Subject::event;
    case UndoAction::Kind::addReminder:
    case UndoAction::Kind::editReminder:
    case UndoAction::Kind::deleteReminder:
    case UndoAction::Kind::completeReminder:
    case UndoAction::Kind::reopenReminder:
        return EventComposerStore::Subject::reminder;
    }
    return EventComposerStore::Subject::event;
}

EventSpan translated(ComposerSpan span)
{
    return span == ComposerSpan::futureEvents ? EventSpan::futureEvents : EventSpan::thisEvent;
}

ComposerReminderAccess mappedAccess(EventSnapshot::AccessState state)
{
    // Restricted access is treated as denied, and so is a value outside the enumeration, so an
    // unknown state never counts as granted.
    switch (state) {
    case EventSnapshot::AccessState::notDetermined:
        return ComposerReminderAccess::notDetermined;
    case EventSnapshot::AccessState::fullAccess:
        return ComposerReminderAccess::granted;
    case EventSnapshot::AccessState::writeOnly:
        return ComposerReminderAccess::writeOnly;
    case EventSnapshot::AccessState::denied:
    case EventSnapshot::AccessState::restricted:
        return ComposerReminderAccess::denied;
    }
    return ComposerReminderAccess::denied;
}

} // namespace

// The last saved id lives behind a shared pointer so that a pending write can hold the slot
// itself. It starts out empty.
EventComposerStore::EventComposerStore(EventSnapshotModel& events, CurrentCalendar calendar, Executor& main,
                                       AuthorizationSource currentAuthorization)
    : events_(events), calendar_(std::move(calendar)), main_(main),
      currentAuthorization_(std::move(currentAuthorization)),
      lastSavedID_(std::make_shared<std::optional<std::string>>())
{}

std::vector<ComposerCalendarGroup> EventComposerStore::calendarGroups() const
{
    return groups(events_.snapshot()->writableCalendars(), false);
}

std::optional<std::string> EventComposerStore::defaultCalendarIdentifier() const
{
    return events_.snapshot()->defaultCalendarID();
}

std::vector<ComposerCalendarGroup> EventComposerStore::reminderListGroups() const
{
    // Without full access the answer is an empty list, even if the snapshot still holds reminder
    // lists.
    if (reminderAccess() != ComposerReminderAccess::granted)
        return {};
    return groups(events_.snapshot()->writableReminderLists(), true);
}

std::optional<std::string> EventComposerStore::defaultReminderListIdentifier() const
{
    return events_.snapshot()->defaultReminderListID();
}

ComposerReminderAccess EventComposerStore::reminderAccess() const
{
    const auto& snapshot = events_.snapshot();
    // A placeholder snapshot does not yet carry a real authorization, so the state is asked for
    // directly when a source was supplied. Without one, the placeholder's own state is used.
    if (snapshot->isPlaceholder() && currentAuthorization_)
        return mappedAccess(currentAuthorization_().reminders);
    return mappedAccess(snapshot->authorization().reminders);
}

ComposerResult<EventWriteRequest> EventComposerStore::request(const EventDraft& draft) const
{
    // The snapshot's default calendar is handed over as the fallback for the draft. When no
    // request can be built, the caller gets the error for having no writable calendar.
    auto request = EventWriteRequest::fromDraft(draft, events_.snapshot()->defaultCalendarID(), calendar_.calendar());
    if (!request)
        return ComposerStoreError::noWritableCalendar();
    return *std::move(request);
}

std::string EventComposerStore::itemID(const ItemKey& key, Instant start) const
{
    // The id joins the service key to the day on which the start falls in the current calendar.
    // Two occurrences with the same key on 3 and 10 March therefore get different ids.
    return DayItem::makeID(key.string(), DayDate::containing(start, calendar_.calendar()));
}

ItemKey EventComposerStore::key(std::string_view itemID)
{
    // Ids that carry a day are split and only their source part is parsed. Anything else is taken
    // as a bare key, which is the form createReminder gives to a reminder without a due day.
    if (const auto parts = DayItem::parseID(itemID))
        return ItemKey::parse(parts->sourceIdentifier);
    return ItemKey::parse(itemID);
}

EventDraft EventComposerStore::draft(const EventRecord& record, const PlatformCalendar& calendar)
{
    EventDraft d;
    d.title = record.title;
    d.calendarIdentifier = record.calendarIdentifier;
    d.start = record.start;
    d.end = record.end;
    d.isAllDay = record.isAllDay;
    // An all-day event gets no time zone, since its days are worked out from the calendar below.
    if (!record.isAllDay && record.timeZone)
        d.timeZoneIdentifier = record.timeZone->identifier();
    d.recurrence = record.recurrenceRule;
    // A draft holds a single alert, so only the first of the record's alarms is carried over.
    if (!record.alarmOffsets.empty())
        d.alertOffset = record.alarmOffsets.front();
    d.location = record.location;
    d.url = record.url;
    d.notes = record.notes;
    if (record.isAllDay) {
        // Replaces the start and end copied above: an all-day record's bounds are turned into the
        // form the draft uses, by the given calendar.
        const EventDraft::TimeRange span = EventDraft::allDaySpan(record.start, record.end, calendar);
        d.start = span.start;
        d.end = span.end;
    }
    return d;
}

std::vector<ComposerCalendarGroup> EventComposerStore::groups(const std::vector<CalendarInfo>& calendars,
                                                              bool reminderLists)
{
    std::vector<CalendarInfo> kept;
    // Filters by permission and by kind, so the groups built below never contain a read-only
    // calendar or mix event calendars with reminder lists.
    for (const auto& c : calendars)
        if (c.allowsModifications && c.isReminderList == reminderLists)
            kept.push_back(c);
    std::vector<ComposerCalendarGroup> result;
    for (const auto& group : CalendarInfo::groups(kept)) {
        std::string title = group.sourceTitle;
        // An account without a title still needs a heading: local ones get their own, and the rest
        // share "Other".
        if (title.empty())
            title = group.sourceKind == CalendarInfo::SourceKind::local ? "On This Computer" : "Other";
        ComposerCalendarGroup g{group.id(), title, {}};
        // The heading is repeated in each calendar, so a calendar can name its account when used
        // apart from its group.
        for (const auto& c : group.calendars)
            g.calendars.push_back(ComposerCalendar{c.id, c.title, c.color, title});
        result.push_back(std::move(g));
    }
    return result;
}

ComposerStoreError EventComposerStore::mapped(const EventServiceError& error, Subject subject)
{
    // Only a missing event has its own error. A missing reminder falls through and is told in the
    // service's words.
    if (subject == Subject::event && error.kind() == EventServiceError::Kind::itemNotFound)
        return ComposerStoreError::notFound();
    // An empty description is replaced, so that the user does not see a blank message.
    if (error.errorDescription().empty())
        return ComposerStoreError::failed("The change could not be saved.");
    return ComposerStoreError::failed(error.errorDescription());
}

ComposerUndoHandle EventComposerStore::handle(UndoAction action) const
{
    // The action is held by shared pointer because the handle's function can be copied, and all
    // copies must refer to the same action.
    auto revert = std::make_shared<UndoAction>(std::move(action));
    const EventComposerStore* self = this;
    const Subject subject = subjectOf(revert->kind);
    return ComposerUndoHandle{[revert, self, subject](ComposerUndoHandle::Completion done) {
        revert->revert([self, subject, done](UndoOutcome outcome) {
            // The service answers a revert with its inverse, which is wrapped by this same method.
            // Undoing a delete thus gives a handle that deletes again, and that one restores, for
            // as long as each step succeeds.
            if (outcome.succeeded())
                done(self->handle(std::move(outcome.inverse())));
            else
                done(mapped(outcome.error(), subject));
        });
    }};
}

void EventComposerStore::create(EventDraft draft, Completion<ComposerSaveResult> done)
{
    // A draft that cannot become a request never reaches the service. Its error is posted to the
    // main executor, so the completion does not run inside this call.
    auto built = request(draft);
    if (!built.succeeded()) {
        main_.post([done, error = built.error()] { done(error); });
        return;
    }
    EventWriteRequest r = built.value();
    // Read before the request is moved into the service call, because the id is built from it
    // afterwards.
    const Instant start = r.start;
    auto saved = lastSavedID_;
    events_.service().create(std::move(r), [this, saved, start, done](ServiceResult<WriteResult> result) {
        if (!result.succeeded())
            return done(mapped(result.error()));
        // The key comes from the service's result and the day from the requested start. The id is
        // stored before the completion runs, so a caller that asks for the last saved id from
        // there finds the new one.
        std::string id = itemID(result.value().key, start);
        *saved = id;
        done(ComposerSaveResult{id, handle(std::move(result.value().undo))});
    });
}

void EventComposerStore::update(std::string id, EventDraft draft, ComposerSpan span,
                                Completion<ComposerUndoHandle> done)
{
    auto built = request(draft);
    if (!built.succeeded()) {
        main_.post([done, error = built.error()] { done(error); });
        return;
    }
    EventWriteRequest r = built.value();
    const Instant start = r.start;
    auto saved = lastSavedID_;
    // The old id is used only to find the event. The new one is built from the returned key and
    // the new start, so an event moved from 3 to 5 March is recorded under 5 March. The completion
    // carries just the undo handle, which leaves the recorded id as the way to learn the change.
    events_.service().update(key(id), std::move(r), translated(span),
                             [this, saved, start, done](ServiceResult<WriteResult> result) {
                                 if (!result.succeeded())
                                     return done(mapped(result.error()));
                                 *saved = itemID(result.value().key, start);
                                 done(handle(std::move(result.value().undo)));
                             });
}

void EventComposerStore::deleteEvent(std::string id, ComposerSpan span, Completion<ComposerUndoHandle> done)
{
    // The day in the id is dropped, and the service gets the key and the span. The outcome already
    // holds the inverse action, which becomes the undo handle.
    events_.service().deleteEvent(key(id), translated(span), [this, done](UndoOutcome outcome) {
        if (!outcome.succeeded())
            return done(mapped(outcome.error()));
        done(handle(std::move(outcome.inverse())));
    });
}

void EventComposerStore::deleteReminder(std::string id, Completion<ComposerUndoHandle> done)
{
    // Reminders are addressed by the identifier part of the key alone, unlike events, which are
    // passed the whole key.
    events_.service().deleteReminder(key(id).identifier, [this, done](UndoOutcome outcome) {
        if (!outcome.succeeded())
            return done(mapped(outcome.error(), Subject::reminder));
        done(handle(std::move(outcome.inverse())));
    });
}

void EventComposerStore::fetch(std::string id, Completion<std::optional<ComposerStoredEvent>> done)
{
    const auto& snapshot = events_.snapshot();
    // Reading an event needs full access, so write-only is refused too. A placeholder snapshot
    // cannot settle the question, and the request then goes on to the service.
    if (!snapshot->isPlaceholder() && snapshot->authorization().events != EventSnapshot::AccessState::fullAccess) {
        main_.post([done] { done(ComposerStoreError::failed("Calendar access is off.")); });
        return;
    }
    // The record's days are those of the calendar when it arrives, the one
    // the store read it in.
    events_.service().event(key(id), [calendar = calendar_, id, done](ServiceResult<std::optional<EventRecord>> found) {
        if (!found.succeeded())
            return done(mapped(found.error()));
        const std::optional<EventRecord>& record = found.value();
        // An event that no longer exists is a success with an empty value, not an error, so
        // callers must check both.
        if (!record)
            return done(std::optional<ComposerStoredEvent>());
        done(std::optional<ComposerStoredEvent>(
            ComposerStoredEvent{id, draft(*record, calendar.calendar()), record->isRecurring()}));
    });
}

void EventComposerStore::requestReminderAccess(std::function<void(bool)> done)
{
    events_.service().requestRemindersAccess([done](bool granted) {
        if (done)
            done(granted);
    });
}

void EventComposerStore::createReminder(ReminderDraft draft, Completion<ComposerSaveResult> done)
{
    const ReminderDraft normalised = draft.normalised();
    // A list that is not named or not found gives way to the default list. Only when that is
    // missing as well does the save fail, before anything reaches the service.
    auto list = reminderList(normalised.listIdentifier);
    if (!list)
        list = defaultReminderList();
    if (!list) {
        main_.post([done] { done(ComposerStoreError::failed("None of your reminder lists can be edited here.")); });
        return;
    }
    ReminderWriteRequest r = ReminderWriteRequest::fromDraft(normalised, list->id);
    auto saved = lastSavedID_;
    // Copied out for the callback, which needs the due day to build the id once the service has
    // returned the key.
    const std::optional<DayDate> dueDay = normalised.dueDay;
    events_.service().createReminder(std::move(r), [this, saved, dueDay, done](ServiceResult<WriteResult> result) {
        if (!result.succeeded())
            return done(mapped(result.error()));
        const std::string key = result.value().key.string();
        // With a due day the id has the same form as an event's, key and day. Without one the key
        // alone is the id, and key() reads either form back.
        std::string id = dueDay ? DayItem::makeID(key, *dueDay) : key;
        *saved = id;
        done(ComposerSaveResult{id, handle(std::move(result.value().undo))});
    });
}

} // namespace vantrel
