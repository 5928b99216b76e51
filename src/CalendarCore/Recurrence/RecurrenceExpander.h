#pragma once
// Expands a RecurrenceRule and a start day into the days on which the rule
// occurs inside a range of days, without the calendar store. Pure code: no
// state, no failures; the work per call is bounded by a cap of 50,000
// periods and by the limit.
//
// The start day is always the first occurrence, whether or not it satisfies
// the rule's lists. Rules without a count skip straight to the range instead
// of walking from the start.

#include <cstdint>
#include <optional>
#include <vector>

#include "CalendarCore/Recurrence/RecurrenceRule.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/DayRange.h"
#include "CalendarCore/Time/Instant.h"

namespace vantrel {

class PlatformCalendar;

class RecurrenceExpander {
public:
    RecurrenceExpander() = delete;

    // The limit every caller passes.
    static constexpr std::int64_t defaultLimit = 1000;
    // At most this many periods are examined per call.
    static constexpr std::int64_t maximumPeriods = 50'000;

    // The occurrence days inside `range`, ascending, without repeats, at most
    // `limit` of them (none for a limit below 1).
    static std::vector<DayDate> occurrences(const RecurrenceRule& rule, DayDate start, const DayRange& range,
                                            std::int64_t limit = defaultLimit);

    // The same days as instants carrying the start's wall-clock time (whole
    // seconds) in the calendar's time zone, also across daylight-saving changes.
    static std::vector<Instant> occurrences(const RecurrenceRule& rule, Instant start, const DayRange& range,
                                            const PlatformCalendar& calendar, std::int64_t limit = defaultLimit);

    // The first occurrence after `day`, looking at most `horizon` + 1 days
    // ahead; `start` itself when `day` is before it. None when the window holds
    // no occurrence, when `horizon` is negative, or when `day` is the last
    // supported day.
    static std::optional<DayDate> nextOccurrence(const RecurrenceRule& rule, DayDate start, DayDate day,
                                                 std::int64_t horizon);
};

} // namespace vantrel
