#pragma once

#include "CalendarCore/Items/CalendarInfo.h"
#include "EventService/Eds/EdsClients.h"
#include "EventService/Eds/EdsLastReads.h"
#include "EventService/Records/EventRecord.h"
#include "EventService/Records/ItemKey.h"
#include "EventService/Records/ReminderRecord.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::eds {

// The store's reads (loop thread only): calendars, the occurrences of events
// in a window, reminders, single items. What each read returns is kept in
// the last reads, for an outage or a stuck thread; a calendar that cannot
// be read answers with what it last returned.
class Reads {
public:
    Reads(Clients& clients, Connection& connection, LastReads& last, std::function<PlatformCalendar()> makeCalendar);

    std::vector<CalendarInfo> calendarInfos(bool taskList);
    std::optional<std::string> defaultCalendarID(bool taskList);
    std::vector<EventRecord> events(Instant from, Instant to,
                                    const std::optional<std::vector<std::string>>& calendarIdentifiers);
    std::optional<EventRecord> eventRecord(const ItemKey& key);
    std::vector<ReminderRecord> reminders(const std::vector<std::string>& identifiers, bool completed,
                                          std::optional<Instant> from, std::optional<Instant> to);
    std::optional<ReminderRecord> reminderRecord(const std::string& identifier);

    // Off: every series is expanded by EDS's own expander (the reference our
    // own is compared with in tests). On by default.
    void setOwnExpansion(bool on) { ownExpansion_ = on; }

    // The occurrence of a series whose occurrence date is exactly `date`.
    std::optional<EventRecord> occurrenceAt(Client& client, icalcomponent* master, const ReadContext& context,
                                            Instant date);

private:
    // Every occurrence of one series in [from, to), detached ones included.
    void seriesOccurrences(Client& client, icalcomponent* master, const ReadContext& context, Instant from, Instant to,
                           std::vector<EventRecord>& out);
    // The generated instances of a series master overlapping [from, to) (and
    // a few around it): by our own expander where it reads the series as
    // EDS does (SeriesExpander), else by EDS's.
    std::vector<std::pair<icaltimetype, icaltimetype>>
    instancesOf(Client& client, icalcomponent* master, const ReadContext& context, Instant from, Instant to);
    std::vector<std::pair<icaltimetype, icaltimetype>>
    edsInstancesOf(Client& client, icalcomponent* master, Instant from, Instant to, const PlatformCalendar& calendar);
    // The events of one calendar that answered the query.
    void eventsOf(Client& client, GSList* components, const ReadContext& context, Instant from, Instant to,
                  std::vector<EventRecord>& out);

    Clients& clients_;
    Connection& connection_;
    LastReads& last_;
    std::function<PlatformCalendar()> makeCalendar_;
    bool ownExpansion_ = true;
};

} // namespace vantrel::eds
