/*
 * Passes each event from notify() straight to the Signal that holds the subscribers' handlers.
 * This layer adds no queue, lock or state of its own, so delivery and thread safety rest on that
 * Signal.
 */
#include "Platform/SystemEventSource.h"

namespace vantrel {

std::string_view reasonText(SystemEvent event)
{
    switch (event) {
    case SystemEvent::timeZone:
        return "time zone";
    case SystemEvent::systemClock:
        return "system clock";
    case SystemEvent::day:
        return "day";
    case SystemEvent::wake:
        return "wake";
    }
    // Reached only by a value outside the enumerators.
    return "system";
}

SystemEventSource::SystemEventSource() = default;

SystemEventSource::~SystemEventSource() = default;

SystemEventSource::Subscription SystemEventSource::subscribe(Handler handler)
{
    return events_.connect(std::move(handler));
}

void SystemEventSource::notify(SystemEvent event)
{
    events_.emit(event);
}

std::size_t SystemEventSource::subscriberCount() const
{
    return events_.connectionCount();
}

} // namespace vantrel
