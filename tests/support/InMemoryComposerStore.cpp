/*
 * Applies event and reminder writes to in-memory maps at once, and answers later through the
 * executor. A write first takes any armed failure, then looks up its target, changes the map, adds
 * a log line, and hands finish() either an error or a result carrying an undo handle. Running a
 * handle changes the same maps and yields the handle for the opposite step, so undo and redo can
 * alternate without end. Handles go around the armed failures, and creates of both kinds share one
 * id counter and one identity map.
 */
#include "support/InMemoryComposerStore.h"

#include <utility>

namespace vantrel {

std::shared_ptr<InMemoryComposerStore> InMemoryComposerStore::make(Executor& main)
{
    // The constructor is private, so std::make_shared could not reach it; the new expression has
    // to stand inside a member.
    return std::shared_ptr<InMemoryComposerStore>(new InMemoryComposerStore(main));
}

// Callers spell out T because they often pass a bare ComposerStoreError, from which T cannot be
// deduced; naming it lets the error convert to ComposerResult<T>.
template <typename T>
void InMemoryComposerStore::finish(Completion<T> done, ComposerResult<T> result)
{
    // By now the maps and the log have changed, so a write without a completion still counts; only
    // its result, undo handle included, is dropped.
    if (!done)
        return;
    auto deliver = [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); };
    // The delay holds back the answer alone: with answerDelay at 2, the maps already show the
    // write while the caller is still waiting.
    if (answerDelay > 0)
        main_.postAfter(answerDelay, std::move(deliver));
    else
        main_.post(std::move(deliver));
}

void InMemoryComposerStore::create(EventDraft draft, Completion<ComposerSaveResult> done)
{
    // The exchange reads and disarms the failure in one step. Returning here leaves the maps, the
    // log and the id counter untouched, so a retry starts from the same state.
    if (auto error = std::exchange(failNextWrite, std::nullopt))
        return finish<ComposerSaveResult>(std::move(done), *error);
    auto target = calendar(draft.calendarIdentifier);
    if (!target)
        target = defaultCalendar();
    if (!target)
        return finish<ComposerSaveResult>(std::move(done), ComposerStoreError::noWritableCalendar());
    // Taken out of the draft before it is stored, so the event kept in the map carries no
    // identity; createdUnder alone remembers it.
    const std::optional<std::string> identity = std::exchange(draft.newItemIdentity, std::nullopt);
    std::string id;
    // An identity counts only while its event still exists. From a fresh store, a create under "a"
    // makes event-1 and a second one overwrites event-1; once event-1 is deleted, the next create
    // under "a" makes event-2 and points "a" at it.
    if (auto earlier = identity ? createdUnder.find(*identity) : createdUnder.end();
        earlier != createdUnder.end() && events.contains(earlier->second)) {
        id = earlier->second;
        log.push_back("create again " + id);
    } else {
        id = "event-" + std::to_string(nextIdentifier++);
        log.push_back("create " + id);
        if (identity)
            createdUnder[*identity] = id;
    }
    if (!draft.calendarIdentifier)
        draft.calendarIdentifier = target->id;
    events[id] = std::move(draft);
    // The event, its log line and its identity all stay behind this error, so a retry under the
    // same identity lands on the same id instead of adding a duplicate.
    if (auto error = std::exchange(failNextCreateAfterStoring, std::nullopt))
        return finish<ComposerSaveResult>(std::move(done), *error);
    finish<ComposerSaveResult>(std::move(done), ComposerSaveResult{id, removal(id)});
}

void InMemoryComposerStore::update(std::string id, EventDraft draft, ComposerSpan span,
                                   Completion<ComposerUndoHandle> done)
{
    // Has to come before the failure check, which may return early, and before the draft is moved
    // into the map.
    updateIdentities.push_back(draft.newItemIdentity);
    if (auto error = std::exchange(failNextWrite, std::nullopt))
        return finish<ComposerUndoHandle>(std::move(done), *error);
    auto it = events.find(id);
    if (it == events.end())
        return finish<ComposerUndoHandle>(std::move(done), ComposerStoreError::notFound());
    // The stored event is replaced whole whatever the span, which only reaches the log; the old
    // content goes into the undo handle.
    EventDraft previous = std::exchange(it->second, std::move(draft));
    log.push_back("update " + id + " " + std::string(spanName(span)));
    finish<ComposerUndoHandle>(std::move(done), replacement(id, std::move(previous)));
}

