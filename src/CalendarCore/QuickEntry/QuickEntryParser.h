#pragma once
// Reads one typed quick-entry line ("Lunch with Vod tomorrow 1pm 45m /Work")
// into a ParsedEvent. The line is cut into words, a fixed sequence of claim
// passes takes the words of each recognised phrase (calendar, alert, all-day,
// duration, date range, time range, time, date, relative start, location),
// and resolution turns what they found into instants in the calendar.
//
// A value: it keeps no state between calls and reads no clock; the result
// depends only on the text, `now`, the calendar (zone and locale) and the
// options. Safe to use from several threads at once.

#include <optional>
#include <string_view>

#include "CalendarCore/QuickEntry/ParsedEvent.h"
#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformCalendar.h"

namespace vantrel {

struct QuickEntryParser {
    struct Options {
        // Length in seconds of a timed entry typed without an end or duration.
        double defaultDuration;
        // Grid in seconds to which a relative start ("in 20 min") is rounded
        // up; 60 or less means 60.
        double relativeRounding;
        // Order of numeric dates: true month/day, false day/month, none: the
        // calendar's locale decides.
        std::optional<bool> monthFirstNumericDates;

        friend bool operator==(const Options&, const Options&) = default;
    };

    QuickEntryParser(PlatformCalendar calendar, Options options);

    PlatformCalendar calendar;
    Options options;

    // None when the text is blank; otherwise always a result.
    std::optional<ParsedEvent> parse(std::string_view text, Instant now) const;

    // The start of the next whole hour on the calendar's clock after `now`:
    // the rule for a new event without a time, shared by quick entry and new
    // drafts. Counted on the wall clock, so on the days the clocks change it
    // is the next hour the clock shows (never a skipped hour, never the past).
    static Instant nextWholeHour(Instant now, const PlatformCalendar& calendar);

    // The order of numeric dates this parser uses.
    bool monthFirstNumericDates() const;

    // Whether a locale writes numeric dates month first ("M/d"), from ICU's
    // localized pattern for the skeleton "Md". Read once per locale and cached.
    static bool localeWritesMonthFirst(std::string_view localeId);
};

} // namespace vantrel

template <>
struct std::hash<vantrel::QuickEntryParser::Options> {
    std::size_t operator()(const vantrel::QuickEntryParser::Options& options) const noexcept;
};
