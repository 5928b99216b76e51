#pragma once

// The four tabs of the settings window, in their order.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

enum class SettingsTab { general = 0, calendars = 1, appearance = 2, menuBar = 3 };

inline constexpr std::array<SettingsTab, 4> allSettingsTabs{SettingsTab::general, SettingsTab::calendars,
                                                            SettingsTab::appearance, SettingsTab::menuBar};

// "General", "Calendars", "Appearance", "Tray".
std::string_view title(SettingsTab tab);
// "general", "calendars", "appearance", "menubar".
std::string_view urlName(SettingsTab tab);
// The names a URL gives the tab: its URL name and, where it differs, its
// title lower-cased without blanks ("tray" for the Tray tab).
std::vector<std::string> urlNames(SettingsTab tab);
// 0 ... 3; anything else gives none.
std::optional<SettingsTab> settingsTabFromRawValue(int raw);
// The name lower-cased without blanks, "-" and "_", compared with each
// tab's URL names: "Menu Bar", "menu-bar", "menu_bar" and "Tray" name the
// Tray tab. No match (also the empty name) gives none.
std::optional<SettingsTab> settingsTabFromUrlName(std::string_view name);

} // namespace vantrel
