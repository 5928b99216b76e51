#pragma once

#include "CalendarCore/Items/CalendarInfo.h"
#include "CalendarCore/Items/EventSnapshot.h"
#include "CalendarCore/Time/Instant.h"
#include "EventService/Records/EventEntity.h"
#include "EventService/Records/EventRecord.h"
#include "EventService/Records/EventRecordList.h"
#include "EventService/Records/EventServiceError.h"
#include "EventService/Records/ItemKey.h"
#include "EventService/Records/ReminderRecord.h"
#include "EventService/Store/ChangeBroadcaster.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// The seam between the event service and a calendar store: the Evolution
// Data Server store, or InMemoryEventStore for tests, benchmarks and the
// sample mode. The service holds one store and is its only caller; it calls
// from its own serial thread, and a store blocks that thread for as long as
// a call takes (the access request and the reminder queries included).
// Implementations must also allow calls from other threads.
//
// Reads of many items never throw: a missing calendar is skipped, one that
// does not answer is reported by unreadCalendars(). A read of one item
// (eventRecord, reminderRecord) answers none for a missing item and throws
// EventServiceError when the store could not read it (the calendar service
// did not answer in time or is away): a write that reads first then fails
// with what went wrong, not as a missing item. Writes throw
// EventServiceError.
class EventStoreProtocol {
public:
    using AccessState = EventSnapshot::AccessState;

    virtual ~EventStoreProtocol() = default;

    // The current permission, without asking anyone.
    virtual AccessState authorizationStatus(EventEntity entity) = 0;
    // Asks for full access and answers whether it is granted; throws only
    // when the request itself fails.
    virtual bool requestFullAccess(EventEntity entity) = 0;
    // Every calendar (event) or reminder list (reminder), in the store's own
    // order; the reminder-list flag is set exactly for reminder lists.
    virtual std::vector<CalendarInfo> calendarInfos(EventEntity entity) = 0;
    // The default calendar for new events or list for new reminders.
    virtual std::optional<std::string> defaultCalendarID(EventEntity entity) = 0;

    // Every occurrence that overlaps [from, to), one record per occurrence of
    // a series. No list searches every calendar; with a list only those
    // (unknown identifiers are skipped). The order is unspecified.
    virtual std::vector<EventRecord> events(Instant from, Instant to,
                                            const std::optional<std::vector<std::string>>& calendarIdentifiers) = 0;
    // The same records as events(), in blocks the store may share with what
    // it keeps (see EventRecordList): a store that keeps its reads answers a
    // calendar read before without copying it. By default events() as one
    // block.
    virtual EventRecordList sharedEvents(Instant from, Instant to,
                                         const std::optional<std::vector<std::string>>& calendarIdentifiers)
    {
        return EventRecordList(events(from, to, calendarIdentifiers));
    }
    // The calendars the latest events() call could not read (they did not
    // open or answer in time, or the calendar service was away): what it
    // answered of them is what they returned before, or nothing. Stores
    // that always read answer none.
    virtual std::vector<std::string> unreadCalendars() { return {}; }
    // The event a key names: without a date the event itself (for a series
    // its first occurrence), with a date the occurrence at exactly that date.
    // Throws when it could not be read (see above).
    virtual std::optional<EventRecord> eventRecord(const ItemKey& key) = 0;
    // Creates (empty identifier) or updates an event; for a repeating record
    // the occurrence at its occurrenceDate (else its start) changes as far as
    // the span says. Returns the saved event's identifier.
    //
    // A new record with a newItemIdentity is created at most once under it:
    // when an event created under that identity is stored already (an
    // earlier attempt that failed or timed out after all and was stored),
    // the record replaces that event, in the record's calendar, and its
    // identifier is returned. So a retried save never stores a second copy.
    // The same holds for the new series a futureEvents change at a later
    // occurrence makes (a split): with a newItemIdentity it is stored under
    // it, and a split saved again under it (the old series may have ended
    // before the occurrence already) changes that series, ends the old one
    // if it has not ended yet, and returns that series' identifier.
    virtual std::string saveEvent(const EventRecord& record, EventSpan span) = 0;
    // Removes the event or occurrence the key names, and with futureEvents the
    // later occurrences of its series.
    virtual void removeEvent(const ItemKey& key, EventSpan span) = 0;

