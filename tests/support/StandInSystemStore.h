#pragma once
// The system calendar store an application under test gets in place of
// Evolution Data Server's. An application built with no store of its own
// opens the user's calendar service on the session bus: on a developer's
// desktop that is their own calendars, and under a private bus it starts a
// calendar service there. Tests of the application give it this one, empty,
// with the access named.

#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Store/InMemoryEventStore.h"

#include <functional>
#include <memory>
#include <vector>

namespace vantrel::testsupport {

inline std::function<std::shared_ptr<EventStoreProtocol>()>
standInSystemStore(EventSnapshot::AccessState access = EventSnapshot::AccessState::fullAccess)
{
    return [access] {
        return std::make_shared<InMemoryEventStore>(PlatformCalendar::current(), access, access,
                                                    std::vector<CalendarInfo>{});
    };
}

} // namespace vantrel::testsupport
