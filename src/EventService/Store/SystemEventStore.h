#pragma once

#include "EventService/Store/EventStoreProtocol.h"

#include <chrono>
#include <memory>
#include <optional>

namespace vantrel {

// The calendar store the application uses outside the sample mode: the
// desktop's calendars through Evolution Data Server (EdsEventStore, defined
// in EdsSystemEventStore.cpp). Without the calendar service it reports
// access as denied and holds nothing.
std::shared_ptr<EventStoreProtocol> makeSystemEventStore();

// The connect limit a debug run asks for: with VANTREL_DEBUG "1", the whole
// number of seconds (1 to 600) in VANTREL_EDS_CONNECT_SECONDS (tests on a
// loaded machine need longer than a user's desktop). Nothing otherwise, so
// for users the store's own limit always holds. Takes the two variables'
// values (null when unset).
std::optional<std::chrono::milliseconds> debugConnectTimeout(const char* debug, const char* seconds);

} // namespace vantrel
