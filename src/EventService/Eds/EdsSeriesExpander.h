#pragma once

// Expands a repeating event read from Evolution Data Server with Vantrel's own
// expander (RecurrenceExpander) instead of EDS's (libical), giving the same
// instances EDS gives for a window: the master's DTSTART (in its zone, a
// date, or floating, which EDS reads in the calendar's zone), DTEND or
// DURATION, one RRULE and its EXDATEs. As with EDS, DTSTART is always an
// instance, even past UNTIL; when the rule itself does not give that day it
// is an extra one that COUNT does not count. Changed occurrences
// (RECURRENCE-ID) are not its concern: the reads put them in place of the
// instances they replace, whichever expander made those.
//
// A series that uses what the expander does not read the way libical does is
// refused with the reason, and EDS expands it:
// - RDATE or EXRULE, or more than one RRULE;
// - a FREQ below DAILY, BYHOUR, BYMINUTE, BYSECOND, RSCALE, or rule parts out
//   of range or not allowed for the frequency (BYWEEKNO outside yearly
//   rules, an ordinal BYDAY in a daily or weekly rule, ...);
// - a TZID the calendar does not define and no built-in zone matches (on
//   DTSTART, DTEND or an EXDATE), or a floating start in a calendar zone
//   libical does not know;
// - an UNTIL, DTEND or EXDATE whose kind does not match DTSTART's (a date
//   against a date-time, floating against zoned), a floating UNTIL;
// - a DURATION of part days on an all-day series, a length over ten years.
// And for one window (instances() answers none):
// - a start before 04:00 in a zone that changes to or from daylight-saving
//   time in the window's years: libical moves an instance that falls in the
//   skipped hour, and the one after it, an hour on (the repeated hour is
//   left to it as well);
// - a COUNT whose periods from the start to the window run past the
//   expander's cap (RecurrenceExpander::maximumPeriods).
//
// No EDS calls of its own: zones come from the read context's resolver, as
// when the master itself is read.

#include "EventService/Eds/EdsConversions.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vantrel::eds {

class SeriesExpander {
public:
    // One instance: the start and end as EDS's expander gives them, wall times
    // in the zone of DTSTART (floating, a date, or UTC when it is one).
    using Instance = std::pair<icaltimetype, icaltimetype>;

    // The expander for a series master, or why EDS's own must expand it.
    static std::variant<SeriesExpander, std::string> make(icalcomponent* master, const ReadContext& context);

    // Every instance that may overlap [from, to), ascending by start: a few
    // around the edges may lie outside, so callers keep the ones whose records
    // overlap (as with EDS's expander, whose instances are cut the same way).
    // `calendar` is the read context's, which floating times and dates are
    // read in. None when EDS's expander must expand this window (see above).
    std::optional<std::vector<Instance>> instances(Instant from, Instant to, const PlatformCalendar& calendar) const;

private:
    SeriesExpander() = default;

    // Floating starts are read in the calendar's zone, as EDS reads them.
    enum class Kind { date, zoned };

    Kind kind_ = Kind::zoned;
    icaltimetype start_{};
    DayDate startDay_ = DayDate::minimum;
    // Whole days for dates, else the seconds from the start to the end.
    std::int64_t length_ = 0;
    RecurrenceRule rule_;
    // For date-time UNTILs: the last instant an instance may start at.
    std::optional<Instant> untilInstant_;
    // Removed instances: Julian days for dates, else instants (seconds).
    std::vector<std::int64_t> removed_;
};

} // namespace vantrel::eds
