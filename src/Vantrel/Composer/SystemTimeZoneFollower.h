#pragma once

// Follows the system's time-zone changes for a model that keeps a calendar:
// after each change the system-event source reports, the model is told the
// new zone on the main executor, so its next day and time computation uses
// it (the panel model follows the same events itself).
//
// Created and destroyed on the main executor. Once destroyed, no report
// arrives any more, including ones already posted.

#include "CalendarCore/Time/PlatformTimeZone.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/SystemEventSource.h"

#include <functional>
#include <memory>

namespace vantrel {

class SystemTimeZoneFollower {
public:
    using ZoneProvider = std::function<PlatformTimeZone()>;
    using Handler = std::function<void(const PlatformTimeZone&)>;

    // `currentZone` is asked on the main executor for the zone after each
    // change (the system's, by default); `changed` then receives it.
    SystemTimeZoneFollower(
        SystemEventSource& events, Executor& main, Handler changed,
        ZoneProvider currentZone = [] { return PlatformTimeZone::current(); });
    ~SystemTimeZoneFollower();
    SystemTimeZoneFollower(const SystemTimeZoneFollower&) = delete;
    SystemTimeZoneFollower& operator=(const SystemTimeZoneFollower&) = delete;

private:
    Handler changed_;
    ZoneProvider currentZone_;
    SystemEventSource::Subscription subscription_;
    LifetimeGuard guard_;
};

} // namespace vantrel
