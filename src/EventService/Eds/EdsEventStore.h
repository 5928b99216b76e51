#pragma once

#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Store/EventStoreProtocol.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel {

// The calendar store over Evolution Data Server: the desktop's calendars
// (events) and task lists (reminders), local ones and those of online
// accounts, read and written through libecal.
//
// The store keeps one GLib main context on a thread of its own. Every
// operation runs there, one at a time (callers on other threads wait for
// it, at most Options::callTimeout); the source registry's signals and one
// client view per calendar feed the change notifications. One client per
// source stays open for the store's life. Access is fullAccess while the
// source registry answers on the session bus and denied otherwise (EDS
// missing or not running, no session bus); connecting never waits longer
// than the time-out.
//
// Outages: when the calendar services die (a calendar backend, the source
// registry, the bus) the store notices, connects again with a growing
// delay (D-Bus activation starts the services again), and reports a change
// when it goes and once it is back, so the next snapshot is read afresh.
// Until then access stays granted, reads answer with what each calendar
// last returned, and writes fail with a store error. A store that never
// connected, or lost the service before it read any list of calendars, has
// nothing to answer with: it is denied and keeps trying in the background;
// it reports a change when it gets in.
// Every call into EDS has a time limit, so no caller waits on it forever;
// the calls of one change the user made share one (the read time-out).
//
// Identifiers: a calendar is its source UID; an item is the source UID and
// the iCalendar UID, joined by "/" with "%", "@" and "/" percent-encoded
// inside each, so they never contain a raw "@".
//
// Writes edit the stored iCalendar component: only the properties whose
// values changed are rewritten, so what the records do not carry survives.
//
// Behind this facade (EdsStoreImpl.h): the loop thread and its bounded
// waits (EdsLoop), the watchdog (EdsWatchdog), connection and outages
// (EdsConnection), the open calendars (EdsClients), reads (EdsReads) with
// what they last returned (EdsLastReads), and writes (EdsWrites).
class EdsEventStore final : public EventStoreProtocol {
public:
    struct Options {
        // The calendar that dates and days are read and written with; the
        // current calendar (locale and system zone) when empty.
        std::function<PlatformCalendar()> makeCalendar;
        // How long connecting to the source registry may take.
        std::chrono::milliseconds connectTimeout{std::chrono::seconds(4)};
        // How long one read of a calendar may take before it counts as
        // hanging (a calendar of rules that take the service long to
        // expand): the calendar's last items are shown instead.
        std::chrono::milliseconds readTimeout{std::chrono::seconds(20)};
        // The first wait before connecting again after the calendar service
        // went away or could not be reached; it doubles up to
        // maximumRetryDelay while the service stays away.
        std::chrono::milliseconds retryDelay{std::chrono::milliseconds(250)};
        std::chrono::milliseconds maximumRetryDelay{std::chrono::seconds(30)};
        // How long a caller waits for the store's thread in all. Calls into
        // EDS there are bounded, except starting and stopping a calendar's
        // view, which EDS cannot cancel; past this the call is abandoned:
        // reads answer with what was last read, writes fail with a store
        // error, and later calls do the same at once until the thread is
        // free again.
        std::chrono::milliseconds callTimeout{std::chrono::seconds(45)};
        // Runs on the store's thread at the start of every caller's call
        // (tests: holds the thread as a hanging EDS call would).
        std::function<void()> callHook;
        // Runs on the store's thread after each item the calendar service
        // answered as created (tests: stops the service partway through a
        // change that makes more than one write).
        std::function<void()> afterCreateHook;
        // EDS capability names ("no-thisandfuture", "task-can-recur",
        // "task-no-alarm", "task-date-only", ...) to treat as present (true)
        // or absent (false) in every calendar whatever its backend reports:
        // tests of the paths for backends that lack a capability.
        std::vector<std::pair<std::string, bool>> capabilityOverrides;
    };

    // What a write made during an outage fails with: one sentence; the
    // reason the service is away goes to the debug log.
    static constexpr std::string_view unavailableMessage =
        "The calendar service is not available. Nothing was changed; try again in a moment.";

    EdsEventStore();
    explicit EdsEventStore(Options options);
    ~EdsEventStore() override;

    EdsEventStore(const EdsEventStore&) = delete;
    EdsEventStore& operator=(const EdsEventStore&) = delete;

    // Why the store is denied, for reports and logs: empty while it is
    // connected or before it tried.
    std::string connectionProblem() const;

    // Maintenance, for tests and tools. Each throws EventServiceError when
    // the store is not connected or EDS refuses.
    // Creates a calendar (event) or task list (reminder) "On This Computer";
    // returns its UID.
    std::string addLocalCalendar(const std::string& title, const std::string& color, EventEntity entity);
    // Removes a calendar or task list and everything in it.
    void removeCalendar(const std::string& calendarIdentifier);
    // Turns a calendar or task list off, as the desktop's settings do.
    void disableCalendar(const std::string& calendarIdentifier);
    // True while the store is connected to the calendar service (not in an
    // outage and not denied).
    bool isConnected() const;

    AccessState authorizationStatus(EventEntity entity) override;
    bool requestFullAccess(EventEntity entity) override;
    std::vector<CalendarInfo> calendarInfos(EventEntity entity) override;
    std::optional<std::string> defaultCalendarID(EventEntity entity) override;
    std::vector<EventRecord> events(Instant from, Instant to,
                                    const std::optional<std::vector<std::string>>& calendarIdentifiers) override;
    // A block per calendar, shared with the reads the store keeps.
    EventRecordList sharedEvents(Instant from, Instant to,
                                 const std::optional<std::vector<std::string>>& calendarIdentifiers) override;
    std::vector<std::string> unreadCalendars() override;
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
    void setRemindersInUse(bool inUse) override;
    void expectEvents(Instant from, Instant to) override;
    // Closes every calendar and the connection and ends the store's thread,
    // waiting for it until the deadline at most (not the call time-out):
    // false when the thread is stuck in a call the calendar service does
    // not answer, or does not finish closing in time. Its destruction then
    // leaves the thread to end on its own, as always when it is stuck.
    bool close(std::chrono::steady_clock::time_point deadline) override;
    // A change's calls end by one deadline: the read time-out after its start.
    void beginChange() override;
    void endChange() override;
    ChangeBroadcaster::Subscription changeNotifications(std::function<void()> onChange) override;

    struct Impl;

private:
    // Test tools that reach into the store's parts (tests/support).
    friend class EdsTestCalendars;

    std::vector<ReminderRecord> completedOrNot(bool completed, std::optional<Instant> from, std::optional<Instant> to,
                                               const std::vector<std::string>& calendarIdentifiers);

    std::shared_ptr<Impl> impl_;
};

} // namespace vantrel
