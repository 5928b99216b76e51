/*
 * Keeps calendars, events and reminders in memory under one mutex and answers the store calls from
 * them. A series is one master record plus two side tables under its identifier, the occurrences
 * changed singly and the dates removed; reads expand the rule and lay both over it. Writes check
 * everything first, change the state in a locked block and notify subscribers once that block has
 * ended. Range queries find short plain events through an index by start, built on first use and
 * kept in step by the functions that store and erase masters. Helpers that take a State do not
 * lock, so their callers must hold the mutex.
 */
#include "EventService/Store/InMemoryEventStore.h"

#include "EventService/Store/ReminderCompletion.h"

#include "CalendarCore/Recurrence/RecurrenceExpander.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/DayRange.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace vantrel {

namespace {

// The clock used when the constructor gets none; it cuts the system time to whole milliseconds,
// the unit the duration arithmetic here works in.
Instant systemNow()
{
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

// Plain events up to this long are found through their start in the index.
constexpr std::int64_t indexedSpanMilliseconds = 7 * 86'400'000;

// Series starts whose day and time of day are kept at most.
constexpr std::size_t maximumSeriesAnchors = 100'000;

bool contains(const std::vector<std::string>& identifiers, const std::string& identifier)
{
    return std::find(identifiers.begin(), identifiers.end(), identifier) != identifiers.end();
}

// The first calendar of one sort with the identifier, or nothing.
const CalendarInfo* findCalendar(const std::vector<CalendarInfo>& calendars, const std::string& identifier,
                                 bool reminderList)
{
    for (const auto& calendar : calendars)
        if (calendar.id == identifier && calendar.isReminderList == reminderList)
            return &calendar;
    return nullptr;
}

// The sort is part of the search, so an event aimed at a reminder list's identifier fails as
// calendarNotFound, just like an unknown one. Called before a write touches any state, so a
// refused save leaves the store as it was.
void requireWritableCalendar(const std::vector<CalendarInfo>& calendars, const std::string& identifier,
                             bool reminderList)
{
    const CalendarInfo* calendar = findCalendar(calendars, identifier, reminderList);
    if (calendar == nullptr)
        throw EventServiceError::calendarNotFound(identifier);
    if (!calendar->allowsModifications)
        throw EventServiceError::calendarReadOnly(calendar->title);
}

// The duration of an occurrence in milliseconds: end minus start, 0 when negative.
std::int64_t durationOf(const EventRecord& master)
{
    // The subtraction saturates, so a start and end at opposite extremes give the largest duration
    // instead of overflowing.
    const std::int64_t duration = saturatingSub(millisecondsSince1970(master.end), millisecondsSince1970(master.start));
    return duration > 0 ? duration : 0;
}

// The span is half-open: an event from 10:00 to 11:00 does not overlap a span that begins at
// 11:00. One with no length, or an end before its start, counts as a point at its start, so an
// 11:00 to 11:00 event is found by that same span; the first test alone would lose it.
bool overlaps(Instant start, Instant end, Instant from, Instant to)
{
    if (end > start)
        return start < to && end > from;
    return start >= from && start < to;
}

bool overlaps(const EventRecord& record, Instant from, Instant to)
{
    return overlaps(record.start, record.end, from, to);
}

// A series' rule as it goes on from `date` in a series of its own: a COUNT
// less the rule's occurrences from the day of `seriesStart` to the day
// before `date` (at least one stays).
RecurrenceRule ruleGoingOnFrom(RecurrenceRule rule, Instant seriesStart, Instant date, const PlatformCalendar& calendar)
{
    // A daily rule with a count of 10 from 1 March, cut at 4 March, has three earlier days (1, 2
    // and 3 March), so 7 remain. Only the rule is asked, so occurrences removed one by one still
    // use up the count. When no range can be made, nothing is taken off. Rules without a count
    // pass through unchanged.
    if (const auto count = rule.end.countValue()) {
        const DayDate firstDay = DayDate::containing(seriesStart, calendar);
        std::int64_t earlier = 0;
        if (const auto range = DayRange::make(firstDay, DayDate::containing(date, calendar).addingDays(-1)))
            earlier = static_cast<std::int64_t>(RecurrenceExpander::occurrences(rule, firstDay, *range, *count).size());
        rule.end = RecurrenceRule::End::count(std::max<std::int64_t>(*count - earlier, 1));
    }
    return rule;
}

} // namespace

std::string_view InMemoryEventStore::ReminderFetch::rawValue(Kind kind)
{
    return kind == Kind::incomplete ? "incomplete" : "completed";
}

// Wraps the fixed calendar in a function that returns it each time, so the other constructor and
// currentCalendar() deal with one form only.
InMemoryEventStore::InMemoryEventStore(PlatformCalendar calendar, AccessState eventsAccess, AccessState remindersAccess,
                                       std::vector<CalendarInfo> calendars, std::function<Instant()> now)
    : InMemoryEventStore([calendar = std::move(calendar)] { return calendar; }, eventsAccess, remindersAccess,
                         std::move(calendars), std::move(now))
{}

InMemoryEventStore::InMemoryEventStore(std::function<PlatformCalendar()> calendar, AccessState eventsAccess,
                                       AccessState remindersAccess, std::vector<CalendarInfo> calendars,
                                       std::function<Instant()> now)
    : readCalendar_(std::move(calendar)), now_(now ? std::move(now) : std::function<Instant()>(systemNow))
{
    // Access changes later only through requestFullAccess(). Until setGrantsOnRequest() says
    // otherwise, a request made while access is undetermined is granted.
    state_.access = {{EventEntity::event, eventsAccess}, {EventEntity::reminder, remindersAccess}};
    state_.grantsOnRequest = {{EventEntity::event, true}, {EventEntity::reminder, true}};
    state_.calendars = std::move(calendars);
}

InMemoryEventStore::~InMemoryEventStore() = default;

// Series anchors hold a local day and time of day, which are right for one time zone only. Asking
// for the calendar here, instead of calling readCalendar_ directly, drops them when the zone has
// changed since the last query, so no series is expanded with the old zone's times.
PlatformCalendar InMemoryEventStore::currentCalendar(State& state) const
{
    PlatformCalendar calendar = readCalendar_();
    if (calendar.timeZoneId() != state.anchorsZone) {
        state.seriesAnchors.clear();
        state.anchorsZone = calendar.timeZoneId();
    }
    return calendar;
}

// Writes call this with mutex_ held, so the clock function passed in should not call back into the
// store.
Instant InMemoryEventStore::now() const
{
    return now_();
}

// Full access is the only state that counts; a lesser state or a missing entry is treated as none.
// Reads then answer empty and writes throw.
bool InMemoryEventStore::hasAccess(const State& state, EventEntity entity) const
{
    auto found = state.access.find(entity);
    return found != state.access.end() && found->second == AccessState::fullAccess;
}

// Called by the writes after their locked block has closed, as it takes the mutex itself. The lock
// is released again before the subscribers run, so a callback may read the store. A write that
// throws never gets here, so failed writes are neither counted nor announced. The count goes up
// first, so a subscriber already sees its own change in changeCount().
void InMemoryEventStore::notifyChange()
{
    {
        std::lock_guard lock(mutex_);
        ++state_.changeCount;
    }
    changes_.notify();
}

// Identifiers the store makes skip numbers that seeding already took, so a
// new item never replaces a stored one.
std::string InMemoryEventStore::makeEventIdentifier(State& state)
{
    for (;;) {
        std::string identifier = "evt-" + std::to_string(state.nextEventNumber);
        state.nextEventNumber = saturatingAdd(state.nextEventNumber, 1);
        // The side tables are checked too, so a new event cannot pick up changed or removed
        // occurrences still filed under a number. With evt-3 taken and the counter at 3, the
        // result is evt-4 and the counter stands at 5.
        if (!state.masters.contains(identifier) && !state.detached.contains(identifier) &&
            !state.deletedOccurrences.contains(identifier))
            return identifier;
    }
}

std::string InMemoryEventStore::makeReminderIdentifier(State& state)
{
    for (;;) {
        std::string identifier = "rem-" + std::to_string(state.nextReminderNumber);
        state.nextReminderNumber = saturatingAdd(state.nextReminderNumber, 1);
        if (!state.reminders.contains(identifier))
            return identifier;
    }
}

// MARK: Set-up

void InMemoryEventStore::setDefaultCalendarID(std::optional<std::string> identifier, EventEntity entity)
{
    std::lock_guard lock(mutex_);
    if (entity == EventEntity::event)
        state_.defaultEventCalendarID = std::move(identifier);
    else
        state_.defaultReminderListID = std::move(identifier);
}

// Stores a record without checking access, calendar or save error, and without notifying. An empty
// identifier gets a made one; a given one that is already stored has its master replaced.
std::string InMemoryEventStore::seedEvent(EventRecord record)
{
    std::lock_guard lock(mutex_);
    if (record.identifier.empty())
        record.identifier = makeEventIdentifier(state_);
    // Masters carry no occurrence date and are never marked detached; both belong to single
    // occurrences, which appendOccurrences() fills in or the detached table holds.
    record.occurrenceDate.reset();
    record.isDetached = false;
    // Copied first because the record is moved into the store on the next line.
    std::string identifier = record.identifier;
    storeMaster(state_, identifier, std::move(record));
    return identifier;
}

// Keeps the record as given, without the stamps and the completion date that storeReminder() fills
// in. A completed reminder seeded without a completion date is therefore not found by
// completedReminders().
std::string InMemoryEventStore::seedReminder(ReminderRecord record)
{
    std::lock_guard lock(mutex_);
    if (record.identifier.empty())
        record.identifier = makeReminderIdentifier(state_);
    std::string identifier = record.identifier;
    state_.reminders.insert_or_assign(identifier, std::move(record));
    return identifier;
}

// The error stays set and is thrown by each save, removal and restore, before any other check,
// until it is replaced by none.
void InMemoryEventStore::setSaveError(std::optional<EventServiceError> error)
{
    std::lock_guard lock(mutex_);
    state_.saveError = std::move(error);
}

// Thrown by the reads of one item: eventRecord(), storedEvent() and reminderRecord(). The reads of
// many items do not look at it, in keeping with their promise not to throw.
void InMemoryEventStore::setReadError(std::optional<EventServiceError> error)
{
    std::lock_guard lock(mutex_);
    state_.readError = std::move(error);
}

// Matters only while access is still undetermined; requestFullAccess() does not consult it once
// access is granted or refused.
void InMemoryEventStore::setGrantsOnRequest(EventEntity entity, bool grants)
{
    std::lock_guard lock(mutex_);
    state_.grantsOnRequest[entity] = grants;
}

// A copy of the log, taken under the lock. It holds each events() call in order, those answered
// empty for lack of access included.
std::vector<InMemoryEventStore::EventFetch> InMemoryEventStore::eventFetches() const
{
    std::lock_guard lock(mutex_);
    return state_.eventFetches;
}

std::vector<InMemoryEventStore::ReminderFetch> InMemoryEventStore::reminderFetches() const
{
    std::lock_guard lock(mutex_);
    return state_.reminderFetches;
}

std::vector<EventEntity> InMemoryEventStore::accessRequests() const
{
    std::lock_guard lock(mutex_);
    return state_.accessRequests;
}

std::int64_t InMemoryEventStore::resetCount() const
{
    std::lock_guard lock(mutex_);
    return state_.resetCount;
}

std::int64_t InMemoryEventStore::changeCount() const
{
    std::lock_guard lock(mutex_);
    return state_.changeCount;
}

// MARK: Access and calendars

EventStoreProtocol::AccessState InMemoryEventStore::authorizationStatus(EventEntity entity)
{
    std::lock_guard lock(mutex_);
    auto found = state_.access.find(entity);
    return found == state_.access.end() ? AccessState::notDetermined : found->second;
}

// Each request is logged, even when the answer is already settled. Only an undetermined state can
// change: it becomes full access or denied, and that result sticks, so a second request answers
// from the state without looking at the grant setting again.
bool InMemoryEventStore::requestFullAccess(EventEntity entity)
{
    std::lock_guard lock(mutex_);
    state_.accessRequests.push_back(entity);
    auto found = state_.access.find(entity);
    if (found == state_.access.end())
        return false;
    if (found->second == AccessState::fullAccess)
        return true;
    if (found->second != AccessState::notDetermined)
        return false;
    auto grants = state_.grantsOnRequest.find(entity);
    const bool granted = grants != state_.grantsOnRequest.end() && grants->second;
    found->second = granted ? AccessState::fullAccess : AccessState::denied;
    return granted;
}

std::vector<CalendarInfo> InMemoryEventStore::calendarInfos(EventEntity entity)
{
    std::lock_guard lock(mutex_);
    std::vector<CalendarInfo> result;
    if (!hasAccess(state_, entity))
        return result;
    const bool reminderLists = entity == EventEntity::reminder;
    for (const auto& calendar : state_.calendars)
        if (calendar.isReminderList == reminderLists)
            result.push_back(calendar);
    return result;
}

// Unlike calendarInfos(), this answers without access being granted, and does not check that the
// identifier names a stored calendar.
std::optional<std::string> InMemoryEventStore::defaultCalendarID(EventEntity entity)
{
    std::lock_guard lock(mutex_);
    return entity == EventEntity::event ? state_.defaultEventCalendarID : state_.defaultReminderListID;
}

// Only counts the call. Reads come from the state itself, and the event index is kept in step with
// each write, so there is nothing stale to drop.
void InMemoryEventStore::reset()
{
    std::lock_guard lock(mutex_);
    ++state_.resetCount;
}

ChangeBroadcaster::Subscription InMemoryEventStore::changeNotifications(std::function<void()> onChange)
{
    return changes_.subscribe(std::move(onChange));
}

// MARK: Events

// The instant of a time of day on a day, as DayDate::date gives it, asked of
// the calendar once per day and time of day.
class InMemoryEventStore::OccurrenceTimes {
public:
    // Keeps a reference, so the calendar must outlive this object. One is made per query and not
    // kept longer, since its instants hold for that calendar only.
    explicit OccurrenceTimes(const PlatformCalendar& calendar) : calendar_(calendar) {}

