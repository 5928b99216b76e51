#pragma once

#include "EventService/Store/EventStoreProtocol.h"

#include <memory>

namespace vantrel {

// The calendar store the application uses outside the sample mode: the
// desktop's calendars through Evolution Data Server (EdsEventStore, defined
// in EdsSystemEventStore.cpp). Without the calendar service it reports
// access as denied and holds nothing.
std::shared_ptr<EventStoreProtocol> makeSystemEventStore();

} // namespace vantrel
