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

// A limit of the calendar store that a debug run asks for: with
// VANTREL_DEBUG "1", the whole number of seconds (1 to 600) in the limit's
// variable. Nothing otherwise, so for users the store's own limits always
// hold. Takes the two variables' values (null when unset). The variables:
// VANTREL_EDS_CONNECT_SECONDS (connecting: tests on a loaded machine need
// longer than a user's desktop), VANTREL_EDS_READ_SECONDS (one read of a
// calendar) and VANTREL_EDS_CALL_SECONDS (a caller's whole wait: tests of a
// calendar service that hangs make it longer than they ever wait).
std::optional<std::chrono::milliseconds> debugStoreLimit(const char* debug, const char* seconds);

} // namespace vantrel
