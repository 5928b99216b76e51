#pragma once
// The system calendar store an application under test gets in place of
// Evolution Data Server's. An application built with no store of its own
// opens the user's calendar service on the session bus: on a developer's
// desktop that is their own calendars, and under a private bus it starts a
// calendar service there. Tests of the application give it this one, empty,
// with the access named, and this calendar application, which opens nothing:
// made without either, the application refuses to start (the user's own
// calendars and calendar application are passed only where the program
// starts).

#include "CalendarCore/Time/DayDate.h"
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

// The calendar application of an application under test: opens no day.
inline std::function<void(DayDate)> standInCalendarApp()
{
    return [](DayDate) {};
}

} // namespace vantrel::testsupport
