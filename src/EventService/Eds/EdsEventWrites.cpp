// The event writes of the EDS store: new events, changes to a whole event or
// series, to one occurrence or to this and later occurrences, moves between
// calendars, and removals.
#include "EventService/Eds/EdsWrites.h"

#include "CalendarCore/Recurrence/RecurrenceExpander.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/DayRange.h"
#include "EventService/Records/EventServiceError.h"

#include <algorithm>
#include <string_view>

namespace vantrel::eds {

namespace {

// The store's rules of a series as they go on from `date`: each COUNT less
// that rule's own occurrences before it (at least one stays), counted by
// libical's iterator from the series' start, as the store counts them.
std::vector<std::string> storedRulesFrom(const std::vector<std::string>& texts, icalcomponent* master, Instant date,
                                         const ReadContext& context)
{
    const auto start = timeProperty(master, ICAL_DTSTART_PROPERTY, &context);
    std::vector<std::string> result;
    for (const std::string& text : texts) {
        icalproperty* property = icalproperty_new_from_string(("RRULE:" + text).c_str());
        if (property == nullptr) {
            result.push_back(text);
            continue;
        }
        icalrecurrencetype rule = icalproperty_get_rrule(property);
        icalrecur_iterator* walk = rule.count > 0 && start ? icalrecur_iterator_new(rule, *start) : nullptr;
        if (walk != nullptr) {
            int earlier = 0;
            for (icaltimetype at = icalrecur_iterator_next(walk);
                 !icaltime_is_null_time(at) && instantOf(at, context.calendar) < date;
                 at = icalrecur_iterator_next(walk))
                ++earlier;
            icalrecur_iterator_free(walk);
            rule.count = std::max(rule.count - earlier, 1);
        }
        result.push_back(ruleText(rule));
        icalproperty_free(property);
    }
    return result;
}

// A series' rule as it goes on from `date` in a series of its own: a COUNT
// less the rule's occurrences from `seriesStart` to the day before (at
// least one stays).
RecurrenceRule ruleGoingOnFrom(RecurrenceRule rule, Instant seriesStart, Instant date, const PlatformCalendar& calendar)
{
    if (rule.unread)
        return rule;
    if (auto count = rule.end.countValue()) {
        const DayDate firstDay = DayDate::containing(seriesStart, calendar);
        const DayDate dateDay = DayDate::containing(date, calendar);
        std::int64_t earlier = 0;
        if (auto range = DayRange::make(firstDay, dateDay.addingDays(-1)))
            earlier = static_cast<std::int64_t>(RecurrenceExpander::occurrences(rule, firstDay, *range, *count).size());
        rule.end = RecurrenceRule::End::count(std::max<std::int64_t>(*count - earlier, 1));
    }
    return rule;
}

// The rule of `property` with its COUNT left out.
std::string ruleWithoutCount(icalproperty* property)
{
    icalrecurrencetype rule = icalproperty_get_rrule(property);
    rule.count = 0;
    return ruleText(rule);
}

// The end EDS works out for a rule's COUNT and keeps with it: the start of
// its last occurrence.
const char* storedEndOf(icalproperty* property)
{
    for (icalparameter* parameter = icalproperty_get_first_parameter(property, ICAL_X_PARAMETER); parameter != nullptr;
         parameter = icalproperty_get_next_parameter(property, ICAL_X_PARAMETER)) {
        const char* name = icalparameter_get_xname(parameter);
        if (name != nullptr && std::string_view(name) == "X-EVOLUTION-ENDDATE")
            return icalparameter_get_xvalue(parameter);
    }
    return nullptr;
}

// A series that goes on from one of the master's occurrences with the
// master's rules, each COUNT less the occurrences before it, ends where the
// master ends: each such rule takes the end EDS worked out for the master's.
// EDS works the end of a COUNT out by stepping through every occurrence (for
// a rule that repeats by the minute a million times, seconds of the
// service's time on every save) unless the rule brings it.
void keepStoredEnds(icalcomponent* master, icalcomponent* series)
{
    icalproperty* from = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY);
    icalproperty* to = icalcomponent_get_first_property(series, ICAL_RRULE_PROPERTY);
    for (; from != nullptr && to != nullptr; from = icalcomponent_get_next_property(master, ICAL_RRULE_PROPERTY),
                                             to = icalcomponent_get_next_property(series, ICAL_RRULE_PROPERTY)) {
        const char* end = storedEndOf(from);
        if (end == nullptr || storedEndOf(to) != nullptr || icalproperty_get_rrule(from).count <= 0 ||
            icalproperty_get_rrule(to).count <= 0 || ruleWithoutCount(from) != ruleWithoutCount(to))
            continue;
        icalparameter* kept = icalparameter_new_x(end);
        icalparameter_set_xname(kept, "X-EVOLUTION-ENDDATE");
        icalproperty_add_parameter(to, kept);
    }
}

// The instant a date property (EXDATE, RDATE) names: its date or time, or
// the start of its period, in its own zone; none when unreadable.
std::optional<Instant> namedInstant(icalproperty* property, const ReadContext& context)
{
    icalvalue* value = icalproperty_get_value(property);
    if (value == nullptr)
        return std::nullopt;
    icaltimetype time = icaltime_null_time();
    switch (icalvalue_isa(value)) {
    case ICAL_DATETIMEPERIOD_VALUE: {
        const icaldatetimeperiodtype both = icalvalue_get_datetimeperiod(value);
        time = icaltime_is_null_time(both.time) ? both.period.start : both.time;
        break;
    }
    case ICAL_PERIOD_VALUE:
        time = icalvalue_get_period(value).start;
        break;
    case ICAL_DATE_VALUE:
    case ICAL_DATETIME_VALUE:
        time = icalvalue_get_datetime(value);
        break;
    default:
        return std::nullopt;
    }
    if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time))
        return std::nullopt;
    if (!time.is_date && !icaltime_is_utc(time))
        if (icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER))
            if (const char* name = icalparameter_get_tzid(tzid)) {
                icaltimezone* zone = context.resolveZone ? context.resolveZone(name) : nullptr;
                time.zone = zone != nullptr ? zone : builtinZone(name);
            }
    return instantOf(time, context.calendar);
}

