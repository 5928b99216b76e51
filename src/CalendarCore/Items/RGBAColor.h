#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace vantrel {

// A colour of calendars and day items, independent of any drawing library.
struct RGBAColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    // Clamps each component into 0...1; a component that is not a number
    // becomes 0, so every colour built here equals itself.
    static RGBAColor make(double red, double green, double blue, double alpha = 1);

    // "#RRGGBB" or "#RRGGBBAA", the "#" optional, hex digits in either case.
    // Nothing is trimmed; any other text gives no colour.
    static std::optional<RGBAColor> fromHex(std::string_view text);

    // "#" and two upper-case hex digits per channel; alpha digits only when
    // alpha is below 1.
    std::string hex() const;

    // WCAG relative luminance (threshold 0.03928); alpha plays no part.
    double luminance() const;
    bool isLight() const { return luminance() > 0.5; }

    static const RGBAColor neutral; // 0.5, 0.5, 0.5, 1: a colour that cannot be read, a missing calendar
    static const RGBAColor clear;   // 0, 0, 0, 0

    // {"red","green","blue","alpha"}; decoding takes the numbers as they come.
    nlohmann::json toJson() const;
    static std::optional<RGBAColor> fromJson(const nlohmann::json& json);

    friend bool operator==(const RGBAColor&, const RGBAColor&) = default;

    std::size_t hash() const;
};

inline constexpr RGBAColor RGBAColor::neutral{0.5, 0.5, 0.5, 1};
inline constexpr RGBAColor RGBAColor::clear{0, 0, 0, 0};

} // namespace vantrel

template <>
struct std::hash<vantrel::RGBAColor> {
    std::size_t operator()(const vantrel::RGBAColor& c) const noexcept { return c.hash(); }
};
