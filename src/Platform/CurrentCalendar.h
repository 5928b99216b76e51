#pragma once

// The user's current calendar, shared by everything that works with it: the
// event service, the panel's data source and model, the composer store,
// quick entry and the composer window read it each time they turn dates into
// days, so a change of the system's time zone reaches all of them at the same
// moment and none keeps a copy taken before.
//
// A handle: copies share one calendar. Reads and changes may come from any
// thread. follow() moves the calendar on the thread that reports the change,
// before the source's later subscribers hear of it, so whoever reacts to the
// change already reads the new zone.

#include "CalendarCore/Time/PlatformCalendar.h"
#include "CalendarCore/Time/PlatformTimeZone.h"
#include "Platform/SystemEventSource.h"

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace vantrel {

class CurrentCalendar {
public:
    // The calendar of the system now: ICU's default locale and zone.
    static CurrentCalendar system();
    // Starts with `calendar`; a calendar that nobody moves stays as given.
    CurrentCalendar(PlatformCalendar calendar); // NOLINT(google-explicit-constructor): a fixed calendar is one

    PlatformCalendar calendar() const;
    PlatformTimeZone timeZone() const { return calendar().timeZone(); }
    // Moves the calendar, and every copy of this handle, to `zone`.
    void setTimeZone(const PlatformTimeZone& zone);
    // A function that reads the calendar (for holders that take one).
    std::function<PlatformCalendar()> reader() const;

    // From now until the subscription ends, each time-zone change the source
    // reports moves the calendar to the zone `systemZone` then gives (ICU's
    // default, which the system-event monitor resets before it reports).
    // Subscribe before the others that listen to the source.
    using ZoneProvider = std::function<PlatformTimeZone()>;
    [[nodiscard]] SystemEventSource::Subscription follow(SystemEventSource& events, ZoneProvider systemZone = {});

private:
    struct State {
        explicit State(PlatformCalendar calendar_) : calendar(std::move(calendar_)) {}
        mutable std::mutex lock;
        PlatformCalendar calendar;
    };
    std::shared_ptr<State> state_;
};

} // namespace vantrel