void InMemoryComposerStore::deleteEvent(std::string id, ComposerSpan span, Completion<ComposerUndoHandle> done)
{
    if (auto error = std::exchange(failNextWrite, std::nullopt))
        return finish<ComposerUndoHandle>(std::move(done), *error);
    auto it = events.find(id);
    if (it == events.end())
        return finish<ComposerUndoHandle>(std::move(done), ComposerStoreError::notFound());
    // Moved out first, because erase() destroys the element and invalidates the iterator.
    EventDraft previous = std::move(it->second);
    events.erase(it);
    log.push_back("delete " + id + " " + std::string(spanName(span)));
    finish<ComposerUndoHandle>(std::move(done), restoration(id, std::move(previous)));
}

void InMemoryComposerStore::fetch(std::string id, Completion<std::optional<ComposerStoredEvent>> done)
{
    // An unknown id is a successful answer holding an empty optional, not a notFound error, and a
    // fetch leaves an armed write failure in place.
    std::optional<ComposerStoredEvent> result;
    if (auto it = events.find(id); it != events.end())
        result = ComposerStoredEvent{id, it->second, it->second.recurrence.has_value()};
    finish<std::optional<ComposerStoredEvent>>(std::move(done), std::move(result));
}

std::vector<ComposerCalendarGroup> InMemoryComposerStore::reminderListGroups() const
{
    if (access != ComposerReminderAccess::granted)
        return {};
    return allReminderListGroups;
}

void InMemoryComposerStore::requestReminderAccess(std::function<void(bool)> done)
{
    // Only the first request can change the state and write a log line; later ones repeat the
    // settled answer, so denied stays denied.
    if (access == ComposerReminderAccess::notDetermined) {
        access = grantsReminderAccessWhenAsked ? ComposerReminderAccess::granted : ComposerReminderAccess::denied;
        log.push_back(std::string("request reminders ") + (grantsReminderAccessWhenAsked ? "granted" : "denied"));
    }
    // Read after the switch above and captured by value, so changing access before the executor
    // runs does not alter this answer.
    const bool granted = access == ComposerReminderAccess::granted;
    if (done)
        main_.post([done = std::move(done), granted] { done(granted); });
}

void InMemoryComposerStore::createReminder(ReminderDraft draft, Completion<ComposerSaveResult> done)
{
    // Checked ahead of access, so an armed failure is used up and reported even when reminders are
    // off.
    if (auto error = std::exchange(failNextWrite, std::nullopt))
        return finish<ComposerSaveResult>(std::move(done), *error);
    if (access != ComposerReminderAccess::granted)
        return finish<ComposerSaveResult>(std::move(done), ComposerStoreError::failed("Reminders access is off."));
    auto list = reminderList(draft.listIdentifier);
    if (!list)
        list = defaultReminderList();
    if (!list)
        return finish<ComposerSaveResult>(
            std::move(done), ComposerStoreError::failed("None of your reminder lists can be edited here."));
    ReminderDraft stored = draft.normalised();
    const std::optional<std::string> identity = std::exchange(stored.newItemIdentity, std::nullopt);
    std::string id;
    // The prefix keeps the two kinds apart in the shared identity map: an identity that last made
    // event-1 finds no reminder of that id, so a new reminder is made. With the counter at 2 it
    // becomes reminder-event-2.
    if (auto earlier = identity ? createdUnder.find(*identity) : createdUnder.end();
        earlier != createdUnder.end() && reminders.contains(earlier->second)) {
        id = earlier->second;
        log.push_back("create again " + id);
    } else {
        id = "reminder-event-" + std::to_string(nextIdentifier++);
        log.push_back("create " + id);
        if (identity)
            createdUnder[*identity] = id;
    }
    // Written in every case, so a reminder that fell back to the default list records that list.
    stored.listIdentifier = list->id;
    reminders[id] = std::move(stored);
    if (auto error = std::exchange(failNextCreateAfterStoring, std::nullopt))
        return finish<ComposerSaveResult>(std::move(done), *error);
    finish<ComposerSaveResult>(std::move(done), ComposerSaveResult{id, reminderRemoval(id)});
}

