#pragma once

// The event service's state on its executor: what the user asked to see (the
// options, kept in the settings store, and the shown range) and the three
// parts that own the rest: ServiceFetcher (what was read from the store),
// SnapshotPublisher (the snapshots) and ServiceWriter (writes and their
// undo). The core answers the facade's operations by driving them, and
// follows changes: store, clock and zone changes are debounced through a
// ChangeCoalescer (0.25 s, at most 1 s) into a full refetch, a settings
// change reloads what the changed options touch.
//
// A full refetch takes a fresh calendar, forgets which days were fetched,
// fetches the shown range and yesterday to tomorrow again and publishes.
//
// Private to the service: only EventService.cpp and the core's own files
// (EventServiceCore.cpp: construction, refetch and changes;
// EventServiceOperations.cpp: the facade's operations) include this file.
// Everything in the core runs on the service's executor; it is made by
// create(), whose shared pointer the facade holds and whose tasks and
// timers hold it weakly.

#include "CalendarCore/Items/ChangeCoalescer.h"
#include "CalendarCore/Links/MeetingLinkDetector.h"
#include "EventService/Service/EventService.h"
#include "EventService/Service/EventServiceShared.h"
#include "EventService/Service/ServiceFetcher.h"
#include "EventService/Service/ServiceWriter.h"
#include "EventService/Service/SnapshotPublisher.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct EventService::Core {
    static std::shared_ptr<Core> create(Configuration configuration, Executor& executor,
                                        std::weak_ptr<Executor> executorHandle, std::shared_ptr<Shared> shared);
    ~Core();
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    EventStoreProtocol& store() { return *store_; }
    ServiceWriter& writer() { return writer_; }

    // Forgets everything fetched, fetches again and publishes.
    void runRefetch();

    // Changes.
    void storeChanged();
    void environmentChanged(std::string_view reason);
    void defaultsChanged();

    // Operations of the facade; EventServiceOperations.cpp.
    SnapshotPtr snapshotFor(const DayRange& range);
    EventSnapshot::Authorization authorization();
    bool requestAccess(EventEntity entity);
    void setSelectedCalendarIDs(const std::set<std::string>& identifiers);
    void setSelectedReminderListIDs(const std::set<std::string>& identifiers);
    bool setShowsReminders(bool shows);
    void setShowsCompletedReminders(bool shows);
    void setShowsOverdue(bool shows);
    void setShowsDeclined(bool shows);
    void setMergesDuplicates(bool merges);
    void setDefaultCalendarID(const std::optional<std::string>& identifier);
    ServiceResult<std::optional<EventRecord>> event(const ItemKey& key);
    EventService::Lookup lookup(const std::vector<std::string>& eventKeys,
                                const std::vector<std::string>& reminderIdentifiers, const std::set<std::string>& known,
                                std::int64_t knownRefetchCount);
    std::string dump(std::int64_t days, const std::string& localeId);

private:
    struct Token {};

public:
    // Through create() only.
    Core(Token, Configuration configuration, Executor& executor, std::weak_ptr<Executor> executorHandle,
         std::shared_ptr<Shared> shared);

private:
    // Fetches what the shown range and yesterday to tomorrow lack.
    void ensureFetched();
    // Publishes after the reminders are read again.
    void reloadReminders();
    void setOptions(EventServiceOptions value);
    void handle(const ChangeCoalescer::Action& action);

    // Fixed at construction.
    std::weak_ptr<Core> self_;
    std::shared_ptr<EventStoreProtocol> store_;
    SettingsStore* settings_;
    ServiceClock clock_;
    std::function<PlatformCalendar()> makeCalendar_;
    Executor& executor_;
    std::shared_ptr<Shared> shared_;
    MeetingLinkDetector detector_;

    // What the user asked to see, read by the parts below.
    EventServiceOptions options_;
    std::optional<DayRange> shownRange_;

    ServiceFetcher fetcher_;
    SnapshotPublisher publisher_;
    ServiceWriter writer_;

    // Change handling.
    ChangeCoalescer coalescer_{0.25, 1.0};
    Executor::TaskId timerTask_ = 0;
    std::uint64_t timerGeneration_ = 0;
    std::int64_t refetchCount_ = 0;
};

} // namespace vantrel
