// The service core's construction, its fetching from the store and its
// answers to changes; the other members are defined beside the seam they
// belong to (EventServicePublishing.cpp, EventServiceOperations.cpp,
// EventServiceWrites.cpp, EventServiceUndo.cpp).

#include "EventService/Service/EventServiceCore.h"

#include "Platform/Log.h"
#include "Platform/SettingsStore.h"

#include <algorithm>

namespace vantrel {

namespace {

using AccessState = EventSnapshot::AccessState;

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
    std::vector<DayRange> ranges;
    if (viewRange) {
        ranges.push_back(*viewRange);
    }
    const DayDate today = todayAt(clock.now());
    ranges.push_back(DayRange::spanning(today.addingDays(-1), today.addingDays(1)));
    ensureFetched(ranges);
}

void EventService::Core::ensureFetched(const std::vector<DayRange>& ranges)
{
    reloadCalendars();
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
    EventRecordList records;
    std::vector<std::string> unread;
    try {
        records = store->sharedEvents(start, end, std::nullopt);
        unread = store->unreadCalendars();
    } catch (const std::exception& error) {
        // One unreadable calendar must not blank the others: read them one
        // by one and skip the ones that fail.
        Log::debug(
            [&] { return "events: fetch failed (" + std::string(error.what()) + "), reading calendars one by one"; });
        records = {};
        for (const auto& [identifier, info] : eventCalendarsByID) {
            try {
                const auto part = store->sharedEvents(start, end, std::vector<std::string>{identifier});
                for (const auto& block : part.blocks())
                    records.append(block);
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
    const std::size_t occurrences = records.size();
    dayLists.fetched(std::move(records), range);
    window.markFetched(range);
    Log::debug([&] {
        return "events: fetched " + range.lower.description() + " to " + range.upper.description() + ": " +
               std::to_string(occurrences) + " occurrences";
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

} // namespace vantrel
