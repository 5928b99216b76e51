/*
 * Reads calendars, events and reminders from the store and keeps the results, so that later
 * requests read only what is missing. ensureFetched reloads the catalogue, works out which of the
 * asked days are unfetched or were read incompletely, fetches those, and then reads the reminders
 * unless they are marked as fetched. fetchEvents hands the records to the day lists and updates
 * the windows of fetched and unread days, even when a calendar failed. A restart empties those
 * windows but leaves the day lists and reminder records in place, to be compared with what the
 * next fetch brings.
 */
#include "EventService/Service/ServiceFetcher.h"

#include "EventService/Records/ItemKey.h"
#include "Platform/Log.h"

#include <algorithm>

namespace vantrel {

namespace {

using AccessState = EventSnapshot::AccessState;

} // namespace

// Nothing is read here, so the catalogue stays empty until the first reload. The dependencies are
// held as references and must outlive the fetcher.
ServiceFetcher::ServiceFetcher(Dependencies dependencies, PlatformCalendar calendar)
    : dependencies_(dependencies), calendar_(std::move(calendar)), dayLists_(dependencies.detector)
{}

void ServiceFetcher::restart(PlatformCalendar calendar)
{
    // The day lists keep projecting with the former calendar until reloadCalendars passes this one
    // on, which ensureFetched does before it reads any day.
    calendar_ = std::move(calendar);
    window_.clear();
    unreadCalendarIDs_.clear();
    unreadDays_.clear();
    remindersFetched_ = false;
}

void ServiceFetcher::ensureFetched(const std::vector<DayRange>& ranges)
{
    // Comes first because the day lists' projection and the calendar by calendar reading in
    // fetchEvents both use the catalogue.
    reloadCalendars();
    const AccessState events = dependencies_.store.authorizationStatus(EventEntity::event);
    if (events == AccessState::fullAccess) {
        // Gaps that overlap or touch are fetched together: one store query
        // for the shown days and the days around today when they meet (the
        // store's reads cost per query more than per day).
        std::vector<DayRange> gaps;
        for (const DayRange& range : ranges) {
            // Days that could not be read are read again when asked for.
            std::optional<DayRange> gap = window_.unfetched(range);
            for (const DayRange& unread : unreadDays_.ranges()) {
                if (unread.upper < range.lower || range.upper < unread.lower)
                    continue;
                // Only the part inside the asked range is read again: with days 10 to 20 asked and
                // 18 to 25 unread, that is 18 to 20. If 10 to 12 is unfetched as well, the gap
                // becomes 10 to 20, including the fetched days between.
                const DayRange asked{std::max(unread.lower, range.lower), std::min(unread.upper, range.upper)};
                gap = gap ? DayRange{std::min(gap->lower, asked.lower), std::max(gap->upper, asked.upper)} : asked;
            }
            if (gap) {
                // Ranges include their upper day, hence the added day: a gap ending on the 5th
                // joins one starting on the 6th, but not one starting on the 7th. Only the last
                // gap collected is compared.
                if (!gaps.empty() && !(gaps.back().upper.addingDays(1) < gap->lower) &&
                    !(gap->upper.addingDays(1) < gaps.back().lower)) {
                    gaps.back() =
                        DayRange{std::min(gaps.back().lower, gap->lower), std::max(gaps.back().upper, gap->upper)};
                } else {
                    gaps.push_back(*gap);
                }
            }
        }
        bool allRead = true;
        for (const DayRange& gap : gaps) {
            // The fetch stands on the left of the && so that it runs for each gap, even after an
            // earlier one missed a calendar.
            allRead = fetchEvents(gap) && allRead;
        }
        // The store answered for every calendar: the days it could not read
        // before are read again now, not when some calendar next changes.
        if (allRead && !gaps.empty()) {
            for (const DayRange& unread : unreadDays_.ranges()) {
                // Stops at the first read that misses a calendar again; the remaining days stay
                // marked as unread for a later attempt.
                if (!fetchEvents(unread))
                    break;
            }
        }
    } else {
        // Lists and windows are emptied together, so that the days count as unfetched once full
        // access is there again.
        dayLists_.clear();
        window_.clear();
        unreadDays_.clear();
    }
    fetchRemindersIfNeeded();
}

// Call it after ensureFetched, not straight after restart: the window is empty then, and the lists
// kept for reuse would be dropped.
void ServiceFetcher::retainFetchedDays()
{
    dayLists_.retain(window_);
}

void ServiceFetcher::reloadCalendars()
{
    EventStoreProtocol& store = dependencies_.store;
    std::vector<CalendarInfo> eventCalendars;
    std::vector<CalendarInfo> reminderLists;
    // Events and reminders are authorised separately; the kind without full access simply
    // contributes no calendars.
    if (store.authorizationStatus(EventEntity::event) == AccessState::fullAccess) {
        eventCalendars = store.calendarInfos(EventEntity::event);
    }
    if (store.authorizationStatus(EventEntity::reminder) == AccessState::fullAccess) {
        reminderLists = store.calendarInfos(EventEntity::reminder);
    }
    eventCalendarsByID_.clear();
    EventProjection::CalendarsByID lists;
    for (const auto& info : eventCalendars) {
        eventCalendarsByID_.emplace(info.id, info);
    }
    for (const auto& info : reminderLists) {
        lists.emplace(info.id, info);
    }
    // The version moves only on a real difference, so reloading an unchanged catalogue does not
    // make work based on the reminders look outdated.
    if (lists != reminderListsByID_) {
        reminderListsByID_ = std::move(lists);
        ++remindersVersion_;
    }
    std::vector<CalendarInfo> all = std::move(eventCalendars);
    all.insert(all.end(), reminderLists.begin(), reminderLists.end());
    calendars_ = CalendarInfo::sortedForDisplay(std::move(all));
    dayLists_.setProjection(DayListCache::Projection{calendar_, eventCalendarsByID_});
}

void ServiceFetcher::reloadReminders()
{
    if (dependencies_.options.showsReminders) {
        // Reminder lists connected only now tell their writability now.
        reloadCalendars();
    }
    // Clearing the flag forces a new read, which fetchRemindersIfNeeded would otherwise skip.
    remindersFetched_ = false;
    fetchRemindersIfNeeded();
}

bool ServiceFetcher::fetchEvents(const DayRange& range)
{
    EventStoreProtocol& store = dependencies_.store;
    // Both end days are read whole: a range from the 3rd to the 3rd covers that day from its start
    // to its end.
    const Instant start = range.lower.startOfDay(calendar_);
    const Instant end = range.upper.endOfDay(calendar_);
    EventRecordList records;
    std::vector<std::string> unread;
    try {
        records = store.sharedEvents(start, end, std::nullopt);
        // A read can return normally and still have missed calendars, so the store is asked for
        // them after each one.
        unread = store.unreadCalendars();
    } catch (const std::exception& error) {
        // One unreadable calendar must not blank the others: read them one
        // by one and skip the ones that fail.
        Log::debug(
            [&] { return "events: fetch failed (" + std::string(error.what()) + "), reading calendars one by one"; });
        // The exception may have come from unreadCalendars, with records already filled; without
        // this reset the events appended below would be there twice.
        records = {};
        for (const auto& [identifier, info] : eventCalendarsByID_) {
            try {
                const auto part = store.sharedEvents(start, end, std::vector<std::string>{identifier});
                for (const auto& block : part.blocks())
                    records.append(block);
                const auto missed = store.unreadCalendars();
                unread.insert(unread.end(), missed.begin(), missed.end());
            } catch (const std::exception& inner) {
                Log::debug([&] { return "events: skipped calendar " + identifier + ": " + std::string(inner.what()); });
                unread.push_back(identifier);
            }
        }
    }
    for (const auto& identifier : unread) {
        unreadCalendarIDs_.insert(identifier);
        Log::debug([&] {
            const auto found = eventCalendarsByID_.find(identifier);
            const std::string title = found != eventCalendarsByID_.end() ? found->second.title : identifier;
            return "events: calendar \"" + title + "\" could not be read for " + range.lower.description() + " to " +
                   range.upper.description() + "; showing what it had before";
        });
    }
    // Counted before the records are moved into the day lists, since the log line below still
    // needs the number.
    const std::size_t occurrences = records.size();
    dayLists_.fetched(std::move(records), range);
    // The days count as fetched even if a calendar was missed. Their entry in unreadDays_ is what
    // gets them read again.
    window_.markFetched(range);
    if (unread.empty())
        unreadDays_.forget(range);
    else
        unreadDays_.markFetched(range);
    Log::debug([&] {
        return "events: fetched " + range.lower.description() + " to " + range.upper.description() + ": " +
               std::to_string(occurrences) + " occurrences";
    });
    return unread.empty();
}

EventSnapshot::IDSet ServiceFetcher::selectedReminderListIDs() const
{
    EventSnapshot::IDSet result;
    const EventServiceOptions& options = dependencies_.options;
    // A selection that is set but empty means no lists at all; only an unset one falls back to
    // every list in the catalogue.
    if (options.selectedReminderListIDs) {
        result.insert(options.selectedReminderListIDs->begin(), options.selectedReminderListIDs->end());
        return result;
    }
    for (const auto& info : calendars_) {
        if (info.isReminderList) {
            result.insert(info.id);
        }
    }
    return result;
}

void ServiceFetcher::fetchRemindersIfNeeded()
{
    if (remindersFetched_) {
        return;
    }
    // Set before reading and taken back only on failure, so hidden reminders, missing access or an
    // empty selection also count as done until a restart or reloadReminders.
    remindersFetched_ = true;
    EventStoreProtocol& store = dependencies_.store;
    const EventServiceOptions& options = dependencies_.options;
    // The projected reminder items stay valid when the store answers the
    // same reminders again (the usual case of a full refetch).
    const auto replace = [&](std::vector<ReminderRecord> incomplete, std::vector<ReminderRecord> completed) {
        // Equal records leave the version alone; a difference in either set replaces both and
        // raises it once.
        if (incomplete != incompleteReminders_ || completed != completedReminders_) {
            incompleteReminders_ = std::move(incomplete);
            completedReminders_ = std::move(completed);
            ++remindersVersion_;
        }
    };
    if (options.showsReminders && store.authorizationStatus(EventEntity::reminder) == AccessState::fullAccess) {
        const auto selected = selectedReminderListIDs();
        std::vector<std::string> lists(selected.begin(), selected.end());
        // Sorting makes the same selection reach the store in the same order, whatever order the
        // set yields.
        std::sort(lists.begin(), lists.end());
        if (!lists.empty()) {
            try {
                auto incomplete = store.incompleteReminders(lists);
                std::vector<ReminderRecord> completed;
                if (options.showsCompletedReminders) {
                    completed = store.completedReminders(std::nullopt, std::nullopt, lists);
                } else {
                    // With completed reminders hidden, those completed in the last ten seconds are
                    // still read: at 12:00:30 the span starts at 12:00:20.
                    const Instant now = dependencies_.clock.now();
                    completed = store.completedReminders(addingSeconds(now, -10.0), now, lists);
                }
                replace(std::move(incomplete), std::move(completed));
            } catch (const std::exception& error) {
                Log::debug([&] { return "reminders: fetch failed: " + std::string(error.what()); });
                // The earlier reminders stay as they were, and the next call tries the read again.
                remindersFetched_ = false;
            }
            Log::debug([&] {
                return "reminders: " + std::to_string(incompleteReminders_.size()) + " incomplete, " +
                       std::to_string(completedReminders_.size()) + " completed from " + std::to_string(lists.size()) +
                       " lists";
            });
            return;
        }
    }
    // Reached when reminders are off, access is not full or no list is selected: whatever was held
    // before is cleared.
    replace({}, {});
}

std::optional<std::string> ServiceFetcher::calendarShowing(const std::string& eventIdentifier) const
{
    for (const std::int64_t julianDay : window_.julianDays()) {
        for (const DayItem& item : dayLists_.events(DayDate::fromJulianDay(julianDay))) {
            // The item's key is parsed and only its identifier compared, so any occurrence of a
            // repeating event matches. The first match in the window's order of days decides.
            if (ItemKey::parse(item.sourceIdentifier).identifier == eventIdentifier) {
                return item.calendarIdentifier;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> ServiceFetcher::listHolding(const std::string& reminderIdentifier) const
{
    // Incomplete reminders are searched first, so they win if an identifier is in both sets.
    for (const auto* records : {&incompleteReminders_, &completedReminders_}) {
        for (const ReminderRecord& record : *records) {
            if (record.identifier == reminderIdentifier) {
                return record.calendarIdentifier;
            }
        }
    }
    return std::nullopt;
}

} // namespace vantrel
