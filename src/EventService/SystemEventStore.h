#pragma once

#include "EventService/EventStoreProtocol.h"

#include <memory>

namespace vantrel {

// The calendar store the application uses outside the sample mode. Until the
// desktop's calendar service is connected, this is a store that reports
// access as denied (what the calendar service's absence looks like) and
// holds nothing.
std::shared_ptr<EventStoreProtocol> makeSystemEventStore();

} // namespace vantrel