    Instant at(DayDate day, std::int64_t hour, std::int64_t minute, std::int64_t second)
    {
        // The same day and time of day come up again when several series share a time, as with
        // many meetings at 09:00; then the calendar is asked once for all of them.
        const Key key{day.julianDay(), hour, minute, second};
        if (auto found = times_.find(key); found != times_.end())
            return found->second;
        const Instant instant = day.date(calendar_, std::nullopt, hour, minute, second);
        times_.emplace(key, instant);
        return instant;
    }

private:
    using Key = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t>;
    const PlatformCalendar& calendar_;
    std::map<Key, Instant> times_;
};

// Expands one record over the whole days from `from` to `to`, without an overlap test, so the
// answer can hold occurrences outside the two instants and the caller must pick by date. A record
// without a rule comes back as it is, whatever the range.
std::vector<EventRecord> InMemoryEventStore::occurrences(const EventRecord& master, Instant from, Instant to,
                                                         State& state, const PlatformCalendar& calendar)
{
    if (!master.recurrenceRule)
        return {master};
    OccurrenceTimes times(calendar);
    std::vector<EventRecord> result;
    appendOccurrences(master, DayDate::containing(from, calendar), DayDate::containing(to, calendar), state, calendar,
                      times, state.seriesAnchors, std::nullopt, result);
    return result;
}

// Works out the days on which a series may have occurrences that touch the given days, and the
// time of day they share. Removed and changed occurrences are not considered yet;
// appendOccurrences() does that. Answers none when the window cannot be made.
std::optional<InMemoryEventStore::Expansion> InMemoryEventStore::expand(const EventRecord& master, DayDate fromDay,
                                                                        DayDate toDay, const PlatformCalendar& calendar,
                                                                        std::map<Instant, State::SeriesAnchor>& anchors)
{
    const std::int64_t duration = durationOf(master);
    // Rounds the duration up to whole days: 90 minutes gives 0 + 1 = 1, 48 hours gives 2 + 0 = 2.
    // The window then opens that many days and one more before the first day, so an occurrence
    // that began earlier and still runs is found. For 90 minutes and a first day of 10 March it
    // opens on 8 March.
    const std::int64_t spanDays = duration / 86'400'000 + (duration % 86'400'000 != 0 ? 1 : 0);
    const DayDate windowStart = DayDate::fromJulianDay(saturatingSub(saturatingSub(fromDay.julianDay(), spanDays), 1));
    const auto window = DayRange::make(windowStart, toDay);
    if (!window)
        return std::nullopt;

    // Occurrences fall on the rule's days at the time of day of the first.
    auto anchor = anchors.find(master.start);
    if (anchor == anchors.end()) {
        // Bounds the memory by dropping everything; entries are simply worked out again.
        // Expansions made earlier in the same query are not affected, as each holds its own copy
        // of its anchor.
        if (anchors.size() >= maximumSeriesAnchors)
            anchors.clear();
        // If the calendar gives no components, the time fields keep their initial values. Series
        // with the same start share one entry, as the key is the start instant.
        State::SeriesAnchor found{DayDate::containing(master.start, calendar)};
        if (const auto parts = calendar.components(master.start)) {
            found.hour = parts->hour;
            found.minute = parts->minute;
            found.second = parts->second;
        }
        anchor = anchors.emplace(master.start, found).first;
    }
    // The rule is expanded from the series' own first day, not from the window's, so that counts
    // and intervals are reckoned from the true beginning.
    Expansion expansion{
        RecurrenceExpander::occurrences(*master.recurrenceRule, anchor->second.day, *window, occurrenceLimit),
        anchor->second};
    return expansion;
}

void InMemoryEventStore::appendOccurrences(const EventRecord& master, DayDate fromDay, DayDate toDay,
                                           const State& state, const PlatformCalendar& calendar, OccurrenceTimes& times,
                                           std::map<Instant, State::SeriesAnchor>& anchors,
                                           const std::optional<std::pair<Instant, Instant>>& overlapping,
                                           std::vector<EventRecord>& out)
{
    if (const auto expansion = expand(master, fromDay, toDay, calendar, anchors))
        appendOccurrences(master, *expansion, state, times, overlapping, out);
}

// Turns the expanded days into records, laying the series' removed and changed occurrences over
// them. With `overlapping` set, only occurrences that touch that span are added; without it all
// are.
void InMemoryEventStore::appendOccurrences(const EventRecord& master, const Expansion& expansion, const State& state,
                                           OccurrenceTimes& times,
                                           const std::optional<std::pair<Instant, Instant>>& overlapping,
                                           std::vector<EventRecord>& out)
{
    const std::int64_t duration = durationOf(master);
    const auto& days = expansion.days;
    const auto [startDay, hour, minute, second] = expansion.anchor;
    // Both side tables are looked up once per series, not once per day. Inside them the key is the
    // instant the rule gives an occurrence, not the time it may have been moved to.
    const auto deletedEntry = state.deletedOccurrences.find(master.identifier);
    const auto changedEntry = state.detached.find(master.identifier);
    const auto keep = [&](Instant start, Instant end) {
        return !overlapping || overlaps(start, end, overlapping->first, overlapping->second);
    };
    for (const DayDate day : days) {
        const Instant date = times.at(day, hour, minute, second);
        if (deletedEntry != state.deletedOccurrences.end() && deletedEntry->second.contains(date))
            continue;
        if (changedEntry != state.detached.end()) {
            // A changed occurrence replaces the rule's one and is judged by its own times. Moved
            // from 10 March to 20 March, it is left out of a query for 10 March, and the day is
            // skipped either way so that the unchanged occurrence does not reappear in its place.
            if (auto changed = changedEntry->second.find(date); changed != changedEntry->second.end()) {
                if (keep(changed->second.start, changed->second.end))
                    out.push_back(changed->second);
                continue;
            }
        }
        const Instant end = addingMilliseconds(date, duration);
        // Tested before the master is copied, because the window opens early and some of its days
        // usually fall outside the span.
        if (!keep(date, end))
            continue;
        out.push_back(master);
        EventRecord& added = out.back();
        added.start = date;
        added.end = end;
        // Together with the identifier this date names the occurrence, and eventRecord() finds it
        // again by exactly this instant.
        added.occurrenceDate = date;
        added.isDetached = false;
    }
}

// Ends a series before `cutOff` and forgets the changed and removed occurrences from then on. It
// overwrites the rule's end, a count included, so a caller that still needs the old rule must copy
// it first. An unknown identifier changes nothing.
void InMemoryEventStore::truncate(const std::string& identifier, Instant cutOff, State& state,
                                  const PlatformCalendar& calendar)
{
    auto master = state.masters.find(identifier);
    if (master == state.masters.end())
        return;
    // The end is a day, not an instant: a cut at 10 March 09:00 makes 9 March the last day. The
    // rule may be edited in place, without storeMaster(), because a record that still repeats
    // stays in the same part of the index.
    const DayDate lastDay = DayDate::fromJulianDay(saturatingSub(DayDate::containing(cutOff, calendar).julianDay(), 1));
    if (master->second.recurrenceRule)
        master->second.recurrenceRule->end = RecurrenceRule::End::until(lastDay);
    if (auto changed = state.detached.find(identifier); changed != state.detached.end()) {
        auto& byDate = changed->second;
        // lower_bound includes an entry at the cut itself, which belongs to the part that goes.
        byDate.erase(byDate.lower_bound(cutOff), byDate.end());
    }
    if (auto deleted = state.deletedOccurrences.find(identifier); deleted != state.deletedOccurrences.end()) {
        auto& dates = deleted->second;
        dates.erase(dates.lower_bound(cutOff), dates.end());
    }
}

// Stores a copy of the record under a fresh identifier, whatever identifier it came with, and
// returns that. The caller files the identity, if there is one, in eventsByIdentity; the stored
// master does not carry it.
std::string InMemoryEventStore::newMaster(const EventRecord& record, State& state) const
{
    EventRecord master = record;
    master.identifier = makeEventIdentifier(state);
    master.occurrenceDate.reset();
    master.isDetached = false;
    master.lastModified = now();
    master.newItemIdentity.reset();
    std::string identifier = master.identifier;
    storeMaster(state, identifier, std::move(master));
    return identifier;
}

// Overwrites an event but keeps its identifier. The side tables go as well, since their dates
// belonged to the series that was there before and would hide or replace occurrences of the new
// one.
void InMemoryEventStore::replaceWhole(const std::string& identifier, const EventRecord& record, State& state) const
{
    EventRecord replacing = record;
    replacing.identifier = identifier;
    replacing.occurrenceDate.reset();
    replacing.isDetached = false;
    replacing.lastModified = now();
    replacing.newItemIdentity.reset();
    storeMaster(state, identifier, std::move(replacing));
    state.detached.erase(identifier);
    state.deletedOccurrences.erase(identifier);
}

// Gathers the masters that may touch the span, expands the series among them, then writes out the
// records. Both passes run under one lock, so the pointers into the masters stay good until the
// end.
std::vector<EventRecord> InMemoryEventStore::events(Instant from, Instant to,
                                                    const std::optional<std::vector<std::string>>& calendarIdentifiers)
{
    std::lock_guard lock(mutex_);
    // Logged before the access check, so refused queries show up in eventFetches() too.
    state_.eventFetches.push_back(EventFetch{from, to, calendarIdentifiers});
    std::vector<EventRecord> result;
    if (!hasAccess(state_, EventEntity::event))
        return result;
    const PlatformCalendar calendar = currentCalendar(state_);
    const DayDate fromDay = DayDate::containing(from, calendar);
    const DayDate toDay = DayDate::containing(to, calendar);
    const std::optional<std::pair<Instant, Instant>> span{std::pair{from, to}};
    OccurrenceTimes times(calendar);

    // The masters that may have something in the span, in identifier order
    // (the order of `masters`, as without the index).
    using Master = State::EventIndex::Master;
    const State::EventIndex& index = eventIndex(state_);
    std::vector<Master> candidates;
    // A plain event is decided here. A series passes whenever its calendar is wanted, because only
    // its expansion can tell whether an occurrence falls in the span.
    const auto wanted = [&](Master master) {
        const EventRecord& record = master->second;
        if (calendarIdentifiers && !contains(*calendarIdentifiers, record.calendarIdentifier))
            return false;
        return record.recurrenceRule.has_value() || overlaps(record, from, to);
    };
    // A plain event in the index that overlaps the span starts less than
    // indexedSpan before it.
    const Instant earliest = addingMilliseconds(from, -indexedSpanMilliseconds);
    // For a span from 20 March 09:00 UTC the scan begins at the first start at or after 13 March
    // 09:00 UTC. Entries are sorted by start, so the loop can stop at the first one that starts at
    // or after `to`.
    auto entry = std::lower_bound(index.byStart.begin(), index.byStart.end(), earliest,
                                  [](const State::EventIndex::Timed& timed, Instant at) { return timed.start < at; });
    for (; entry != index.byStart.end() && entry->start < to; ++entry)
        if (wanted(entry->master))
            candidates.push_back(entry->master);
    // Series and long plain events have no useful bound on their start, so each is looked at in
    // every query.
    for (Master master : index.others)
        if (wanted(master))
            candidates.push_back(master);
    // The two sources come in different orders; sorting by identifier makes the result independent
    // of how a record is indexed. The order is that of strings, so evt-10 comes before evt-2.
    std::sort(candidates.begin(), candidates.end(), [](Master a, Master b) { return a->first < b->first; });

    // The series are expanded first, so the result is allocated once.
    std::vector<std::optional<Expansion>> expansions(candidates.size());
    std::size_t count = 0;
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const EventRecord& record = candidates[k]->second;
        if (!record.recurrenceRule) {
            ++count;
        } else if ((expansions[k] = expand(record, fromDay, toDay, calendar, state_.seriesAnchors))) {
            // An upper bound: days outside the span and removed occurrences are counted here and
            // dropped later, so the reserve is large enough for the appends below.
            count += expansions[k]->days.size();
        }
    }
    result.reserve(count);
    for (std::size_t k = 0; k < candidates.size(); ++k) {
        const EventRecord& record = candidates[k]->second;
        // Plain events were tested against the span when they were chosen and need no second test;
        // the series' occurrences are tested one by one through `span`.
        if (!record.recurrenceRule)
            result.push_back(record);
        else if (expansions[k])
            appendOccurrences(record, *expansions[k], state_, times, span, result);
    }
    return result;
}

