#pragma once

// The event service over an in-memory calendar store, as the tests run it:
// one fake clock drives a manual executor for the service's state
// (`serviceQueue`) and one standing for the main thread (`main`); the
// service reads and writes its options in a memory settings store and its
// clock is the fake one, starting at `origin`.
//
// The store is made at construction (seed it, or wrap it in a store of the
// test's own, before the service is made); makeService() then makes the
// service from a configuration() that the test may still change (system
// events, a different store). Tests that make a service of their own per
// case call configuration() as often as they need. run() works both queues
// until neither has anything left to do.

#include "CalendarCore/Items/CalendarInfo.h"
#include "CalendarCore/Items/EventSnapshot.h"
#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Service/EventService.h"
#include "EventService/Store/InMemoryEventStore.h"
#include "Platform/FakeClock.h"
#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/ServiceClock.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace vantrel::testsupport {

struct InMemoryEventService {
    using AccessState = EventSnapshot::AccessState;

    // What the in-memory store starts with.
    struct Store {
        // The store's own calendar (its day arithmetic).
        PlatformCalendar calendar;
        std::vector<CalendarInfo> calendars;
        AccessState events = AccessState::fullAccess;
        AccessState reminders = AccessState::fullAccess;
    };

    InMemoryEventService(Instant origin, Store initial, nlohmann::json settingsValues = nlohmann::json::object())
        : settings(std::move(settingsValues)), serviceClock(ServiceClock::fake(clock, origin)),
          store(std::make_shared<InMemoryEventStore>(std::move(initial.calendar), initial.events, initial.reminders,
                                                     std::move(initial.calendars), serviceClock.now))
    {}

    // A configuration over `over` (none: the in-memory store) that delivers
    // completions to `deliverOn` (none: main) and makes its calendar with
    // `makeCalendar`.
    EventService::Configuration configuration(std::function<PlatformCalendar()> makeCalendar,
                                              std::shared_ptr<EventStoreProtocol> over = nullptr,
                                              Executor* deliverOn = nullptr)
    {
        EventService::Configuration result{.store = over ? std::move(over) : store,
                                           .deliverOn = deliverOn ? *deliverOn : main};
        result.settings = &settings;
        result.clock = serviceClock;
        result.makeCalendar = std::move(makeCalendar);
        result.executor = serviceQueue;
        return result;
    }

    EventService& makeService(EventService::Configuration configuration)
    {
        service = std::make_unique<EventService>(std::move(configuration));
        return *service;
    }

    // Works the service's queue and then the main one, again while either
    // had work, at most `rounds` times.
    void run(int rounds = 10)
    {
        for (int i = 0; i < rounds && (serviceQueue->runUntilIdle() + main.runUntilIdle()) > 0; ++i) {
        }
    }

    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<ManualExecutor> serviceQueue = std::make_shared<ManualExecutor>(clock);
    ManualExecutor main{clock};
    MemorySettingsStore settings;
    ServiceClock serviceClock;
    std::shared_ptr<InMemoryEventStore> store;
    std::unique_ptr<EventService> service;
};

} // namespace vantrel::testsupport
