#include "EventService/Store/SystemEventStore.h"

#include "EventService/Eds/EdsEventStore.h"

namespace vantrel {

// The desktop's calendars through Evolution Data Server. Without EDS (or
// without a session bus) the store reports access as denied.
std::shared_ptr<EventStoreProtocol> makeSystemEventStore()
{
    return std::make_shared<EdsEventStore>();
}

} // namespace vantrel
