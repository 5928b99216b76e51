#pragma once

// What the event service's facade reads from other threads (the current
// snapshot, the calendar, the options, the refetch count, whether it has
// started) and the subscribers to its snapshots, under one mutex. The
// service's state on its executor writes it; the facade reads it. Private to
// the event service.

#include "CalendarCore/Items/EventSnapshot.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Service/EventService.h"
#include "EventService/Service/EventServiceOptions.h"
#include "EventService/Service/UserWrites.h"
#include "Platform/Executor.h"
#include "Platform/Signal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace vantrel {

struct EventService::Shared {
    // The completion, made to run on `deliverOn` (posted there); empty
    // stays empty.
    template <typename... T>
    static std::function<void(T...)> onCaller(Executor& deliverOn, std::function<void(T...)> done)
    {
        if (!done) {
            return done;
        }
        return [&deliverOn, done = std::move(done)](T... values) {
            deliverOn.post([done, ... values = std::move(values)]() mutable { done(std::move(values)...); });
        };
    }

    mutable std::mutex mutex;
    // Emitted under `mutex`, with `current`.
    Signal<SnapshotPtr> published;
    SnapshotPtr current;
    PlatformCalendar calendar = PlatformCalendar::gregorian();
    EventServiceOptions options;
    std::int64_t refetchCount = 0;
    bool isStarted = false;
    // The user's writes under way (set once, at construction).
    std::shared_ptr<UserWrites> userWrites;
    // What became of a change settled on its own, as a text for the user.
    Signal<std::string> settled;
};

} // namespace vantrel