namespace {

// Decides which part of the index a record belongs to. Storing and removing both ask it, so the
// answer must come from the same record contents each time. Longer events stay out because the
// scan in events() looks back only this far.
bool isIndexedByStart(const EventRecord& record)
{
    return !record.recurrenceRule && durationOf(record) <= indexedSpanMilliseconds;
}

// Orders index entries by start.
constexpr auto startsBefore = [](const auto& a, const auto& b) { return a.start < b.start; };

} // namespace

// Builds the index on the first query and then returns the kept one. It holds pointers to the
// map's entries, which stay valid while other masters are added or erased, since std::map does not
// move its nodes.
const InMemoryEventStore::State::EventIndex& InMemoryEventStore::eventIndex(State& state)
{
    if (state.eventIndex)
        return *state.eventIndex;
    State::EventIndex index;
    for (const auto& master : state.masters) {
        if (isIndexedByStart(master.second))
            index.byStart.push_back({master.second.start, &master});
        else
            index.others.push_back(&master);
    }
    std::sort(index.byStart.begin(), index.byStart.end(), startsBefore);
    return state.eventIndex.emplace(std::move(index));
}

// The way masters are added or replaced. Anything that alters a start, a length or whether a
// record repeats must go through here, or the index would look for it in the wrong place.
void InMemoryEventStore::storeMaster(State& state, const std::string& identifier, EventRecord record)
{
    auto found = state.masters.find(identifier);
    if (found != state.masters.end()) {
        // Taken out while the old record is still there, as its old start is what finds the index
        // entry. The map node is reused, so other references to this master then see the new
        // contents.
        unindexMaster(state, *found);
        found->second = std::move(record);
    } else {
        found = state.masters.emplace(identifier, std::move(record)).first;
    }
    // With no index yet, the next query builds one from all masters, this one included.
    if (!state.eventIndex)
        return;
    auto& index = *state.eventIndex;
    const auto& master = *found;
    if (isIndexedByStart(master.second)) {
        const State::EventIndex::Timed entry{master.second.start, &master};
        // Inserting at the upper bound keeps the list sorted without sorting it again, and puts
        // the entry behind those with the same start.
        index.byStart.insert(std::upper_bound(index.byStart.begin(), index.byStart.end(), entry, startsBefore), entry);
    } else {
        index.others.push_back(&master);
    }
}

