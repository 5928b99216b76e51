/*
 * Builds immutable snapshots of the calendar data and hands them out. publish() numbers a new one,
 * swaps it in under the shared mutex and then sets a timer that may lead to publish() again.
 * assemble() works in a fixed order: project the reminders, set the day-list rules, draw each
 * day's list from the cache, pick the overdue items, resolve the defaults. assembleReport() takes
 * the same path and drops the expiry, yet it still replaces the fetcher's list rules and may
 * replace the kept reminder projection.
 */
#include "EventService/Service/SnapshotPublisher.h"

#include "EventService/Service/EventServiceShared.h"
#include "EventService/Service/ServiceFetcher.h"

#include <algorithm>
#include <unordered_map>

#include <unicode/locid.h>

namespace vantrel {

namespace {

using AccessState = EventSnapshot::AccessState;

} // namespace

SnapshotPublisher::SnapshotPublisher(Dependencies dependencies) : dependencies_(dependencies)
{
    current_ = std::make_shared<const EventSnapshot>(
        EventSnapshot::placeholder(dependencies_.fetched.todayAt(dependencies_.clock.now())));
    std::lock_guard lock(dependencies_.shared.mutex);
    dependencies_.shared.current = current_;
}

// Zero means no task is pending, so only an id that is still waiting is cancelled.
SnapshotPublisher::~SnapshotPublisher()
{
    if (lingerTask_ != 0) {
        dependencies_.executor.cancel(lingerTask_);
    }
}

void SnapshotPublisher::publish()
{
    // One clock reading serves both the assembly and the timer. assemble() only reports expiries
    // later than this instant, so the delay computed from it is positive.
    const Instant now = dependencies_.clock.now();
    std::optional<Instant> lingerExpiry;
    ++generation_;
    current_ = assemble(generation_, dependencies_.shownRange, now, lingerExpiry);
    {
        // Assembly is done before the lock is taken, which keeps the locked part short. The
        // assignment and the notification share one lock, so no other holder of the mutex can see
        // the new snapshot before notify() was called.
        std::lock_guard lock(dependencies_.shared.mutex);
        dependencies_.shared.current = current_;
        dependencies_.shared.published.notify(current_);
    }
    scheduleLingerExpiry(lingerExpiry, now);
}

SnapshotPublisher::SnapshotPtr SnapshotPublisher::assembleReport(const DayRange& range, Instant now)
{
    std::optional<Instant> lingerExpiry;
    return assemble(generation_, range, now, lingerExpiry);
}

SnapshotPublisher::SnapshotPtr SnapshotPublisher::assemble(std::int64_t generationNumber,
                                                           const std::optional<DayRange>& range, Instant now,
                                                           std::optional<Instant>& lingerExpiry)
{
    ServiceFetcher& fetched = dependencies_.fetched;
    const EventServiceOptions& options = dependencies_.options;
    const DayDate today = fetched.todayAt(now);
    // Covers yesterday to tomorrow even when the shown range lies elsewhere, and the days between
    // as well: with today the 10th and a range of the 15th to the 20th, this becomes the 9th to
    // the 20th.
    DayRange reminderRange = DayRange::spanning(today.addingDays(-1), today.addingDays(1));
    if (range) {
        reminderRange = DayRange::spanning(std::min(reminderRange.lower, range->lower),
                                           std::max(reminderRange.upper, range->upper));
    }
    lingerExpiry.reset();
    const AccessState eventsAccess = dependencies_.store.authorizationStatus(EventEntity::event);
    const AccessState remindersAccess = dependencies_.store.authorizationStatus(EventEntity::reminder);
    const bool remindersShown = options.showsReminders && remindersAccess == AccessState::fullAccess;
    // The reminders' items by day, in the order the snapshot meets them.
    std::unordered_map<DayDate, std::vector<const DayItem*>> reminderDays;
    const ReminderItems* projected = nullptr;
    if (remindersShown) {
        projected = &projectedReminders(reminderRange);
        const auto add = [&](const std::vector<DayItem>& dayItems) {
            for (const DayItem& item : dayItems) {
                // Points into the vectors held by reminderItems_, so projectedReminders() must not
                // rebuild them while this map is in use.
                reminderDays[item.day].push_back(&item);
            }
        };
        for (const auto& dayItems : projected->incomplete) {
            add(dayItems);
        }
        // The index pairs each reminder with its projected items; this relies on
        // projectedReminders() adding one entry per reminder in the same order.
        for (std::size_t i = 0; i < fetched.completedReminders().size(); ++i) {
            const ReminderRecord& reminder = fetched.completedReminders()[i];
            if (options.showsCompletedReminders) {
                add(projected->completed[i]);
            } else if (reminder.completionDate && addingSeconds(*reminder.completionDate, 1.0) > now) {
                // Completed at 12:00:00.0, a reminder seen at 12:00:00.4 stays and expires at
                // 12:00:01.0. At exactly 12:00:01.0 the strict comparison fails, so a republish at
                // the expiry drops it. The minimum is enough, because that republish finds the
                // next expiry itself.
                const Instant expiry = addingSeconds(*reminder.completionDate, 1.0);
                lingerExpiry = lingerExpiry ? std::min(*lingerExpiry, expiry) : expiry;
                add(projected->completed[i]);
            }
        }
    }
    EventSnapshot::IDSet selectedCalendars;
    // A selection that is set but empty selects nothing; only an absent one falls back to every
    // event calendar.
    if (options.selectedCalendarIDs) {
        selectedCalendars.insert(options.selectedCalendarIDs->begin(), options.selectedCalendarIDs->end());
    } else {
        for (const auto& info : fetched.calendars()) {
            if (info.isEventCalendar()) {
                selectedCalendars.insert(info.id);
            }
        }
    }
    DayListCache::Rules rules;
    rules.selectedCalendarIDs = selectedCalendars;
    rules.selectedReminderListIDs = fetched.selectedReminderListIDs();
    rules.remindersEnabled = remindersShown;
    rules.showsDeclined = options.showsDeclined;
    // The merging order is the catalogue's order, and it stays unset when duplicates are not
    // merged.
    if (options.mergesDuplicates) {
        std::vector<std::string> order;
        order.reserve(fetched.calendars().size());
        for (const CalendarInfo& info : fetched.calendars()) {
            order.push_back(info.id);
        }
        rules.mergingOrder = std::move(order);
    }
    rules.calendar = fetched.calendar();
    rules.sortLocale = icu::Locale::getDefault().getName();
    // Must come before the list() calls below, which are to follow these rules. The local rules
    // are moved from here, so later code reads the selections back from the cache.
    fetched.dayLists().setRules(std::move(rules));
    const EventSnapshot::Filter filter = fetched.dayLists().rules().filter();

    // Each day's finished list, made again only where something it depends on
    // changed: the fetched days, and the days that only reminders fall on.
    EventSnapshot::SharedItemsByDay byDay;
    const auto addDay = [&](DayDate day) {
        // A named empty vector lets the conditional below yield a reference in both cases, without
        // copying a day's pointers.
        static const std::vector<const DayItem*> noReminders;
        const auto found = reminderDays.find(day);
        auto list = fetched.dayLists().list(day, found == reminderDays.end() ? noReminders : found->second);
        // Days without items get no entry in the map.
        if (!list->empty()) {
            byDay.emplace(day, std::move(list));
        }
    };
    for (const std::int64_t julianDay : fetched.window().julianDays()) {
        addDay(DayDate::fromJulianDay(julianDay));
    }
    // Days inside the fetched window were added by the loop above together with their reminders,
    // so only those outside it remain.
    for (const auto& [day, dayItems] : reminderDays) {
        if (!fetched.window().contains(day)) {
            addDay(day);
        }
    }
    std::vector<DayItem> overdue;
    if (projected) {
        // Differs from the snapshot's own reminder flags in that completed reminders are always
        // off here.
        const EventSnapshot::Filter overdueFilter{
            filter.selectedCalendarIDs,
            filter.selectedReminderListIDs,
            EventSnapshot::ReminderFlags{remindersShown, false, options.showsOverdue},
            filter.showsDeclined,
            nullptr,
            nullptr};
        overdue = EventSnapshot::overdueOf(projected->incomplete, today, overdueFilter);
    }
    return std::make_shared<const EventSnapshot>(
        EventSnapshot::withSharedLists(
            generationNumber, range.value_or(DayRange::single(today)), today, std::move(byDay), std::move(overdue),
            fetched.calendars(), fetched.dayLists().rules().selectedCalendarIDs,
            fetched.dayLists().rules().selectedReminderListIDs,
            EventSnapshot::Authorization{eventsAccess, remindersAccess},
            EventSnapshot::ReminderFlags{remindersShown, options.showsCompletedReminders, options.showsOverdue},
            resolvedDefaultCalendarID(), resolvedDefaultReminderListID())
            .withUnreadDays(fetched.unreadDays()));
}

// Keeps a single projection: a report over another range replaces it, and the next publish
// projects again. The returned reference holds until the next rebuild.
const SnapshotPublisher::ReminderItems& SnapshotPublisher::projectedReminders(const DayRange& range)
{
    const ServiceFetcher& fetched = dependencies_.fetched;
    if (reminderItems_ && reminderItems_->version == fetched.remindersVersion() && reminderItems_->range == range &&
        reminderItems_->calendar == fetched.calendar()) {
        return *reminderItems_;
    }
    // Filled completely before it replaces the kept projection, so an exception midway leaves the
    // old one intact.
    ReminderItems fresh;
    fresh.version = fetched.remindersVersion();
    fresh.range = range;
    fresh.calendar = fetched.calendar();
    fresh.incomplete.reserve(fetched.incompleteReminders().size());
    for (const auto& reminder : fetched.incompleteReminders()) {
        fresh.incomplete.push_back(EventProjection::items(reminder, fetched.reminderLists(), fetched.calendar(), range,
                                                          dependencies_.detector));
    }
    fresh.completed.reserve(fetched.completedReminders().size());
    for (const auto& reminder : fetched.completedReminders()) {
        fresh.completed.push_back(EventProjection::items(reminder, fetched.reminderLists(), fetched.calendar(), range,
                                                         dependencies_.detector));
    }
    reminderItems_ = std::move(fresh);
    return *reminderItems_;
}

// Tries the configured calendar, then the store's default, then the first writable one. If the
// configured one is read-only or gone and the store names a writable calendar, the store's wins;
// with nothing writable there is no default.
std::optional<std::string> SnapshotPublisher::resolvedDefaultCalendarID() const
{
    const ServiceFetcher& fetched = dependencies_.fetched;
    const EventServiceOptions& options = dependencies_.options;
    std::vector<const CalendarInfo*> writable;
    for (const auto& info : fetched.calendars()) {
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
    if (auto storeDefault = dependencies_.store.defaultCalendarID(EventEntity::event);
        storeDefault && isWritable(*storeDefault)) {
        return storeDefault;
    }
    if (writable.empty()) {
        return std::nullopt;
    }
    return writable.front()->id;
}

std::optional<std::string> SnapshotPublisher::resolvedDefaultReminderListID() const
{
    const ServiceFetcher& fetched = dependencies_.fetched;
    std::vector<const CalendarInfo*> writable;
    for (const auto& info : fetched.calendars()) {
        if (info.isReminderList && info.allowsModifications) {
            writable.push_back(&info);
        }
    }
    // No option takes part here, unlike for calendars: the store's default counts if it is
    // writable, otherwise the first writable list does.
    if (auto storeDefault = dependencies_.store.defaultCalendarID(EventEntity::reminder)) {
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

void SnapshotPublisher::scheduleLingerExpiry(std::optional<Instant> expiry, Instant now)
{
    if (lingerTask_ != 0) {
        dependencies_.executor.cancel(lingerTask_);
        lingerTask_ = 0;
    }
    // Raised even when nothing gets scheduled, so a task that cancel() came too late for finds a
    // different number: posted with 5, it does nothing once the counter is 6.
    const std::uint64_t expected = ++lingerGeneration_;
    if (!expiry) {
        return;
    }
    const auto delay = std::chrono::duration_cast<Executor::Duration>(*expiry - now);
    lingerTask_ = dependencies_.executor.postAfter(delay, [weak = self_, expected] {
        if (auto publisher = weak.lock(); publisher && publisher->lingerGeneration_ == expected) {
            // Cleared before publishing, since publish() would otherwise cancel the very task that
            // is running.
            publisher->lingerTask_ = 0;
            publisher->publish();
        }
    });
}

} // namespace vantrel
