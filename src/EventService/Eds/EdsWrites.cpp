/*
 * Carries out creations, changes and removals of reminders and calendars in Evolution Data Server.
 * A save or removal loads the stored component, edits a clone where needed, and goes through
 * create, modify or remove, which run the blocking call under the watchdog and turn its error into
 * an EventServiceError. Calendar methods work on the source registry instead and wait for the
 * result to show there. attempted_ carries over, from a failed save to its retry, the calendars a
 * new item was sent to. The waiting relies on running on the thread whose default main context
 * receives EDS's news.
 */
#include "EventService/Eds/EdsWrites.h"

#include "EventService/Records/EventServiceError.h"
#include "EventService/Store/ReminderCompletion.h"

namespace vantrel::eds {

Writes::Writes(Clients& clients, Reads& reads, std::function<PlatformCalendar()> makeCalendar,
               std::function<void()> afterCreate)
    : clients_(clients), reads_(reads), makeCalendar_(std::move(makeCalendar)), afterCreate_(std::move(afterCreate))
{}

// MARK: Steps

Writes::Loaded Writes::loadForWrite(const std::string& identifier, bool taskList, const std::string& notFoundText)
{
    // An identifier that does not split into a calendar and an item uid names nothing stored, so
    // it is answered as not found before any client is asked.
    auto parts = splitItemIdentifier(identifier);
    if (!parts)
        throw EventServiceError::itemNotFound(notFoundText);
    auto& [sourceUid, uid] = *parts;
    Client& found = clients_.existingClient(sourceUid, taskList);
    StoredRead stored = clients_.storedComponent(found, uid);
    // An item that could not be read in time fails as such, not as a missing
    // item.
    if (stored.timedOut)
        failUnansweredRead();
    const icalcomponent_kind kind = taskList ? ICAL_VTODO_COMPONENT : ICAL_VEVENT_COMPONENT;
    // The kind check keeps an event's identifier from being written to as a task, and the reverse.
    if (!stored.component || icalcomponent_isa(stored.component->get()) != kind)
        throw EventServiceError::itemNotFound(notFoundText);
    // Asked for only after the item was found, so a missing item in a read-only calendar is
    // reported as missing, not as read-only.
    Client& client = clients_.writableClient(sourceUid, taskList);
    return Loaded{&client, std::move(sourceUid), std::move(uid), std::move(*stored.component)};
}

// Throws on every path, and its callers count on that: they go on as if the write had succeeded
// once past it. The specific error codes are tested first; whatever is left passes on EDS's own
// message.
void Writes::fail(const ErrorHolder& error, const std::string& notFoundText)
{
    if (error.error != nullptr && error.error->domain == E_CAL_CLIENT_ERROR &&
        error.error->code == E_CAL_CLIENT_ERROR_OBJECT_NOT_FOUND)
        throw EventServiceError::itemNotFound(notFoundText);
    if (error.error != nullptr && error.error->domain == E_CLIENT_ERROR &&
        error.error->code == E_CLIENT_ERROR_PERMISSION_DENIED)
        throw EventServiceError::store("The calendar refused the change: " + error.message());
    // Cancelling ends the wait, but the service may already have taken the change, so the text
    // leaves the outcome open.
    if (error.cancelled())
        throw EventServiceError::store("The calendar service did not answer in time; the change may not be saved.");
    throw EventServiceError::store(error.message());
}

// Returns the uid the item is stored under. With alreadyStored given, an "id already exists" error
// is no failure: the flag is set, the component's own uid comes back and afterCreate_ is not run.
// Without it the same error throws.
std::string Writes::create(Client& client, icalcomponent* component, const std::string& notFoundText,
                           bool* alreadyStored)
{
    // Even a write that failed may have reached the calendar.
    const char* given = icalcomponent_get_uid(component);
    clients_.itemsTouched(client, {given != nullptr ? given : ""});
    ObjectRef<ICalComponent> glib = glibComponent(component);
    gchar* uid = nullptr;
    ErrorHolder error;
    if (!clients_.watchdog().guard(clients_.readLimit(), [&](GCancellable* cancellable) {
            return e_cal_client_create_object_sync(client.client, glib.get(), E_CAL_OPERATION_FLAG_NONE, &uid,
                                                   cancellable, error.out());
        })) {
        if (alreadyStored != nullptr && error.error != nullptr && error.error->domain == E_CAL_CLIENT_ERROR &&
            error.error->code == E_CAL_CLIENT_ERROR_OBJECT_ID_ALREADY_EXISTS) {
            *alreadyStored = true;
            return given != nullptr ? given : "";
        }
        fail(error, notFoundText);
    }
    // EDS may store the item under another uid than the one it was given, so its answer wins and
    // the component's uid is only the fallback. The string is copied here because uid is freed
    // next.
    std::string result =
        uid != nullptr ? uid : (icalcomponent_get_uid(component) ? icalcomponent_get_uid(component) : "");
    g_free(uid);
    // Marked again because the uid stored may differ from the one marked before the call.
    clients_.itemsTouched(client, {result});
    if (afterCreate_)
        afterCreate_();
    return result;
}

// Writes the whole component over the stored one, with mod choosing the occurrences it applies to.
// The item is marked as touched before the call, which holds even when fail() throws, and once
// more after a success.
void Writes::modify(Client& client, icalcomponent* component, ECalObjModType mod, const std::string& notFoundText)
{
    // Even a write that failed may have reached the calendar.
    const char* uid = icalcomponent_get_uid(component);
    clients_.itemsTouched(client, {uid != nullptr ? uid : ""});
    ObjectRef<ICalComponent> glib = glibComponent(component);
    ErrorHolder error;
    if (!clients_.watchdog().guard(clients_.readLimit(), [&](GCancellable* cancellable) {
            return e_cal_client_modify_object_sync(client.client, glib.get(), mod, E_CAL_OPERATION_FLAG_NONE,
                                                   cancellable, error.out());
        }))
        fail(error, notFoundText);
    clients_.itemsTouched(client, {uid != nullptr ? uid : ""});
}

// Without a rid EDS gets null, and with E_CAL_OBJ_MOD_ALL the whole item goes, including every
// occurrence of a series. The callers in this file all remove that way.
void Writes::remove(Client& client, const std::string& uid, const std::optional<std::string>& rid, ECalObjModType mod,
                    const std::string& notFoundText)
{
    clients_.itemsTouched(client, {uid});
    ErrorHolder error;
    if (!clients_.watchdog().guard(clients_.readLimit(), [&](GCancellable* cancellable) {
            return e_cal_client_remove_object_sync(client.client, uid.c_str(), rid ? rid->c_str() : nullptr, mod,
                                                   E_CAL_OPERATION_FLAG_NONE, cancellable, error.out());
        }))
        fail(error, notFoundText);
    clients_.itemsTouched(client, {uid});
}

// Creates an item so that repeating a failed save leaves one copy. The caller's identity serves as
// the uid, so a calendar that already holds the item refuses a second one, and attempted_ names
// the other calendars to look in. Without an identity the uid is fresh and there is nothing to
// match a retry against.
std::string Writes::createOnce(Client& target, const std::optional<std::string>& identity, const Fill& fill)
{
    const bool taskList = target.isTaskList;
    const std::string uid = identity ? *identity : newUid();
    NativeComponent component(newComponent(taskList ? ICAL_VTODO_COMPONENT : ICAL_VEVENT_COMPONENT, uid));
    // False tells fill that the component is new; true, further down, that it came from the
    // calendar.
    fill(component.get(), false);
    if (!identity)
        return create(target, component.get(), uid);

    const std::pair<bool, std::string> attempt{taskList, uid};
    // Noted before the write, so that a create that throws still leaves its calendar on record.
    // Example: a save to A times out and the user retries with B. The set is then {A, B}, B gets
    // the item, and A is searched for a copy to remove.
    attempted_[attempt].insert(target.uid);
    bool stored = false;
    std::string saved = create(target, component.get(), uid, &stored);
    if (stored) {
        // An earlier attempt reached this calendar: it becomes what this
        // one asks for.
        StoredRead earlier = clients_.storedComponent(target, uid);
        if (earlier.timedOut)
            failUnansweredRead();
        // The stored copy is brought up to date rather than replaced, so its uid and the item's
        // identity stay.
        if (earlier.component) {
            NativeComponent updated = cloneNative(earlier.component->get());
            fill(updated.get(), true);
            modify(target, updated.get(), E_CAL_OBJ_MOD_ALL, uid);
        } else {
            // Removed since the calendar said it was there.
            saved = create(target, component.get(), uid);
        }
    }
    // Earlier attempts sent to other calendars (the user chose another one
    // after a failure) may have been stored there too.
    std::set<std::string> others = attempted_[attempt];
    // The target holds the item just saved; left in the set, that item would be removed as a stray
    // copy.
    others.erase(target.uid);
    for (const std::string& other : others) {
        Client* client = nullptr;
        try {
            client = &clients_.writableClient(other, taskList);
        } catch (const EventServiceError& error) {
            // A calendar that is gone or read-only holds no copy of ours.
            if (error.kind() != EventServiceError::Kind::calendarNotFound &&
                error.kind() != EventServiceError::Kind::calendarReadOnly)
                throw;
            continue;
        }
        StoredRead copy = clients_.storedComponent(*client, uid);
        // Throwing here keeps the entry in attempted_, so the next retry searches this calendar
        // again.
        if (copy.timedOut)
            throw EventServiceError::store("The calendar service did not answer in time; the change may not be "
                                           "saved.");
        if (copy.component)
            remove(*client, uid, std::nullopt, E_CAL_OBJ_MOD_ALL, uid);
    }
    // Reached only when every other calendar was dealt with; any throw above leaves the record for
    // the next attempt.
    attempted_.erase(attempt);
    return saved;
}

// MARK: Reminders

void Writes::checkTaskCapabilities(Client& client, const ReminderRecord& record,
                                   const std::optional<ReminderRecord>& before)
{
    // Each check refuses only what this save brings in. A reminder that already repeats can have
    // its title changed in a calendar without the repeat capability, while a new or changed rule
    // is refused. With no earlier record, everything set counts as new.
    if (record.recurrenceRule && (!before || before->recurrenceRule != record.recurrenceRule) &&
        !clients_.hasCapability(client, E_CAL_STATIC_CAPABILITY_TASK_CAN_RECUR))
        throw EventServiceError::notSupported("A repeating reminder in " + clients_.titleOf(client.uid));
    if (!record.alarmOffsets.empty() && (!before || before->alarmOffsets != record.alarmOffsets) &&
        clients_.hasCapability(client, E_CAL_STATIC_CAPABILITY_TASK_NO_ALARM))
        throw EventServiceError::notSupported("An alert on a reminder in " + clients_.titleOf(client.uid));
    // A date counts as timed when it has an hour. Editing the notes of a timed reminder passes in
    // a date-only calendar; moving its due date while it keeps an hour does not.
    const bool timed = (record.dueDate && record.dueDate->hour) || (record.startDate && record.startDate->hour);
    if (timed && (!before || before->dueDate != record.dueDate || before->startDate != record.startDate) &&
        clients_.hasCapability(client, E_CAL_STATIC_CAPABILITY_TASK_DATE_ONLY))
        throw EventServiceError::notSupported("A reminder time in " + clients_.titleOf(client.uid));
}

// Takes one of four ways: a new item, the completion of a repeating reminder, a change in place,
// or a move to another calendar. The second part of the answer is set only for a completion and
// identifies the completed copy.
EventStoreProtocol::SavedReminder Writes::saveReminder(const ReminderRecord& record)
{
    const PlatformCalendar calendar = makeCalendar_();
    if (record.identifier.empty()) {
        Client& target = clients_.writableClient(record.calendarIdentifier, true);
        checkTaskCapabilities(target, record, std::nullopt);
        const std::string uid = createOnce(target, record.newItemIdentity, [&](icalcomponent* component, bool stored) {
            // When createOnce passes a component an earlier attempt stored, its present state
            // serves as the record to change from; a new component has none.
            std::optional<ReminderRecord> before;
            if (stored)
                before = readReminder(component, clients_.readContext(target, calendar));
            applyReminder(record, before, component, calendar);
        });
        return {itemIdentifier(record.calendarIdentifier, uid), std::nullopt};
    }
    const Loaded loaded = loadForWrite(record.identifier, true, record.identifier);
    Client& source = *loaded.client;
    Client& target = clients_.writableClient(record.calendarIdentifier, true);
    // Compares addresses, so it depends on clients_ giving the same Client object for the same
    // calendar in both lookups.
    const bool moves = &source != &target;
    const ReminderRecord before = readReminder(loaded.component.get(), clients_.readContext(source, calendar));
    // For a move the earlier record is withheld: the target never held this reminder, so its rule,
    // alerts and times are all checked against what that calendar can do.
    checkTaskCapabilities(target, record, moves ? std::nullopt : std::optional(before));

    // A backend that repeats tasks itself completes them its own way.
    std::optional<ReminderCompletion> completion;
    // A move never takes this way, even when the same save completes the reminder.
    if (!moves && !clients_.hasCapability(source, E_CAL_STATIC_CAPABILITY_TASK_HANDLE_RECUR))
        completion = ReminderCompletion::completing(before, record, systemNow());
    if (completion) {
        // A completion is two writes: the completed occurrence becomes a separate item with its
        // own uid and no repetition, and the series itself moves on under its old identifier.
        NativeComponent copy = cloneNative(loaded.component.get());
        const std::string copyUid = newUid();
        icalcomponent_set_uid(copy.get(), copyUid.c_str());
        removeRepetition(copy.get());
        // The earlier record has to match the component it goes with, and the copy has just lost
        // its repetition.
        ReminderRecord copyBefore = before;
        copyBefore.recurrenceRule.reset();
        applyReminder(completion->completedCopy, copyBefore, copy.get(), calendar);
        // The copy is created first: if that throws, the series has not been touched yet.
        const std::string copyIdentifier =
            itemIdentifier(loaded.sourceUid, create(source, copy.get(), record.identifier));
        NativeComponent updated = cloneNative(loaded.component.get());
        applyReminder(completion->movedOn, before, updated.get(), calendar);
        modify(source, updated.get(), E_CAL_OBJ_MOD_ALL, record.identifier);
        return {record.identifier, copyIdentifier};
    }

    // The change is laid over a clone of the stored component, so properties applyReminder leaves
    // alone are written back as they were.
    NativeComponent updated = cloneNative(loaded.component.get());
    applyReminder(record, before, updated.get(), calendar);
    if (!moves) {
        modify(source, updated.get(), E_CAL_OBJ_MOD_ALL, record.identifier);
        return {record.identifier, std::nullopt};
    }
    // Created in the target before it is removed from the source, so a refused create leaves the
    // reminder where it was.
    create(target, updated.get(), record.identifier);
    remove(source, loaded.uid, std::nullopt, E_CAL_OBJ_MOD_ALL, record.identifier);
    return {itemIdentifier(record.calendarIdentifier, loaded.uid), std::nullopt};
}

// Loading first means that an unknown identifier, an event's identifier or a read-only calendar
// ends in an error before anything is removed.
void Writes::removeReminder(const std::string& identifier)
{
    const Loaded loaded = loadForWrite(identifier, true, identifier);
    remove(*loaded.client, loaded.uid, std::nullopt, E_CAL_OBJ_MOD_ALL, identifier);
}

// MARK: Calendars

void Writes::settle(const std::function<bool()>& done, bool iterate)
{
    // Polls done() for up to five seconds and gives no result, so callers go on whether or not it
    // came true. With iterate, pending events of this thread's context are dispatched between
    // checks, with a 5 ms sleep only when none were waiting; without it, nothing is dispatched and
    // each round sleeps 10 ms. A null context means GLib's global default one.
    GMainContext* context = g_main_context_get_thread_default();
    const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline)
        if (!iterate || !g_main_context_iteration(context, FALSE))
            g_usleep(iterate ? 5000 : 10'000);
}

std::string Writes::addCalendar(const std::string& title, const std::string& color, bool taskList,
                                const std::function<void(ESource*)>& configure)
{
    ErrorHolder error;
    ObjectRef<ESource> source(e_source_new(nullptr, nullptr, error.out()));
    if (!source)
        throw EventServiceError::store(error.message());
    e_source_set_parent(source.get(), "local-stub");
    e_source_set_display_name(source.get(), title.c_str());
    void* extension = e_source_get_extension(source.get(), Clients::extensionName(taskList));
    e_source_backend_set_backend_name(E_SOURCE_BACKEND(extension), "local");
    e_source_selectable_set_color(E_SOURCE_SELECTABLE(extension), color.c_str());
    // Runs after the defaults are set and before the source is sent, so it can still override any
    // of them.
    if (configure)
        configure(source.get());
    // A one-element list on the stack that borrows the source: it must not be freed with the GList
    // functions.
    GList list{source.get(), nullptr, nullptr};
    if (!clients_.watchdog().guard(clients_.readLimit(), [&](GCancellable* cancellable) {
            return e_source_registry_create_sources_sync(clients_.registry(), &list, cancellable, error.out());
        }))
        throw EventServiceError::store(error.message());
    const std::string uid = e_source_get_uid(source.get());
    // The registry learns of the new source through this thread's context;
    // let it before answering. A new calendar's backend reads as read-only
    // until it has opened.
    settle([&] { return static_cast<bool>(clients_.sourceFor(uid, taskList)); }, true);
    settle(
        [&] {
            // No client yet counts as not ready here, so the wait goes on until one opens or time
            // runs out.
            Client* client = clients_.clientFor(uid, taskList);
            return client != nullptr && !clients_.isReadOnly(*client);
        },
        false);
    // Then, after its first query, it turns read-only and writable again
    // (the client learns of each through this thread's context): one more
    // query, by which the first turn has come, and the client takes in
    // what came.
    if (Client* client = clients_.openClient(uid, taskList)) {
        GSList* none = nullptr;
        if (clients_.watchdog().guard(clients_.readLimit(), [&](GCancellable* cancellable) {
                // The query "#f" matches no item; only the round trip matters, so its error is not
                // collected.
                return e_cal_client_get_object_list_sync(client->client, "#f", &none, cancellable, nullptr);
            }))
            g_slist_free_full(none, g_object_unref);
    }
    // Takes in everything already queued, without blocking for more.
    while (g_main_context_iteration(g_main_context_get_thread_default(), FALSE)) {
    }
    settle(
        [&] {
            // Unlike in the wait before, a missing client ends this one, as there is no read-only
            // state left to watch.
            Client* client = clients_.openClient(uid, taskList);
            return client == nullptr || !clients_.isReadOnly(*client);
        },
        true);
    return uid;
}

// Hides the calendar without deleting it: the source stays in the registry with its enabled flag
// off.
void Writes::disableCalendar(const std::string& uid)
{
    if (clients_.registry() == nullptr)
        throw EventServiceError::store("The calendar service is not available.");
    ObjectRef<ESource> source(e_source_registry_ref_source(clients_.registry(), uid.c_str()));
    if (!source)
        throw EventServiceError::calendarNotFound(uid);
    // Changes only this process's copy; e_source_write_sync below sends it to the registry
    // service.
    e_source_set_enabled(source.get(), FALSE);
    ErrorHolder error;
    if (!clients_.watchdog().guard(clients_.readLimit(), [&](GCancellable* cancellable) {
            return e_source_write_sync(source.get(), cancellable, error.out());
        }))
        throw EventServiceError::store(error.message());
}

// Deletes the source itself, then waits until a lookup by uid finds nothing. That wait ends after
// five seconds at the latest and running out is no error, so the registry may still list the
// calendar on return.
void Writes::removeCalendar(const std::string& uid)
{
    if (clients_.registry() == nullptr)
        throw EventServiceError::store("The calendar service is not available.");
    ObjectRef<ESource> source(e_source_registry_ref_source(clients_.registry(), uid.c_str()));
    if (!source)
        throw EventServiceError::calendarNotFound(uid);
    ErrorHolder error;
    if (!clients_.watchdog().guard(clients_.readLimit(), [&](GCancellable* cancellable) {
            return e_source_remove_sync(source.get(), cancellable, error.out());
        }))
        throw EventServiceError::store(error.message());
    // Let the registry learn of it before answering (maintenance only).
    settle([&] { return !ObjectRef<ESource>(e_source_registry_ref_source(clients_.registry(), uid.c_str())); }, true);
}

} // namespace vantrel::eds