void InMemoryEventStore::eraseMaster(State& state, std::map<std::string, EventRecord>::iterator master)
{
    // Must come before the erase: it reads the record, and an entry left behind would point to
    // freed memory.
    unindexMaster(state, *master);
    state.masters.erase(master);
}

// The parameter has exactly the map's value type, const key included. With a plain std::string key
// the argument would be converted to a temporary copy, whose address matches no index entry.
void InMemoryEventStore::unindexMaster(State& state, const std::pair<const std::string, EventRecord>& master)
{
    if (!state.eventIndex)
        return;
    auto& index = *state.eventIndex;
    const State::EventIndex::Master pointer = &master;
    if (isIndexedByStart(master.second)) {
        const State::EventIndex::Timed entry{master.second.start, pointer};
        // Several events may start at the same instant, so the start narrows the search and the
        // pointer picks the right one.
        const auto [first, last] = std::equal_range(index.byStart.begin(), index.byStart.end(), entry, startsBefore);
        const auto at = std::find_if(first, last, [&](const auto& timed) { return timed.master == pointer; });
        if (at != last) {
            index.byStart.erase(at);
            return;
        }
    } else if (const auto at = std::find(index.others.begin(), index.others.end(), pointer); at != index.others.end()) {
        index.others.erase(at);
        return;
    }
    state.eventIndex.reset(); // not where expected (never): rebuilt on the next query
}

