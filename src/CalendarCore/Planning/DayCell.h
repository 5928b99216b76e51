#pragma once
// One cell of the month grid: a day with its row and column and three flags.

#include <cstddef>
#include <cstdint>
#include <functional>

#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/Weekday.h"

namespace vantrel {

struct DayCell {
    DayDate date;
    std::int64_t row = 0;    // from 0 at the top
    std::int64_t column = 0; // from 0 at the left
    bool isInMonth = false;  // not a leading or trailing day of a neighbouring month
    bool isToday = false;
    bool isHighlighted = false; // the day's weekday is one the user chose to shade

    constexpr Weekday weekday() const noexcept { return date.weekday(); }

    friend constexpr bool operator==(const DayCell&, const DayCell&) noexcept = default;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::DayCell> {
    std::size_t operator()(const vantrel::DayCell& c) const noexcept
    {
        std::size_t h = std::hash<vantrel::DayDate>{}(c.date);
        auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(std::hash<std::int64_t>{}(c.row));
        mix(std::hash<std::int64_t>{}(c.column));
        mix((c.isInMonth ? 1u : 0u) | (c.isToday ? 2u : 0u) | (c.isHighlighted ? 4u : 0u));
        return h;
    }
};
