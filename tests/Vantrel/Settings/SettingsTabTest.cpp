#include "Vantrel/Settings/SettingsTab.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(SettingsTabTest, UrlNames)
{
    const std::pair<const char*, std::optional<SettingsTab>> cases[] = {
        {"general", SettingsTab::general},
        {" General ", SettingsTab::general},
        {"calendars", SettingsTab::calendars},
        {"calendar", std::nullopt},
        {"APPEARANCE", SettingsTab::appearance},
        {"Menu Bar", SettingsTab::menuBar},
        {"menu-bar", SettingsTab::menuBar},
        {"menu_bar", SettingsTab::menuBar},
        {"MENUBAR", SettingsTab::menuBar},
        {"", std::nullopt},
        {"colours", std::nullopt},
    };
    for (const auto& [name, tab] : cases)
        EXPECT_EQ(settingsTabFromUrlName(name), tab) << name;
}

TEST(SettingsTabTest, RawValuesAndTitles)
{
    EXPECT_EQ(settingsTabFromRawValue(0), SettingsTab::general);
    EXPECT_EQ(settingsTabFromRawValue(3), SettingsTab::menuBar);
    EXPECT_EQ(settingsTabFromRawValue(4), std::nullopt);
    EXPECT_EQ(settingsTabFromRawValue(-1), std::nullopt);
    EXPECT_EQ(title(SettingsTab::menuBar), "Menu bar");
    EXPECT_EQ(urlName(SettingsTab::menuBar), "menubar");
}

} // namespace
} // namespace vantrel
