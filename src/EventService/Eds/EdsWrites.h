#pragma once

#include "EventService/Eds/EdsClients.h"
#include "EventService/Eds/EdsReads.h"
#include "EventService/Records/EventRecord.h"
#include "EventService/Records/ItemKey.h"
#include "EventService/Records/ReminderRecord.h"
#include "EventService/Store/EventStoreProtocol.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace vantrel::eds {

// The store's writes (loop thread only). Each edits the stored iCalendar
// component: only the properties whose values changed are rewritten, so
// what the records do not carry survives.
class Writes {
public:
    // `afterCreate` (may be empty) runs after each item the calendar
    // service answered as created (EdsEventStore::Options::afterCreateHook).
    Writes(Clients& clients, Reads& reads, std::function<PlatformCalendar()> makeCalendar,
           std::function<void()> afterCreate = {});

    std::string saveEvent(const EventRecord& record, EventSpan span);
    void removeEvent(const ItemKey& key, EventSpan span);
    std::optional<EventStoreProtocol::StoredEvent> storedEvent(const std::string& identifier);
    void restoreEvent(const EventStoreProtocol::StoredEvent& stored);
    EventStoreProtocol::SavedReminder saveReminder(const ReminderRecord& record);
    void removeReminder(const std::string& identifier);

    // Creates a calendar (event) or task list (reminder) "On This Computer",
    // after `configure` (when set) has set up its source; returns its UID
    // once the store sees it and its backend is writable.
    std::string addCalendar(const std::string& title, const std::string& color, bool taskList,
                            const std::function<void(ESource*)>& configure = {});
    void disableCalendar(const std::string& uid);
    void removeCalendar(const std::string& uid);

    // The steps of a write. Each fails with the store's error, and with
    // itemNotFound(notFoundText) for an item that is not there. A create
    // given `alreadyStored` answers an item the calendar holds under the
    // component's UID already by setting it, instead of failing.
    std::string create(Client& client, icalcomponent* component, const std::string& notFoundText,
                       bool* alreadyStored = nullptr);
    void modify(Client& client, icalcomponent* component, ECalObjModType mod, const std::string& notFoundText);
    void remove(Client& client, const std::string& uid, const std::optional<std::string>& rid, ECalObjModType mod,
                const std::string& notFoundText);
    [[noreturn]] static void fail(const ErrorHolder& error, const std::string& notFoundText);

private:
    // Writes a new item's component: `stored` is false for a new component,
    // true for the one stored under the item's identity already.
    using Fill = std::function<void(icalcomponent* component, bool stored)>;
    // Creates a new event or task in `target` (its kind) under `identity`
    // as its UID (a new UID when none) and answers the UID. An item stored
    // there under the identity already (an earlier attempt that failed but
    // was stored) is changed instead, and a copy an earlier attempt may have
    // left in another calendar of the kind is removed once this one is
    // saved: a retried create makes one item.
    std::string createOnce(Client& target, const std::optional<std::string>& identity, const Fill& fill);

    // Every component the calendar holds under a UID (a series' master and
    // its detached occurrences); none when it holds none. A read that ran
    // out of time fails as such.
    std::vector<NativeComponent> componentsOf(Client& client, const std::string& uid, const std::string& notFoundText);

    // An item about to change, read for the write: the writable client of
    // its calendar, its source and iCalendar UIDs and its stored component.
    struct Loaded {
        Client* client;
        std::string sourceUid;
        std::string uid;
        NativeComponent component;
    };
    // Reads the item an identifier names for a write: a malformed identifier
    // or a missing item (or one of the other kind) is itemNotFound, a
    // calendar that is gone calendarNotFound, a read-only one
    // calendarReadOnly, and a read that ran out of time a store error.
    Loaded loadForWrite(const std::string& identifier, bool taskList, const std::string& notFoundText);

    // A change to a stored event, read for the write: the record, the event
    // as loaded and as read (its master's record), the calendar it goes to
    // and the occurrence it changes (the record's start when it names none).
    struct EventChange {
        const EventRecord& record;
        const PlatformCalendar& calendar;
        std::string notFound;
        Loaded loaded;
        Client& target;
        ReadContext context;
        EventRecord stored;
        Instant date;
    };
    // The paths of saveEvent: a new event (or the one an earlier attempt
    // stored under its identity); a whole event without repetition; a whole
    // series, from its first occurrence on; a split saved again under its
    // identity (none when no earlier attempt stored its new series); one
    // occurrence; a split at a later occurrence.
    std::string createEvent(const EventRecord& record, const PlatformCalendar& calendar);
    std::string saveWholeEvent(const EventChange& change);
    std::string saveWholeSeries(const EventChange& change);
    std::optional<std::string> saveRetriedSplit(const EventChange& change);
    std::string saveOccurrence(const EventChange& change);
    std::string saveSplit(const EventChange& change);
    // The component of the occurrence a change names (occurrenceComponent)
    // and its record; itemNotFound when the series has none there.
    std::pair<NativeComponent, EventRecord> occurrenceToChange(const EventChange& change);

    // The RECURRENCE-ID value of an occurrence date, in the form of the
    // series' DTSTART: a date, a UTC time, or a wall time in its zone.
    std::pair<icaltimetype, std::optional<std::string>> recurrenceIdFor(icalcomponent* master, Instant date,
                                                                        const PlatformCalendar& calendar);
    // The RECURRENCE-ID text that names an occurrence in EDS calls: a date,
    // or the time in UTC.
    std::string ridFor(icalcomponent* master, Instant date, const PlatformCalendar& calendar);
    // The component of one occurrence (read as `occurrence` of `series`,
    // the master's record): its detached component, or the master without
    // repetition, with the occurrence's times and the RECURRENCE-ID.
    NativeComponent occurrenceComponent(Client& client, icalcomponent* master, const std::string& uid,
                                        const EventRecord& series, const EventRecord& occurrence,
                                        const PlatformCalendar& calendar, const ReadContext& context);
    // Ends a series before an occurrence by editing its stored master (its
    // rules' UNTIL), never by the backend's this-and-future removal, and
    // removes its detached occurrences from that one on.
    void truncate(Client& client, icalcomponent* master, const std::string& uid, Instant date,
                  const PlatformCalendar& calendar, const std::string& notFoundText);
    // Copies a whole event (series and detached occurrences) into another
    // calendar under the same UID.
    void copyEvent(Client& from, Client& to, icalcomponent* master, const std::string& uid,
                   const std::string& notFoundText);
    // Saves an updated event or whole series, moving it when the target is
    // another calendar; returns its identifier.
    std::string saveWhole(const Loaded& loaded, Client& target, icalcomponent* updated, const EventRecord& record,
                          const std::string& notFoundText);
    void checkTaskCapabilities(Client& client, const ReminderRecord& record,
                               const std::optional<ReminderRecord>& before);
    // Waits (a maintenance call only) until `done` holds or five seconds
    // passed; with `iterate` the registry hears of changes meanwhile.
    void settle(const std::function<bool()>& done, bool iterate);

    Clients& clients_;
    Reads& reads_;
    std::function<PlatformCalendar()> makeCalendar_;
    std::function<void()> afterCreate_;
    // The calendars that creates under a new item's identity were sent to,
    // by kind (true: task lists) and identity, until one of them succeeds:
    // a create that failed (or ran out of time) may be stored after all.
    std::map<std::pair<bool, std::string>, std::set<std::string>> attempted_;
};

} // namespace vantrel::eds
