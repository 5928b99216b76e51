#include "Vantrel/Composer/SystemTimeZoneFollower.h"

namespace vantrel {

SystemTimeZoneFollower::SystemTimeZoneFollower(SystemEventSource& events, Executor& main, Handler changed,
                                               ZoneProvider currentZone)
    : changed_(std::move(changed)), currentZone_(std::move(currentZone))
{
    // The source calls on its own thread: it only posts the guarded report,
    // which decides on the main executor whether the follower is still there.
    subscription_ =
        events.subscribe([&main, report = guard_.wrap([this] { changed_(currentZone_()); })](SystemEvent event) {
            if (event != SystemEvent::timeZone)
                return;
            main.post(report);
        });
}

SystemTimeZoneFollower::~SystemTimeZoneFollower()
{
    subscription_.reset();
}

} // namespace vantrel
