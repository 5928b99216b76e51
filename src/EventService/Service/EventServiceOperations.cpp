// The core's operations for the facade: snapshots for a range, access, the
// options the user sets, lookups and the dump.

#include "EventService/Service/EventServiceCore.h"

#include "EventService/Service/EventDumpReport.h"
#include "Platform/Log.h"
#include "Platform/SettingsStore.h"

namespace vantrel {

namespace {

using AccessState = EventSnapshot::AccessState;

nlohmann::json sortedArray(const std::set<std::string>& identifiers)
{
    // Made as an array explicitly: a default json value is null, and an empty selection must be
    // stored as an empty list. The set's order keeps the stored list sorted.
    auto array = nlohmann::json::array();
    for (const auto& identifier : identifiers) {
        array.push_back(identifier);
    }
    return array;
}

std::string accessText(AccessState state)
{
    return std::string(EventSnapshot::rawValue(state));
}

} // namespace

// The range is remembered, so later refetches cover it too until another call replaces it.
// Fetching comes before publishing, so that the snapshot returned is built after the range's days
// were requested.
EventService::SnapshotPtr EventService::Core::snapshotFor(const DayRange& range)
{
    shownRange_ = range;
    ensureFetched();
    publisher_.publish();
    return publisher_.current();
}

EventSnapshot::Authorization EventService::Core::authorization()
{
    const AccessState events = store_->authorizationStatus(EventEntity::event);
    return EventSnapshot::Authorization{events, store_->authorizationStatus(EventEntity::reminder)};
}

// Asks the store only if full access is not there yet. Granted, refused or failed, the call ends
// in a full refetch, so what is published follows the outcome.
bool EventService::Core::requestAccess(EventEntity entity)
{
    const AccessState before = store_->authorizationStatus(entity);
    // Reads the status again at the time of the call, so the line shows the state after the
    // request beside the one before it.
    const auto accessLine = [&] {
        Log::debug([&] {
            return std::string(rawValue(entity)) + " access: " + accessText(store_->authorizationStatus(entity)) +
                   " (was " + accessText(before) + ")";
        });
    };
    bool granted = false;
    if (before == AccessState::fullAccess) {
        accessLine();
        granted = true;
    } else {
        try {
            granted = store_->requestFullAccess(entity);
            accessLine();
            if (granted) {
                // Only a fresh grant resets the store, and it does so before runRefetch() reads
                // from it.
                store_->reset();
            }
        } catch (const std::exception& error) {
            Log::debug(
                [&] { return std::string(rawValue(entity)) + " access request failed: " + std::string(error.what()); });
            accessLine();
            granted = false;
        }
    }
    runRefetch();
    return granted;
}

// The option setters share this order: change a copy, install it through setOptions(), save it if
// there are settings, then update the snapshot. Installing before saving lets defaultsChanged()
// recognise the saved value as already in use. This setter publishes without fetching.
void EventService::Core::setSelectedCalendarIDs(const std::set<std::string>& identifiers)
{
    auto next = options_;
    next.selectedCalendarIDs = identifiers;
    setOptions(std::move(next));
    if (settings_) {
        settings_->set(EventServiceOptions::Keys::selected, sortedArray(identifiers));
    }
    publisher_.publish();
}

void EventService::Core::setSelectedReminderListIDs(const std::set<std::string>& identifiers)
{
    auto next = options_;
    next.selectedReminderListIDs = identifiers;
    setOptions(std::move(next));
    if (settings_) {
        settings_->set(EventServiceOptions::Keys::selectedReminderLists, sortedArray(identifiers));
    }
    // Reminder options go through a reload rather than a plain publish, the same split
    // defaultsChanged() makes.
    reloadReminders();
}

// Returns whether reminders are both wanted and readable, not whether the option was saved. With
// access denied, setting true saves true and returns false.
bool EventService::Core::setShowsReminders(bool shows)
{
    auto next = options_;
    next.showsReminders = shows;
    setOptions(std::move(next));
    if (settings_) {
        settings_->setBool(EventServiceOptions::Keys::showReminders, shows);
    }
    // Only an undecided grant leads to a request. requestAccess() ends in a refetch that
    // publishes, so no reload is needed on this path.
    if (shows && store_->authorizationStatus(EventEntity::reminder) == AccessState::notDetermined) {
        return requestAccess(EventEntity::reminder);
    }
    reloadReminders();
    return shows && store_->authorizationStatus(EventEntity::reminder) == AccessState::fullAccess;
}

void EventService::Core::setShowsCompletedReminders(bool shows)
{
    auto next = options_;
    next.showsCompletedReminders = shows;
    setOptions(std::move(next));
    if (settings_) {
        settings_->setBool(EventServiceOptions::Keys::showCompletedReminders, shows);
    }
    reloadReminders();
}

void EventService::Core::setShowsOverdue(bool shows)
{
    auto next = options_;
    next.showsOverdue = shows;
    setOptions(std::move(next));
    if (settings_) {
        settings_->setBool(EventServiceOptions::Keys::showOverdue, shows);
    }
    publisher_.publish();
}

void EventService::Core::setShowsDeclined(bool shows)
{
    auto next = options_;
    next.showsDeclined = shows;
    setOptions(std::move(next));
    if (settings_) {
        settings_->setBool(EventServiceOptions::Keys::showDeclined, shows);
    }
    publisher_.publish();
}

void EventService::Core::setMergesDuplicates(bool merges)
{
    auto next = options_;
    next.mergesDuplicates = merges;
    setOptions(std::move(next));
    if (settings_) {
        settings_->setBool(EventServiceOptions::Keys::mergeDuplicates, merges);
    }
    publisher_.publish();
}

void EventService::Core::setDefaultCalendarID(const std::optional<std::string>& identifier)
{
    auto next = options_;
    next.defaultCalendarID = identifier;
    setOptions(std::move(next));
    if (settings_) {
        if (identifier) {
            settings_->setString(EventServiceOptions::Keys::defaultCalendar, *identifier);
        } else {
            // No default is stored as a missing key, which load() turns back into an empty
            // optional.
            settings_->remove(EventServiceOptions::Keys::defaultCalendar);
        }
    }
    publisher_.publish();
}

// Has three outcomes: without full access an empty success, with access whatever the store finds,
// and an EventServiceError handed back as the error result. Other exceptions pass through.
ServiceResult<std::optional<EventRecord>> EventService::Core::event(const ItemKey& key)
{
    if (store_->authorizationStatus(EventEntity::event) != AccessState::fullAccess) {
        return std::optional<EventRecord>();
    }
    try {
        return store_->eventRecord(key);
    } catch (const EventServiceError& error) {
        return error;
    }
}

namespace {

// An item the store could not read is left out of a lookup, as a missing one.
template <typename Read>
auto lookedUp(Read&& read) -> decltype(read())
{
    // The reader must return an optional, because nullopt is converted to its return type. Only
    // EventServiceError is absorbed.
    try {
        return read();
    } catch (const EventServiceError&) {
        return std::nullopt;
    }
}

} // namespace

// Returns only what the caller lacks, with the refetch count to pass in next time. An entity
// without full access leaves its part of the result empty.
EventService::Lookup EventService::Core::lookup(const std::vector<std::string>& eventKeys,
                                                const std::vector<std::string>& reminderIdentifiers,
                                                const std::set<std::string>& known, std::int64_t knownRefetchCount)
{
    EventService::Lookup result;
    result.refetchCount = refetchCount_;
    // Known items are skipped only while no refetch has come between. With both counts at 4, a
    // known key is left out and the caller keeps its copy; once the core is at 5, known is ignored
    // and every requested key is read again.
    const bool reuse = knownRefetchCount == refetchCount_;
    const auto skipped = [&](const std::string& key) { return reuse && known.count(key) != 0; };
    if (store_->authorizationStatus(EventEntity::event) == AccessState::fullAccess) {
        for (const auto& key : eventKeys) {
            // A repeated key is read once if it was found; one that was not found is tried again.
            if (skipped(key) || result.events.count(key) != 0)
                continue;
            if (auto record = lookedUp([&] { return store_->eventRecord(ItemKey::parse(key)); }))
                result.events.emplace(key, std::move(*record));
        }
    }
    if (store_->authorizationStatus(EventEntity::reminder) == AccessState::fullAccess) {
        for (const auto& identifier : reminderIdentifiers) {
            if (skipped(identifier) || result.reminders.count(identifier) != 0)
                continue;
            if (auto record = lookedUp([&] { return store_->reminderRecord(identifier); }))
                result.reminders.emplace(identifier, std::move(*record));
        }
    }
    return result;
}

std::string EventService::Core::dump(std::int64_t days, const std::string& localeId)
{
    const DayDate today = fetcher_.todayAt(clock_.now());
    // The first day counts: 7 days end at today plus 6, while 1, 0 or a negative number gives
    // today alone. The addition saturates, so a huge count cannot overflow.
    const DayDate last = days >= 2 ? DayDate::fromJulianDay(saturatingAdd(today.julianDay(), days - 1)) : today;
    // The dump's days are fetched and assembled beside the shown range: a
    // running panel keeps showing what it showed, and nothing is published.
    // Only its days: the days around today matter to the menu bar's next
    // event, not to the report.
    const DayRange range = DayRange::spanning(today, last);
    // Said before the store connects (asking for the grants does): its
    // calendars are asked for the days to fetch as each one opens.
    if (const auto gap = fetcher_.window().unfetched(range)) {
        store_->expectEvents(gap->lower.startOfDay(fetcher_.calendar()), gap->upper.endOfDay(fetcher_.calendar()));
    }
    const EventSnapshot::Authorization grants = authorization();
    if (grants.events != AccessState::fullAccess) {
        return EventDumpReport::noAccess(grants);
    }
    // Calls the fetcher directly, because the core's own ensureFetched() would add the shown range
    // and the days around today.
    fetcher_.ensureFetched(std::vector<DayRange>{range});
    // A store that lost its calendar service while the report was read has
    // answered with nothing: that is no access, not an empty calendar.
    if (const EventSnapshot::Authorization after = authorization(); after.events != AccessState::fullAccess) {
        return EventDumpReport::noAccess(after);
    }
    const SnapshotPtr report = publisher_.assembleReport(range, clock_.now());
    return EventDumpReport::make(grants, *report, today, last, fetcher_.calendar(), localeId,
                                 fetcher_.unreadCalendarIDs());
}

} // namespace vantrel
