/*
 * Answers the panel from one held snapshot and a small cache of full records. New snapshots enter
 * through receive(), which swaps the snapshot, notifies listeners and then refreshes the cache; a
 * listener may call back into the data source during that notification. prepareDetails() and
 * detail() feed scheduleLookup(), whose result comes back to apply(), and listeners hear of it
 * only if a record that detail() had to do without has arrived. The sets prepared_, asked_ and
 * awaited_ decide what is looked up, kept and announced; awaited_ stays within asked_.
 */
#include "Vantrel/Integration/EventPanelDataSource.h"

#include "CalendarCore/Recurrence/RecurrenceDescriber.h"
#include "CalendarCore/Support/AsciiCase.h"
#include "EventService/Records/ItemKey.h"
#include "Platform/Log.h"

#include <algorithm>
#include <cctype>

namespace vantrel {

namespace {

// The email decides when both have one, even if the names differ. Names are compared only when
// neither has an email; a person with an email and one without never match, so the same name can
// then be listed twice.
bool samePerson(const EventRecord::Attendee& a, const EventRecord::Attendee& b)
{
    if (a.email && b.email)
        return equalsIgnoringAsciiCase(*a.email, *b.email);
    if (!a.email && !b.email && a.name && b.name)
        return *a.name == *b.name;
    return false;
}

std::string displayName(const EventRecord::Attendee& person)
{
    // An empty string counts as absent here, so a blank name falls through to the email.
    if (person.name && !person.name->empty())
        return *person.name;
    if (person.email && !person.email->empty())
        return *person.email;
    return "Unknown";
}

PanelEventDetail::Attendee entry(const EventRecord::Attendee& person, bool organiser)
{
    return {displayName(person), person.status, organiser, person.isCurrentUser};
}

} // namespace

EventPanelDataSource::EventPanelDataSource(EventSnapshotModel& events, CurrentCalendar calendar,
                                           AuthorizationSource fallbackAuthorization)
    : events_(events), calendar_(std::move(calendar)), fallbackAuthorization_(std::move(fallbackAuthorization)),
      snapshot_(events.snapshot())
{
    // Connected only after snapshot_ is set, so receive() has something to compare a delivered
    // snapshot with.
    observer_ = events_.observe([this](const EventService::SnapshotPtr& next) { receive(next); });
}

// Members are destroyed in reverse order of declaration, so guard_ and observer_ go before the
// snapshot, the caches and the sets that their callbacks use.
EventPanelDataSource::~EventPanelDataSource() = default;

void EventPanelDataSource::receive(const EventService::SnapshotPtr& next)
{
    // A null is refused because the query methods dereference snapshot_ without a check. A new
    // object with equal contents is dropped as well, which spares listeners a notification and the
    // service a lookup.
    if (!next || next == snapshot_ || (snapshot_ && *next == *snapshot_))
        return;
    snapshot_ = next;
    // Must come before the notification: a lookup started by a listener then already works with
    // the reduced asked_ set.
    forgetAskedGone();
    // For example, the generation is 7 here and a listener calls prepareDetails() with other
    // items, which makes it 8: the lookup below is skipped. If the items are the same it is still
    // 7, and the lookup is needed.
    const std::uint64_t started = lookupGeneration_;
    changes_.notify();
    // Every record may have changed; unless the panel's new items already
    // started a lookup against this snapshot.
    if (lookupGeneration_ == started)
        scheduleLookup();
}

PanelAccessState EventPanelDataSource::accessState(EventSnapshot::AccessState state)
{
    switch (state) {
    case EventSnapshot::AccessState::notDetermined:
        return PanelAccessState::notDetermined;
    case EventSnapshot::AccessState::fullAccess:
        return PanelAccessState::granted;
    case EventSnapshot::AccessState::writeOnly:
        return PanelAccessState::writeOnly;
    case EventSnapshot::AccessState::denied:
    case EventSnapshot::AccessState::restricted:
        return PanelAccessState::denied;
    }
    // Reached only by a value outside the cases above, and answers with no access. Since there is
    // no default label, compilers can warn when a new state is not handled.
    return PanelAccessState::denied;
}

PanelCalendar EventPanelDataSource::panelCalendar(const CalendarInfo& info)
{
    // The last flag is the reverse of its source: a calendar that allows modifications passes
    // false.
    return {info.id, info.title, info.color, info.isReminderList, info.sourceTitle, !info.allowsModifications};
}

std::vector<PanelCalendar> EventPanelDataSource::calendars() const
{
    const EventSnapshot& s = *snapshot_;
    // Reminder lists depend on event access too: without full access to events none is returned,
    // even when reminders are enabled.
    if (s.authorization().events != EventSnapshot::AccessState::fullAccess || !s.hasSelectedCalendars())
        return {};
    std::vector<PanelCalendar> result;
    for (const auto& info : s.selectedEventCalendars())
        result.push_back(panelCalendar(info));
    if (s.reminders().isEnabled) {
        for (const auto& info : s.selectedReminderLists())
            result.push_back(panelCalendar(info));
    }
    return result;
}

PanelAccessState EventPanelDataSource::accessState() const
{
    // A placeholder's own authorization is not used; the source given at construction answers
    // instead. It must hold a callable, as calling an empty std::function throws.
    if (snapshot_->isPlaceholder())
        return accessState(fallbackAuthorization_().events);
    return accessState(snapshot_->authorization().events);
}

void EventPanelDataSource::request(const DayRange& range)
{
    // Only the latest range is remembered. Asking for A, A reaches the model once; asking for A,
    // B, A reaches it three times.
    if (requestedRange_ != range) {
        requestedRange_ = range;
        events_.show(range);
    }
}

std::vector<DayItem> EventPanelDataSource::items(const DayRange& range)
{
    // Comes before the access check, so the model learns the wanted range even while the answer is
    // empty.
    request(range);
    if (snapshot_->authorization().events != EventSnapshot::AccessState::fullAccess)
        return {};
    return snapshot_->items(range);
}

PanelDataSource::DayLists EventPanelDataSource::dayLists(const DayRange& range)
{
    request(range);
    DayLists lists;
    if (snapshot_->authorization().events != EventSnapshot::AccessState::fullAccess || range.upper < range.lower)
        return lists;
    const auto& days = snapshot_->days();
    // The binary search relies on days() being in ascending order. With days 3, 5 and 9 held and 4
    // to 8 asked for, it starts at 5 and stops at 9.
    for (auto it = std::lower_bound(days.begin(), days.end(), range.lower); it != days.end() && !(range.upper < *it);
         ++it) {
        // Days without items get no entry, so a caller has to read a missing day as an empty one.
        if (EventSnapshot::DayList list = snapshot_->sharedItems(*it); list && !list->empty())
            lists.emplace(*it, std::move(list));
    }
    return lists;
}

std::vector<DayItem> EventPanelDataSource::overdueReminders(DayDate day) const
{
    if (snapshot_->authorization().events != EventSnapshot::AccessState::fullAccess)
        return {};
    std::vector<DayItem> result;
    for (const auto& item : snapshot_->overdue()) {
        // Strictly before: asked about the 10th, an item of the 9th is returned and one of the
        // 10th is not.
        if (item.day < day)
            result.push_back(item);
    }
    return result;
}

bool EventPanelDataSource::hasLoaded(const DayRange& range) const
{
    if (snapshot_->isPlaceholder())
        return false;
    // Without full access items() stays empty whatever is fetched, so the range counts as loaded
    // and nobody waits for it. The placeholder test has to come first, because before the first
    // snapshot the access is not yet known from it.
    if (snapshot_->authorization().events != EventSnapshot::AccessState::fullAccess)
        return true;
    const DayRange& held = snapshot_->range();
    // Both ends must lie inside. With the 1st to the 20th held, the 5th to the 20th is loaded and
    // the 5th to the 21st is not.
    return !(range.lower < held.lower) && !(held.upper < range.upper);
}

FetchWindow EventPanelDataSource::unreadDays() const
{
    if (snapshot_->authorization().events != EventSnapshot::AccessState::fullAccess)
        return {};
    return snapshot_->unreadDays();
}

FetchWindow EventPanelDataSource::readingDays(const DayRange& range) const
{
    FetchWindow reading;
    // Uses accessState() rather than the snapshot's authorization, so the fallback reading counts
    // while the snapshot is a placeholder.
    if (range.upper < range.lower || accessState() != PanelAccessState::granted)
        return reading;
    if (snapshot_->isPlaceholder()) {
        reading.markFetched(range);
        return reading;
    }
    // Marks up to two pieces, one on each side of the held range: with 10 to 20 held and 5 to 25
    // asked for, 5 to 9 and 21 to 25. The min and max keep a piece inside the request when it lies
    // wholly outside the held range: 1 to 5 gives 1 to 5, not 1 to 9.
    const DayRange& held = snapshot_->range();
    if (range.lower < held.lower)
        reading.markFetched(DayRange{range.lower, std::min(range.upper, held.lower.addingDays(-1))});
    if (held.upper < range.upper)
        reading.markFetched(DayRange{std::max(range.lower, held.upper.addingDays(1)), range.upper});
    return reading;
}

bool EventPanelDataSource::hasReadCalendars() const
{
    return !snapshot_->isPlaceholder();
}

bool EventPanelDataSource::isRecurringEvent(const DayItem& item)
{
    // Reminders answer false whatever their key carries.
    if (item.isReminder)
        return false;
    return ItemKey::parse(item.sourceIdentifier).occurrenceDate.has_value();
}

std::vector<PanelEventDetail::Attendee> EventPanelDataSource::attendees(const EventRecord& record)
{
    std::vector<PanelEventDetail::Attendee> result;
    // Without an organiser nobody is flagged as one, and the stored order is kept.
    if (!record.organizer) {
        for (const auto& person : record.attendees)
            result.push_back(entry(person, false));
        return result;
    }
    const auto& organiser = *record.organizer;
    const auto found = std::find_if(record.attendees.begin(), record.attendees.end(),
                                    [&](const EventRecord::Attendee& person) { return samePerson(person, organiser); });
    if (found != record.attendees.end()) {
        result.push_back(entry(*found, true));
        // Each attendee who matches the organiser is skipped, so one invited twice still appears
        // once. Attendees B, A, C with organiser A become A, B, C.
        for (const auto& person : record.attendees) {
            if (!samePerson(person, organiser))
                result.push_back(entry(person, false));
        }
    } else {
        result.push_back(entry(organiser, true));
        for (const auto& person : record.attendees)
            result.push_back(entry(person, false));
    }
    return result;
}

namespace {

// The record key of a reminder: its identifier without an occurrence date.
std::string reminderKey(const DayItem& item)
{
    return ItemKey::parse(item.sourceIdentifier).identifier;
}

} // namespace

std::string EventPanelDataSource::RecordKeys::key(const DayItem& item)
{
    // The occurrences of a repeating reminder therefore share one key and one record, while those
    // of an event are told apart.
    return item.isReminder ? reminderKey(item) : item.sourceIdentifier;
}

void EventPanelDataSource::RecordKeys::add(const DayItem& item)
{
    (item.isReminder ? reminders : events).insert(key(item));
}

bool EventPanelDataSource::RecordKeys::contains(const DayItem& item) const
{
    return (item.isReminder ? reminders : events).count(key(item)) != 0;
}

void EventPanelDataSource::forgetAskedGone()
{
    // Saves the walk over all held days. awaited_ needs no pruning then, since its keys are also
    // in asked_.
    if (asked_.events.empty() && asked_.reminders.empty())
        return;
    RecordKeys held;
    // An item met on several days, or on a day and among the overdue ones, is simply added again;
    // the sets drop the repeat.
    const auto take = [&](const DayItem& item) {
        if (asked_.contains(item))
            held.add(item);
    };
    for (DayDate day : snapshot_->days()) {
        for (const DayItem& item : snapshot_->items(day))
            take(item);
    }
    for (const DayItem& item : snapshot_->overdue())
        take(item);
    asked_ = std::move(held);
    // A key left behind in awaited_ would keep detail() from starting a lookup for it later,
    // because only a fresh insertion there starts one.
    std::erase_if(awaited_.events, [&](const std::string& key) { return asked_.events.count(key) == 0; });
    std::erase_if(awaited_.reminders, [&](const std::string& key) { return asked_.reminders.count(key) == 0; });
}

std::optional<std::string> EventPanelDataSource::describe(const RecurrenceRule& rule, DayDate start) const
{
    const PlatformCalendar calendar = calendar_.calendar();
    return RecurrenceDescriber::describe(rule, start, calendar, calendar.localeId());
}

PanelEventDetail EventPanelDataSource::detail(const DayItem& item)
{
    PanelEventDetail detail;
    detail.item = item;
    // If the snapshot does not hold the calendar, the source title and read-only flag stay as
    // constructed.
    if (const auto info = snapshot_->calendar(item.calendarIdentifier, item.isReminder)) {
        detail.sourceTitle = info->sourceTitle;
        detail.isReadOnly = !info->allowsModifications;
    }
    const std::string key = RecordKeys::key(item);
    if (item.isReminder) {
        if (const auto found = reminderRecords_.find(key); found != reminderRecords_.end()) {
            const ReminderRecord& record = found->second;
            if (record.recurrenceRule) {
                std::optional<DayDate> due;
                // A due date may lack parts. Unless year, month and day are all there, the rule is
                // described from the item's own day.
                if (record.dueDate && record.dueDate->year && record.dueDate->month && record.dueDate->day)
                    due = DayDate::make(*record.dueDate->year, *record.dueDate->month, *record.dueDate->day);
                detail.recurrenceDescription = describe(*record.recurrenceRule, due.value_or(item.day));
            }
            return detail;
        }
    } else if (const auto found = eventRecords_.find(key); found != eventRecords_.end()) {
        const EventRecord& record = found->second;
        if (record.recurrenceRule) {
            // The occurrence date takes precedence over the start when the record has one.
            const DayDate start =
                DayDate::containing(record.occurrenceDate.value_or(record.start), calendar_.calendar());
            detail.recurrenceDescription = describe(*record.recurrenceRule, start);
        }
        detail.attendees = attendees(record);
        if (!record.isAllDay && record.timeZone)
            detail.timeZoneIdentifier = record.timeZone->identifier();
        // Needs a writable calendar and the current user among the attendees; being the organiser
        // alone is not enough.
        detail.canRespond =
            !detail.isReadOnly && std::any_of(record.attendees.begin(), record.attendees.end(),
                                              [](const EventRecord::Attendee& person) { return person.isCurrentUser; });
        return detail;
    }
    // Not read yet: answer from the item alone and ask for the record once.
    asked_.add(item);
    std::set<std::string>& awaited = item.isReminder ? awaited_.reminders : awaited_.events;
    // insert() reports true only for a key not yet awaited, so repeated calls while the record is
    // on its way start no further lookup. The item must already be in asked_, from which
    // scheduleLookup() gathers its keys.
    if (awaited.insert(key).second)
        scheduleLookup();
    return detail;
}

void EventPanelDataSource::prepareDetails(const std::vector<const DayItem*>& items)
{
    RecordKeys prepared;
    for (const DayItem* item : items)
        prepared.add(*item);
    // Sets are compared, so the order of the items and repeats among them do not matter.
    if (prepared == prepared_)
        return;
    prepared_ = std::move(prepared);
    scheduleLookup();
}

void EventPanelDataSource::scheduleLookup()
{
    // Raised even if the call returns early below, so the result of a lookup still running is
    // dropped in that case too.
    const std::uint64_t generation = ++lookupGeneration_;
    RecordKeys wanted = prepared_;
    wanted.events.insert(asked_.events.begin(), asked_.events.end());
    wanted.reminders.insert(asked_.reminders.begin(), asked_.reminders.end());
    if (wanted.events.empty() && wanted.reminders.empty() && eventRecords_.empty() && reminderRecords_.empty())
        return; // nothing to read and nothing to let go of
    // Event and reminder keys go into the same set. Together with recordsRefetchCount_ it tells
    // the service what the cache holds and from which refetch.
    std::set<std::string> known;
    for (const auto& entry : eventRecords_)
        known.insert(entry.first);
    for (const auto& entry : reminderRecords_)
        known.insert(entry.first);
    std::vector<std::string> eventKeys(wanted.events.begin(), wanted.events.end());
    std::vector<std::string> reminderIdentifiers(wanted.reminders.begin(), wanted.reminders.end());
    events_.service().lookup(std::move(eventKeys), std::move(reminderIdentifiers), std::move(known),
                             recordsRefetchCount_,
                             guard_.wrap([this, generation, wanted = std::move(wanted)](EventService::Lookup lookup) {
                                 // With lookups 4 and 5 under way, the result of 4 is dropped even
                                 // if it arrives last. No key is lost by that, as every lookup
                                 // covers the whole of prepared_ and asked_ at its start.
                                 if (lookupGeneration_ != generation)
                                     return; // a newer lookup was started meanwhile
                                 apply(std::move(lookup), wanted);
                             }));
}

void EventPanelDataSource::apply(EventService::Lookup lookup, const RecordKeys& wanted)
{
    // With an equal count the cached records still hold, so the result is merged in and unwanted
    // records are removed. Otherwise the cache is from before a refetch and is replaced as a
    // whole. The count starts at -1, so a first result with count 0 takes the second branch.
    if (lookup.refetchCount == recordsRefetchCount_) {
        for (auto& entry : lookup.events)
            eventRecords_.insert_or_assign(entry.first, std::move(entry.second));
        for (auto& entry : lookup.reminders)
            reminderRecords_.insert_or_assign(entry.first, std::move(entry.second));
        std::erase_if(eventRecords_, [&](const auto& entry) { return wanted.events.count(entry.first) == 0; });
        std::erase_if(reminderRecords_, [&](const auto& entry) { return wanted.reminders.count(entry.first) == 0; });
    } else {
        eventRecords_ = std::move(lookup.events);
        reminderRecords_ = std::move(lookup.reminders);
        recordsRefetchCount_ = lookup.refetchCount;
    }
    bool arrived = false;
    // Must run after the cache is updated, as it searches the cache for the awaited keys. It is
    // generic because the two record maps differ in type.
    const auto settle = [&](std::set<std::string>& awaited, const auto& records,
                            const std::set<std::string>& lookedUp) {
        std::erase_if(awaited, [&](const std::string& key) {
            if (records.count(key) != 0) {
                arrived = true;
                return true;
            }
            // Looked up and not found: the store has no such record (a later detail asks again).
            return lookedUp.count(key) != 0;
        });
    };
    settle(awaited_.events, eventRecords_, wanted.events);
    settle(awaited_.reminders, reminderRecords_, wanted.reminders);
    // One notification serves both kinds. A record that was not found must not cause one: a
    // listener calling detail() again would start another lookup, and the two could go on in a
    // circle.
    if (arrived)
        changes_.notify();
}

void EventPanelDataSource::setCompleted(const DayItem& item, bool completed)
{
    // The service is given the identifier without an occurrence date, so the call could not say
    // which future occurrence was meant.
    if (!item.isReminder || item.isFutureOccurrence)
        return;
    const std::string identifier = ItemKey::parse(item.sourceIdentifier).identifier;
    // Nothing is changed locally: a successful completion shows only once a new snapshot comes in.
    // host_ is read when the answer arrives, so a host unset meanwhile is not called.
    events_.service().setReminderCompleted(identifier, completed, guard_.wrap([this](UndoOutcome outcome) {
        if (!outcome.succeeded()) {
            const EventServiceError error = outcome.error();
            Log::debug([&] { return "reminder completion failed: " + error.errorDescription(); });
            if (host_)
                host_->completionFailed(error);
            return;
        }
        if (UndoManager* manager = host_ ? host_->undoManager() : nullptr) {
            events_.registerUndo(outcome.inverse(), *manager, guard_.wrap([this](UndoOutcome result) {
                if (!result.succeeded() && host_)
                    host_->completionFailed(result.error());
            }));
        }
    }));
}

} // namespace vantrel
