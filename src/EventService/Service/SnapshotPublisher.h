#pragma once

// The event service's publishing: assembles an EventSnapshot from what the
// fetcher holds (the shown range's days and yesterday to tomorrow, the
// reminders' items, the overdue reminders, the catalogue, the selections and
// the defaults they resolve to), numbers it with the next generation, makes
// it the current one and hands it to the subscribers (through the shared
// part, under its lock).
//
// A completed reminder lingers in the snapshots for a second after its
// completion when completed reminders are hidden: publish() then schedules a
// republish for when the earliest one is due to go (a delayed post on the
// service's executor, checked by a generation number; a newer publish or the
// destruction of the publisher cancels it).
//
// The reminders' day items are projected once per change of the reminders,
// their lists, the range or the calendar, and reused in between.
//
// Reads the service's options and shown range through the references it is
// given, at each publish. Private to the event service; everything runs on
// the service's executor.

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Links/MeetingLinkDetector.h"
#include "CalendarCore/Time/DayRange.h"
#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Service/EventService.h"
#include "EventService/Service/EventServiceOptions.h"
#include "EventService/Store/EventStoreProtocol.h"
#include "Platform/Executor.h"
#include "Platform/ServiceClock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class ServiceFetcher;

class SnapshotPublisher {
public:
    using SnapshotPtr = EventService::SnapshotPtr;

    struct Dependencies {
        EventStoreProtocol& store;
        ServiceFetcher& fetched;
        const ServiceClock& clock;
        Executor& executor;
        EventService::Shared& shared;
        // The service's options and shown range; outlive the publisher.
        const EventServiceOptions& options;
        const std::optional<DayRange>& shownRange;
        const MeetingLinkDetector& detector;
    };

    // Starts with a placeholder of today as the current snapshot (shared).
    explicit SnapshotPublisher(Dependencies dependencies);
    ~SnapshotPublisher();
    SnapshotPublisher(const SnapshotPublisher&) = delete;
    SnapshotPublisher& operator=(const SnapshotPublisher&) = delete;

    // The handle the lingering republish holds: an aliasing pointer into the
    // state that owns this publisher, so that a running republish keeps all
    // of it alive. Set once, before the first publish.
    void bind(std::weak_ptr<SnapshotPublisher> self) { self_ = std::move(self); }

    // Assembles the shown range, publishes it as the next generation and
    // schedules the lingering republish.
    void publish();
    SnapshotPtr current() const { return current_; }
    // The snapshot of `range` as it would be published now, with the current
    // generation; publishes nothing and schedules nothing (the dump's report).
    SnapshotPtr assembleReport(const DayRange& range, Instant now);

private:
    // The reminders' day items of the last publish.
    struct ReminderItems {
        std::uint64_t version = 0;
        DayRange range = DayRange::single(DayDate::minimum);
        PlatformCalendar calendar = PlatformCalendar::gregorian();
        std::vector<std::vector<DayItem>> incomplete;
        std::vector<std::vector<DayItem>> completed;
    };

    // The snapshot of the fetched data for `range` (today alone when none);
    // sets `lingerExpiry` to the earliest time a lingering completed reminder
    // has to go.
    SnapshotPtr assemble(std::int64_t generationNumber, const std::optional<DayRange>& range, Instant now,
                         std::optional<Instant>& lingerExpiry);
    const ReminderItems& projectedReminders(const DayRange& range);
    std::optional<std::string> resolvedDefaultCalendarID() const;
    std::optional<std::string> resolvedDefaultReminderListID() const;
    void scheduleLingerExpiry(std::optional<Instant> expiry, Instant now);

    Dependencies dependencies_;
    std::weak_ptr<SnapshotPublisher> self_;
    std::int64_t generation_ = 0;
    SnapshotPtr current_;
    std::optional<ReminderItems> reminderItems_;
    Executor::TaskId lingerTask_ = 0;
    std::uint64_t lingerGeneration_ = 0;
};

} // namespace vantrel