// For a rule with a COUNT of a series starting at `start`: how many of its
// instances come before `date`, counted by libical's iterator from the
// start as the store counts them; none when all of them do (its COUNT ends
// it before).
std::optional<int> instancesBefore(const icalrecurrencetype& rule, const std::optional<icaltimetype>& start,
                                   Instant date, const ReadContext& context)
{
    icalrecur_iterator* walk = start ? icalrecur_iterator_new(rule, *start) : nullptr;
    if (walk == nullptr)
        return 0;
    int earlier = 0;
    icaltimetype at = icalrecur_iterator_next(walk);
    for (; !icaltime_is_null_time(at) && instantOf(at, context.calendar) < date; at = icalrecur_iterator_next(walk))
        ++earlier;
    icalrecur_iterator_free(walk);
    if (icaltime_is_null_time(at))
        return std::nullopt;
    return earlier;
}

// Whether a rule's UNTIL ends it before `date`.
bool untilEndsBefore(const icalrecurrencetype& rule, Instant date, const ReadContext& context)
{
    if (icaltime_is_null_time(rule.until))
        return false;
    // A date UNTIL takes in that whole day.
    const Instant limit = rule.until.is_date
                              ? untilDay(rule.until, context.calendar).addingDays(1).startOfDay(context.calendar)
                              : instantOf(rule.until, context.calendar);
    return limit <= date;
}

