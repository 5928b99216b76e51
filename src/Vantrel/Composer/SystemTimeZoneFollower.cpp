#include "Vantrel/Composer/SystemTimeZoneFollower.h"

namespace vantrel {

SystemTimeZoneFollower::SystemTimeZoneFollower(SystemEventSource& events, Executor& main, Handler changed,
                                               ZoneProvider currentZone)
    : state_(std::make_shared<State>(State{std::move(changed), std::move(currentZone)}))
{
    // The source calls on its own thread: only a weak reference crosses it.
    subscription_ = events.subscribe([weak = std::weak_ptr<State>(state_), &main](SystemEvent event) {
        if (event != SystemEvent::timeZone)
            return;
        main.post([weak] {
            if (const auto state = weak.lock())
                state->changed(state->currentZone());
        });
    });
}

SystemTimeZoneFollower::~SystemTimeZoneFollower()
{
    subscription_.reset();
    state_.reset();
}

} // namespace vantrel
