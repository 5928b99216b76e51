#pragma once

// A series cut at one of its later occurrences, on iCalendar components
// alone: the stored master ended just before the occurrence (a change or a
// removal of it and all later ones), and the rules a new series from that
// occurrence on takes over from it (a change of them), so that the two
// together have exactly the occurrences the series had, the end it had
// included.
//
// Instances are counted by libical's rule iterator from the series' start,
// as the calendar service counts them. Times of the components are read in
// the context's calendar, their zones by the context's resolver and then
// libical's built-in zones.

#include "CalendarCore/Recurrence/RecurrenceRule.h"
#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Eds/EdsConversions.h"

#include <libical/ical.h>

#include <optional>

namespace vantrel::eds {

class SeriesCut {
public:
    // Ends a series' master just before its occurrence at `date`: each rule
    // that goes on to it or beyond ends there, a COUNT by counting only the
    // instances before it (libical walks a sub-daily rule's UNTIL wrongly
    // from within a series), any other with an UNTIL in the form RFC 5545
    // asks for the series' DTSTART (the day before for a date, a wall time
    // for a floating start, else the second before in UTC); a rule that ends
    // before it stays as it is. The EXDATEs and RDATEs from it on go.
    static void endBefore(icalcomponent* master, Instant date, const ReadContext& context);

    // Gives `series`, a new series from the master's occurrence at `date` on
    // (its DTSTART written already), the master's rules as they go on from
    // there in place of its own: each RRULE of the master as stored, with
    // its parameters, a COUNT less the instances before `date` (at least one
    // stays), an UNTIL as it is where it ends the new series at the same
    // occurrence, else moved as far as the new series' start is from `date`
    // (so an end before, at or after the last day's time stays where it
    // was); a rule that ended before `date` goes. The new series then has
    // exactly the master's occurrences from `date` on (moved with its
    // start), the master's EXDATEs and RDATEs aside.
    static void carryRules(icalcomponent* master, icalcomponent* series, Instant date, const ReadContext& context);

    // A series' rule as it goes on from `date` in a series of its own: a
    // COUNT less the rule's occurrences from `seriesStart` to the day before
    // (at least one stays); a rule of another end, or one the fields do not
    // hold in full, as it is.
    static RecurrenceRule ruleGoingOnFrom(RecurrenceRule rule, Instant seriesStart, Instant date,
                                          const PlatformCalendar& calendar);

    // For a rule with a COUNT of a series starting at `start`: how many of
    // its instances come before `date`; none when all of them do (its COUNT
    // ends it before).
    static std::optional<int> instancesBefore(const icalrecurrencetype& rule, const icaltimetype& start, Instant date,
                                              const PlatformCalendar& calendar);

    // Whether a rule's UNTIL ends it before `date` (a date UNTIL takes in
    // that whole day).
    static bool untilEndsBefore(const icalrecurrencetype& rule, Instant date, const PlatformCalendar& calendar);
};

} // namespace vantrel::eds
