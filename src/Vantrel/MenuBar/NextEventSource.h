#pragma once

// Where the menu-bar item gets the day items from which it picks the next
// event. The item asks again whenever its owner tells it the items may have
// changed (the next-event relay does so for each new event snapshot).

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformCalendar.h"

#include <functional>
#include <vector>

namespace vantrel {

class NextEventSource {
public:
    using Completion = std::function<void(std::vector<DayItem>)>;

    virtual ~NextEventSource() = default;

    // Calls `done` on the main thread, at once or later, with the items
    // around the instant in the source's order; never fails. The caller
    // filters and orders them by its own rules.
    virtual void nextEventItems(Instant around, Completion done) = 0;
};

// A source with nothing.
class NoNextEvents final : public NextEventSource {
public:
    void nextEventItems(Instant, Completion done) override { done({}); }
};

// Three fixed demonstration meetings for debug runs: a stand-up at `standup`
// (30 min, with a meeting link), a long-titled review 50 min later (1 h, no
// link) and planning 2 h 30 min after the stand-up (1 h, with a link).
class SampleNextEvents final : public NextEventSource {
public:
    SampleNextEvents(Instant standup, PlatformCalendar calendar);

    Instant standup() const { return standup_; }
    // The three items, built anew on each call; the instant is ignored.
    std::vector<DayItem> items() const;
    void nextEventItems(Instant, Completion done) override { done(items()); }

private:
    Instant standup_;
    PlatformCalendar calendar_;
};

} // namespace vantrel
