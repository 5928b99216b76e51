#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "CalendarCore/Time/DayDate.h"

namespace vantrel {

// A closed range of days, both bounds included. `lower` is never after
// `upper` when built through make().
struct DayRange {
    DayDate lower = DayDate::minimum;
    DayDate upper = DayDate::minimum;

    // The range from a to b; none when b is before a.
    static constexpr std::optional<DayRange> make(DayDate a, DayDate b) noexcept
    {
        if (b < a)
            return std::nullopt;
        return DayRange{a, b};
    }
    // The range from the earlier to the later of the two days.
    static constexpr DayRange spanning(DayDate a, DayDate b) noexcept
    {
        return b < a ? DayRange{b, a} : DayRange{a, b};
    }
    static constexpr DayRange single(DayDate d) noexcept { return DayRange{d, d}; }

    constexpr bool contains(DayDate d) const noexcept { return !(d < lower) && !(upper < d); }
    // The number of days (0 when upper is before lower).
    constexpr std::int64_t count() const noexcept
    {
        const std::int64_t n = saturatingAdd(lower.daysTo(upper), 1);
        return n > 0 ? n : 0;
    }
    // Calls f(day) for each day from lower to upper.
    template <typename F>
    constexpr void forEachDay(F&& f) const
    {
        const std::int64_t last = upper.julianDay();
        for (std::int64_t j = lower.julianDay(); j <= last; ++j) {
            f(DayDate::fromJulianDay(j));
            if (j == last)
                break;
        }
    }

    friend constexpr bool operator==(const DayRange&, const DayRange&) noexcept = default;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::DayRange> {
    std::size_t operator()(const vantrel::DayRange& r) const noexcept
    {
        std::size_t h = std::hash<vantrel::DayDate>{}(r.lower);
        h ^= std::hash<vantrel::DayDate>{}(r.upper) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};
