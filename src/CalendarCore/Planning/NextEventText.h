#pragma once
// Chooses the event the menu-bar item speaks of (the one in progress or the
// next to start), its phase, a title filled into a template, and the moment
// at which the answer next changes. Pure: no clock, no state.

#include <optional>
#include <string>
#include <vector>

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Time/DateRangeFormatting.h"
#include "CalendarCore/Time/Instant.h"

namespace vantrel {

struct NextEventText {
    enum class Phase { upcoming, inProgress, endingSoon };

    struct Configuration {
        std::string upcomingTemplate;
        std::string inProgressTemplate;
        std::string endingSoonTemplate;
        std::optional<double> lookahead;           // seconds; none: no limit
        std::optional<double> endingSoonThreshold; // seconds before the end; none: never
        bool prefersCurrent = false;
        std::optional<int> maximumTitleLength; // grapheme clusters; none, 0 or less: no limit
        bool includesReminders = false;
        friend bool operator==(const Configuration&, const Configuration&) = default;
    };

    struct Output {
        std::optional<std::string> text;
        std::optional<DayItem> item;
        std::optional<Phase> phase;
        std::optional<Instant> nextChange;
        static Output empty() { return {}; }
        friend bool operator==(const Output&, const Output&) = default;
    };

    // `items` may come in any order and span several days.
    static Output compose(Instant now, const std::vector<DayItem>& items, const Configuration& configuration,
                          const DateRangeFormatting& formatting);
    // The same over items the caller has already picked (no copies are made).
    static Output compose(Instant now, std::vector<const DayItem*> items, const Configuration& configuration,
                          const DateRangeFormatting& formatting);

    // "45m", "1h 5m", "2h", "1d 3h", "2d": minutes rounded up, at least one.
    // Non-finite or huge spans saturate instead of overflowing.
    static std::string countdown(double seconds);

    // The moment at which a countdown to `target` (seen at `now`) drops by one
    // displayed minute: target - (ceil(s / 60) - 1) minutes, the target itself
    // for a minute or less.
    static Instant countdownStep(Instant now, Instant target);
};

} // namespace vantrel
