#pragma once

#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Records/EventRecord.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::eds {

// What was read of each item of one calendar, by its iCalendar UID: the
// occurrences of a series in a window (whichever expander made them), and
// the records read one by one. The owner forgets an item when the calendar
// reports a change to it and everything when it cannot tell which items
// changed, so that a change to one series costs the expansion of that
// series alone. Reads are told apart by window and by calendar (zone,
// locale): another calendar misses.
//
// A value; not thread-safe.
class ItemReads {
public:
    // The occurrences of the item read for exactly this window, or none.
    const std::vector<EventRecord>* occurrences(const std::string& uid, Instant from, Instant to,
                                                const PlatformCalendar& calendar) const;
    // Keeps them (the latest few windows of each item). `complete`: they are
    // every occurrence in the window (none was cut), so a date in it that
    // none of them has is none of the item's, unless it is among `moved`
    // (the occurrence dates of its detached occurrences).
    void keepOccurrences(const std::string& uid, Instant from, Instant to, const PlatformCalendar& calendar,
                         std::vector<EventRecord> records, bool complete = false, std::vector<Instant> moved = {});
    // What is known of the record for the item and occurrence date: the
    // answer kept of a read one by one (absent: there is no such record),
    // else the occurrence at exactly that date among the kept windows, or
    // absent when a complete window holds the date but no occurrence at it;
    // none when nothing is known.
    std::optional<std::optional<EventRecord>> record(const std::string& uid, const std::optional<Instant>& date,
                                                     const PlatformCalendar& calendar) const;
    // Keeps the answer of a read one by one (the latest few per item).
    void keepRecord(const std::string& uid, const std::optional<Instant>& date, const PlatformCalendar& calendar,
                    std::optional<EventRecord> record);

    // The item changed.
    void forget(const std::string& uid);
    // Any item may have changed.
    void clear();
    // The items anything is kept of.
    std::size_t size() const { return items_.size(); }

private:
    struct Window {
        Instant from;
        Instant to;
        std::vector<EventRecord> records;
        bool complete = false;
        std::vector<Instant> moved;
    };
    struct Item {
        PlatformCalendar calendar;
        std::vector<Window> windows;
        std::map<std::optional<Instant>, std::optional<EventRecord>> records;
    };
    // The item's entry for the calendar, none when missing or for another.
    const Item* find(const std::string& uid, const PlatformCalendar& calendar) const;
    // Made or emptied for another calendar.
    Item& entry(const std::string& uid, const PlatformCalendar& calendar);

    std::map<std::string, Item> items_;
};

} // namespace vantrel::eds
