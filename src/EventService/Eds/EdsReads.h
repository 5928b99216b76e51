#pragma once

#include "CalendarCore/Items/CalendarInfo.h"
#include "EventService/Eds/EdsClients.h"
#include "EventService/Eds/EdsLastReads.h"
#include "EventService/Records/EventRecord.h"
#include "EventService/Records/ItemKey.h"
#include "EventService/Records/ReminderRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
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
    // The occurrences in [from, to). The calendars that could not be read
    // (they did not open or answer in time) go to `unread`: what they last
    // returned stands in for them. A block per calendar, shared with what
    // is kept of it.
    EventRecordList events(Instant from, Instant to, const std::optional<std::vector<std::string>>& calendarIdentifiers,
                           std::vector<std::string>& unread);
    // Reads a calendar's events again for windows read before its view
    // watched, and keeps them (see ReadCache::watchStarted); windows of
    // another calendar (zone, locale) than the current one, or read again
    // meanwhile, are skipped.
    void readAgain(const std::string& uid, const std::vector<Client::Window>& windows);
    std::optional<EventRecord> eventRecord(const ItemKey& key);
    std::vector<ReminderRecord> reminders(const std::vector<std::string>& identifiers, bool completed,
                                          std::optional<Instant> from, std::optional<Instant> to);
    std::optional<ReminderRecord> reminderRecord(const std::string& identifier);

    // How much reading was done (for tests and figures): calendars read
    // from the service's answers (whole, or only their changed items), of
    // them those read whole, of those the ones asked as they opened (an
    // expected read), changed items read alone, series expanded (by any
    // expander) and those of them EDS's own expander expanded.
    struct Counts {
        std::int64_t calendarsRead = 0;
        std::int64_t calendarsReadWhole = 0;
        std::int64_t calendarsAskedAsOpened = 0;
        std::int64_t itemsReadAgain = 0;
        std::int64_t seriesExpanded = 0;
        std::int64_t seriesExpandedByService = 0;
    };
    const Counts& counts() const { return counts_; }

    // Off: every series is expanded by EDS's own expander (the reference our
    // own is compared with in tests). On by default.
    void setOwnExpansion(bool on) { ownExpansion_ = on; }

    // The occurrence of a series whose occurrence date is exactly `date`.
    std::optional<EventRecord> occurrenceAt(Client& client, icalcomponent* master, const ReadContext& context,
                                            Instant date);

    // What a read of [from, to) asks of a calendar: `parts`, asked together,
    // answer the events that do not repeat and occur in the window, which
    // the service finds by the span it keeps of each item, and every series
    // with its detached occurrences. The service would tell which series
    // occur in the window only by expanding each one, instance after
    // instance from its start: more of its time than sending them all takes
    // on any series of a few years, and minutes on a rule that repeats
    // every second, during which the calendar answers nobody. The series are
    // expanded here instead, with a bound on the work. `changed` asks the
    // same in one query, for a few items named beside it.
    struct WindowQueries {
        std::array<std::string, 2> parts;
        std::string changed;
    };
    static WindowQueries windowQueries(Instant from, Instant to);

    // The most occurrences of one series a window of [from, to) lists: more
    // than a person can look through in a day, per day. A series with more
    // is cut there, so that one rule never costs more than its share.
    static std::size_t occurrenceLimit(Instant from, Instant to);

private:
    // The generated instances of a series, and whether there were more than
    // were asked for.
    struct Instances {
        std::vector<std::pair<icaltimetype, icaltimetype>> instances;
        bool cut = false;
    };

    // The record a key names, read from the calendar (see eventRecord()).
    std::optional<EventRecord> readEventRecord(Client& client, const std::string& uid, const ItemKey& key,
                                               const PlatformCalendar& calendar);
    // Whether a series is known to end before `from` without expanding it.
    static bool endsBefore(icalcomponent* master, const ReadContext& context, Instant from);
    // Every occurrence of one series in [from, to), detached ones included;
    // true when they were cut (see occurrenceLimit). `moved`, when given,
    // receives the occurrence dates of the detached occurrences.
    bool seriesOccurrences(Client& client, icalcomponent* master, const ReadContext& context, Instant from, Instant to,
                           std::vector<EventRecord>& out, std::vector<Instant>* moved = nullptr);
    // The generated instances of a series master overlapping [from, to) (and
    // a few around it), about `limit` of them at most: by our own expander
    // where it reads the series as EDS does (SeriesExpander), by walking the
    // rule ourselves where EDS's would take long (RuleWalker), else by EDS's.
    Instances instancesOf(Client& client, icalcomponent* master, const ReadContext& context, Instant from, Instant to,
                          std::size_t limit);
    Instances edsInstancesOf(Client& client, icalcomponent* master, Instant from, Instant to,
                             const PlatformCalendar& calendar, std::size_t limit);
    // The events of one calendar that answered the query; the occurrences
    // of its series as kept for the window where the client has them. New
    // ones are kept when `askedAt` is the client's stamp still (nothing
    // changed since the query was asked).
    void eventsOf(Client& client, GSList* components, const ReadContext& context, Instant from, Instant to,
                  std::optional<std::uint64_t> askedAt, std::vector<EventRecord>& out);
    // The events of a calendar in [from, to) from what is kept of it (the
    // window's read, or reads of windows that cover it), with the items
    // changed since read again alone, in a query of the window
    // (`windowQuery`) restricted to them; kept for the window. None when
    // nothing kept covers the window, too many items changed or the query
    // failed: the calendar is read whole.
    EventRecordList::Block fromKept(Client& client, Instant from, Instant to, const PlatformCalendar& calendar,
                                    const std::string& windowQuery);
    // `base` (the window's records as kept) with the records of the items
    // `uids` read again; kept. None when they could not be read.
    EventRecordList::Block withChangedItems(Client& client, EventRecordList::Block base, std::vector<std::string> uids,
                                            Instant from, Instant to, const PlatformCalendar& calendar,
                                            const std::string& windowQuery);
    // Whether the client's view watches, so what is kept of it stays true.
    static bool watched(const Client& client) { return client.view != nullptr && client.viewComplete; }

    Clients& clients_;
    Connection& connection_;
    LastReads& last_;
    std::function<PlatformCalendar()> makeCalendar_;
    bool ownExpansion_ = true;
    Counts counts_;
};

} // namespace vantrel::eds
