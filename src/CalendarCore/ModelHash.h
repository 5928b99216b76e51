#pragma once

#include <cstddef>
#include <functional>

namespace vantrel::modelhash {

// Folds one more value into a running hash of a model value's fields.
inline void mix(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <typename T>
inline void add(std::size_t& seed, const T& value) {
    mix(seed, std::hash<T>{}(value));
}

// Doubles that compare equal hash equally (0.0 and -0.0).
inline void addDouble(std::size_t& seed, double value) {
    mix(seed, std::hash<double>{}(value == 0 ? 0.0 : value));
}

} // namespace vantrel::modelhash
