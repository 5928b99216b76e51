#pragma once
// Texts the panel's root view builds for its children: the full date of a
// day, the spoken label of a grid day, full and narrower weekday names in
// column order and the grid's numbers.

#include <cstdint>
#include <string>
#include <vector>

#include "CalendarCore/Planning/DayCell.h"
#include "CalendarCore/Time/DateRangeFormatting.h"

namespace vantrel {

struct PanelViewText {
    // "Friday, March 14" (the locale's order and names, no year).
    static std::string fullDate(DayDate day, const DateRangeFormatting& formatting);
    // "Friday, March 14, 2025": the full date with its year, for spoken labels.
    static std::string fullDateWithYear(DayDate day, const DateRangeFormatting& formatting);
    // The full date with its year, "today", "1 event" / "N events",
    // "1 reminder" / "N reminders", "selected", "shaded", joined by ", ".
    static std::string cellLabel(const DayCell& cell, std::int64_t events, std::int64_t reminders, bool selected,
                                 const DateRangeFormatting& formatting);
    // The grid's numbers (days of the month and week numbers, 0 to 53) in
    // the locale's digits: element n is the text of n.
    static std::vector<std::string> gridNumbers(const DateRangeFormatting& formatting);
    // Seven full weekday names from `first` on.
    static std::vector<std::string> weekdayNames(Weekday first, const DateRangeFormatting& formatting);
    // The weekday header's narrower names from `first` on, in the order the
    // grid tries them when the abbreviated ones do not fit: ICU's shortened,
    // then its narrow ones.
    static std::vector<std::vector<std::string>> narrowerWeekdaySymbols(Weekday first,
                                                                        const DateRangeFormatting& formatting);
};

} // namespace vantrel
