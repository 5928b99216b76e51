#pragma once

// Expands a series whose rule repeats more often than daily, or names hours,
// minutes or seconds (what SeriesExpander leaves to EDS), by walking
// libical's rule iterator itself. EDS's own expander steps through every
// instance from the series' start at tens of microseconds each: for a rule
// that repeats every second since last year that is minutes of work for one
// window, during which the calendar cannot be read. Here a rule without
// COUNT starts its walk a period before the window, and no walk takes more
// than a fixed number of steps.
//
// The instances are those EDS gives: DTSTART is always one, EXDATEs are left
// out, and each lasts as long as the master (DTEND or DURATION), added on
// the wall clock in DTSTART's zone (floating starts are read in the
// calendar's zone, as EDS reads them). Where libical's walk from DTSTART
// falls out of step with DTSTART (it moves on an hour where the clocks skip
// one, and restarts its count after hours or days a rule by the minute or
// hour with an interval leaves out), a walk that starts near the window
// counts whole intervals on the wall clock from DTSTART up to there instead.
//
// Refused (EDS's expander is used): RDATE, EXRULE or more than one RRULE, a
// date start or end, RSCALE, a start or EXDATE in a zone nobody knows.

#include "EventService/Eds/EdsConversions.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel::eds {

class RuleWalker {
public:
    using Instance = std::pair<icaltimetype, icaltimetype>;

    // The most steps one walk takes: about a second of libical's work.
    static constexpr std::size_t maximumSteps = 1'500'000;

    struct Walk {
        // Ascending by start; each overlaps the window.
        std::vector<Instance> instances;
        // More instances overlap the window than were asked for, or the walk
        // ran out of steps before the window's end.
        bool cut = false;
    };

    // Whether a rule is one EDS's expander walks slowly: more often than
    // daily, or with hours, minutes or seconds of its own.
    static bool isSubDaily(const icalrecurrencetype& rule);

    // The walker for a series master with a sub-daily rule; none when EDS's
    // expander must do it (see above).
    static std::optional<RuleWalker> make(icalcomponent* master, const ReadContext& context);

    // The instances that overlap [from, to), at most `limit` of them.
    Walk instances(Instant from, Instant to, std::size_t limit) const;

private:
    RuleWalker() = default;

    // Where a walk that needs no instance before `before` (seconds since
    // 1970) can start instead of DTSTART: DTSTART moved on by whole periods
    // of the rule to a period that ends before it (DTSTART itself when none
    // does). None for rules by the month or year.
    std::optional<icaltimetype> walkStartBefore(std::int64_t before) const;

    icalrecurrencetype rule_{};
    icaltimetype start_{};
    // The zone DTSTART is read in (UTC for UTC times).
    icaltimezone* zone_ = nullptr;
    // Seconds from the start to the end.
    std::int64_t length_ = 0;
    // Removed instances, as seconds since 1970, ascending.
    std::vector<std::int64_t> removed_;
};

} // namespace vantrel::eds
