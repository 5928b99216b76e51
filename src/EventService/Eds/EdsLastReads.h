#pragma once

#include "CalendarCore/Items/CalendarInfo.h"
#include "CalendarCore/Time/Instant.h"
#include "EventService/Records/EventRecord.h"
#include "EventService/Records/EventRecordList.h"
#include "EventService/Records/ReminderRecord.h"

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::eds {

// What the calendars last returned, answered during an outage and while the
// store's thread is stuck: written on the store's thread, read on any.
class LastReads {
public:
    // Keeps what a calendar returned for a window: the latest windows, as the
    // service reads the shown days and the days around today apart.
    // The block is shared, not copied.
    void remember(const std::string& uid, Instant from, Instant to, EventRecordList::Block records);
    // What a calendar last returned for [from, to), when the windows it was
    // read in cover it; the latest read of an item wins.
    std::optional<std::vector<EventRecord>> events(const std::string& uid, Instant from, Instant to) const;
    // The same over every calendar (or the listed ones) that has a read
    // covering the window.
    std::vector<EventRecord> events(Instant from, Instant to,
                                    const std::optional<std::vector<std::string>>& calendarIdentifiers) const;
    // Forgets a calendar that was removed or disabled.
    void forget(const std::string& uid);

    void rememberCalendars(bool taskList, std::vector<CalendarInfo> calendars);
    // The calendars as last read, writable as they were then: while the
    // service is away their state is stale, not changed, so a write still
    // goes to the store and fails with its own message ("not available right
    // now") instead of being refused as a write to a read-only calendar.
    std::vector<CalendarInfo> calendars(bool taskList) const;
    // Whether the calendar allowed changes when it was last read; none when
    // it was never read.
    std::optional<bool> allowedModifications(const std::string& uid, bool taskList) const;
    // True once a list of calendars of either kind was read.
    bool calendarsRead() const;

    void rememberDefault(bool taskList, std::optional<std::string> identifier);
    std::optional<std::string> defaultCalendarID(bool taskList) const;

    // Reminder queries by their key: only the latest few are kept.
    void rememberReminders(const std::string& key, std::vector<ReminderRecord> reminders);
    std::vector<ReminderRecord> reminders(const std::string& key) const;

private:
    struct Window {
        Instant from;
        Instant to;
        EventRecordList::Block records;
    };

    std::optional<std::vector<EventRecord>> eventsLocked(const std::string& uid, Instant from, Instant to) const;

    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Window>> windows_;
    std::optional<std::vector<CalendarInfo>> calendars_[2];
    std::optional<std::string> defaults_[2];
    std::map<std::string, std::vector<ReminderRecord>> reminders_;
};

} // namespace vantrel::eds
