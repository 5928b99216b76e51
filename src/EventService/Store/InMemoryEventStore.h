#pragma once

#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Store/EventStoreProtocol.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {

// A calendar store kept in memory: calendars, reminder lists, events and
// reminders, an access state per entity, its own expansion of repeating
// events, change notifications and a record of how it was used. Backs tests,
// benchmarks and the sample mode.
//
// Repeating events are one master record per series, beside it the
// occurrences changed one by one (keyed by occurrence date) and the
// occurrence dates removed one by one. Occurrence dates are the master's
// start time of day on each day the rule yields, in the store's calendar
// (read at each operation: a store made with a calendar reader follows its
// time-zone changes).
//
// Thread-safe: all state lives under one non-recursive lock held for each
// whole operation; change notifications go out after the lock is released.
class InMemoryEventStore final : public EventStoreProtocol {
public:
    // The arguments of one events() call.
    struct EventFetch {
        Instant start;
        Instant end;
        std::optional<std::vector<std::string>> calendarIdentifiers;
        friend bool operator==(const EventFetch&, const EventFetch&) = default;
    };

    // The arguments of one reminder query.
    struct ReminderFetch {
        enum class Kind { incomplete, completed };
        Kind kind = Kind::incomplete;
        std::vector<std::string> calendarIdentifiers;
        std::optional<Instant> start; // none for incomplete
        std::optional<Instant> end;   // none for incomplete
        friend bool operator==(const ReminderFetch&, const ReminderFetch&) = default;
        static std::string_view rawValue(Kind kind);
    };

    // Expansion never yields more than this many occurrences per master and
    // query.
    static constexpr std::int64_t occurrenceLimit = 1000;

    // `calendars` holds event calendars and reminder lists in one list, in
    // display order for the store. `now` stamps lastModified and missing
    // completion dates (the system clock when empty).
    InMemoryEventStore(PlatformCalendar calendar, AccessState eventsAccess, AccessState remindersAccess,
                       std::vector<CalendarInfo> calendars, std::function<Instant()> now = {});
    // The same over a calendar read at each operation (callable from any
    // thread), such as the application's current calendar.
    InMemoryEventStore(std::function<PlatformCalendar()> calendar, AccessState eventsAccess,
                       AccessState remindersAccess, std::vector<CalendarInfo> calendars,
                       std::function<Instant()> now = {});
    ~InMemoryEventStore() override;

    InMemoryEventStore(const InMemoryEventStore&) = delete;
    InMemoryEventStore& operator=(const InMemoryEventStore&) = delete;

    // Set-up before use (no change notification, no access checks).
    void setDefaultCalendarID(std::optional<std::string> identifier, EventEntity entity);
    // Stores the record as a plain event or series master (an empty
    // identifier gets a new "evt-" one); returns its identifier.
    std::string seedEvent(EventRecord record);
    // Stores the record as it is (an empty identifier gets a new "rem-" one).
    std::string seedReminder(ReminderRecord record);
    // While set, every write throws this error and changes nothing.
    void setSaveError(std::optional<EventServiceError> error);
    // While set, every read of one item (eventRecord, reminderRecord) throws
    // this error, as a store whose calendar service does not answer.
    void setReadError(std::optional<EventServiceError> error);
    // Whether requestFullAccess grants an entity that is notDetermined
    // (true for both at construction).
    void setGrantsOnRequest(EventEntity entity, bool grants);

    // Usage records.
    std::vector<EventFetch> eventFetches() const;
    std::vector<ReminderFetch> reminderFetches() const;
    std::vector<EventEntity> accessRequests() const;
    std::int64_t resetCount() const;
    std::int64_t changeCount() const;
    std::size_t subscriberCount() const { return changes_.subscriberCount(); }

    PlatformCalendar calendar() const { return readCalendar_(); }

