#pragma once

// The four tabs of the settings window, in their order.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

enum class SettingsTab { general = 0, calendars = 1, appearance = 2, menuBar = 3 };

inline constexpr std::array<SettingsTab, 4> allSettingsTabs{SettingsTab::general, SettingsTab::calendars,
                                                            SettingsTab::appearance, SettingsTab::menuBar};

// "General", "Calendars", "Appearance", "Menu bar".
std::string_view title(SettingsTab tab);
// "general", "calendars", "appearance", "menubar".
std::string_view urlName(SettingsTab tab);
// 0 ... 3; anything else gives none.
std::optional<SettingsTab> settingsTabFromRawValue(int raw);
// The name lower-cased without blanks, "-" and "_", compared with each
// tab's URL name: "Menu Bar", "menu-bar" and "menu_bar" name the menu-bar
// tab. No match (also the empty name) gives none.
std::optional<SettingsTab> settingsTabFromUrlName(std::string_view name);

} // namespace vantrel