// Answers from the side tables where they know the date and expands the series only when they do
// not. The read error is thrown before the access check, so it shows even without access.
std::optional<EventRecord> InMemoryEventStore::eventRecord(const ItemKey& key)
{
    std::lock_guard lock(mutex_);
    if (state_.readError)
        throw *state_.readError;
    if (!hasAccess(state_, EventEntity::event))
        return std::nullopt;
    auto found = state_.masters.find(key.identifier);
    if (found == state_.masters.end())
        return std::nullopt;
    const EventRecord& master = found->second;
    // For an event that does not repeat, a date in the key is ignored.
    if (!master.recurrenceRule)
        return master;
    if (!key.occurrenceDate) {
        EventRecord first = master;
        first.occurrenceDate = master.start;
        return first;
    }
    const Instant date = *key.occurrenceDate;
    if (auto deleted = state_.deletedOccurrences.find(key.identifier);
        deleted != state_.deletedOccurrences.end() && deleted->second.contains(date))
        return std::nullopt;
    // Looked up by its original date, so an occurrence that was moved to another day is still
    // found under the key it had before.
    if (auto changed = state_.detached.find(key.identifier); changed != state_.detached.end()) {
        if (auto occurrence = changed->second.find(date); occurrence != changed->second.end())
            return occurrence->second;
    }
    const PlatformCalendar calendar = currentCalendar(state_);
    const DayDate day = DayDate::containing(date, calendar);
    // Expands just the day around the date, then asks for the exact instant: a key for 09:30 finds
    // nothing in a series at 09:00. The match can be moved out because the list is a temporary of
    // this loop.
    for (auto& occurrence : occurrences(master, day.startOfDay(calendar), day.endOfDay(calendar), state_, calendar))
        if (occurrence.occurrenceDate == date)
            return std::move(occurrence);
    return std::nullopt;
}