namespace {

// Runs `body` with the store when it still exists; completes with notFound
// otherwise. The completion is posted to the main executor by `body`.
template <typename Body>
ComposerUndoHandle makeHandle(const LifetimeGuard& guard, InMemoryComposerStore& store, Executor& main, Body body)
{
    // The body changes the store as soon as the handle is run; only the answer waits for the
    // executor. `main` is held by reference and is used even after the store is gone, so the
    // executor must outlive every handle.
    return ComposerUndoHandle{guard.wrap(
        [&store, &main, body](ComposerUndoHandle::Completion done) {
            ComposerResult<ComposerUndoHandle> result = body(store);
            main.post([done, result]() mutable { done(std::move(result)); });
        },
        [&main](ComposerUndoHandle::Completion done) { main.post([done] { done(ComposerStoreError::notFound()); }); })};
}

} // namespace

ComposerUndoHandle InMemoryComposerStore::removal(std::string id)
{
    return makeHandle(guard_, *this, main_, [id](InMemoryComposerStore& s) -> ComposerResult<ComposerUndoHandle> {
        auto it = s.events.find(id);
        if (it == s.events.end())
            return ComposerStoreError::notFound();
        // Takes the content as it is now, not as it was created, so a redo also brings back
        // updates made in between.
        EventDraft removed = std::move(it->second);
        s.events.erase(it);
        s.log.push_back("undo create " + id);
        return s.restoration(id, std::move(removed));
    });
}

ComposerUndoHandle InMemoryComposerStore::restoration(std::string id, EventDraft draft)
{
    // Serves both as the undo of a delete and the redo of a create. It writes without looking the
    // id up, replacing whatever is there, and the handle it returns logs "undo create" even if the
    // chain began with a delete.
    return makeHandle(guard_, *this, main_,
                      [id, draft](InMemoryComposerStore& s) -> ComposerResult<ComposerUndoHandle> {
                          s.events[id] = draft;
                          s.log.push_back("restore " + id);
                          return s.removal(id);
                      });
}

ComposerUndoHandle InMemoryComposerStore::replacement(std::string id, EventDraft draft)
{
    return makeHandle(guard_, *this, main_,
                      [id, draft](InMemoryComposerStore& s) -> ComposerResult<ComposerUndoHandle> {
                          auto it = s.events.find(id);
                          if (it == s.events.end())
                              return ComposerStoreError::notFound();
                          // Swaps the two versions: after an update from A to B the handle holds
                          // A; running it stores A and returns a handle holding B. Both directions
                          // log "revert".
                          EventDraft replaced = std::exchange(it->second, draft);
                          s.log.push_back("revert " + id);
                          return s.replacement(id, std::move(replaced));
                      });
}

ComposerUndoHandle InMemoryComposerStore::reminderRemoval(std::string id)
{
    // Access is not looked at here, so a reminder can be undone after access was withdrawn.
    return makeHandle(guard_, *this, main_, [id](InMemoryComposerStore& s) -> ComposerResult<ComposerUndoHandle> {
        auto it = s.reminders.find(id);
        if (it == s.reminders.end())
            return ComposerStoreError::notFound();
        ReminderDraft removed = std::move(it->second);
        s.reminders.erase(it);
        s.log.push_back("undo create " + id);
        return s.reminderRestoration(id, std::move(removed));
    });
}

ComposerUndoHandle InMemoryComposerStore::reminderRestoration(std::string id, ReminderDraft draft)
{
    return makeHandle(guard_, *this, main_,
                      [id, draft](InMemoryComposerStore& s) -> ComposerResult<ComposerUndoHandle> {
                          // Copied rather than moved, since the handle's captured draft is const
                          // inside the lambda; the id stays the same and the counter does not
                          // advance.
                          s.reminders[id] = draft;
                          s.log.push_back("restore " + id);
                          return s.reminderRemoval(id);
                      });
}

} // namespace vantrel
