#pragma once
// One point in time for the whole project: milliseconds since 1970-01-01
// 00:00:00 UTC on the system clock's time line.

#include <chrono>
#include <cmath>
#include <cstdint>

#include "CalendarCore/Support/Saturating.h"

namespace vantrel {

using Instant = std::chrono::sys_time<std::chrono::milliseconds>;

// The instant that many milliseconds after 1970 (saturating: never overflows).
constexpr Instant instantFromMilliseconds(std::int64_t ms) noexcept
{
    return Instant{std::chrono::milliseconds{ms}};
}

constexpr std::int64_t millisecondsSince1970(Instant t) noexcept
{
    return t.time_since_epoch().count();
}

// Seconds since 1970 as a double (ICU and most texts use seconds or ms as double).
constexpr double secondsSince1970(Instant t) noexcept
{
    return static_cast<double>(t.time_since_epoch().count()) / 1000.0;
}

// Whole seconds since 1970, rounded toward minus infinity.
constexpr std::int64_t wholeSecondsSince1970(Instant t) noexcept
{
    const std::int64_t ms = t.time_since_epoch().count();
    return ms >= 0 ? ms / 1000 : -((-(ms + 1)) / 1000) - 1;
}

// Seconds since 1970 as a double to an instant; saturates, NaN gives 1970.
inline Instant instantFromSeconds(double seconds) noexcept
{
    if (std::isnan(seconds))
        return Instant{};
    return instantFromMilliseconds(saturatingInt64(std::round(seconds * 1000.0)));
}

constexpr Instant instantFromWholeSeconds(std::int64_t seconds) noexcept
{
    return instantFromMilliseconds(saturatingMul(seconds, 1000));
}

// ICU's UDate: milliseconds since 1970 as a double.
constexpr double toUDate(Instant t) noexcept
{
    return static_cast<double>(t.time_since_epoch().count());
}

inline Instant instantFromUDate(double udate) noexcept
{
    if (std::isnan(udate))
        return Instant{};
    return instantFromMilliseconds(saturatingInt64(std::floor(udate)));
}

// Saturating shifts of an instant.
constexpr Instant addingMilliseconds(Instant t, std::int64_t ms) noexcept
{
    return instantFromMilliseconds(saturatingAdd(millisecondsSince1970(t), ms));
}
constexpr Instant addingSeconds(Instant t, std::int64_t seconds) noexcept
{
    return addingMilliseconds(t, saturatingMul(seconds, 1000));
}
inline Instant addingSeconds(Instant t, double seconds) noexcept
{
    if (std::isnan(seconds))
        return t;
    return addingMilliseconds(t, saturatingInt64(std::round(seconds * 1000.0)));
}

// Seconds from a to b as a double (positive when b is later).
constexpr double secondsBetween(Instant a, Instant b) noexcept
{
    return (static_cast<double>(b.time_since_epoch().count()) - static_cast<double>(a.time_since_epoch().count())) /
           1000.0;
}

} // namespace vantrel
