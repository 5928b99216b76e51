#include "EventService/Service/EventServiceCore.h"

#include "EventService/Service/EventDumpReport.h"
#include "Platform/Log.h"
#include "Platform/SettingsStore.h"

#include <algorithm>

#include <unicode/locid.h>

namespace vantrel {

namespace {

using AccessState = EventSnapshot::AccessState;

const EventServiceError& serviceStopped()
{
    static const EventServiceError error = EventServiceError::store("The calendar service has stopped.");
    return error;
}

// Store writes: the store's own EventServiceError passes unchanged, any
// other failure becomes a store error with its description.
template <typename Call>
auto storeWrite(Call&& call) -> decltype(call())
{
    try {
        return call();
    } catch (const EventServiceError&) {
        throw;
    } catch (const std::exception& error) {
        throw EventServiceError::store(error.what());
    } catch (...) {
        throw EventServiceError::store("The calendar store failed.");
    }
}

std::string feedbackWithout(std::string_view verb, const std::string& title)
{
    return UndoAction::makeFeedback(verb, title, std::nullopt);
}

nlohmann::json sortedArray(const std::set<std::string>& identifiers)
{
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

EventService::Core::Core(Configuration configuration, Executor& executor_, std::weak_ptr<Executor> executorHandle_,
                         std::shared_ptr<Shared> shared_)
    : store(std::move(configuration.store)), settings(configuration.settings), clock(std::move(configuration.clock)),
      makeCalendar(std::move(configuration.makeCalendar)), executor(executor_),
      executorHandle(std::move(executorHandle_)), deliverOn(configuration.deliverOn), shared(std::move(shared_)),
      calendar(makeCalendar())
{
    if (settings) {
        options = EventServiceOptions::load(*settings);
    }
    store->setRemindersInUse(options.showsReminders);
    current = std::make_shared<const EventSnapshot>(EventSnapshot::placeholder(todayAt(clock.now())));
    std::lock_guard lock(shared->mutex);
    shared->current = current;
    shared->calendar = calendar;
    shared->options = options;
}

EventService::Core::~Core()
{
    if (timerTask != 0) {
        executor.cancel(timerTask);
    }
    if (lingerTask != 0) {
        executor.cancel(lingerTask);
    }
}

// ---------------------------------------------------------------------------
// Fetching

void EventService::Core::runRefetch()
{
    ++refetchCount;
    if (timerTask != 0) {
        executor.cancel(timerTask);
        timerTask = 0;
    }
    ++timerGeneration;
    coalescer.refetchStarted();
    calendar = makeCalendar();
    {
        std::lock_guard lock(shared->mutex);
        shared->refetchCount = refetchCount;
        shared->calendar = calendar;
    }
    window.clear();
    unreadCalendarIDs.clear();
    remindersFetched = false;
    ensureFetched();
    dayLists.retain(window);
    publish();
    handle(coalescer.refetchFinished(clock.now()));
}

void EventService::Core::ensureFetched()
{
    ensureFetched(viewRange);
}

void EventService::Core::ensureFetched(const std::optional<DayRange>& shown)
{
    reloadCalendars();
    const DayDate today = todayAt(clock.now());
    std::vector<DayRange> ranges;
    if (shown) {
        ranges.push_back(*shown);
    }
    ranges.push_back(DayRange::spanning(today.addingDays(-1), today.addingDays(1)));
    const AccessState events = store->authorizationStatus(EventEntity::event);
    if (events == AccessState::fullAccess) {
        // Gaps that overlap or touch are fetched together: one store query
        // for the shown days and the days around today when they meet (the
        // store's reads cost per query more than per day).
        std::vector<DayRange> gaps;
        for (const DayRange& range : ranges) {
            if (auto gap = window.unfetched(range)) {
                if (!gaps.empty() && !(gaps.back().upper.addingDays(1) < gap->lower) &&
                    !(gap->upper.addingDays(1) < gaps.back().lower)) {
                    gaps.back() =
                        DayRange{std::min(gaps.back().lower, gap->lower), std::max(gaps.back().upper, gap->upper)};
                } else {
                    gaps.push_back(*gap);
                }
            }
        }
        for (const DayRange& gap : gaps) {
            fetchEvents(gap);
        }
    } else {
        dayLists.clear();
        window.clear();
    }
    fetchRemindersIfNeeded();
}

void EventService::Core::reloadCalendars()
{
    std::vector<CalendarInfo> eventCalendars;
    std::vector<CalendarInfo> reminderLists;
    if (store->authorizationStatus(EventEntity::event) == AccessState::fullAccess) {
        eventCalendars = store->calendarInfos(EventEntity::event);
    }
    if (store->authorizationStatus(EventEntity::reminder) == AccessState::fullAccess) {
        reminderLists = store->calendarInfos(EventEntity::reminder);
    }
    eventCalendarsByID.clear();
    EventProjection::CalendarsByID lists;
    for (const auto& info : eventCalendars) {
        eventCalendarsByID.emplace(info.id, info);
    }
    for (const auto& info : reminderLists) {
        lists.emplace(info.id, info);
    }
    if (lists != reminderListsByID) {
        reminderListsByID = std::move(lists);
        ++remindersVersion;
    }
    std::vector<CalendarInfo> all = std::move(eventCalendars);
    all.insert(all.end(), reminderLists.begin(), reminderLists.end());
    calendars = CalendarInfo::sortedForDisplay(std::move(all));
    dayLists.setProjection(DayListCache::Projection{calendar, eventCalendarsByID});
}

void EventService::Core::fetchEvents(const DayRange& range)
{
    const Instant start = range.lower.startOfDay(calendar);
    const Instant end = range.upper.endOfDay(calendar);
    std::vector<EventRecord> records;
    std::vector<std::string> unread;
    try {
        records = store->events(start, end, std::nullopt);
        unread = store->unreadCalendars();
    } catch (const std::exception& error) {
        // One unreadable calendar must not blank the others: read them one
        // by one and skip the ones that fail.
        Log::debug(
            [&] { return "events: fetch failed (" + std::string(error.what()) + "), reading calendars one by one"; });
        records.clear();
        for (const auto& [identifier, info] : eventCalendarsByID) {
            try {
                auto part = store->events(start, end, std::vector<std::string>{identifier});
                records.insert(records.end(), std::make_move_iterator(part.begin()),
                               std::make_move_iterator(part.end()));
                const auto missed = store->unreadCalendars();
                unread.insert(unread.end(), missed.begin(), missed.end());
            } catch (const std::exception& inner) {
                Log::debug([&] { return "events: skipped calendar " + identifier + ": " + std::string(inner.what()); });
                unread.push_back(identifier);
            }
        }
    }
    for (const auto& identifier : unread) {
        unreadCalendarIDs.insert(identifier);
        Log::debug([&] {
            const auto found = eventCalendarsByID.find(identifier);
            const std::string title = found != eventCalendarsByID.end() ? found->second.title : identifier;
            return "events: calendar \"" + title + "\" could not be read for " + range.lower.description() + " to " +
                   range.upper.description() + "; showing what it had before";
        });
    }
    dayLists.fetched(records, range);
    window.markFetched(range);
    Log::debug([&] {
        return "events: fetched " + range.lower.description() + " to " + range.upper.description() + ": " +
               std::to_string(records.size()) + " occurrences";
    });
}

EventSnapshot::IDSet EventService::Core::effectiveSelectedReminderListIDs() const
{
    EventSnapshot::IDSet result;
    if (options.selectedReminderListIDs) {
        result.insert(options.selectedReminderListIDs->begin(), options.selectedReminderListIDs->end());
        return result;
    }
    for (const auto& info : calendars) {
        if (info.isReminderList) {
            result.insert(info.id);
        }
    }
    return result;
}

void EventService::Core::fetchRemindersIfNeeded()
{
    if (remindersFetched) {
        return;
    }
    remindersFetched = true;
    // The projected reminder items stay valid when the store answers the
    // same reminders again (the usual case of a full refetch).
    const auto replace = [&](std::vector<ReminderRecord> incomplete, std::vector<ReminderRecord> completed) {
        if (incomplete != incompleteReminders || completed != completedReminders) {
            incompleteReminders = std::move(incomplete);
            completedReminders = std::move(completed);
            ++remindersVersion;
        }
    };
    if (options.showsReminders && store->authorizationStatus(EventEntity::reminder) == AccessState::fullAccess) {
        const auto selected = effectiveSelectedReminderListIDs();
        std::vector<std::string> lists(selected.begin(), selected.end());
        std::sort(lists.begin(), lists.end());
        if (!lists.empty()) {
            try {
                auto incomplete = store->incompleteReminders(lists);
                std::vector<ReminderRecord> completed;
                if (options.showsCompletedReminders) {
                    completed = store->completedReminders(std::nullopt, std::nullopt, lists);
                } else {
                    const Instant now = clock.now();
                    completed = store->completedReminders(addingSeconds(now, -10.0), now, lists);
                }
                replace(std::move(incomplete), std::move(completed));
            } catch (const std::exception& error) {
                Log::debug([&] { return "reminders: fetch failed: " + std::string(error.what()); });
                remindersFetched = false;
            }
            Log::debug([&] {
                return "reminders: " + std::to_string(incompleteReminders.size()) + " incomplete, " +
                       std::to_string(completedReminders.size()) + " completed from " + std::to_string(lists.size()) +
                       " lists";
            });
            return;
        }
    }
    replace({}, {});
}

// ---------------------------------------------------------------------------
// Publishing

void EventService::Core::publish()
{
    const Instant now = clock.now();
    std::optional<Instant> lingerExpiry;
    ++generation;
    current = assemble(generation, viewRange, now, lingerExpiry);
    {
        std::lock_guard lock(shared->mutex);
        shared->current = current;
        shared->published.notify(current);
    }
    scheduleLingerExpiry(lingerExpiry, now);
}

EventService::SnapshotPtr EventService::Core::assemble(std::int64_t generationNumber,
                                                       const std::optional<DayRange>& range, Instant now,
                                                       std::optional<Instant>& lingerExpiry)
{
    const DayDate today = todayAt(now);
    DayRange reminderRange = DayRange::spanning(today.addingDays(-1), today.addingDays(1));
    if (range) {
        reminderRange = DayRange::spanning(std::min(reminderRange.lower, range->lower),
                                           std::max(reminderRange.upper, range->upper));
    }
    lingerExpiry.reset();
    const AccessState eventsAccess = store->authorizationStatus(EventEntity::event);
    const AccessState remindersAccess = store->authorizationStatus(EventEntity::reminder);
    const bool remindersShown = options.showsReminders && remindersAccess == AccessState::fullAccess;
    // The reminders' items by day, in the order the snapshot meets them.
    std::unordered_map<DayDate, std::vector<const DayItem*>> reminderDays;
    const ReminderItems* projected = nullptr;
    if (remindersShown) {
        projected = &projectedReminders(reminderRange);
        const auto add = [&](const std::vector<DayItem>& dayItems) {
            for (const DayItem& item : dayItems) {
                reminderDays[item.day].push_back(&item);
            }
        };
        for (const auto& dayItems : projected->incomplete) {
            add(dayItems);
        }
        for (std::size_t i = 0; i < completedReminders.size(); ++i) {
            const ReminderRecord& reminder = completedReminders[i];
            if (options.showsCompletedReminders) {
                add(projected->completed[i]);
            } else if (reminder.completionDate && addingSeconds(*reminder.completionDate, 1.0) > now) {
                const Instant expiry = addingSeconds(*reminder.completionDate, 1.0);
                lingerExpiry = lingerExpiry ? std::min(*lingerExpiry, expiry) : expiry;
                add(projected->completed[i]);
            }
        }
    }
    EventSnapshot::IDSet selectedCalendars;
    if (options.selectedCalendarIDs) {
        selectedCalendars.insert(options.selectedCalendarIDs->begin(), options.selectedCalendarIDs->end());
    } else {
        for (const auto& info : calendars) {
            if (info.isEventCalendar()) {
                selectedCalendars.insert(info.id);
            }
        }
    }
    DayListCache::Rules rules;
    rules.selectedCalendarIDs = selectedCalendars;
    rules.selectedReminderListIDs = effectiveSelectedReminderListIDs();
    rules.remindersEnabled = remindersShown;
    rules.showsDeclined = options.showsDeclined;
    if (options.mergesDuplicates) {
        std::vector<std::string> order;
        order.reserve(calendars.size());
        for (const CalendarInfo& info : calendars) {
            order.push_back(info.id);
        }
        rules.mergingOrder = std::move(order);
    }
    rules.calendar = calendar;
    rules.sortLocale = icu::Locale::getDefault().getName();
    dayLists.setRules(std::move(rules));
    const EventSnapshot::Filter filter = dayLists.rules().filter();

    // Each day's finished list, made again only where something it depends on
    // changed: the fetched days, and the days that only reminders fall on.
    EventSnapshot::SharedItemsByDay byDay;
    const auto addDay = [&](DayDate day) {
        static const std::vector<const DayItem*> noReminders;
        const auto found = reminderDays.find(day);
        auto list = dayLists.list(day, found == reminderDays.end() ? noReminders : found->second);
        if (!list->empty()) {
            byDay.emplace(day, std::move(list));
        }
    };
    for (const std::int64_t julianDay : window.julianDays()) {
        addDay(DayDate::fromJulianDay(julianDay));
    }
    for (const auto& [day, dayItems] : reminderDays) {
        if (!window.contains(day)) {
            addDay(day);
        }
    }
    std::vector<DayItem> overdue;
    if (projected) {
        const EventSnapshot::Filter overdueFilter{
            filter.selectedCalendarIDs,
            filter.selectedReminderListIDs,
            EventSnapshot::ReminderFlags{remindersShown, false, options.showsOverdue},
            filter.showsDeclined,
            nullptr,
            nullptr};
        overdue = EventSnapshot::overdueOf(projected->incomplete, today, overdueFilter);
    }
    return std::make_shared<const EventSnapshot>(EventSnapshot::withSharedLists(
        generationNumber, range.value_or(DayRange::single(today)), today, std::move(byDay), std::move(overdue),
        calendars, dayLists.rules().selectedCalendarIDs, dayLists.rules().selectedReminderListIDs,
        EventSnapshot::Authorization{eventsAccess, remindersAccess},
        EventSnapshot::ReminderFlags{remindersShown, options.showsCompletedReminders, options.showsOverdue},
        resolvedDefaultCalendarID(), resolvedDefaultReminderListID()));
}

const EventService::Core::ReminderItems& EventService::Core::projectedReminders(const DayRange& range)
{
    if (reminderItems && reminderItems->version == remindersVersion && reminderItems->range == range &&
        reminderItems->calendar == calendar) {
        return *reminderItems;
    }
    ReminderItems fresh;
    fresh.version = remindersVersion;
    fresh.range = range;
    fresh.calendar = calendar;
    fresh.incomplete.reserve(incompleteReminders.size());
    for (const auto& reminder : incompleteReminders) {
        fresh.incomplete.push_back(EventProjection::items(reminder, reminderListsByID, calendar, range, detector));
    }
    fresh.completed.reserve(completedReminders.size());
    for (const auto& reminder : completedReminders) {
        fresh.completed.push_back(EventProjection::items(reminder, reminderListsByID, calendar, range, detector));
    }
    reminderItems = std::move(fresh);
    return *reminderItems;
}

std::optional<std::string> EventService::Core::resolvedDefaultCalendarID() const
{
    std::vector<const CalendarInfo*> writable;
    for (const auto& info : calendars) {
        if (info.isEventCalendar() && info.allowsModifications) {
            writable.push_back(&info);
        }
    }
    const auto isWritable = [&](const std::string& id) {
        return std::any_of(writable.begin(), writable.end(), [&](const CalendarInfo* info) { return info->id == id; });
    };
    if (options.defaultCalendarID && isWritable(*options.defaultCalendarID)) {
        return options.defaultCalendarID;
    }
    if (auto storeDefault = store->defaultCalendarID(EventEntity::event); storeDefault && isWritable(*storeDefault)) {
        return storeDefault;
    }
    if (writable.empty()) {
        return std::nullopt;
    }
    return writable.front()->id;
}

std::optional<std::string> EventService::Core::resolvedDefaultReminderListID() const
{
    std::vector<const CalendarInfo*> writable;
    for (const auto& info : calendars) {
        if (info.isReminderList && info.allowsModifications) {
            writable.push_back(&info);
        }
    }
    if (auto storeDefault = store->defaultCalendarID(EventEntity::reminder)) {
        for (const CalendarInfo* info : writable) {
            if (info->id == *storeDefault) {
                return storeDefault;
            }
        }
    }
    if (writable.empty()) {
        return std::nullopt;
    }
    return writable.front()->id;
}

void EventService::Core::scheduleLingerExpiry(std::optional<Instant> expiry, Instant now)
{
    if (lingerTask != 0) {
        executor.cancel(lingerTask);
        lingerTask = 0;
    }
    const std::uint64_t expected = ++lingerGeneration;
    if (!expiry) {
        return;
    }
    const auto delay = std::chrono::duration_cast<Executor::Duration>(*expiry - now);
    lingerTask = executor.postAfter(delay, [weak = self, expected] {
        if (auto core = weak.lock(); core && core->lingerGeneration == expected) {
            core->lingerTask = 0;
            core->publish();
        }
    });
}

// ---------------------------------------------------------------------------
// Changes

void EventService::Core::handle(const ChangeCoalescer::Action& action)
{
    switch (action.kind) {
    case ChangeCoalescer::Action::Kind::none:
        return;
    case ChangeCoalescer::Action::Kind::refetch:
        executor.post([weak = self] {
            if (auto core = weak.lock()) {
                core->runRefetch();
            }
        });
        return;
    case ChangeCoalescer::Action::Kind::wait: {
        if (timerTask != 0) {
            executor.cancel(timerTask);
            timerTask = 0;
        }
        const std::uint64_t expected = ++timerGeneration;
        const auto delay = std::chrono::duration_cast<Executor::Duration>(action.until - clock.now());
        timerTask = executor.postAfter(delay, [weak = self, expected] {
            auto core = weak.lock();
            if (!core || core->timerGeneration != expected) {
                return;
            }
            core->timerTask = 0;
            core->handle(core->coalescer.timerFired(core->clock.now()));
        });
        return;
    }
    }
}

void EventService::Core::storeChanged()
{
    handle(coalescer.changeArrived(clock.now()));
}

void EventService::Core::environmentChanged(std::string_view reason)
{
    Log::debug([&] { return "events: " + std::string(reason) + " changed"; });
    handle(coalescer.changeArrived(clock.now()));
}

void EventService::Core::setOptions(EventServiceOptions value)
{
    if (value.showsReminders != options.showsReminders) {
        store->setRemindersInUse(value.showsReminders);
    }
    options = std::move(value);
    std::lock_guard lock(shared->mutex);
    shared->options = options;
}

void EventService::Core::defaultsChanged()
{
    if (!settings) {
        return;
    }
    auto loaded = EventServiceOptions::load(*settings);
    if (loaded == options) {
        return;
    }
    const EventServiceOptions old = options;
    setOptions(std::move(loaded));
    if (old.selectedReminderListIDs == options.selectedReminderListIDs &&
        old.showsReminders == options.showsReminders &&
        old.showsCompletedReminders == options.showsCompletedReminders) {
        publish();
    } else {
        reloadReminders();
    }
}

void EventService::Core::reloadReminders()
{
    if (options.showsReminders) {
        // Reminder lists connected only now tell their writability now.
        reloadCalendars();
    }
    remindersFetched = false;
    fetchRemindersIfNeeded();
    publish();
}

// ---------------------------------------------------------------------------
// Operations

EventService::SnapshotPtr EventService::Core::snapshotFor(const DayRange& range)
{
    viewRange = range;
    ensureFetched();
    publish();
    return current;
}

EventSnapshot::Authorization EventService::Core::authorization()
{
    const AccessState events = store->authorizationStatus(EventEntity::event);
    return EventSnapshot::Authorization{events, store->authorizationStatus(EventEntity::reminder)};
}

bool EventService::Core::requestAccess(EventEntity entity)
{
    const AccessState before = store->authorizationStatus(entity);
    const auto accessLine = [&] {
        Log::debug([&] {
            return std::string(rawValue(entity)) + " access: " + accessText(store->authorizationStatus(entity)) +
                   " (was " + accessText(before) + ")";
        });
    };
    bool granted = false;
    if (before == AccessState::fullAccess) {
        accessLine();
        granted = true;
    } else {
        try {
            granted = store->requestFullAccess(entity);
            accessLine();
            if (granted) {
                store->reset();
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

void EventService::Core::setSelectedCalendarIDs(const std::set<std::string>& identifiers)
{
    auto next = options;
    next.selectedCalendarIDs = identifiers;
    setOptions(std::move(next));
    if (settings) {
        settings->set(EventServiceOptions::Keys::selected, sortedArray(identifiers));
    }
    publish();
}

void EventService::Core::setSelectedReminderListIDs(const std::set<std::string>& identifiers)
{
    auto next = options;
    next.selectedReminderListIDs = identifiers;
    setOptions(std::move(next));
    if (settings) {
        settings->set(EventServiceOptions::Keys::selectedReminderLists, sortedArray(identifiers));
    }
    reloadReminders();
}

bool EventService::Core::setShowsReminders(bool shows)
{
    auto next = options;
    next.showsReminders = shows;
    setOptions(std::move(next));
    if (settings) {
        settings->setBool(EventServiceOptions::Keys::showReminders, shows);
    }
    if (shows && store->authorizationStatus(EventEntity::reminder) == AccessState::notDetermined) {
        return requestAccess(EventEntity::reminder);
    }
    reloadReminders();
    return shows && store->authorizationStatus(EventEntity::reminder) == AccessState::fullAccess;
}

void EventService::Core::setShowsCompletedReminders(bool shows)
{
    auto next = options;
    next.showsCompletedReminders = shows;
    setOptions(std::move(next));
    if (settings) {
        settings->setBool(EventServiceOptions::Keys::showCompletedReminders, shows);
    }
    reloadReminders();
}

void EventService::Core::setShowsOverdue(bool shows)
{
    auto next = options;
    next.showsOverdue = shows;
    setOptions(std::move(next));
    if (settings) {
        settings->setBool(EventServiceOptions::Keys::showOverdue, shows);
    }
    publish();
}

void EventService::Core::setShowsDeclined(bool shows)
{
    auto next = options;
    next.showsDeclined = shows;
    setOptions(std::move(next));
    if (settings) {
        settings->setBool(EventServiceOptions::Keys::showDeclined, shows);
    }
    publish();
}

void EventService::Core::setMergesDuplicates(bool merges)
{
    auto next = options;
    next.mergesDuplicates = merges;
    setOptions(std::move(next));
    if (settings) {
        settings->setBool(EventServiceOptions::Keys::mergeDuplicates, merges);
    }
    publish();
}

void EventService::Core::setDefaultCalendarID(const std::optional<std::string>& identifier)
{
    auto next = options;
    next.defaultCalendarID = identifier;
    setOptions(std::move(next));
    if (settings) {
        if (identifier) {
            settings->setString(EventServiceOptions::Keys::defaultCalendar, *identifier);
        } else {
            settings->remove(EventServiceOptions::Keys::defaultCalendar);
        }
    }
    publish();
}

std::optional<EventRecord> EventService::Core::event(const ItemKey& key)
{
    if (store->authorizationStatus(EventEntity::event) != AccessState::fullAccess) {
        return std::nullopt;
    }
    return store->eventRecord(key);
}

EventService::Lookup EventService::Core::lookup(const std::vector<std::string>& eventKeys,
                                                const std::vector<std::string>& reminderIdentifiers,
                                                const std::set<std::string>& known, std::int64_t knownRefetchCount)
{
    EventService::Lookup result;
    result.refetchCount = refetchCount;
    const bool reuse = knownRefetchCount == refetchCount;
    const auto skipped = [&](const std::string& key) { return reuse && known.count(key) != 0; };
    if (store->authorizationStatus(EventEntity::event) == AccessState::fullAccess) {
        for (const auto& key : eventKeys) {
            if (skipped(key) || result.events.count(key) != 0)
                continue;
            if (auto record = store->eventRecord(ItemKey::parse(key)))
                result.events.emplace(key, std::move(*record));
        }
    }
    if (store->authorizationStatus(EventEntity::reminder) == AccessState::fullAccess) {
        for (const auto& identifier : reminderIdentifiers) {
            if (skipped(identifier) || result.reminders.count(identifier) != 0)
                continue;
            if (auto record = store->reminderRecord(identifier))
                result.reminders.emplace(identifier, std::move(*record));
        }
    }
    return result;
}

std::string EventService::Core::dump(std::int64_t days, const std::string& localeId)
{
    const EventSnapshot::Authorization grants = authorization();
    if (grants.events != AccessState::fullAccess) {
        return EventDumpReport::noAccess(grants);
    }
    const DayDate today = todayAt(clock.now());
    const DayDate last = days >= 2 ? DayDate::fromJulianDay(saturatingAdd(today.julianDay(), days - 1)) : today;
    // The dump's days are fetched and assembled beside the shown range: a
    // running panel keeps showing what it showed, and nothing is published.
    const DayRange range = DayRange::spanning(today, last);
    ensureFetched(range);
    // A store that lost its calendar service while the report was read has
    // answered with nothing: that is no access, not an empty calendar.
    if (const EventSnapshot::Authorization after = authorization(); after.events != AccessState::fullAccess) {
        return EventDumpReport::noAccess(after);
    }
    std::optional<Instant> lingerExpiry;
    const SnapshotPtr report = assemble(generation, range, clock.now(), lingerExpiry);
    return EventDumpReport::make(grants, *report, today, last, calendar, localeId, unreadCalendarIDs);
}

// ---------------------------------------------------------------------------
// Write guards

void EventService::Core::requireAccess(EventEntity entity)
{
    if (store->authorizationStatus(entity) != AccessState::fullAccess) {
        throw EventServiceError::accessNotGranted(entity);
    }
}

namespace {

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
    if (eventCalendarsByID.empty()) {
        reloadCalendars();
    }
    return writableIn(eventCalendarsByID, identifier);
}

void EventService::Core::explainMissingEvent(const ItemKey& key, std::optional<std::string> calendarIdentifier)
{
    if (!calendarIdentifier) {
        for (const std::int64_t julianDay : window.julianDays()) {
            for (const DayItem& item : dayLists.events(DayDate::fromJulianDay(julianDay))) {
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
        reloadCalendars();
        (void)writableIn(eventCalendarsByID, *calendarIdentifier);
    }
}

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

UndoAction::Revert EventService::Core::makeRevert(std::function<UndoAction(Core&)> body) const
{
    return [weak = self, handle = executorHandle, deliverOn = &deliverOn,
            body = std::move(body)](UndoAction::Completion done) {
        done = Shared::onCaller(*deliverOn, std::move(done));
        auto serviceExecutor = handle.lock();
        if (!serviceExecutor) {
            if (done) {
                done(serviceStopped());
            }
            return;
        }
        serviceExecutor->post([weak, body, done] {
            auto core = weak.lock();
            if (!core) {
                if (done) {
                    done(serviceStopped());
                }
                return;
            }
            std::optional<UndoOutcome> outcome;
            try {
                outcome.emplace(body(*core));
            } catch (const EventServiceError& error) {
                outcome.emplace(error);
            } catch (const std::exception& error) {
                outcome.emplace(EventServiceError::store(error.what()));
            }
            if (done) {
                done(std::move(*outcome));
            }
        });
    };
}

UndoAction EventService::Core::undoForAdd(const EventRecord& record, const std::string& calendarTitle)
{
    return UndoAction{
        UndoAction::Kind::addEvent, UndoAction::makeFeedback("Added", record.title, calendarTitle),
        makeRevert([record, calendarTitle](Core& core) { return core.revertAdd(record, calendarTitle); })};
}

UndoAction EventService::Core::undoForDelete(const EventRecord& record, const std::string& calendarTitle)
{
    return UndoAction{
        UndoAction::Kind::deleteEvent, feedbackWithout("Deleted", record.title),
        makeRevert([record, calendarTitle](Core& core) { return core.revertDelete(record, calendarTitle); })};
}

UndoAction EventService::Core::undoForUpdate(const EventRecord& from, const EventRecord& to, EventSpan span,
                                             const std::string& calendarTitle)
{
    return UndoAction{UndoAction::Kind::editEvent, UndoAction::makeFeedback("Updated", from.title, calendarTitle),
                      makeRevert([from, to, span, calendarTitle](Core& core) {
                          return core.revertUpdate(from, to, span, calendarTitle);
                      })};
}

UndoAction EventService::Core::undoForAddReminder(const ReminderRecord& reminder, const std::string& listTitle)
{
    return UndoAction{
        UndoAction::Kind::addReminder, UndoAction::makeFeedback("Added", reminder.title, listTitle),
        makeRevert([reminder, listTitle](Core& core) { return core.revertAddReminder(reminder, listTitle); })};
}

UndoAction EventService::Core::undoForReminderUpdate(const ReminderRecord& from, const ReminderRecord& to,
                                                     const std::string& listTitle)
{
    return UndoAction{
        UndoAction::Kind::editReminder, UndoAction::makeFeedback("Updated", from.title, listTitle),
        makeRevert([from, to, listTitle](Core& core) { return core.revertReminderUpdate(from, to, listTitle); })};
}

UndoAction EventService::Core::undoForDeleteReminder(const ReminderRecord& reminder, const std::string& listTitle)
{
    return UndoAction{
        UndoAction::Kind::deleteReminder, feedbackWithout("Deleted", reminder.title),
        makeRevert([reminder, listTitle](Core& core) { return core.revertDeleteReminder(reminder, listTitle); })};
}

// ---------------------------------------------------------------------------
// Writes

WriteResult EventService::Core::create(const EventWriteRequest& request)
{
    requireAccess(EventEntity::event);
    request.validate();
    const CalendarInfo target = writableEventCalendar(request.calendarIdentifier);
    const EventRecord record = request.makeRecord();
    const std::string identifier = storeWrite([&] { return store->saveEvent(record, EventSpan::thisEvent); });
    refetchAfterWrite();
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
    if (request.calendarIdentifier != old->calendarIdentifier) {
        (void)writableEventCalendar(old->calendarIdentifier);
    }
    EventRecord next = *old;
    request.write(next);
    next.identifier = old->identifier;
    next.occurrenceDate = old->occurrenceDate;
    const std::string identifier = storeWrite([&] { return store->saveEvent(next, span); });
    refetchAfterWrite();
    const EventRecord written = readBackEvent(identifier, next.occurrenceDate.value_or(next.start), next);
    Log::debug([&] {
        return "updated event " + key.string() + " -> " + written.itemKey().string() + " (" +
               std::string(rawValue(span)) + ")";
    });
    return WriteResult{written.itemKey(), undoForUpdate(written, *old, span, target.title)};
}

UndoAction EventService::Core::deleteEvent(const ItemKey& key, EventSpan span)
{
    requireAccess(EventEntity::event);
    const auto record = store->eventRecord(key);
    if (!record) {
        explainMissingEvent(key, std::nullopt);
        throw EventServiceError::itemNotFound(key.string());
    }
    const CalendarInfo info = writableEventCalendar(record->calendarIdentifier);
    const auto series = store->eventRecord(ItemKey(key.identifier));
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
    if (old->isCompleted == completed) {
        return UndoAction{kind, feedback, makeRevert([identifier, completed](Core& core) {
                              return core.setReminderCompleted(identifier, !completed);
                          })};
    }
    (void)writableReminderList(old->calendarIdentifier);
    ReminderRecord next = *old;
    next.isCompleted = completed;
    next.completionDate = completed ? std::optional<Instant>(clock.now()) : std::nullopt;
    const auto saved = storeWrite([&] { return store->writeReminder(next); });
    refetchAfterWrite();
    const ReminderRecord written = readBackReminder(saved.identifier, next);
    const std::optional<std::string> copyID = saved.completedCopyIdentifier;
    return UndoAction{kind, feedback, makeRevert([before = *old, written, completed, copyID](Core& core) {
                          return core.revertCompletion(before, written, completed, copyID);
                      })};
}

// ---------------------------------------------------------------------------
// Reverts

UndoAction EventService::Core::revertAdd(const EventRecord& record, const std::string& calendarTitle)
{
    requireAccess(EventEntity::event);
    const ItemKey key = record.itemKey();
    const auto stored = store->eventRecord(key);
    if (!stored) {
        explainMissingEvent(key, record.calendarIdentifier);
    }
    if (!stored || stored->fingerprint() != record.fingerprint()) {
        throw EventServiceError::stale();
    }
    storeWrite([&] { store->removeEvent(key, record.isRecurring() ? EventSpan::futureEvents : EventSpan::thisEvent); });
    refetchAfterWrite();
    return undoForDelete(record, calendarTitle);
}

UndoAction EventService::Core::revertDelete(const EventRecord& record, const std::string& calendarTitle)
{
    requireAccess(EventEntity::event);
    (void)writableEventCalendar(record.calendarIdentifier);
    EventRecord copy = record;
    copy.identifier.clear();
    copy.occurrenceDate.reset();
    copy.isDetached = false;
    const std::string identifier = storeWrite([&] { return store->saveEvent(copy, EventSpan::thisEvent); });
    refetchAfterWrite();
    const EventRecord recreated = readBackEvent(identifier, std::nullopt, copy);
    return undoForAdd(recreated, calendarTitle);
}

UndoAction EventService::Core::revertUpdate(const EventRecord& from, const EventRecord& to, EventSpan span,
                                            const std::string& calendarTitle)
{
    requireAccess(EventEntity::event);
    const auto stored = store->eventRecord(from.itemKey());
    if (!stored) {
        explainMissingEvent(from.itemKey(), from.calendarIdentifier);
    }
    if (!stored || stored->fingerprint() != from.fingerprint()) {
        throw EventServiceError::stale();
    }
    (void)writableEventCalendar(to.calendarIdentifier);
    EventRecord restored = to;
    restored.identifier = stored->identifier;
    restored.occurrenceDate = stored->occurrenceDate;
    restored.isDetached = stored->isDetached;
    const std::string identifier = storeWrite([&] { return store->saveEvent(restored, span); });
    refetchAfterWrite();
    const EventRecord rewritten = readBackEvent(identifier, restored.occurrenceDate.value_or(restored.start), restored);
    return undoForUpdate(rewritten, from, span, calendarTitle);
}

UndoAction EventService::Core::revertTruncate(const EventRecord& series, const EventRecord& occurrence,
                                              const std::string& calendarTitle)
{
    (void)calendarTitle;
    requireAccess(EventEntity::event);
    const auto stored = store->eventRecord(ItemKey(series.identifier));
    if (!stored || stored->title != series.title || stored->calendarIdentifier != series.calendarIdentifier) {
        throw EventServiceError::stale();
    }
    EventRecord restored = series;
    restored.occurrenceDate.reset();
    storeWrite([&] { return store->saveEvent(restored, EventSpan::futureEvents); });
    refetchAfterWrite();
    return UndoAction{UndoAction::Kind::deleteEvent, feedbackWithout("Deleted", occurrence.title),
                      makeRevert([occurrence](Core& core) {
                          return core.deleteEvent(occurrence.itemKey(), EventSpan::futureEvents);
                      })};
}

UndoAction EventService::Core::revertAddReminder(const ReminderRecord& reminder, const std::string& listTitle)
{
    requireAccess(EventEntity::reminder);
    const auto stored = store->reminderRecord(reminder.identifier);
    if (!stored) {
        explainMissingReminder(reminder.identifier, reminder.calendarIdentifier);
    }
    if (!stored || stored->fingerprint() != reminder.fingerprint()) {
        throw EventServiceError::stale();
    }
    storeWrite([&] { store->removeReminder(reminder.identifier); });
    refetchAfterWrite();
    return undoForDeleteReminder(reminder, listTitle);
}

UndoAction EventService::Core::revertReminderUpdate(const ReminderRecord& from, const ReminderRecord& to,
                                                    const std::string& listTitle)
{
    requireAccess(EventEntity::reminder);
    const auto stored = store->reminderRecord(from.identifier);
    if (!stored) {
        explainMissingReminder(from.identifier, from.calendarIdentifier);
    }
    if (!stored || stored->fingerprint() != from.fingerprint()) {
        throw EventServiceError::stale();
    }
    (void)writableReminderList(to.calendarIdentifier);
    ReminderRecord restored = to;
    restored.identifier = stored->identifier;
    restored.isCompleted = stored->isCompleted;
    restored.completionDate = stored->completionDate;
    restored.lastModified = stored->lastModified;
    const std::string identifier = storeWrite([&] { return store->saveReminder(restored); });
    refetchAfterWrite();
    const ReminderRecord rewritten = readBackReminder(identifier, restored);
    return undoForReminderUpdate(rewritten, from, listTitle);
}

UndoAction EventService::Core::revertDeleteReminder(const ReminderRecord& reminder, const std::string& listTitle)
{
    requireAccess(EventEntity::reminder);
    (void)writableReminderList(reminder.calendarIdentifier);
    ReminderRecord copy = reminder;
    copy.identifier.clear();
    const std::string identifier = storeWrite([&] { return store->saveReminder(copy); });
    refetchAfterWrite();
    const ReminderRecord recreated = readBackReminder(identifier, copy);
    return undoForAddReminder(recreated, listTitle);
}

UndoAction EventService::Core::revertCompletion(const ReminderRecord& before, const ReminderRecord& after,
                                                bool completed, const std::optional<std::string>& completedCopyID)
{
    requireAccess(EventEntity::reminder);
    const auto stored = store->reminderRecord(before.identifier);
    if (!stored) {
        explainMissingReminder(before.identifier, before.calendarIdentifier);
        throw EventServiceError::stale();
    }
    if (completedCopyID) {
        if (stored->title != before.title || stored->calendarIdentifier != before.calendarIdentifier ||
            stored->isCompleted) {
            throw EventServiceError::stale();
        }
        ReminderRecord restored = *stored;
        restored.dueDate = before.dueDate;
        restored.startDate = before.startDate;
        restored.alarmOffsets = before.alarmOffsets;
        restored.recurrenceRule = before.recurrenceRule;
        restored.isCompleted = false;
        restored.completionDate.reset();
        // The series is restored before its completed copy goes, so a failed
        // save leaves both instead of losing the completed occurrence.
        storeWrite([&] { return store->saveReminder(restored); });
        if (store->reminderRecord(*completedCopyID)) {
            try {
                storeWrite([&] { store->removeReminder(*completedCopyID); });
            } catch (const EventServiceError& error) {
                Log::debug([&] {
                    return "reminders: completed copy " + *completedCopyID + " stays: " + error.errorDescription();
                });
            }
        }
    } else {
        if (stored->fingerprint() != after.fingerprint()) {
            throw EventServiceError::stale();
        }
        ReminderRecord restored = *stored;
        restored.isCompleted = before.isCompleted;
        restored.completionDate = before.completionDate;
        storeWrite([&] { return store->saveReminder(restored); });
    }
    refetchAfterWrite();
    const std::string identifier = before.identifier;
    return UndoAction{
        completed ? UndoAction::Kind::reopenReminder : UndoAction::Kind::completeReminder,
        feedbackWithout(completed ? "Reopened" : "Completed", before.title),
        makeRevert([identifier, completed](Core& core) { return core.setReminderCompleted(identifier, completed); })};
}

} // namespace vantrel