// Decides between five outcomes: replace the event an earlier attempt made under the same
// identity, create a new one, update a plain event, change a series from a date on, or change a
// single occurrence. The checks come first, so a throw leaves the state untouched.
std::string InMemoryEventStore::saveEvent(const EventRecord& record, EventSpan span)
{
    std::string result;
    {
        std::lock_guard lock(mutex_);
        if (state_.saveError)
            throw *state_.saveError;
        if (!hasAccess(state_, EventEntity::event))
            throw EventServiceError::accessNotGranted(EventEntity::event);
        requireWritableCalendar(state_.calendars, record.calendarIdentifier, false);

        // An identifier the store does not know is treated like an empty one: the event is created
        // under a new identifier, so the caller must use the returned one.
        auto found = record.identifier.empty() ? state_.masters.end() : state_.masters.find(record.identifier);
        // A new event whose identity an earlier save created: it replaces
        // that one as a whole.
        auto earlier = state_.masters.end();
        if (record.identifier.empty() && record.newItemIdentity)
            if (auto known = state_.eventsByIdentity.find(*record.newItemIdentity);
                known != state_.eventsByIdentity.end())
                earlier = state_.masters.find(known->second);
        // The identity may be known while its event has been removed since. Then `earlier` stays
        // at the end, a new event is made, and the identity is pointed at it.
        if (earlier != state_.masters.end()) {
            result = earlier->first;
            replaceWhole(result, record, state_);
        } else if (found == state_.masters.end()) {
            result = newMaster(record, state_);
            if (record.identifier.empty() && record.newItemIdentity)
                state_.eventsByIdentity.insert_or_assign(*record.newItemIdentity, result);
        } else {
            const std::string identifier = found->first;
            // Refers to the stored master itself, so it shows the new contents once storeMaster()
            // or truncate() has run. What is needed of the old series must be read before that.
            const EventRecord& existing = found->second;
            EventRecord updated = record;
            updated.identifier = identifier;
            updated.occurrenceDate.reset();
            updated.isDetached = false;
            updated.lastModified = now();
            updated.newItemIdentity.reset();

            // The span has no meaning for an event that does not repeat yet. If the record brings
            // a rule, the event becomes a series here and keeps its identifier.
            if (!existing.recurrenceRule) {
                storeMaster(state_, identifier, std::move(updated));
                result = identifier;
            } else {
                const Instant date = record.occurrenceDate.value_or(record.start);
                // From the first occurrence on means the whole series, so it is replaced in place
                // instead of split; a split would leave an old series with no days. Its single
                // changes and removals go with it.
                if (span == EventSpan::futureEvents && date <= existing.start) {
                    storeMaster(state_, identifier, std::move(updated));
                    state_.detached.erase(identifier);
                    state_.deletedOccurrences.erase(identifier);
                    result = identifier;
                } else if (span == EventSpan::futureEvents) {
                    // Both are copied before truncate() writes a new end into the same rule, as
                    // the comparison below needs the rule as it was.
                    const std::optional<RecurrenceRule> seriesRule = existing.recurrenceRule;
                    const Instant seriesStart = existing.start;
                    truncate(identifier, date, state_, currentCalendar(state_));
                    // A split saved before under the record's identity made
                    // its new series already: that one becomes the record.
                    auto known = record.newItemIdentity ? state_.eventsByIdentity.find(*record.newItemIdentity)
                                                        : state_.eventsByIdentity.end();
                    auto series = known != state_.eventsByIdentity.end() ? state_.masters.find(known->second)
                                                                         : state_.masters.end();
                    // With the series' own rule the new series goes on
                    // where the series was: a COUNT less the occurrences
                    // before the cut, so it ends where the series ended.
                    EventRecord goingOn = record;
                    // Only an unchanged rule is shortened. With a rule of its own the record is
                    // taken at its word, so a newly set count of 5 gives five occurrences from the
                    // cut.
                    if (goingOn.recurrenceRule && goingOn.recurrenceRule == seriesRule)
                        goingOn.recurrenceRule =
                            ruleGoingOnFrom(*goingOn.recurrenceRule, seriesStart, date, currentCalendar(state_));
                    if (series != state_.masters.end()) {
                        result = series->first;
                        replaceWhole(result, goingOn, state_);
                    } else {
                        result = newMaster(goingOn, state_);
                        // Remembered so that a further save under the same identity changes this
                        // series and does not add another.
                        if (record.newItemIdentity)
                            state_.eventsByIdentity.insert_or_assign(*record.newItemIdentity, result);
                    }
                } else {
                    // The whole record is kept under its original date, even if its start moves.
                    // It takes over the series' rule, so a single-occurrence save cannot change
                    // how the series repeats and the occurrence still reads as part of one.
                    EventRecord occurrence = record;
                    occurrence.identifier = identifier;
                    occurrence.occurrenceDate = date;
                    occurrence.isDetached = true;
                    occurrence.recurrenceRule = existing.recurrenceRule;
                    occurrence.lastModified = now();
                    state_.detached[identifier].insert_or_assign(date, std::move(occurrence));
                    // Saving an occurrence that had been removed brings it back. Reads check
                    // removed dates first, so without this the saved change would stay hidden.
                    if (auto deleted = state_.deletedOccurrences.find(identifier);
                        deleted != state_.deletedOccurrences.end())
                        deleted->second.erase(date);
                    result = identifier;
                }
            }
        }
    }
    notifyChange();
    return result;
}

