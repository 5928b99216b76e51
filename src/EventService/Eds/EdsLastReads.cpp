/*
 * Holds the last successful answers in memory, so that they can be given again without the
 * calendar service. Event windows are kept per calendar and joined when a query spans several of
 * them; calendar lists and defaults sit in two slots, index 1 for task lists and 0 for the rest.
 * Each public method takes the one mutex for its whole run and returns copies, so results stay
 * valid whatever is remembered or forgotten later.
 */
#include "EventService/Eds/EdsLastReads.h"

#include "EventService/Eds/EdsGlib.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace vantrel::eds {

namespace {

constexpr std::size_t windowsPerCalendar = 16;
constexpr std::size_t reminderQueries = 8;

} // namespace

void LastReads::remember(const std::string& uid, Instant from, Instant to, EventRecordList::Block records)
{
    std::lock_guard lock(mutex_);
    auto& reads = windows_[uid];
    // Reads lying wholly inside the new window are superseded: keeping [10, 20) drops [12, 18) and
    // an older [10, 20), while [5, 15) stays because it still covers 5 to 10.
    std::erase_if(reads, [&](const Window& read) { return !(read.from < from) && !(to < read.to); });
    // Counted after that removal, so a repeated window costs no other its place. New reads go to
    // the back, which makes the front the oldest.
    if (reads.size() >= windowsPerCalendar)
        reads.erase(reads.begin());
    reads.push_back(Window{from, to, std::move(records)});
}

std::optional<std::vector<EventRecord>> LastReads::events(const std::string& uid, Instant from, Instant to) const
{
    std::lock_guard lock(mutex_);
    return eventsLocked(uid, from, to);
}

// The caller must hold `mutex_`. It is not recursive, so both `events` overloads call this instead
// of one another.
std::optional<std::vector<EventRecord>> LastReads::eventsLocked(const std::string& uid, Instant from, Instant to) const
{
    auto found = windows_.find(uid);
    if (found == windows_.end())
        return std::nullopt;
    const auto& reads = found->second;
    std::vector<std::pair<Instant, Instant>> spans;
    for (const auto& read : reads)
        if (read.from < to && from < read.to)
            spans.emplace_back(read.from, read.to);
    // Sorted by start, one pass finds any gap. For [0, 10), reads [0, 4) and [4, 10) move
    // `reached` to 4, then 10; with [5, 10) as the second, the pass stops at 4 and the query has
    // no answer.
    std::sort(spans.begin(), spans.end());
    Instant reached = from;
    for (const auto& [start, end] : spans) {
        if (reached < start)
            break;
        reached = std::max(reached, end);
    }
    if (reached < to)
        return std::nullopt;
    std::vector<EventRecord> result;
    // An occurrence is known by its identifier and occurrence date, or its start when it has none,
    // so one found in several windows is listed once.
    std::set<std::pair<std::string, Instant>> seen;
    // Newest read first: the first copy seen is the one kept. The result therefore comes in no
    // particular time order.
    for (auto read = reads.rbegin(); read != reads.rend(); ++read)
        for (const auto& record : *read->records)
            if (overlaps(record, from, to) &&
                seen.emplace(record.identifier, record.occurrenceDate.value_or(record.start)).second)
                result.push_back(record);
    return result;
}

std::vector<EventRecord> LastReads::events(Instant from, Instant to,
                                           const std::optional<std::vector<std::string>>& calendarIdentifiers) const
{
    std::vector<EventRecord> result;
    std::lock_guard lock(mutex_);
    for (const auto& [uid, reads] : windows_) {
        if (calendarIdentifiers &&
            std::find(calendarIdentifiers->begin(), calendarIdentifiers->end(), uid) == calendarIdentifiers->end())
            continue;
        // A calendar whose reads leave a gap adds nothing, and the others still answer. The
        // records are already copies, so they can be moved out.
        if (auto records = eventsLocked(uid, from, to))
            result.insert(result.end(), std::make_move_iterator(records->begin()),
                          std::make_move_iterator(records->end()));
    }
    return result;
}

// Drops the event windows only; the calendar lists and defaults stay as last remembered.
void LastReads::forget(const std::string& uid)
{
    std::lock_guard lock(mutex_);
    windows_.erase(uid);
}

void LastReads::rememberCalendars(bool taskList, std::vector<CalendarInfo> calendars)
{
    std::lock_guard lock(mutex_);
    calendars_[taskList ? 1 : 0] = std::move(calendars);
}

// A list that was never read comes back empty, just like one read as empty; `calendarsRead` tells
// whether either kind was read.
std::vector<CalendarInfo> LastReads::calendars(bool taskList) const
{
    std::lock_guard lock(mutex_);
    return calendars_[taskList ? 1 : 0].value_or(std::vector<CalendarInfo>{});
}

// Also none when the list was read but does not hold this calendar.
std::optional<bool> LastReads::allowedModifications(const std::string& uid, bool taskList) const
{
    std::lock_guard lock(mutex_);
    if (const auto& known = calendars_[taskList ? 1 : 0])
        for (const auto& info : *known)
            if (info.id == uid)
                return info.allowsModifications;
    return std::nullopt;
}

bool LastReads::calendarsRead() const
{
    std::lock_guard lock(mutex_);
    return calendars_[0].has_value() || calendars_[1].has_value();
}

void LastReads::rememberDefault(bool taskList, std::optional<std::string> identifier)
{
    std::lock_guard lock(mutex_);
    defaults_[taskList ? 1 : 0] = std::move(identifier);
}

std::optional<std::string> LastReads::defaultCalendarID(bool taskList) const
{
    std::lock_guard lock(mutex_);
    return defaults_[taskList ? 1 : 0];
}

void LastReads::rememberReminders(const std::string& key, std::vector<ReminderRecord> reminders)
{
    std::lock_guard lock(mutex_);
    // Updating a known key evicts nothing. A new key in a full map takes the place of the first
    // one in key order.
    if (reminders_.size() >= reminderQueries && !reminders_.contains(key))
        reminders_.erase(reminders_.begin());
    reminders_[key] = std::move(reminders);
}

std::vector<ReminderRecord> LastReads::reminders(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    auto found = reminders_.find(key);
    return found != reminders_.end() ? found->second : std::vector<ReminderRecord>{};
}

} // namespace vantrel::eds
