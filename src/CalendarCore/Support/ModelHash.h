#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace vantrel::modelhash {

// Folds one more value into a running hash of a model value's fields.
inline void mix(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T>
inline void add(std::size_t& seed, const T& value)
{
    mix(seed, std::hash<T>{}(value));
}

// Doubles that compare equal hash equally (0.0 and -0.0).
inline void addDouble(std::size_t& seed, double value)
{
    mix(seed, std::hash<double>{}(value == 0 ? 0.0 : value));
}

// An optional field: whether it is set, then the value when it is.
template <typename T>
inline void addOptional(std::size_t& seed, const std::optional<T>& value)
{
    add(seed, value.has_value());
    if (value)
        add(seed, *value);
}

inline void addOptionalDouble(std::size_t& seed, const std::optional<double>& value)
{
    add(seed, value.has_value());
    if (value)
        addDouble(seed, *value);
}

// Instants by their count of ticks since 1970 (milliseconds for an Instant).
template <typename Clock, typename Duration>
inline void addOptionalInstant(std::size_t& seed, const std::optional<std::chrono::time_point<Clock, Duration>>& value)
{
    add(seed, value.has_value());
    if (value)
        add(seed, value->time_since_epoch().count());
}

} // namespace vantrel::modelhash
