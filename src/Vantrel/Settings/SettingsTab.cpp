/*
 * Maps each settings tab to its title and URL names, and raw numbers or URL names back to tabs.
 * Lookup by name folds the given text and compares it with urlNames(), so both directions draw on
 * the same two switches.
 */
#include "Vantrel/Settings/SettingsTab.h"

#include "CalendarCore/Support/AsciiCase.h"

#include <cctype>

namespace vantrel {

namespace {

// Lower-cased by ASCII rules, without blanks, "-" and "_".
std::string folded(std::string_view name)
{
    std::string text;
    for (const char c : name) {
        // std::isspace is undefined for negative values, which a plain char may hold.
        const auto u = static_cast<unsigned char>(c);
        if (std::isspace(u) || c == '-' || c == '_')
            continue;
        text.push_back(asciiLower(c));
    }
    return text;
}

} // namespace

std::string_view title(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return "General";
    case SettingsTab::calendars:
        return "Calendars";
    case SettingsTab::appearance:
        return "Appearance";
    case SettingsTab::menuBar:
        return "Tray";
    }
    return "General";
}

std::string_view urlName(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return "general";
    case SettingsTab::calendars:
        return "calendars";
    case SettingsTab::appearance:
        return "appearance";
    case SettingsTab::menuBar:
        return "menubar";
    }
    return "general";
}

std::vector<std::string> urlNames(SettingsTab tab)
{
    std::vector<std::string> names{std::string(urlName(tab))};
    // "General" folds to "general", its URL name, and adds nothing; "Tray" folds to "tray", which
    // differs from "menubar" and becomes a second name.
    if (std::string titled = folded(title(tab)); titled != names.front())
        names.push_back(std::move(titled));
    return names;
}

std::optional<SettingsTab> settingsTabFromRawValue(int raw)
{
    // The cast below relies on the enum running from 0 without gaps; with four tabs, 4 is the
    // first value refused.
    if (raw < 0 || raw >= static_cast<int>(allSettingsTabs.size()))
        return std::nullopt;
    return static_cast<SettingsTab>(raw);
}

std::optional<SettingsTab> settingsTabFromUrlName(std::string_view name)
{
    // Only the given name is folded here, so the literals in urlName() must already be in folded
    // form to match.
    const std::string given = folded(name);
    for (const SettingsTab tab : allSettingsTabs) {
        for (const std::string& known : urlNames(tab)) {
            if (given == known)
                return tab;
        }
    }
    return std::nullopt;
}

} // namespace vantrel
