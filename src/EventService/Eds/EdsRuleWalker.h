#pragma once

// Expands a series whose rule repeats more often than daily, or names hours,
// minutes or seconds (what SeriesExpander leaves to EDS), by walking
// libical's rule iterator itself. EDS's own expander steps through every
// instance from the series' start at tens of microseconds each: for a rule
// that repeats every second since last year that is minutes of work for one
// window, during which the calendar cannot be read. Here a rule without
// COUNT starts its walk at the window, and no walk takes more than a fixed
// number of steps.
//
// The instances are those EDS gives: DTSTART is always one, EXDATEs are left
// out, and each lasts as long as the master (DTEND or DURATION), added on
// the wall clock in DTSTART's zone (floating starts are read in the
// calendar's zone, as EDS reads them).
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
