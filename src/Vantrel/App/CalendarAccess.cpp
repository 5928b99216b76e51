/*
 * Reduces the calendar authorization to one of three states and announces it to observers.
 * Construction, refresh() and the completion of request() share one path: the source delivers an
 * Authorization, stateFor() maps its events half, and assign() stores the result and emits
 * stateChanged. The EventServiceAccessSource methods only forward to the service.
 */
#include "Vantrel/App/CalendarAccess.h"

#include "EventService/Service/EventService.h"
#include "Platform/Log.h"

namespace vantrel {

void EventServiceAccessSource::authorization(std::function<void(EventSnapshot::Authorization)> done)
{
    service_.authorization(std::move(done));
}

void EventServiceAccessSource::requestEventsAccess(std::function<void(bool granted)> done)
{
    service_.requestEventsAccess(std::move(done));
}

CalendarAccess::CalendarAccess(CalendarAccessSource& source) : source_(source)
{
    refresh();
}

CalendarAccess::~CalendarAccess() = default;

CalendarAccess::State CalendarAccess::stateFor(EventSnapshot::AccessState events)
{
    switch (events) {
    case EventSnapshot::AccessState::notDetermined:
        return State::notAsked;
    case EventSnapshot::AccessState::fullAccess:
        return State::granted;
    case EventSnapshot::AccessState::writeOnly:
    case EventSnapshot::AccessState::denied:
    case EventSnapshot::AccessState::restricted:
        return State::denied;
    }
    return State::denied;
}

std::string_view CalendarAccess::name(State state)
{
    switch (state) {
    case State::notAsked:
        return "notAsked";
    case State::granted:
        return "granted";
    case State::denied:
        return "denied";
    }
    return "denied";
}

void CalendarAccess::refresh()
{
    source_.authorization(
        guard_.wrap([this](EventSnapshot::Authorization authorization) { assign(stateFor(authorization.events)); }));
}

void CalendarAccess::request()
{
    // The granted flag is only logged. The state comes from the new reading that refresh() starts,
    // so it goes through the same mapping as the others.
    source_.requestEventsAccess(guard_.wrap([this](bool granted) {
        Log::debug([&] { return "calendar access request: granted=" + Log::text(granted); });
        refresh();
    }));
}

void CalendarAccess::assign(State state)
{
    // Both fields change before the signal, so a directly connected slot already sees the new
    // state() and hasRead().
    state_ = state;
    ++reads_;
    Q_EMIT stateChanged(state);
}

} // namespace vantrel
