// The service core's publishing: the snapshot assembled from the caches,
// the defaults it names, and the republish when a lingering completed
// reminder is due to go.

#include "EventService/Service/EventServiceCore.h"

#include <algorithm>

#include <unicode/locid.h>

namespace vantrel {

namespace {

using AccessState = EventSnapshot::AccessState;

} // namespace

// Reads the clock once and passes that instant to assemble and scheduleLingerExpiry, so the day,
// the lingering reminders and the delay agree with one another. The snapshot is built before the
// mutex is taken, so threads reading the shared state wait only for the hand-over.
void EventService::Core::publish()
{
    const Instant now = clock.now();
    std::optional<Instant> lingerExpiry;
    ++generation;
    current = assemble(generation, viewRange, now, lingerExpiry);
    {
        // The swap and the announcement share one lock, so no reader taking the mutex finds the
        // new snapshot in place while its announcement is still to come.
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
    // Reminders cover at least yesterday to tomorrow, wherever the view is. With today the 10th
    // and a view spanning the 1st to the 5th, the range spans the 1st to the 11th.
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
    // Null means reminders are not shown, and the overdue list then stays empty. This pointer and
    // those in reminderDays lead into the reminderItems cache, so projectedReminders must not be
    // called again until the day lists are made.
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
        // The index serves both vectors: projectedReminders makes one entry for each completed
        // reminder, in the same order.
        for (std::size_t i = 0; i < completedReminders.size(); ++i) {
            const ReminderRecord& reminder = completedReminders[i];
            if (options.showsCompletedReminders) {
                add(projected->completed[i]);
            } else if (reminder.completionDate && addingSeconds(*reminder.completionDate, 1.0) > now) {
                // With completed reminders hidden, one just ticked stays for a second. Completed
                // at 12:00:00.0 and published at 12:00:00.4, it is added with an expiry of
                // 12:00:01.0; a publish at that instant or later leaves it out. The earliest
                // expiry is enough, as the publish it triggers works out the next.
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
    // The rules must be in place before the first list is asked for. They are moved away here,
    // which is why the filter and the snapshot read them back from dayLists.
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
        // Only incomplete reminders go in, so the completed flag is false here whatever the option
        // says.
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

// Keeps one projection and reuses it while version, range and calendar all match. Changes to the
// records or their lists are noticed through remindersVersion alone, so code that changes them has
// to change it too. The returned reference holds until the next rebuild.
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

// Tries the user's choice, then the store's default, then the first writable event calendar in the
// order of `calendars`. A choice that has vanished or become read-only is passed over rather than
// reported; no writable calendar at all gives none.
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

// No option names a reminder list, so the store's default comes first here, and counts only if it
// is a writable list.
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
    // Cancelling may come too late for a task already on its way, so the number moves on even when
    // nothing is scheduled; the old task then finds a mismatch and does nothing.
    const std::uint64_t expected = ++lingerGeneration;
    if (!expiry) {
        return;
    }
    // The expiry assemble reports is later than `now`: 12:00:01.0 less 12:00:00.4 gives 0.6 s.
    // Should rounding wake the task early, publish finds the reminder still lingering and
    // schedules again.
    const auto delay = std::chrono::duration_cast<Executor::Duration>(*expiry - now);
    lingerTask = executor.postAfter(delay, [weak = self, expected] {
        if (auto core = weak.lock(); core && core->lingerGeneration == expected) {
            core->lingerTask = 0;
            core->publish();
        }
    });
}

} // namespace vantrel
