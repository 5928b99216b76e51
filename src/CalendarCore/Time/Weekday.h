#pragma once
// The seven days of the week, numbered like a calendar's weekday field:
// Sunday = 1 ... Saturday = 7.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace vantrel {

class PlatformCalendar;

enum class Weekday : int { sunday = 1, monday = 2, tuesday = 3, wednesday = 4, thursday = 5, friday = 6, saturday = 7 };

// All seven in order, Sunday first.
inline constexpr std::array<Weekday, 7> allWeekdays{Weekday::sunday,    Weekday::monday,   Weekday::tuesday,
                                                    Weekday::wednesday, Weekday::thursday, Weekday::friday,
                                                    Weekday::saturday};

constexpr int rawValue(Weekday w) noexcept
{
    return static_cast<int>(w);
}

// 1 ... 7 give Sunday ... Saturday; anything else gives none.
constexpr std::optional<Weekday> weekdayFromRaw(std::int64_t raw) noexcept
{
    if (raw < 1 || raw > 7)
        return std::nullopt;
    return static_cast<Weekday>(raw);
}

// Position in the week, Sunday 0 ... Saturday 6.
constexpr int weekdayPosition(Weekday w) noexcept
{
    return static_cast<int>(w) - 1;
}

constexpr Weekday weekdayAtPosition(std::int64_t position) noexcept
{
    const std::int64_t p = ((position % 7) + 7) % 7;
    return static_cast<Weekday>(p + 1);
}

// The weekday that many days later; negative counts go backwards.
constexpr Weekday advancedWeekday(Weekday w, std::int64_t days) noexcept
{
    return weekdayAtPosition(weekdayPosition(w) + days % 7);
}
constexpr Weekday nextWeekday(Weekday w) noexcept
{
    return advancedWeekday(w, 1);
}
constexpr Weekday previousWeekday(Weekday w) noexcept
{
    return advancedWeekday(w, -1);
}

// Column 0 ... 6 of this weekday in a week that starts on `weekStartsOn`.
constexpr int weekdayColumn(Weekday w, Weekday weekStartsOn) noexcept
{
    return (((weekdayPosition(w) - weekdayPosition(weekStartsOn)) % 7) + 7) % 7;
}

// `start` followed by the six weekdays after it.
constexpr std::array<Weekday, 7> orderedWeekdays(Weekday start) noexcept
{
    std::array<Weekday, 7> out{};
    for (int i = 0; i < 7; ++i)
        out[static_cast<std::size_t>(i)] = advancedWeekday(start, i);
    return out;
}

// The calendar's first weekday; Sunday when it reports a number outside 1 ... 7.
Weekday firstWeekday(const PlatformCalendar& calendar);

} // namespace vantrel

// Coded as a single integer, the raw value; other numbers fail to decode.
namespace nlohmann {
template <>
struct adl_serializer<vantrel::Weekday> {
    static vantrel::Weekday from_json(const json& j);
    static void to_json(json& j, vantrel::Weekday w);
};
} // namespace nlohmann

template <>
struct std::hash<vantrel::Weekday> {
    std::size_t operator()(vantrel::Weekday w) const noexcept { return std::hash<int>{}(static_cast<int>(w)); }
};
