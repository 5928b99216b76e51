#pragma once

// The appearance and accent choices and their stored raw values (the keys
// appearanceTheme and accentTheme of the settings store).

#include <array>
#include <optional>
#include <string_view>

namespace vantrel {

enum class AppAppearance { system, light, dark };

enum class AccentTheme { system, blue, purple, pink, red, orange, yellow, green, graphite };

inline constexpr std::array<AppAppearance, 3> allAppAppearances{AppAppearance::system, AppAppearance::light,
                                                                AppAppearance::dark};

inline constexpr std::array<AccentTheme, 9> allAccentThemes{
    AccentTheme::system, AccentTheme::blue,   AccentTheme::purple, AccentTheme::pink,    AccentTheme::red,
    AccentTheme::orange, AccentTheme::yellow, AccentTheme::green,  AccentTheme::graphite};

std::string_view rawValue(AppAppearance appearance);
std::string_view rawValue(AccentTheme accent);

// The case whose raw value equals the whole text exactly (case-sensitive).
std::optional<AppAppearance> appAppearanceFromRawValue(std::string_view text);
std::optional<AccentTheme> accentThemeFromRawValue(std::string_view text);

} // namespace vantrel
