/*
 * Holds one calendar behind a mutex in a shared state that copied handles point to. Readers get a
 * copy taken under the lock, and a zone change replaces the calendar for all of them.
 */
#include "Platform/CurrentCalendar.h"

#include <utility>

namespace vantrel {

CurrentCalendar CurrentCalendar::system()
{
    return CurrentCalendar(PlatformCalendar::current());
}

CurrentCalendar::CurrentCalendar(PlatformCalendar calendar) : state_(std::make_shared<State>(std::move(calendar))) {}

PlatformCalendar CurrentCalendar::calendar() const
{
    std::lock_guard guard(state_->lock);
    return state_->calendar;
}

void CurrentCalendar::setTimeZone(const PlatformTimeZone& zone)
{
    std::lock_guard guard(state_->lock);
    if (state_->calendar.timeZone() != zone)
        state_->calendar = state_->calendar.withTimeZone(zone);
}

std::function<PlatformCalendar()> CurrentCalendar::reader() const
{
    return [state = state_] {
        std::lock_guard guard(state->lock);
        return state->calendar;
    };
}

SystemEventSource::Subscription CurrentCalendar::follow(SystemEventSource& events, ZoneProvider systemZone)
{
    if (!systemZone)
        systemZone = [] { return PlatformTimeZone::current(); };
    // The subscription keeps its own handle, and with it the shared state, so it does not depend
    // on this object's lifetime. The lambda is mutable because setTimeZone() is not const.
    return events.subscribe([self = *this, systemZone = std::move(systemZone)](SystemEvent event) mutable {
        if (event == SystemEvent::timeZone)
            self.setTimeZone(systemZone());
    });
}

} // namespace vantrel
