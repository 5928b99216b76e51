#include "Vantrel/Settings/SettingsTab.h"

#include "CalendarCore/Support/AsciiCase.h"

#include <cctype>

namespace vantrel {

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

std::optional<SettingsTab> settingsTabFromRawValue(int raw)
{
    if (raw < 0 || raw >= static_cast<int>(allSettingsTabs.size()))
        return std::nullopt;
    return static_cast<SettingsTab>(raw);
}

std::optional<SettingsTab> settingsTabFromUrlName(std::string_view name)
{
    std::string folded;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isspace(u) || c == '-' || c == '_')
            continue;
        folded.push_back(asciiLower(c));
    }
    for (const SettingsTab tab : allSettingsTabs) {
        if (folded == urlName(tab))
            return tab;
    }
    return std::nullopt;
}

} // namespace vantrel
