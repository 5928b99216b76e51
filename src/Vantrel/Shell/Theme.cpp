/*
 * Converts the appearance and accent choices to their stored text and back. Parsing tries each
 * listed case and compares its rawValue, so the switches are the single place where the spelling
 * is kept. A new case needs both its switch entry and its place in the header's array, or its text
 * will not parse.
 */
#include "Vantrel/Shell/Theme.h"

namespace vantrel {

std::string_view rawValue(AppAppearance appearance)
{
    switch (appearance) {
    case AppAppearance::system:
        return "system";
    case AppAppearance::light:
        return "light";
    case AppAppearance::dark:
        return "dark";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "system";
}

std::string_view rawValue(AccentTheme accent)
{
    switch (accent) {
    case AccentTheme::system:
        return "system";
    case AccentTheme::blue:
        return "blue";
    case AccentTheme::purple:
        return "purple";
    case AccentTheme::pink:
        return "pink";
    case AccentTheme::red:
        return "red";
    case AccentTheme::orange:
        return "orange";
    case AccentTheme::yellow:
        return "yellow";
    case AccentTheme::green:
        return "green";
    case AccentTheme::graphite:
        return "graphite";
    }
    return "system";
}

std::optional<AppAppearance> appAppearanceFromRawValue(std::string_view text)
{
    for (auto appearance : allAppAppearances) {
        if (rawValue(appearance) == text) {
            return appearance;
        }
    }
    return std::nullopt;
}

std::optional<AccentTheme> accentThemeFromRawValue(std::string_view text)
{
    for (auto accent : allAccentThemes) {
        if (rawValue(accent) == text) {
            return accent;
        }
    }
    return std::nullopt;
}

} // namespace vantrel