// Ends a series' master just before the occurrence at `date`: each rule that
// goes on to it or beyond ends there, a COUNT by counting only the instances
// before it (libical walks a sub-daily rule's UNTIL wrongly from within a
// series), any other with an UNTIL in the form RFC 5545 asks for the
// series' DTSTART (the day before for a date, a wall time for a floating
// start, else the second before in UTC); the EXDATEs and RDATEs from it on
// go.
void endSeriesBefore(icalcomponent* master, Instant date, const PlatformCalendar& calendar, const ReadContext& context)
{
    const auto start = timeProperty(master, ICAL_DTSTART_PROPERTY, &context);
    const Instant last = addingSeconds(date, std::int64_t{-1});
    icaltimetype until = timeIn(last, PlatformTimeZone::utc());
    if (start && start->is_date)
        until = dateOf(DayDate::containing(date, calendar).addingDays(-1));
    else if (start && isFloating(*start))
        until = floatingTime(last, calendar.timeZone());
    for (icalproperty* property = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY); property != nullptr;
         property = icalcomponent_get_next_property(master, ICAL_RRULE_PROPERTY)) {
        icalrecurrencetype rule = icalproperty_get_rrule(property);
        if (rule.count > 0) {
            const auto earlier = instancesBefore(rule, start, date, context);
            if (!earlier)
                continue;
            if (*earlier > 0) {
                rule.count = *earlier;
            } else {
                rule.count = 0;
                rule.until = until;
            }
        } else if (untilEndsBefore(rule, date, context)) {
            continue;
        } else {
            rule.until = until;
        }
        icalproperty_set_rrule(property, rule);
        // The end EDS worked out for the COUNT it had.
        icalproperty_remove_parameter_by_name(property, "X-EVOLUTION-ENDDATE");
    }
    std::vector<icalproperty*> later;
    for (const icalproperty_kind kind : {ICAL_EXDATE_PROPERTY, ICAL_RDATE_PROPERTY})
        for (icalproperty* property = icalcomponent_get_first_property(master, kind); property != nullptr;
             property = icalcomponent_get_next_property(master, kind))
            if (const auto named = namedInstant(property, context); named && *named >= date)
                later.push_back(property);
    for (icalproperty* property : later) {
        icalcomponent_remove_property(master, property);
        icalproperty_free(property);
    }
}

} // namespace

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
    endSeriesBefore(series.get(), date, calendar, context);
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
    if (record.identifier.empty()) {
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

    const std::string notFound = record.itemKey().string();
    const Loaded loaded = loadForWrite(record.identifier, false, notFound);
    icalcomponent* master = loaded.component.get();
    Client& source = *loaded.client;
    Client& target = clients_.writableClient(record.calendarIdentifier, false);
    const ReadContext context = clients_.readContext(source, calendar);
    const EventRecord stored = readEvent(master, context);

    if (!hasRecurrences(master) || !stored.recurrenceRule) {
        NativeComponent updated = cloneNative(master);
        applyEvent(record, stored, updated.get(), calendar, context.resolveZone);
        return saveWhole(loaded, target, updated.get(), record, notFound);
    }

    const Instant date = record.occurrenceDate.value_or(record.start);
    if (span == EventSpan::futureEvents && date <= stored.start) {
        // The whole series, from its first occurrence.
        NativeComponent updated = cloneNative(master);
        EventRecord before = stored;
        before.occurrenceDate = record.occurrenceDate;
        applyEvent(record, before, updated.get(), calendar, context.resolveZone);
        return saveWhole(loaded, target, updated.get(), record, notFound);
    }

    // A split tried before under the record's identity stored its new series
    // (and may have ended this one already, so the occurrence is gone from
    // it): that series becomes what the record says, and this one ends.
    if (span == EventSpan::futureEvents && record.newItemIdentity) {
        StoredRead earlier = clients_.storedComponent(target, *record.newItemIdentity);
        if (earlier.timedOut)
            failUnansweredRead();
        if (earlier.component && icalcomponent_isa(earlier.component->get()) == ICAL_VEVENT_COMPONENT) {
            NativeComponent updated = cloneNative(earlier.component->get());
            const ReadContext targetContext = clients_.readContext(target, calendar);
            const EventRecord was = readEvent(updated.get(), targetContext);
            EventRecord written = record;
            // The series' rule as the earlier attempt wrote it (each COUNT
            // less the occurrences before the split) stays, unless the
            // record's rule is another.
            if (written.recurrenceRule && was.recurrenceRule &&
                (written.recurrenceRule->unread || *written.recurrenceRule == *was.recurrenceRule ||
                 ruleGoingOnFrom(*written.recurrenceRule, stored.start, date, calendar) == *was.recurrenceRule))
                written.recurrenceRule = was.recurrenceRule;
            applyEvent(written, was, updated.get(), calendar, targetContext.resolveZone);
            if (!written.recurrenceRule)
                removeRepetition(updated.get());
            modify(target, updated.get(), E_CAL_OBJ_MOD_ALL, notFound);
            truncate(source, master, loaded.uid, date, calendar, notFound);
            return itemIdentifier(record.calendarIdentifier, *record.newItemIdentity);
        }
    }

    auto occurrence = reads_.occurrenceAt(source, master, context, date);
    if (!occurrence)
        throw EventServiceError::itemNotFound(notFound);
    NativeComponent component = occurrenceComponent(source, master, loaded.uid, stored, *occurrence, calendar, context);
    EventRecord before = *occurrence;

    if (span == EventSpan::thisEvent) {
        before.recurrenceRule = record.recurrenceRule;
        applyEvent(record, before, component.get(), calendar, context.resolveZone);
        if (&source == &target) {
            modify(source, component.get(), E_CAL_OBJ_MOD_THIS, notFound);
            return record.identifier;
        }
        // The occurrence leaves its series as an event of its own.
        removeAll(component.get(), ICAL_RECURRENCEID_PROPERTY);
        const std::string newUidText = newUid();
        icalcomponent_set_uid(component.get(), newUidText.c_str());
        create(target, component.get(), notFound);
        remove(source, loaded.uid, ridFor(master, date, calendar), E_CAL_OBJ_MOD_THIS, notFound);
        return itemIdentifier(record.calendarIdentifier, newUidText);
    }

    // This and later occurrences: a new series from this occurrence on,
    // saved before the old series is ended just before it, under the
    // identity the caller gave it, the same at every attempt: a split
    // retried after one whose answer was lost finds the series that one
    // stored (above) and never stores a second.
    removeAll(component.get(), ICAL_RECURRENCEID_PROPERTY);
    const std::string newUidText = record.newItemIdentity.value_or(newUid());
    icalcomponent_set_uid(component.get(), newUidText.c_str());
    EventRecord written = record;
    const bool sameRule =
        written.recurrenceRule && stored.recurrenceRule && *written.recurrenceRule == *stored.recurrenceRule;
    if (sameRule && written.recurrenceRule->unread) {
        // Only the store's texts are written for such a rule.
        RecurrenceRule::Unread& unread = *written.recurrenceRule->unread;
        unread.storedTexts = storedRulesFrom(unread.storedTexts, master, date, context);
    } else if (sameRule) {
        written.recurrenceRule = ruleGoingOnFrom(*written.recurrenceRule, stored.start, date, calendar);
    }
    before.recurrenceRule = std::nullopt;
    applyEvent(written, before, component.get(), calendar, context.resolveZone);
    if (!written.recurrenceRule)
        removeRepetition(component.get());
    else if (sameRule)
        keepStoredEnds(master, component.get());
    bool storedAlready = false;
    create(target, component.get(), notFound, &storedAlready);
    if (storedAlready)
        modify(target, component.get(), E_CAL_OBJ_MOD_ALL, notFound);
    truncate(source, master, loaded.uid, date, calendar, notFound);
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
