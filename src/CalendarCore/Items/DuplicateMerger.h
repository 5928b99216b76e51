#pragma once

#include <string>
#include <vector>

#include "CalendarCore/Items/DayItem.h"

namespace vantrel {

class PlatformCalendar;

// Folds the copies of one event that several calendars hold, within one
// day's items, into a single item.
//
// Copies are events (never reminders) on the same day with the same title
// (trimmed, case-folded without a locale: accents and widths still count),
// the same all-day flag and the same start and end (for all-day items the
// same first and last day). The copy from the calendar that comes first in
// `calendarOrder` survives and carries up to two of the other calendars'
// colours in mergedCalendarColors.
struct DuplicateMerger {
    static constexpr int maximumColors = 3;

    // Keeps input order, each merged group standing where its earliest member
    // stood. When nothing repeats the input comes back as it was. `calendar`
    // is used only for the days of all-day items.
    static std::vector<DayItem> merge(std::vector<DayItem> items, const std::vector<std::string>& calendarOrder,
                                      const PlatformCalendar& calendar);
};

} // namespace vantrel
