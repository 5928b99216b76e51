#include "EventService/Eds/EdsReads.h"

#include "EventService/Eds/EdsRuleWalker.h"
#include "EventService/Eds/EdsSeriesExpander.h"
#include "Platform/Log.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <numeric>
#include <set>
#include <string_view>
#include <utility>

namespace vantrel::eds {

namespace {

// `series` is the master read as a record (readEvent): only the times
// differ from one occurrence to the next.
EventRecord occurrenceRecord(const EventRecord& series, icalcomponent* master, const ReadContext& context,
                             const icaltimetype& start, const icaltimetype& end)
{
    EventRecord record = series;
    readEventTimes(record, master, context, start, end);
    record.occurrenceDate = record.start;
    record.isDetached = false;
    return record;
}

EventRecord detachedRecord(icalcomponent* detached, const std::optional<RecurrenceRule>& rule,
                           const ReadContext& context)
{
    EventRecord record = readEvent(detached, context);
    record.recurrenceRule = rule;
    record.isDetached = true;
    return record;
}

struct InstanceCollector {
    std::vector<std::pair<icaltimetype, icaltimetype>> instances;
    std::size_t limit = 0;
    // Set when an instance came past the limit: the expansion stops there.
    bool full = false;
};

gboolean collectInstance(ICalComponent*, ICalTime* start, ICalTime* end, gpointer data, GCancellable*, GError**)
{
    auto* collector = static_cast<InstanceCollector*>(data);
    if (collector->instances.size() >= collector->limit) {
        collector->full = true;
        return FALSE;
    }
    collector->instances.emplace_back(nativeTime(start), nativeTime(end));
    return TRUE;
}

} // namespace

Reads::Reads(Clients& clients, Connection& connection, LastReads& last, std::function<PlatformCalendar()> makeCalendar)
    : clients_(clients), connection_(connection), last_(last), makeCalendar_(std::move(makeCalendar))
{}

std::vector<CalendarInfo> Reads::calendarInfos(bool taskList)
{
    std::vector<CalendarInfo> result;
    const auto sources = clients_.enabledSources(taskList);
    const bool opens = clients_.opensEagerly(taskList);
    const auto unopened = opens ? clients_.openMany(sources, taskList) : std::set<std::string>{};
    for (const auto& source : sources) {
        ESource* raw = source.get();
        CalendarInfo info;
        info.id = e_source_get_uid(raw);
        const char* name = e_source_get_display_name(raw);
        info.title = name != nullptr ? name : "";
        auto* extension =
            static_cast<ESourceSelectable*>(e_source_get_extension(raw, Clients::extensionName(taskList)));
        const char* color = e_source_selectable_get_color(extension);
        info.color = color != nullptr ? colorFromSpec(color).value_or(RGBAColor::neutral) : RGBAColor::neutral;
        const char* backend = e_source_backend_get_backend_name(E_SOURCE_BACKEND(extension));
        info.sourceKind = sourceKindForBackend(backend != nullptr ? backend : "");
        if (const char* parent = e_source_get_parent(raw)) {
            ObjectRef<ESource> account(e_source_registry_ref_source(clients_.registry(), parent));
            if (account)
                if (const char* accountName = e_source_get_display_name(account.get()))
                    info.sourceTitle = accountName;
        }
        if (opens) {
            // A calendar that does not open now (its backend just died, say)
            // keeps what it was last read as; one never read is as far as
            // its source tells (a write to it fails with the store's own
            // message, not as one to a read-only calendar).
            Client* client = unopened.contains(info.id) ? nullptr : clients_.clientFor(raw, taskList);
            info.allowsModifications = client != nullptr
                                           ? !clients_.isReadOnly(*client)
                                           : last_.allowedModifications(info.id, taskList)
                                                 .value_or(Clients::presumablyWritable(raw, info.sourceKind));
        } else if (Client* client = clients_.openClient(info.id, taskList)) {
            info.allowsModifications = !clients_.isReadOnly(*client);
        } else {
            // Not connected to (a task list while reminders are off): as far
            // as the source tells.
            info.allowsModifications = Clients::presumablyWritable(raw, info.sourceKind);
        }
        info.isReminderList = taskList;
        result.push_back(std::move(info));
    }
    last_.rememberCalendars(taskList, result);
    return result;
}

std::optional<std::string> Reads::defaultCalendarID(bool taskList)
{
    ESourceRegistry* registry = clients_.registry();
    if (registry == nullptr)
        return std::nullopt;
    ObjectRef<ESource> source(taskList ? e_source_registry_ref_default_task_list(registry)
                                       : e_source_registry_ref_default_calendar(registry));
    std::optional<std::string> result;
    if (source && e_source_has_extension(source.get(), Clients::extensionName(taskList)) &&
        e_source_registry_check_enabled(registry, source.get()))
        result = std::string(e_source_get_uid(source.get()));
    last_.rememberDefault(taskList, result);
    return result;
}

std::size_t Reads::occurrenceLimit(Instant from, Instant to)
{
    constexpr std::int64_t perDay = 100;
    constexpr std::int64_t secondsPerDay = 86'400;
    const std::int64_t seconds = std::max<std::int64_t>(wholeSecondsSince1970(to) - wholeSecondsSince1970(from), 0);
    const std::int64_t days = std::clamp<std::int64_t>((seconds + secondsPerDay - 1) / secondsPerDay, 1, 100'000);
    return static_cast<std::size_t>(days * perDay);
}

Reads::Instances Reads::instancesOf(Client& client, icalcomponent* master, const ReadContext& context, Instant from,
                                    Instant to, std::size_t limit)
{
    ++counts_.seriesExpanded;
    if (ownExpansion_) {
        auto expander = SeriesExpander::make(master, context);
        if (auto* own = std::get_if<SeriesExpander>(&expander)) {
            if (auto instances = own->instances(from, to, context.calendar)) {
                Instances result{std::move(*instances), false};
                // A few around the edges may lie outside the window.
                if (result.instances.size() > limit + 4) {
                    result.instances.resize(limit + 4);
                    result.cut = true;
                }
                return result;
            }
            expander = std::string("a start in the hours daylight-saving time changes, or a count of more periods "
                                   "than our expander examines");
        } else if (auto walker = RuleWalker::make(master, context)) {
            auto walk = walker->instances(from, to, limit);
            return Instances{std::move(walk.instances), walk.cut};
        }
        Log::debug([&] {
            const char* uid = icalcomponent_get_uid(master);
            return "events: the calendar service expands series " + std::string(uid != nullptr ? uid : "") +
                   " of calendar " + client.uid + ": it has " + std::get<std::string>(expander);
        });
    }
    return edsInstancesOf(client, master, from, to, context.calendar, limit);
}

Reads::Instances Reads::edsInstancesOf(Client& client, icalcomponent* master, Instant from, Instant to,
                                       const PlatformCalendar& calendar, std::size_t limit)
{
    ++counts_.seriesExpandedByService;
    InstanceCollector collector;
    // A few around the edges may lie outside the window.
    collector.limit = limit + 4;
    ObjectRef<ICalComponent> component = glibComponent(master);
    if (!component)
        return {};
    ObjectRef<ICalTime> start(i_cal_time_new_from_timet_with_zone(static_cast<time_t>(wholeSecondsSince1970(from)), 0,
                                                                  i_cal_timezone_get_utc_timezone()));
    ObjectRef<ICalTime> end(i_cal_time_new_from_timet_with_zone(static_cast<time_t>(wholeSecondsSince1970(to)), 0,
                                                                i_cal_timezone_get_utc_timezone()));
    ObjectRef<ICalTimezone> defaultZone(i_cal_timezone_get_builtin_timezone(calendar.timeZone().identifier().c_str()));
    // Rules that take long to expand, and time zone look-ups that wait on the
    // service, give up with the read limit.
    const bool finished = clients_.watchdog().guard(clients_.readLimit(), [&](GCancellable* cancellable) {
        return e_cal_recur_generate_instances_sync(component.get(), start.get(), end.get(), &collectInstance,
                                                   &collector, e_cal_client_tzlookup_cb, client.client,
                                                   defaultZone ? defaultZone.get() : nullptr, cancellable, nullptr);
    });
    return Instances{std::move(collector.instances), collector.full || !finished};
}

bool Reads::endsBefore(icalcomponent* master, const ReadContext& context, Instant from)
{
    // Only a series of one rule whose end is known without expanding it: its
    // UNTIL, or the end EDS worked out for its COUNT and keeps with the rule.
    if (icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY) != nullptr)
        return false;
    icalproperty* ruleProperty = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY);
    if (ruleProperty == nullptr || icalcomponent_get_next_property(master, ICAL_RRULE_PROPERTY) != nullptr)
        return false;
    std::optional<Instant> lastStart;
    const icalrecurrencetype rule = icalproperty_get_rrule(ruleProperty);
    if (!icaltime_is_null_time(rule.until)) {
        icaltimetype until = rule.until;
        // A date or floating UNTIL may be a day later in some zone.
        lastStart = addingSeconds(instantOf(until, context.calendar), std::int64_t{86'400});
    } else if (rule.count > 0) {
        for (icalparameter* parameter = icalproperty_get_first_parameter(ruleProperty, ICAL_X_PARAMETER);
             parameter != nullptr; parameter = icalproperty_get_next_parameter(ruleProperty, ICAL_X_PARAMETER)) {
            const char* name = icalparameter_get_xname(parameter);
            const char* value = icalparameter_get_xvalue(parameter);
            if (name == nullptr || value == nullptr || std::string_view(name) != "X-EVOLUTION-ENDDATE")
                continue;
            const icaltimetype end = icaltime_from_string(value);
            if (!icaltime_is_null_time(end) && icaltime_is_valid_time(end))
                lastStart = addingSeconds(instantOf(end, context.calendar), std::int64_t{86'400});
        }
    }
    if (!lastStart)
        return false;
    // The longest an instance may run is its length; DTSTART itself is one.
    const auto start = timeProperty(master, ICAL_DTSTART_PROPERTY, &context);
    if (!start)
        return false;
    const EventRecord record = readEvent(master, context);
    const std::int64_t length =
        std::max<std::int64_t>(wholeSecondsSince1970(record.end) - wholeSecondsSince1970(record.start), 0);
    const Instant latest = std::max(*lastStart, instantOf(*start, context.calendar));
    return addingSeconds(latest, length + std::int64_t{86'400}) < from;
}

bool Reads::seriesOccurrences(Client& client, icalcomponent* master, const ReadContext& context, Instant from,
                              Instant to, std::vector<EventRecord>& out, std::vector<Instant>* moved)
{
    const char* uidText = icalcomponent_get_uid(master);
    const std::string uid = uidText != nullptr ? uidText : "";
    // The master read as a record only when the window holds any of its
    // occurrences: most of a calendar's series (a year's birthdays) have
    // none in a week.
    std::optional<EventRecord> read;
    const auto series = [&]() -> const EventRecord& {
        if (!read)
            read = readEvent(master, context);
        return *read;
    };
    std::set<Instant> detachedDates;
    for (const auto& detached : clients_.detachedOf(client, uid)) {
        EventRecord record = detachedRecord(detached.get(), series().recurrenceRule, context);
        if (record.occurrenceDate)
            detachedDates.insert(*record.occurrenceDate);
        if (overlaps(record, from, to))
            out.push_back(std::move(record));
    }
    const std::size_t limit = occurrenceLimit(from, to);
    auto generated = instancesOf(client, master, context, from, to, limit);
    std::size_t listed = 0;
    for (const auto& [start, end] : generated.instances) {
        EventRecord record = occurrenceRecord(series(), master, context, start, end);
        if (detachedDates.contains(record.start) || !overlaps(record, from, to))
            continue;
        if (listed == limit) {
            generated.cut = true;
            break;
        }
        out.push_back(std::move(record));
        ++listed;
    }
    if (generated.cut)
        Log::debug([&] {
            return "events: series " + uid + " of calendar " + client.uid + " has more occurrences from " +
                   isoTime(from) + " to " + isoTime(to) + " than can be shown; listing the first " +
                   std::to_string(listed);
        });
    if (moved != nullptr)
        moved->assign(detachedDates.begin(), detachedDates.end());
    return generated.cut;
}

void Reads::eventsOf(Client& client, GSList* components, const ReadContext& context, Instant from, Instant to,
                     std::optional<std::uint64_t> askedAt, std::vector<EventRecord>& out)
{
    std::set<std::string> series;
    std::vector<icalcomponent*> masters;
    std::vector<icalcomponent*> loose;
    for (GSList* item = components; item != nullptr; item = item->next) {
        icalcomponent* component = nativeOf(static_cast<ICalComponent*>(item->data));
        if (icalcomponent_isa(component) != ICAL_VEVENT_COMPONENT)
            continue;
        if (recurrenceIdOf(component)) {
            loose.push_back(component);
            continue;
        }
        if (!hasRecurrences(component)) {
            EventRecord record = readEvent(component, context);
            if (overlaps(record, from, to))
                out.push_back(std::move(record));
            continue;
        }
        // Every series of the calendar comes (see events()); those known to
        // have ended before the window need no expanding (a detached
        // occurrence of one moved into it is read as those of series
        // outside the window are).
        if (endsBefore(component, context, from))
            continue;
        if (const char* uid = icalcomponent_get_uid(component))
            series.insert(uid);
        masters.push_back(component);
    }
    // The detached occurrences of every series, and the masters of detached
    // occurrences whose series lies outside the range: all in this answer.
    std::vector<std::string> uids(series.begin(), series.end());
    std::map<std::string, NativeComponent> outsideMasters;
    for (icalcomponent* component : loose)
        if (const char* uid = icalcomponent_get_uid(component); uid != nullptr && !series.contains(uid)) {
            uids.emplace_back(uid);
            outsideMasters[uid];
        }
    clients_.keepDetached(client, uids, components, &outsideMasters);
    for (icalcomponent* component : masters) {
        const char* uidText = icalcomponent_get_uid(component);
        const std::string uid = uidText != nullptr ? uidText : "";
        if (watched(client) && !uid.empty())
            if (const auto* kept = client.reads.items().occurrences(uid, from, to, context.calendar)) {
                out.insert(out.end(), kept->begin(), kept->end());
                continue;
            }
        const std::size_t first = out.size();
        std::vector<Instant> moved;
        const bool cut = seriesOccurrences(client, component, context, from, to, out, &moved);
        if (watched(client) && !uid.empty() && askedAt && client.reads.unchangedSince(uid, *askedAt))
            client.reads.items().keepOccurrences(
                uid, from, to, context.calendar,
                std::vector<EventRecord>(out.begin() + static_cast<std::ptrdiff_t>(first), out.end()), !cut,
                std::move(moved));
    }
    // Detached occurrences whose series lies outside the range.
    for (icalcomponent* component : loose) {
        const char* uid = icalcomponent_get_uid(component);
        if (uid == nullptr || series.contains(uid))
            continue;
        series.insert(uid);
        NativeComponent master = std::move(outsideMasters[uid]);
        if (!master) {
            StoredRead stored = clients_.storedComponent(client, uid);
            if (stored.component)
                master = std::move(*stored.component);
        }
        const auto rule = master ? readEvent(master.get(), context).recurrenceRule : std::nullopt;
        for (const auto& detached : clients_.detachedOf(client, uid)) {
            EventRecord record = detachedRecord(detached.get(), rule, context);
            if (overlaps(record, from, to))
                out.push_back(std::move(record));
        }
    }
}

Reads::WindowQueries Reads::windowQueries(Instant from, Instant to)
{
    const std::string range =
        "(occur-in-time-range? (make-time \"" + isoTime(from) + "\") (make-time \"" + isoTime(to) + "\"))";
    // "has-recurrences?" holds for detached occurrences too. The range
    // comes last: the service checks it only where the first part holds.
    return WindowQueries{{"(and (not (has-recurrences?)) " + range + ")", "(has-recurrences?)"},
                         "(or (has-recurrences?) " + range + ")"};
}

EventRecordList Reads::events(Instant from, Instant to,
                              const std::optional<std::vector<std::string>>& calendarIdentifiers,
                              std::vector<std::string>& unread)
{
    clients_.forgetUnwatched();
    // The read that was expected is here: calendars that open later are
    // asked when they are read.
    clients_.expect({});
    EventRecordList result;
    const PlatformCalendar calendar = makeCalendar_();
    std::vector<ObjectRef<ESource>> sources;
    if (calendarIdentifiers) {
        for (const auto& identifier : *calendarIdentifiers)
            if (auto source = clients_.sourceFor(identifier, false))
                sources.push_back(std::move(source));
    } else {
        sources = clients_.enabledSources(false);
    }
    const auto unopened = clients_.openMany(sources, false);
    const WindowQueries queries = windowQueries(from, to);
    // A calendar read for this window before is answered from that read:
    // as it was when none of its items changed since, else with the changed
    // items read again alone. The others are all asked at once: the
    // services answer them side by side while the answers that came are
    // read here.
    std::vector<EventRecordList::Block> unchanged(sources.size());
    std::vector<std::size_t> toRead;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const char* uid = e_source_get_uid(sources[i].get());
        if (unopened.contains(uid))
            continue;
        if (Client* open = clients_.openClient(uid, false))
            unchanged[i] = fromKept(*open, from, to, calendar, queries.changed);
        if (!unchanged[i])
            toRead.push_back(i);
    }
    // Both queries of every calendar to read: asked as it connected when
    // this read was expected, else now.
    const std::vector<std::string> parts(queries.parts.begin(), queries.parts.end());
    std::vector<std::vector<AskedQuery>> asked(toRead.size());
    for (std::size_t next = 0; next < toRead.size(); ++next) {
        ESource* source = sources[toRead[next]].get();
        if (Client* open = clients_.openClient(e_source_get_uid(source), false))
            asked[next] = Clients::takeEarly(*open, parts);
        if (asked[next].size() == parts.size()) {
            ++counts_.calendarsAskedAsOpened;
        } else {
            asked[next].clear();
            for (const auto& part : parts)
                asked[next].push_back(clients_.ask(source, false, part.c_str()));
        }
    }
    // Each calendar's events, read as it answers (the services answer side
    // by side while the answers that came are read here); kept in the
    // calendars' order. None: not read.
    std::vector<EventRecordList::Block> read(sources.size());
    const auto answered = [&asked](std::size_t next) {
        return std::all_of(asked[next].begin(), asked[next].end(),
                           [](const AskedQuery& query) { return query.answered(); });
    };
    std::vector<std::size_t> waiting(toRead.size());
    std::iota(waiting.begin(), waiting.end(), std::size_t{0});
    while (!waiting.empty()) {
        // None answered within the read time-out: every calendar still
        // waited for is too slow (each had that long since it was asked).
        if (!clients_.awaitAnswers([&] { return std::any_of(waiting.begin(), waiting.end(), answered); }))
            for (const std::size_t next : waiting)
                for (auto& query : asked[next])
                    query.giveUp();
        auto chosen = std::find_if(waiting.begin(), waiting.end(), answered);
        if (chosen == waiting.end())
            chosen = waiting.begin();
        const std::size_t next = *chosen;
        waiting.erase(chosen);
        const std::size_t i = toRead[next];
        GSList* components = nullptr;
        std::optional<std::uint64_t> stamp;
        Client* client = nullptr;
        for (std::size_t part = 0; part < parts.size(); ++part) {
            GSList* answer = nullptr;
            std::optional<std::uint64_t> askedAt;
            client = clients_.answer(asked[next][part], sources[i].get(), false, parts[part].c_str(), &answer, askedAt);
            if (client == nullptr)
                break;
            components = g_slist_concat(components, answer);
            // Kept as of the older question; not kept when one came the
            // long way.
            if (part == 0)
                stamp = askedAt;
            else if (stamp && askedAt)
                stamp = std::min(*stamp, *askedAt);
            else
                stamp.reset();
        }
        if (client == nullptr) {
            g_slist_free_full(components, g_object_unref);
            continue;
        }
        ++counts_.calendarsRead;
        ++counts_.calendarsReadWhole;
        std::vector<EventRecord> records;
        eventsOf(*client, components, clients_.readContext(*client, calendar), from, to, stamp, records);
        g_slist_free_full(components, g_object_unref);
        read[i] = EventRecordList::block(std::move(records));
        if (stamp)
            clients_.keepEvents(*client, *stamp, from, to, calendar, read[i]);
    }
    bool allRead = true;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const char* uid = e_source_get_uid(sources[i].get());
        if (unchanged[i]) {
            // Its last reads still hold this window (they keep more windows
            // than the client does).
            result.append(std::move(unchanged[i]));
        } else if (read[i]) {
            last_.remember(uid, from, to, read[i]);
            result.append(std::move(read[i]));
        } else {
            // Tried again after a while (longer while it stays unread), so
            // that its days are read again once the service answers, not
            // when some calendar next changes.
            connection_.scheduleRetry();
            allRead = false;
            unread.emplace_back(uid);
            // Unreadable for now: its last items stay shown.
            if (auto last = last_.events(uid, from, to))
                result.append(std::move(*last));
        }
    }
    if (allRead)
        connection_.readSucceeded();
    return result;
}

EventRecordList::Block Reads::fromKept(Client& client, Instant from, Instant to, const PlatformCalendar& calendar,
                                       const std::string& windowQuery)
{
    if (const auto* kept = clients_.keptEvents(client, from, to, calendar)) {
        auto changed = client.reads.changedSince(kept->stamp);
        if (changed.empty())
            return kept->records;
        auto taken = clients_.takeEvents(client, from, to, calendar);
        return withChangedItems(client, std::move(taken->records), std::move(changed), from, to, calendar, windowQuery);
    }
    auto covering = clients_.coveringEvents(client, from, to, calendar);
    if (!covering)
        return nullptr;
    return withChangedItems(client, std::move(covering->records), client.reads.changedSince(covering->stamp), from, to,
                            calendar, windowQuery);
}

EventRecordList::Block Reads::withChangedItems(Client& client, EventRecordList::Block base,
                                               std::vector<std::string> uids, Instant from, Instant to,
                                               const PlatformCalendar& calendar, const std::string& windowQuery)
{
    // Past this many changed items, one query of the whole calendar.
    constexpr std::size_t itemsReadAlone = 200;
    if (uids.size() > itemsReadAlone)
        return nullptr;
    if (uids.empty()) {
        clients_.keepEvents(client, client.reads.stamp(), from, to, calendar, base);
        last_.remember(client.uid, from, to, base);
        return base;
    }
    // What the whole read asks for, of the changed items only: the same
    // components for them, so the same records.
    GString* query = g_string_new("(and (or");
    for (const auto& uid : uids) {
        g_string_append(query, " (uid? ");
        e_sexp_encode_string(query, uid.c_str());
        g_string_append_c(query, ')');
    }
    g_string_append(query, ") ");
    g_string_append(query, windowQuery.c_str());
    g_string_append_c(query, ')');
    const std::uint64_t askedAt = client.reads.stamp();
    GSList* components = nullptr;
    const bool answered = clients_.watchdog().guard(clients_.readLimit(), [&](GCancellable* cancellable) {
        return e_cal_client_get_object_list_sync(client.client, query->str, &components, cancellable, nullptr);
    });
    g_string_free(query, TRUE);
    // The whole calendar is read instead (which tells what went wrong).
    if (!answered)
        return nullptr;
    ++counts_.calendarsRead;
    counts_.itemsReadAgain += static_cast<std::int64_t>(uids.size());
    clients_.readAgainAs(client, components);
    std::vector<EventRecord> fresh;
    eventsOf(client, components, clients_.readContext(client, calendar), from, to, askedAt, fresh);
    g_slist_free_full(components, g_object_unref);

    // The changed items' records take the place of their old ones, so the
    // others keep their order; new items come last.
    std::map<std::string, std::vector<std::size_t>> freshOf;
    for (const auto& uid : uids)
        freshOf[itemIdentifier(client.uid, uid)];
    for (std::size_t index = 0; index < fresh.size(); ++index)
        freshOf[fresh[index].identifier].push_back(index);
    std::vector<EventRecord> records;
    records.reserve(base->size() + fresh.size());
    const auto place = [&](const std::string& identifier) {
        const auto found = freshOf.find(identifier);
        if (found == freshOf.end())
            return false;
        for (const std::size_t index : found->second)
            records.push_back(std::move(fresh[index]));
        found->second.clear();
        return true;
    };
    // The base may be held elsewhere still (an earlier answer): copied.
    for (const auto& record : *base)
        if (!place(record.identifier))
            records.push_back(record);
    for (std::size_t index = 0; index < fresh.size(); ++index)
        if (freshOf.contains(fresh[index].identifier))
            place(fresh[index].identifier);
    auto block = EventRecordList::block(std::move(records));
    clients_.keepEvents(client, askedAt, from, to, calendar, block);
    last_.remember(client.uid, from, to, block);
    return block;
}

void Reads::readAgain(const std::string& uid, const std::vector<Client::Window>& windows)
{
    const PlatformCalendar calendar = makeCalendar_();
    for (const auto& window : windows) {
        const Client* client = clients_.openClient(uid, false);
        if (client == nullptr || !watched(*client))
            return;
        if (!(window.calendar == calendar) || clients_.keptEvents(*client, window.from, window.to, calendar))
            continue;
        std::vector<std::string> unread;
        events(window.from, window.to, std::vector<std::string>{uid}, unread);
    }
}

std::optional<EventRecord> Reads::occurrenceAt(Client& client, icalcomponent* master, const ReadContext& context,
                                               Instant date)
{
    // A detached occurrence goes by its RECURRENCE-ID, wherever it was moved.
    const char* uid = icalcomponent_get_uid(master);
    for (const auto& detached : clients_.detachedOf(client, uid != nullptr ? uid : ""))
        if (auto rid = recurrenceIdOf(detached.get()); rid && instantOf(*rid, context.calendar) == date)
            return detachedRecord(detached.get(), readEvent(master, context).recurrenceRule, context);
    // Else the instance that starts at the date: first in a window that
    // begins there, so that the occurrences before it, of which a window
    // lists only the first ones for a series that repeats often, cannot push
    // it out; then in the days around it (a date series read in the
    // calendar's zone may start its instances a day off the window's).
    for (const auto& [before, after] : {std::pair<std::int64_t, std::int64_t>{0, 1}, {-86'400, 172'800}}) {
        std::vector<EventRecord> found;
        seriesOccurrences(client, master, context, addingSeconds(date, before), addingSeconds(date, after), found);
        for (auto& record : found)
            if (!record.isDetached && record.occurrenceDate == date)
                return std::move(record);
    }
    return std::nullopt;
}

std::optional<EventRecord> Reads::eventRecord(const ItemKey& key)
{
    clients_.forgetUnwatched();
    auto parts = splitItemIdentifier(key.identifier);
    if (!parts)
        return std::nullopt;
    Client* client = clients_.readableClient(parts->first, false);
    if (client == nullptr)
        return std::nullopt;
    const PlatformCalendar calendar = makeCalendar_();
    if (watched(*client))
        if (auto known = client->reads.items().record(parts->second, key.occurrenceDate, calendar))
            return std::move(*known);
    // Kept only when nothing of the calendar changed while it was read.
    const std::uint64_t stamp = client->reads.stamp();
    auto found = readEventRecord(*client, parts->second, key, calendar);
    if (Client* open = clients_.openClient(parts->first, false);
        open != nullptr && open->reads.stamp() == stamp && watched(*open))
        open->reads.items().keepRecord(parts->second, key.occurrenceDate, calendar, found);
    return found;
}

std::optional<EventRecord> Reads::readEventRecord(Client& client, const std::string& uid, const ItemKey& key,
                                                  const PlatformCalendar& calendar)
{
    StoredRead stored = clients_.storedComponent(client, uid);
    if (stored.timedOut)
        failUnansweredRead();
    auto& master = stored.component;
    if (!master || icalcomponent_isa(master->get()) != ICAL_VEVENT_COMPONENT)
        return std::nullopt;
    const ReadContext context = clients_.readContext(client, calendar);
    EventRecord record = readEvent(master->get(), context);
    if (!hasRecurrences(master->get()) || !record.recurrenceRule)
        return record;
    // With a date, the occurrence at exactly that date or none.
    if (key.occurrenceDate)
        return occurrenceAt(client, master->get(), context, *key.occurrenceDate);
    if (auto first = occurrenceAt(client, master->get(), context, record.start))
        return first;
    record.occurrenceDate = record.start;
    return record;
}

std::vector<ReminderRecord> Reads::reminders(const std::vector<std::string>& identifiers, bool completed,
                                             std::optional<Instant> from, std::optional<Instant> to)
{
    std::vector<ReminderRecord> result;
    const PlatformCalendar calendar = makeCalendar_();
    const char* query = completed ? "(is-completed?)" : "(not (is-completed?))";
    for (const auto& identifier : identifiers) {
        auto source = clients_.sourceFor(identifier, true);
        if (!source)
            continue;
        GSList* components = nullptr;
        Client* client = clients_.query(source.get(), true, query, &components);
        if (client == nullptr)
            continue;
        const ReadContext context = clients_.readContext(*client, calendar);
        for (GSList* item = components; item != nullptr; item = item->next) {
            icalcomponent* component = nativeOf(static_cast<ICalComponent*>(item->data));
            if (icalcomponent_isa(component) != ICAL_VTODO_COMPONENT || recurrenceIdOf(component))
                continue;
            ReminderRecord record = readReminder(component, context);
            if (record.isCompleted != completed)
                continue;
            if (completed && (from || to)) {
                if (!record.completionDate)
                    continue;
                if ((from && *record.completionDate < *from) || (to && *record.completionDate > *to))
                    continue;
            }
            result.push_back(std::move(record));
        }
        g_slist_free_full(components, g_object_unref);
    }
    return result;
}

std::optional<ReminderRecord> Reads::reminderRecord(const std::string& identifier)
{
    auto parts = splitItemIdentifier(identifier);
    if (!parts)
        return std::nullopt;
    Client* client = clients_.readableClient(parts->first, true);
    if (client == nullptr)
        return std::nullopt;
    StoredRead stored = clients_.storedComponent(*client, parts->second);
    if (stored.timedOut)
        failUnansweredRead();
    auto& component = stored.component;
    if (!component || icalcomponent_isa(component->get()) != ICAL_VTODO_COMPONENT)
        return std::nullopt;
    return readReminder(component->get(), clients_.readContext(*client, makeCalendar_()));
}

} // namespace vantrel::eds