// Removes one occurrence, the rest of a series or the whole event. The whole goes unless the key
// names a date in a series and something of the series remains, so a series key without a date
// removes all of it.
void InMemoryEventStore::removeEvent(const ItemKey& key, EventSpan span)
{
    {
        std::lock_guard lock(mutex_);
        if (state_.saveError)
            throw *state_.saveError;
        if (!hasAccess(state_, EventEntity::event))
            throw EventServiceError::accessNotGranted(EventEntity::event);
        auto found = state_.masters.find(key.identifier);
        if (found == state_.masters.end())
            throw EventServiceError::itemNotFound(key.string());
        const std::string& identifier = key.identifier;
        bool removeWhole = true;
        if (found->second.recurrenceRule && key.occurrenceDate) {
            const Instant date = *key.occurrenceDate;
            if (span == EventSpan::thisEvent) {
                // The date is noted as removed and its single change dropped, so a later save at
                // this date starts from the rule's occurrence again.
                state_.deletedOccurrences[identifier].insert(date);
                if (auto changed = state_.detached.find(identifier); changed != state_.detached.end())
                    changed->second.erase(date);
                removeWhole = false;
            } else if (date > found->second.start) {
                truncate(identifier, date, state_, currentCalendar(state_));
                removeWhole = false;
            }
        }
        if (removeWhole) {
            // An identity that led to this event stays filed; saveEvent() looks the master up as
            // well and creates a new event when it is gone.
            eraseMaster(state_, found);
            state_.detached.erase(identifier);
            state_.deletedOccurrences.erase(identifier);
        }
    }
    notifyChange();
}

namespace {

// What storedEvent() keeps of an event: its master and, for a series, its
// changed and removed occurrences (each absent when the store had none).
class StoredParts final : public EventStoreProtocol::StoredEvent::Contents {
public:
    // A full copy, with its rule, identifier and modification time as they stood.
    EventRecord master;
    std::optional<std::map<Instant, EventRecord>> detached;
    std::optional<std::set<Instant>> deleted;
};

} // namespace

// Copies the parts, so later writes do not reach what was handed out. Nothing is logged or
// announced.
std::optional<EventStoreProtocol::StoredEvent> InMemoryEventStore::storedEvent(const std::string& identifier)
{
    std::lock_guard lock(mutex_);
    if (state_.readError)
        throw *state_.readError;
    if (!hasAccess(state_, EventEntity::event))
        return std::nullopt;
    const auto found = state_.masters.find(identifier);
    if (found == state_.masters.end())
        return std::nullopt;
    auto parts = std::make_shared<StoredParts>();
    parts->master = found->second;
    if (const auto changed = state_.detached.find(identifier); changed != state_.detached.end())
        parts->detached = changed->second;
    if (const auto removed = state_.deletedOccurrences.find(identifier); removed != state_.deletedOccurrences.end())
        parts->deleted = removed->second;
    return StoredEvent{identifier, std::move(parts)};
}

// Writes the kept parts back under their identifier. Only that identifier is touched: a new series
// that a split made meanwhile stays until it is removed by itself.
void InMemoryEventStore::restoreEvent(const StoredEvent& stored)
{
    {
        std::lock_guard lock(mutex_);
        if (state_.saveError)
            throw *state_.saveError;
        if (!hasAccess(state_, EventEntity::event))
            throw EventServiceError::accessNotGranted(EventEntity::event);
        // Contents made by another store, or none at all, give a null pointer here and end in the
        // store error.
        const auto* parts = dynamic_cast<const StoredParts*>(stored.contents.get());
        if (parts == nullptr)
            throw EventServiceError::store("The event was not kept by this calendar store.");
        requireWritableCalendar(state_.calendars, parts->master.calendarIdentifier, false);
        // Copied, not moved, so the same stored event can be restored again. The old modification
        // time comes back with it, as no new stamp is set.
        storeMaster(state_, stored.identifier, parts->master);
        // Absent parts must be erased and not skipped; otherwise single changes made since the
        // copy would stay on the restored series.
        if (parts->detached)
            state_.detached.insert_or_assign(stored.identifier, *parts->detached);
        else
            state_.detached.erase(stored.identifier);
        if (parts->deleted)
            state_.deletedOccurrences.insert_or_assign(stored.identifier, *parts->deleted);
        else
            state_.deletedOccurrences.erase(stored.identifier);
    }
    notifyChange();
}

