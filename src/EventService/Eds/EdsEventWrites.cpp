// The event writes of the EDS store: new events, changes to a whole event or
// series, to one occurrence or to this and later occurrences, moves between
// calendars, and removals.
#include "EventService/Eds/EdsWrites.h"

#include "CalendarCore/Time/DayDate.h"
#include "EventService/Eds/EdsSeriesCut.h"
#include "EventService/Records/EventServiceError.h"

#include <map>
#include <set>

namespace vantrel::eds {

namespace {

// What storedEvent() keeps of an event: its calendar and UID, and the
// iCalendar text of its master and of each of its detached occurrences.
class StoredComponents final : public EventStoreProtocol::StoredEvent::Contents {
public:
    std::string sourceUid;
    std::string uid;
    std::optional<std::string> master;
    std::vector<std::string> detached;
};

std::string textOf(icalcomponent* component)
{
    const char* text = icalcomponent_as_ical_string(component);
    return text != nullptr ? text : "";
}

NativeComponent componentOf(const std::string& text)
{
    NativeComponent component(icalcomponent_new_from_string(text.c_str()));
    if (!component)
        throw EventServiceError::store("The event as it was could not be read back.");
    return component;
}

// The end of the old series after a split stored its new one: a store
// failure there (the service stopped answering partway) leaves the change
// stored in part, which a save under the same identity completes.
template <typename Call>
void endingOldSeries(Call&& call)
{
    try {
        call();
    } catch (const EventServiceError& error) {
        if (error.kind() != EventServiceError::Kind::store)
            throw;
        throw EventServiceError::storedInPart(error.payload());
    }
}

} // namespace

std::vector<NativeComponent> Writes::componentsOf(Client& client, const std::string& uid,
                                                  const std::string& notFoundText)
{
    GSList* components = nullptr;
    ErrorHolder error;
    if (!clients_.watchdog().guard(clients_.readLimit(), [&](GCancellable* cancellable) {
            return e_cal_client_get_objects_for_uid_sync(client.client, uid.c_str(), &components, cancellable,
                                                         error.out());
        })) {
        if (error.error != nullptr && error.error->domain == E_CAL_CLIENT_ERROR &&
            error.error->code == E_CAL_CLIENT_ERROR_OBJECT_NOT_FOUND)
            return {};
        if (error.cancelled())
            failUnansweredRead();
        fail(error, notFoundText);
    }
    std::vector<NativeComponent> result;
    for (GSList* item = components; item != nullptr; item = item->next)
        if (ICalComponent* component = e_cal_component_get_icalcomponent(static_cast<ECalComponent*>(item->data)))
            result.push_back(cloneNative(component));
    g_slist_free_full(components, g_object_unref);
    return result;
}

std::optional<EventStoreProtocol::StoredEvent> Writes::storedEvent(const std::string& identifier)
{
    clients_.forgetUnwatched();
    auto parts = splitItemIdentifier(identifier);
    if (!parts)
        return std::nullopt;
    Client* client = clients_.readableClient(parts->first, false);
    if (client == nullptr)
        return std::nullopt;
    auto stored = std::make_shared<StoredComponents>();
    stored->sourceUid = parts->first;
    stored->uid = parts->second;
    for (const NativeComponent& component : componentsOf(*client, stored->uid, identifier)) {
        if (icalcomponent_isa(component.get()) != ICAL_VEVENT_COMPONENT)
            return std::nullopt;
        if (recurrenceIdOf(component.get()))
            stored->detached.push_back(textOf(component.get()));
        else
            stored->master = textOf(component.get());
    }
    if (!stored->master && stored->detached.empty())
        return std::nullopt;
    return EventStoreProtocol::StoredEvent{identifier, std::move(stored)};
}

// The master goes back first (a failure then leaves a series with its
// occurrences, never one without them), then each detached occurrence that
// differs from what the calendar holds, then those detached since.
void Writes::restoreEvent(const EventStoreProtocol::StoredEvent& stored)
{
    clients_.forgetUnwatched();
    const auto* parts = dynamic_cast<const StoredComponents*>(stored.contents.get());
    if (parts == nullptr)
        throw EventServiceError::store("The event was not kept by this calendar store.");
    const std::string& notFound = stored.identifier;
    Client& client = clients_.writableClient(parts->sourceUid, false);
    bool masterStored = false;
    std::map<std::string, std::string> detachedNow;
    for (const NativeComponent& component : componentsOf(client, parts->uid, notFound)) {
        if (auto rid = recurrenceIdOf(component.get()))
            detachedNow.emplace(ridText(*rid), textOf(component.get()));
        else
            masterStored = true;
    }
    if (parts->master) {
        NativeComponent master = componentOf(*parts->master);
        bool storedAlready = masterStored;
        if (!masterStored)
            create(client, master.get(), notFound, &storedAlready);
        if (storedAlready)
            modify(client, master.get(), E_CAL_OBJ_MOD_ALL, notFound);
    }
    std::set<std::string> restored;
    for (const std::string& text : parts->detached) {
        NativeComponent detached = componentOf(text);
        const auto rid = recurrenceIdOf(detached.get());
        const std::string key = rid ? ridText(*rid) : std::string();
        restored.insert(key);
        if (const auto now = detachedNow.find(key); now != detachedNow.end() && now->second == text)
            continue;
        modify(client, detached.get(), E_CAL_OBJ_MOD_THIS, notFound);
    }
    // As in truncate(): only the detached component goes where the backend
    // can.
    const ECalObjModType onlyThis = clients_.hasCapability(client, E_CAL_STATIC_CAPABILITY_REMOVE_ONLY_THIS)
                                        ? E_CAL_OBJ_MOD_ONLY_THIS
                                        : E_CAL_OBJ_MOD_THIS;
    for (const auto& [rid, text] : detachedNow)
        if (!restored.contains(rid))
            remove(client, parts->uid, rid, onlyThis, notFound);
}

std::pair<icaltimetype, std::optional<std::string>> Writes::recurrenceIdFor(icalcomponent* master, Instant date,
                                                                            const PlatformCalendar& calendar)
{
    icalproperty* start = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
    const icaltimetype startTime = start != nullptr ? icalproperty_get_dtstart(start) : icaltime_null_time();
    if (startTime.is_date)
        return {dateOf(DayDate::containing(date, calendar)), std::nullopt};
    if (icaltime_is_utc(startTime))
        return {timeIn(date, PlatformTimeZone::utc()), std::nullopt};
    std::optional<std::string> tzid;
    if (start != nullptr)
        if (icalparameter* parameter = icalproperty_get_first_parameter(start, ICAL_TZID_PARAMETER))
            if (const char* name = icalparameter_get_tzid(parameter))
                tzid = std::string(name);
    icaltimezone* zone = tzid ? zoneNamed(tzid->c_str()) : nullptr;
    icaltimetype time = zone != nullptr
                            ? icaltime_from_timet_with_zone(static_cast<time_t>(wholeSecondsSince1970(date)), 0, zone)
                            : floatingTime(date, calendar.timeZone());
    time.zone = nullptr;
    time.is_date = 0;
    return {time, tzid};
}

std::string Writes::ridFor(icalcomponent* master, Instant date, const PlatformCalendar& calendar)
{
    const auto [rid, tzid] = recurrenceIdFor(master, date, calendar);
    if (rid.is_date)
        return ridText(rid);
    return ridText(timeIn(date, PlatformTimeZone::utc()));
}

NativeComponent Writes::occurrenceComponent(Client& client, icalcomponent* master, const std::string& uid,
                                            const EventRecord& series, const EventRecord& occurrence,
                                            const PlatformCalendar& calendar, const ReadContext& context)
{
    const Instant date = occurrence.occurrenceDate.value_or(occurrence.start);
    for (const auto& detached : clients_.detachedOf(client, uid)) {
        if (auto rid = recurrenceIdOf(detached.get()))
            if (instantOf(*rid, context.calendar) == date)
                return cloneNative(detached.get());
    }
    NativeComponent component = cloneNative(master);
    removeRepetition(component.get());
    // Alarms, attendees and the rest stay; only times are the occurrence's.
    EventRecord times = series;
    times.start = occurrence.start;
    times.end = occurrence.end;
    applyEvent(times, series, component.get(), calendar, context.resolveZone);
    auto [rid, tzid] = recurrenceIdFor(master, date, calendar);
    icalproperty* property = icalproperty_new_recurrenceid(rid);
    if (rid.is_date)
        icalproperty_add_parameter(property, icalparameter_new_value(ICAL_VALUE_DATE));
    else if (tzid)
        icalproperty_add_parameter(property, icalparameter_new_tzid(tzid->c_str()));
    icalcomponent_add_property(component.get(), property);
    return component;
}

// Ends a series before an occurrence in the stored master itself, whatever
// the backend offers: EDS's local calendar answers a this-and-future removal
// from what it holds in memory, while the file it reloads from has lost the
// whole series. Later detached occurrences go first (a failure then leaves a
// series that still has its future, never one without its past), then the
// master is saved with every rule ended before the occurrence and its later
// EXDATEs and RDATEs dropped, so nothing of the future stays with it.
void Writes::truncate(Client& client, icalcomponent* master, const std::string& uid, Instant date,
                      const PlatformCalendar& calendar, const std::string& notFoundText)
{
    const ReadContext context = clients_.readContext(client, calendar);
    std::vector<std::string> later;
    for (const auto& detached : clients_.detachedOf(client, uid))
        if (auto detachedRid = recurrenceIdOf(detached.get()))
            if (instantOf(*detachedRid, calendar) >= date)
                later.push_back(ridText(*detachedRid));
    // Only the detached component goes where the backend can: a removal of
    // this occurrence alone also adds an EXDATE to the master, which the
    // master saved below no longer has.
    const ECalObjModType onlyThis = clients_.hasCapability(client, E_CAL_STATIC_CAPABILITY_REMOVE_ONLY_THIS)
                                        ? E_CAL_OBJ_MOD_ONLY_THIS
                                        : E_CAL_OBJ_MOD_THIS;
    for (const auto& text : later)
        remove(client, uid, text, onlyThis, notFoundText);

    NativeComponent series = cloneNative(master);
    SeriesCut::endBefore(series.get(), date, context);
    modify(client, series.get(), E_CAL_OBJ_MOD_ALL, notFoundText);
}

void Writes::copyEvent(Client& from, Client& to, icalcomponent* master, const std::string& uid,
                       const std::string& notFoundText)
{
    create(to, master, notFoundText);
    std::vector<NativeComponent> copies;
    for (const auto& detached : clients_.detachedOf(from, uid))
        copies.push_back(cloneNative(detached.get()));
    for (const auto& detached : copies)
        modify(to, detached.get(), E_CAL_OBJ_MOD_THIS, notFoundText);
}

std::string Writes::saveWhole(const Loaded& loaded, Client& target, icalcomponent* updated, const EventRecord& record,
                              const std::string& notFoundText)
{
    Client& source = *loaded.client;
    if (&source == &target) {
        modify(source, updated, E_CAL_OBJ_MOD_ALL, notFoundText);
        return record.identifier;
    }
    copyEvent(source, target, updated, loaded.uid, notFoundText);
    remove(source, loaded.uid, std::nullopt, E_CAL_OBJ_MOD_ALL, notFoundText);
    return itemIdentifier(record.calendarIdentifier, loaded.uid);
}

std::string Writes::saveEvent(const EventRecord& record, EventSpan span)
{
    clients_.forgetUnwatched();
    const PlatformCalendar calendar = makeCalendar_();
    if (record.identifier.empty())
        return createEvent(record, calendar);

    const std::string notFound = record.itemKey().string();
    Loaded loaded = loadForWrite(record.identifier, false, notFound);
    const ReadContext context = clients_.readContext(*loaded.client, calendar);
    EventRecord stored = readEvent(loaded.component.get(), context);
    const EventChange change{record,
                             calendar,
                             notFound,
                             std::move(loaded),
                             clients_.writableClient(record.calendarIdentifier, false),
                             context,
                             std::move(stored),
                             record.occurrenceDate.value_or(record.start)};

    if (!hasRecurrences(change.loaded.component.get()) || !change.stored.recurrenceRule)
        return saveWholeEvent(change);
    if (span == EventSpan::futureEvents && change.date <= change.stored.start)
        return saveWholeSeries(change);
    if (span == EventSpan::futureEvents && record.newItemIdentity)
        if (auto retried = saveRetriedSplit(change))
            return *retried;
    if (span == EventSpan::thisEvent)
        return saveOccurrence(change);
    return saveSplit(change);
}

std::string Writes::createEvent(const EventRecord& record, const PlatformCalendar& calendar)
{
    Client& target = clients_.writableClient(record.calendarIdentifier, false);
    const std::string uid = createOnce(target, record.newItemIdentity, [&](icalcomponent* component, bool stored) {
        if (!stored) {
            applyEvent(record, std::nullopt, component, calendar);
            return;
        }
        const ReadContext context = clients_.readContext(target, calendar);
        applyEvent(record, readEvent(component, context), component, calendar, context.resolveZone);
    });
    return itemIdentifier(record.calendarIdentifier, uid);
}

std::string Writes::saveWholeEvent(const EventChange& change)
{
    NativeComponent updated = cloneNative(change.loaded.component.get());
    applyEvent(change.record, change.stored, updated.get(), change.calendar, change.context.resolveZone);
    return saveWhole(change.loaded, change.target, updated.get(), change.record, change.notFound);
}

std::string Writes::saveWholeSeries(const EventChange& change)
{
    NativeComponent updated = cloneNative(change.loaded.component.get());
    EventRecord before = change.stored;
    before.occurrenceDate = change.record.occurrenceDate;
    applyEvent(change.record, before, updated.get(), change.calendar, change.context.resolveZone);
    return saveWhole(change.loaded, change.target, updated.get(), change.record, change.notFound);
}

// A split tried before under the record's identity stored its new series
// (and may have ended this one already, so the occurrence is gone from it):
// that series becomes what the record says, and this one ends.
std::optional<std::string> Writes::saveRetriedSplit(const EventChange& change)
{
    const EventRecord& record = change.record;
    StoredRead earlier = clients_.storedComponent(change.target, *record.newItemIdentity);
    if (earlier.timedOut)
        failUnansweredRead();
    if (!earlier.component || icalcomponent_isa(earlier.component->get()) != ICAL_VEVENT_COMPONENT)
        return std::nullopt;
    NativeComponent updated = cloneNative(earlier.component->get());
    const ReadContext targetContext = clients_.readContext(change.target, change.calendar);
    const EventRecord was = readEvent(updated.get(), targetContext);
    EventRecord written = record;
    // The series' rule as the earlier attempt wrote it (each COUNT less the
    // occurrences before the split) stays, unless the record's rule is
    // another.
    if (written.recurrenceRule && was.recurrenceRule &&
        (written.recurrenceRule->unread || *written.recurrenceRule == *was.recurrenceRule ||
         SeriesCut::ruleGoingOnFrom(*written.recurrenceRule, change.stored.start, change.date, change.calendar) ==
             *was.recurrenceRule))
        written.recurrenceRule = was.recurrenceRule;
    applyEvent(written, was, updated.get(), change.calendar, targetContext.resolveZone);
    if (!written.recurrenceRule)
        removeRepetition(updated.get());
    modify(change.target, updated.get(), E_CAL_OBJ_MOD_ALL, change.notFound);
    endingOldSeries([&] {
        truncate(*change.loaded.client, change.loaded.component.get(), change.loaded.uid, change.date, change.calendar,
                 change.notFound);
    });
    return itemIdentifier(record.calendarIdentifier, *record.newItemIdentity);
}

std::pair<NativeComponent, EventRecord> Writes::occurrenceToChange(const EventChange& change)
{
    Client& source = *change.loaded.client;
    icalcomponent* master = change.loaded.component.get();
    auto occurrence = reads_.occurrenceAt(source, master, change.context, change.date);
    if (!occurrence)
        throw EventServiceError::itemNotFound(change.notFound);
    NativeComponent component = occurrenceComponent(source, master, change.loaded.uid, change.stored, *occurrence,
                                                    change.calendar, change.context);
    return {std::move(component), std::move(*occurrence)};
}

std::string Writes::saveOccurrence(const EventChange& change)
{
    const EventRecord& record = change.record;
    Client& source = *change.loaded.client;
    auto [component, before] = occurrenceToChange(change);
    before.recurrenceRule = record.recurrenceRule;
    applyEvent(record, before, component.get(), change.calendar, change.context.resolveZone);
    if (&source == &change.target) {
        modify(source, component.get(), E_CAL_OBJ_MOD_THIS, change.notFound);
        return record.identifier;
    }
    // The occurrence leaves its series as an event of its own.
    removeAll(component.get(), ICAL_RECURRENCEID_PROPERTY);
    const std::string newUidText = newUid();
    icalcomponent_set_uid(component.get(), newUidText.c_str());
    create(change.target, component.get(), change.notFound);
    remove(source, change.loaded.uid, ridFor(change.loaded.component.get(), change.date, change.calendar),
           E_CAL_OBJ_MOD_THIS, change.notFound);
    return itemIdentifier(record.calendarIdentifier, newUidText);
}

// This and later occurrences: a new series from this occurrence on, saved
// before the old series is ended just before it, under the identity the
// caller gave it, the same at every attempt: a split retried after one whose
// answer was lost finds the series that one stored (saveRetriedSplit) and
// never stores a second. With the series' own rule the new series takes
// over the master's rules as stored, so it ends where the series ended.
std::string Writes::saveSplit(const EventChange& change)
{
    const EventRecord& record = change.record;
    icalcomponent* master = change.loaded.component.get();
    auto [component, before] = occurrenceToChange(change);
    removeAll(component.get(), ICAL_RECURRENCEID_PROPERTY);
    const std::string newUidText = record.newItemIdentity.value_or(newUid());
    icalcomponent_set_uid(component.get(), newUidText.c_str());
    const bool sameRule = record.recurrenceRule && change.stored.recurrenceRule &&
                          *record.recurrenceRule == *change.stored.recurrenceRule;
    before.recurrenceRule = std::nullopt;
    applyEvent(record, before, component.get(), change.calendar, change.context.resolveZone);
    if (!record.recurrenceRule)
        removeRepetition(component.get());
    else if (sameRule)
        SeriesCut::carryRules(master, component.get(), change.date, change.context);
    bool storedAlready = false;
    create(change.target, component.get(), change.notFound, &storedAlready);
    if (storedAlready)
        modify(change.target, component.get(), E_CAL_OBJ_MOD_ALL, change.notFound);
    endingOldSeries([&] {
        truncate(*change.loaded.client, master, change.loaded.uid, change.date, change.calendar, change.notFound);
    });
    return itemIdentifier(record.calendarIdentifier, newUidText);
}

void Writes::removeEvent(const ItemKey& key, EventSpan span)
{
    clients_.forgetUnwatched();
    const PlatformCalendar calendar = makeCalendar_();
    const std::string notFound = key.string();
    const Loaded loaded = loadForWrite(key.identifier, false, notFound);
    icalcomponent* master = loaded.component.get();
    Client& client = *loaded.client;
    const ReadContext context = clients_.readContext(client, calendar);
    const EventRecord stored = readEvent(master, context);
    if (!hasRecurrences(master) || !key.occurrenceDate) {
        remove(client, loaded.uid, std::nullopt, E_CAL_OBJ_MOD_ALL, notFound);
        return;
    }
    const Instant date = *key.occurrenceDate;
    if (span == EventSpan::futureEvents) {
        if (date <= stored.start)
            remove(client, loaded.uid, std::nullopt, E_CAL_OBJ_MOD_ALL, notFound);
        else
            truncate(client, master, loaded.uid, date, calendar, notFound);
        return;
    }
    if (!reads_.occurrenceAt(client, master, context, date))
        throw EventServiceError::itemNotFound(notFound);
    remove(client, loaded.uid, ridFor(master, date, calendar), E_CAL_OBJ_MOD_THIS, notFound);
}

} // namespace vantrel::eds