    // An event or series as the store holds it, whole: for a series its
    // rules, its removed and added dates, its occurrences changed one by one
    // with their own changes, and what the records do not carry, in the
    // store's own form, which only the store that made it reads. What the
    // undo of a change to an occurrence and all later ones puts back.
    struct StoredEvent {
        class Contents {
        public:
            virtual ~Contents() = default;
        };
        // The event's identifier (without occurrence date).
        std::string identifier;
        std::shared_ptr<const Contents> contents;
    };
    // The event an identifier names as the store holds it now; none when it
    // is missing. Throws when it could not be read (see above).
    virtual std::optional<StoredEvent> storedEvent(const std::string& identifier) = 0;
    // Puts an event back as `stored` holds it, under its identifier and in
    // its calendar: what the store holds there now is replaced whole (a
    // series' occurrences come back as they were, those changed or removed
    // one by one among them, and occurrences changed since go), and an event
    // removed since is stored again. Throws EventServiceError: the calendar
    // is gone (calendarNotFound) or read-only (calendarReadOnly), or the
    // store failed; `stored` made by another store is a store error.
    virtual void restoreEvent(const StoredEvent& stored) = 0;

    // The reminders that are not completed in the given lists (an empty list
    // of identifiers finds nothing).
    virtual std::vector<ReminderRecord> incompleteReminders(const std::vector<std::string>& calendarIdentifiers) = 0;
    // The completed reminders of the given lists whose completion date lies
    // within the bounds (inclusive; an absent bound is open).
    virtual std::vector<ReminderRecord> completedReminders(std::optional<Instant> from, std::optional<Instant> to,
                                                           const std::vector<std::string>& calendarIdentifiers) = 0;
    // The reminder with that identifier; throws when it could not be read.
    virtual std::optional<ReminderRecord> reminderRecord(const std::string& identifier) = 0;
    // What a reminder save made.
    struct SavedReminder {
        // The saved reminder.
        std::string identifier;
        // The completed copy, when the save completed a repeating reminder
        // (see ReminderCompletion.h); none otherwise.
        std::optional<std::string> completedCopyIdentifier;
    };
    // Creates (empty identifier) or updates a reminder. Completing a
    // repeating reminder follows ReminderCompletion. A new record with a
    // newItemIdentity is created at most once under it, as saveEvent says.
    virtual SavedReminder writeReminder(const ReminderRecord& record) = 0;
    // writeReminder(), answering the saved reminder's identifier.
    std::string saveReminder(const ReminderRecord& record) { return writeReminder(record).identifier; }
    virtual void removeReminder(const std::string& identifier) = 0;

    // Drops whatever the store caches so the next reads see it as it is now.
    virtual void reset() = 0;

    // Whether reminders are read at all (the service shows them). While they
    // are not, a store that has to connect to each reminder list may answer
    // calendarInfos(reminder) from what it knows without connecting (a
    // list's writability as last seen, or as its kind has it); reminder
    // reads connect as they need. Stores that connect to nothing ignore it.
    virtual void setRemindersInUse(bool inUse) { (void)inUse; }
    // The events of [from, to) of every calendar are asked for next (a
    // one-shot report that knows its days before it connects): a store that
    // connects to each calendar may ask for them as each one connects, so
    // no calendar waits for the slowest to open. The answers are the same.
    // Stores that connect to nothing ignore it.
    virtual void expectEvents(Instant from, Instant to)
    {
        (void)from;
        (void)to;
    }

    // Brackets the calls of one change the user made (a write or an undo
    // with its reads, the refetch and the read-back that follow): between
    // them the calls share the one time limit a single call has, counted
    // from beginChange(), so the change ends within it however many calls it
    // takes (ChangeTimeLimit). Called in pairs by the service, on its
    // thread. Stores whose calls never wait ignore them.
    virtual void beginChange() {}
    virtual void endChange() {}

    // Calls onChange once for every change of the store's contents, the
    // service's own writes included, on a thread of the store's choice,
    // until the subscription ends. Each call makes an independent subscriber.
    virtual ChangeBroadcaster::Subscription changeNotifications(std::function<void()> onChange) = 0;

    // Ends the store's own work (its threads, its connection to a calendar
    // service) for the application's way out, waiting for it until
    // `deadline` at most. True when all of it has ended: destroying the
    // store then waits for nothing. False when some of it still runs (a
    // call the calendar service does not answer) and may go on at any
    // time. Called once, by the service, after its last call: the store is
    // not used after it. Stores that run nothing of their own answer true.
    virtual bool close(std::chrono::steady_clock::time_point deadline)
    {
        (void)deadline;
        return true;
    }
};

} // namespace vantrel