// MARK: Reminders

std::vector<ReminderRecord> InMemoryEventStore::incompleteReminders(const std::vector<std::string>& calendarIdentifiers)
{
    std::lock_guard lock(mutex_);
    // The two empty values are the date bounds, which this kind of fetch does not have.
    state_.reminderFetches.push_back(ReminderFetch{ReminderFetch::Kind::incomplete, calendarIdentifiers, {}, {}});
    std::vector<ReminderRecord> result;
    if (!hasAccess(state_, EventEntity::reminder))
        return result;
    for (const auto& [identifier, reminder] : state_.reminders)
        if (!reminder.isCompleted && contains(calendarIdentifiers, reminder.calendarIdentifier))
            result.push_back(reminder);
    return result;
}

std::vector<ReminderRecord> InMemoryEventStore::completedReminders(std::optional<Instant> from,
                                                                   std::optional<Instant> to,
                                                                   const std::vector<std::string>& calendarIdentifiers)
{
    std::lock_guard lock(mutex_);
    state_.reminderFetches.push_back(ReminderFetch{ReminderFetch::Kind::completed, calendarIdentifiers, from, to});
    std::vector<ReminderRecord> result;
    if (!hasAccess(state_, EventEntity::reminder))
        return result;
    for (const auto& [identifier, reminder] : state_.reminders) {
        // A completed reminder without a date is left out even when both bounds are open; the test
        // also guards the dereferences below.
        if (!reminder.isCompleted || !reminder.completionDate ||
            !contains(calendarIdentifiers, reminder.calendarIdentifier))
            continue;
        // Both bounds are inclusive: a reminder completed exactly at `from` or at `to` is kept.
        if ((from && *reminder.completionDate < *from) || (to && *reminder.completionDate > *to))
            continue;
        result.push_back(reminder);
    }
    return result;
}

std::optional<ReminderRecord> InMemoryEventStore::reminderRecord(const std::string& identifier)
{
    std::lock_guard lock(mutex_);
    if (state_.readError)
        throw *state_.readError;
    if (!hasAccess(state_, EventEntity::reminder))
        return std::nullopt;
    auto found = state_.reminders.find(identifier);
    if (found == state_.reminders.end())
        return std::nullopt;
    return found->second;
}

// Brings a record into the form the store keeps: its identifier, a fresh stamp, no identity, and a
// completion date exactly when it is completed. A given completion date is kept.
void InMemoryEventStore::storeReminder(ReminderRecord record, const std::string& identifier, State& state) const
{
    // Read once, so that a completion date filled in below equals the modification time.
    const Instant stamp = now();
    record.identifier = identifier;
    record.lastModified = stamp;
    record.newItemIdentity.reset();
    if (record.isCompleted) {
        if (!record.completionDate)
            record.completionDate = stamp;
    } else {
        record.completionDate.reset();
    }
    state.reminders.insert_or_assign(identifier, std::move(record));
}

// Chooses as saveEvent() does: an event of the same identity first, then creation, then an update.
// Only an update of a stored reminder can complete a repeating one and make a copy.
InMemoryEventStore::SavedReminder InMemoryEventStore::writeReminder(const ReminderRecord& record)
{
    SavedReminder result;
    {
        std::lock_guard lock(mutex_);
        if (state_.saveError)
            throw *state_.saveError;
        if (!hasAccess(state_, EventEntity::reminder))
            throw EventServiceError::accessNotGranted(EventEntity::reminder);
        requireWritableCalendar(state_.calendars, record.calendarIdentifier, true);

        auto found = record.identifier.empty() ? state_.reminders.end() : state_.reminders.find(record.identifier);
        // A new reminder whose identity an earlier save created: it replaces
        // that one.
        auto earlier = state_.reminders.end();
        // Only records without an identifier are looked up by identity; an update goes by its
        // identifier alone.
        if (record.identifier.empty() && record.newItemIdentity)
            if (auto known = state_.remindersByIdentity.find(*record.newItemIdentity);
                known != state_.remindersByIdentity.end())
                earlier = state_.reminders.find(known->second);
        if (earlier != state_.reminders.end()) {
            result.identifier = earlier->first;
            storeReminder(record, result.identifier, state_);
        } else if (found == state_.reminders.end()) {
            result.identifier = makeReminderIdentifier(state_);
            storeReminder(record, result.identifier, state_);
            if (record.identifier.empty() && record.newItemIdentity)
                state_.remindersByIdentity.insert_or_assign(*record.newItemIdentity, result.identifier);
        } else {
            result.identifier = found->first;
            // Needs the stored reminder as it was, so it is asked before anything is written. No
            // result means an ordinary update.
            if (auto completion = ReminderCompletion::completing(found->second, record, now())) {
                // The completed copy gets the new identifier and the repeating reminder keeps its
                // own, so identifiers held elsewhere go on naming the one that still repeats.
                result.completedCopyIdentifier = makeReminderIdentifier(state_);
                storeReminder(std::move(completion->completedCopy), *result.completedCopyIdentifier, state_);
                storeReminder(std::move(completion->movedOn), result.identifier, state_);
            } else {
                storeReminder(record, result.identifier, state_);
            }
        }
    }
    notifyChange();
    return result;
}

// Unlike a save, an unknown identifier is an error here: itemNotFound is thrown and no change is
// announced.
void InMemoryEventStore::removeReminder(const std::string& identifier)
{
    {
        std::lock_guard lock(mutex_);
        if (state_.saveError)
            throw *state_.saveError;
        if (!hasAccess(state_, EventEntity::reminder))
            throw EventServiceError::accessNotGranted(EventEntity::reminder);
        auto found = state_.reminders.find(identifier);
        if (found == state_.reminders.end())
            throw EventServiceError::itemNotFound(identifier);
        state_.reminders.erase(found);
    }
    notifyChange();
}

} // namespace vantrel
