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

CalendarAccess::CalendarAccess(CalendarAccessSource& source)
    : source_(source), alive_(std::make_shared<CalendarAccess*>(this))
{
    refresh();
}

CalendarAccess::~CalendarAccess()
{
    *alive_ = nullptr;
}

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
    std::weak_ptr<CalendarAccess*> weak = alive_;
    source_.authorization([weak](EventSnapshot::Authorization authorization) {
        if (const auto alive = weak.lock(); alive && *alive)
            (*alive)->assign(stateFor(authorization.events));
    });
}

void CalendarAccess::request()
{
    std::weak_ptr<CalendarAccess*> weak = alive_;
    source_.requestEventsAccess([weak](bool granted) {
        const auto alive = weak.lock();
        if (!alive || !*alive)
            return;
        Log::debug([&] { return "calendar access request: granted=" + Log::text(granted); });
        (*alive)->refresh();
    });
}

void CalendarAccess::assign(State state)
{
    state_ = state;
    ++reads_;
    Q_EMIT stateChanged(state);
}

} // namespace vantrel