    // EventStoreProtocol
    AccessState authorizationStatus(EventEntity entity) override;
    bool requestFullAccess(EventEntity entity) override;
    std::vector<CalendarInfo> calendarInfos(EventEntity entity) override;
    std::optional<std::string> defaultCalendarID(EventEntity entity) override;
    std::vector<EventRecord> events(Instant from, Instant to,
                                    const std::optional<std::vector<std::string>>& calendarIdentifiers) override;
    std::optional<EventRecord> eventRecord(const ItemKey& key) override;
    std::string saveEvent(const EventRecord& record, EventSpan span) override;
    void removeEvent(const ItemKey& key, EventSpan span) override;
    std::optional<StoredEvent> storedEvent(const std::string& identifier) override;
    void restoreEvent(const StoredEvent& stored) override;
    std::vector<ReminderRecord> incompleteReminders(const std::vector<std::string>& calendarIdentifiers) override;
    std::vector<ReminderRecord> completedReminders(std::optional<Instant> from, std::optional<Instant> to,
                                                   const std::vector<std::string>& calendarIdentifiers) override;
    std::optional<ReminderRecord> reminderRecord(const std::string& identifier) override;
    SavedReminder writeReminder(const ReminderRecord& record) override;
    void removeReminder(const std::string& identifier) override;
    void reset() override;
    ChangeBroadcaster::Subscription changeNotifications(std::function<void()> onChange) override;

private:
    struct State {
        std::map<EventEntity, AccessState> access;
        std::map<EventEntity, bool> grantsOnRequest;
        std::vector<CalendarInfo> calendars;
        std::map<std::string, EventRecord> masters;
        std::map<std::string, std::map<Instant, EventRecord>> detached;
        std::map<std::string, std::set<Instant>> deletedOccurrences;
        std::map<std::string, ReminderRecord> reminders;
        std::int64_t nextEventNumber = 1;
        std::int64_t nextReminderNumber = 1;
        // The identifiers of the events and reminders created under a new
        // item's identity (a new event, reminder, or the new series of a
        // split), by that identity: a save under it again replaces the item
        // (EventStoreProtocol::saveEvent).
        std::map<std::string, std::string> eventsByIdentity;
        std::map<std::string, std::string> remindersByIdentity;
        std::vector<EventFetch> eventFetches;
        std::vector<ReminderFetch> reminderFetches;
        std::vector<EventEntity> accessRequests;
        std::int64_t resetCount = 0;
        std::int64_t changeCount = 0;
        std::optional<std::string> defaultEventCalendarID;
        std::optional<std::string> defaultReminderListID;
        std::optional<EventServiceError> saveError;
        std::optional<EventServiceError> readError;
        // The day and time of day of series starts, in the store's calendar
        // as it was in `anchorsZone` (a zone change empties them): a series'
        // occurrences fall on its rule's days at the time of day of its start.
        struct SeriesAnchor {
            DayDate day;
            std::int64_t hour = 0;
            std::int64_t minute = 0;
            std::int64_t second = 0;
        };
        std::map<Instant, SeriesAnchor> seriesAnchors;
        std::string anchorsZone;
        // Masters by time, built on the first query and kept up to date by
        // storeMaster and eraseMaster (the only writers of masters).
        struct EventIndex {
            using Master = const std::pair<const std::string, EventRecord>*;
            struct Timed {
                Instant start;
                Master master;
            };
            // Plain events no longer than indexedSpan, by start.
            std::vector<Timed> byStart;
            // Series and longer plain events.
            std::vector<Master> others;
        };
        std::optional<EventIndex> eventIndex;
    };

    // Occurrence times by day and time of day, computed once per query:
    // series often share their time of day.
    class OccurrenceTimes;

    static std::vector<EventRecord> occurrences(const EventRecord& master, Instant from, Instant to, State& state,
                                                const PlatformCalendar& calendar);
    // Appends the occurrences of a series on the days `fromDay`...`toDay`
    // (and the days before that an occurrence reaches from) to `out`; with
    // `overlapping`, only those that overlap that span.
    static void appendOccurrences(const EventRecord& master, DayDate fromDay, DayDate toDay, const State& state,
                                  const PlatformCalendar& calendar, OccurrenceTimes& times,
                                  std::map<Instant, State::SeriesAnchor>& anchors,
                                  const std::optional<std::pair<Instant, Instant>>& overlapping,
                                  std::vector<EventRecord>& out);
    // The days a series has occurrences on for appendOccurrences, and the
    // time of day of its first.
    struct Expansion {
        std::vector<DayDate> days;
        State::SeriesAnchor anchor;
    };
    static std::optional<Expansion> expand(const EventRecord& master, DayDate fromDay, DayDate toDay,
                                           const PlatformCalendar& calendar,
                                           std::map<Instant, State::SeriesAnchor>& anchors);
    static void appendOccurrences(const EventRecord& master, const Expansion& expansion, const State& state,
                                  OccurrenceTimes& times, const std::optional<std::pair<Instant, Instant>>& overlapping,
                                  std::vector<EventRecord>& out);
    static void truncate(const std::string& identifier, Instant cutOff, State& state, const PlatformCalendar& calendar);
    static const State::EventIndex& eventIndex(State& state);
    // Stores or replaces a master, keeping the index.
    static void storeMaster(State& state, const std::string& identifier, EventRecord record);
    static void eraseMaster(State& state, std::map<std::string, EventRecord>::iterator master);
    // Drops a master from the index (before it changes or goes).
    static void unindexMaster(State& state, const std::pair<const std::string, EventRecord>& master);
    static std::string makeEventIdentifier(State& state);
    static std::string makeReminderIdentifier(State& state);
    std::string newMaster(const EventRecord& record, State& state) const;
    // Replaces a stored event or series as a whole by the record (its
    // changed and removed occurrences go).
    void replaceWhole(const std::string& identifier, const EventRecord& record, State& state) const;
    void storeReminder(ReminderRecord record, const std::string& identifier, State& state) const;
    bool hasAccess(const State& state, EventEntity entity) const;
    void notifyChange();
    Instant now() const;
    // The calendar of one operation; called under the lock.
    PlatformCalendar currentCalendar(State& state) const;

    const std::function<PlatformCalendar()> readCalendar_;
    const std::function<Instant()> now_;
    mutable std::mutex mutex_;
    State state_;
    ChangeBroadcaster changes_;
};

} // namespace vantrel
