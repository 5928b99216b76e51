/*
 * Builds an in-memory store that has no calendars and reports denied access for both events and
 * reminders.
 */
#include "EventService/SystemEventStore.h"

#include "EventService/InMemoryEventStore.h"

namespace vantrel {

std::shared_ptr<EventStoreProtocol> makeSystemEventStore()
{
    using AccessState = EventSnapshot::AccessState;
    auto store = std::make_shared<InMemoryEventStore>(PlatformCalendar::current(), AccessState::denied,
                                                      AccessState::denied, std::vector<CalendarInfo>{});
    // Without these two calls a request for access could change the denied state set above.
    store->setGrantsOnRequest(EventEntity::event, false);
    store->setGrantsOnRequest(EventEntity::reminder, false);
    return store;
}

} // namespace vantrel
