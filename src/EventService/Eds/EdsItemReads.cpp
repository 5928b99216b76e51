/*
 * Keeps what was read of single items, keyed by UID, and answers from that without reading
 * anything itself. Writers go through `entry`, which empties a slot made for another calendar;
 * readers go through `find`, which treats such a slot as missing. A lookup of one record draws on
 * both the answers kept one by one and the kept windows. `occurrences` hands out a pointer into
 * this state, so callers must be done with it before the item is next changed or forgotten.
 */
#include "EventService/Eds/EdsItemReads.h"

#include <algorithm>

namespace vantrel::eds {

namespace {

// The service reads the shown days, the days around today and a day's
// report apart; more windows of one item are not worth their memory.
constexpr std::size_t windowsKept = 3;
// Records read one by one per item: the occurrences a panel shows.
constexpr std::size_t recordsKept = 64;

} // namespace

// A slot for another calendar stays in place here; the next keep replaces it through `entry`.
const ItemReads::Item* ItemReads::find(const std::string& uid, const PlatformCalendar& calendar) const
{
    const auto found = items_.find(uid);
    if (found == items_.end() || !(found->second.calendar == calendar))
        return nullptr;
    return &found->second;
}

ItemReads::Item& ItemReads::entry(const std::string& uid, const PlatformCalendar& calendar)
{
    auto [found, made] = items_.try_emplace(uid, Item{calendar, {}, {}});
    // Windows and single records go together, since both were read under the old calendar.
    if (!made && !(found->second.calendar == calendar))
        found->second = Item{calendar, {}, {}};
    return found->second;
}

const std::vector<EventRecord>* ItemReads::occurrences(const std::string& uid, Instant from, Instant to,
                                                       const PlatformCalendar& calendar) const
{
    const Item* item = find(uid, calendar);
    if (item == nullptr)
        return nullptr;
    // Only the same bounds match: a kept [0, 10) does not answer [2, 5).
    for (const Window& window : item->windows)
        if (window.from == from && window.to == to)
            return &window.records;
    return nullptr;
}

void ItemReads::keepOccurrences(const std::string& uid, Instant from, Instant to, const PlatformCalendar& calendar,
                                std::vector<EventRecord> records, bool complete, std::vector<Instant> moved)
{
    Item& item = entry(uid, calendar);
    // Removing the same window first keeps a re-read from pushing out another: A, B, C with B read
    // again becomes A, C, B, and a new D then drops A.
    std::erase_if(item.windows, [&](const Window& window) { return window.from == from && window.to == to; });
    if (item.windows.size() >= windowsKept)
        item.windows.erase(item.windows.begin());
    item.windows.push_back(Window{from, to, std::move(records), complete, std::move(moved)});
}

std::optional<std::optional<EventRecord>> ItemReads::record(const std::string& uid, const std::optional<Instant>& date,
                                                            const PlatformCalendar& calendar) const
{
    const Item* item = find(uid, calendar);
    if (item == nullptr)
        return std::nullopt;
    // The outer optional says whether anything is known, the inner one whether the record exists,
    // so a kept "no such record" is returned as an answer.
    if (const auto found = item->records.find(date); found != item->records.end())
        return found->second;
    // Without this, an empty date would equal the empty `occurrenceDate` of some record in a
    // window.
    if (!date)
        return std::nullopt;
    for (const Window& window : item->windows)
        for (const EventRecord& record : window.records)
            if (record.occurrenceDate == date)
                return std::optional<EventRecord>(record);
    // An occurrence that starts in a window overlaps it: a complete one
    // lists it, unless it was moved out.
    for (const Window& window : item->windows)
        if (window.complete && window.from <= *date && *date < window.to &&
            std::find(window.moved.begin(), window.moved.end(), *date) == window.moved.end())
            return std::optional<EventRecord>();
    return std::nullopt;
}

void ItemReads::keepRecord(const std::string& uid, const std::optional<Instant>& date, const PlatformCalendar& calendar,
                           std::optional<EventRecord> record)
{
    Item& item = entry(uid, calendar);
    // Replacing a kept date needs no room. Otherwise the first key goes: the entry without a date,
    // if kept, then the earliest date.
    if (item.records.size() >= recordsKept && !item.records.contains(date))
        item.records.erase(item.records.begin());
    item.records.insert_or_assign(date, std::move(record));
}

void ItemReads::forget(const std::string& uid)
{
    items_.erase(uid);
}

void ItemReads::clear()
{
    items_.clear();
}

} // namespace vantrel::eds
