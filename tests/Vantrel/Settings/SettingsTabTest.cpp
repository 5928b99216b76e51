#include "Vantrel/Settings/SettingsTab.h"

#include "CalendarCore/Support/AsciiCase.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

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
    EXPECT_EQ(title(SettingsTab::menuBar), "Tray");
    EXPECT_EQ(urlName(SettingsTab::menuBar), "menubar");
}

// Names from URLs are outside input: any text gives a tab whose URL name is
// the text without blanks, "-" and "_", lower-cased, or no tab at all.
TEST(SettingsTabTest, RandomNamesNameATabOnlyWhenTheyFoldToItsUrlName)
{
    std::mt19937 random(26);
    const std::string alphabet = "menubarGENRLcdspi -_\t\xc3\xa9/";
    for (int round = 0; round < 5000; ++round) {
        std::string name;
        const int length = static_cast<int>(random() % 14);
        for (int i = 0; i < length; ++i)
            name.push_back(alphabet[random() % alphabet.size()]);
        if (round % 7 == 0)
            name = std::string(urlName(allSettingsTabs[random() % 4])) + name.substr(0, random() % 2);
        std::string folded;
        for (const char c : name) {
            const auto u = static_cast<unsigned char>(c);
            if (!std::isspace(u) && c != '-' && c != '_')
                folded.push_back(asciiLower(c));
        }
        const auto tab = settingsTabFromUrlName(name);
        if (tab) {
            EXPECT_EQ(urlName(*tab), folded) << name;
        } else {
            for (const SettingsTab t : allSettingsTabs)
                EXPECT_NE(urlName(t), folded) << name;
        }
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
