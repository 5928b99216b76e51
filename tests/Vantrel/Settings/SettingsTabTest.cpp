/*
 * Checks how settings tabs are found from names in URLs and from stored numbers, and which names
 * and titles they give back. A name is folded first, dropping blanks, "-" and "_" and lowering the
 * case, and must then equal one of a tab's URL names as a whole. A fixed table covers the known
 * spellings, and a random test compares the lookup with its own folding.
 */
#include "Vantrel/Settings/SettingsTab.h"

#include "CalendarCore/Support/AsciiCase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

TEST(SettingsTabTest, UrlNames)
{
    // Only whole names count: "calendar" is one letter short and "trays" one too long, so both
    // give no tab.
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
        {"tray", SettingsTab::menuBar},
        {"Tray", SettingsTab::menuBar},
        {"TRAY", SettingsTab::menuBar},
        {"trays", std::nullopt},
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
    // Four tabs have the raw values 0 to 3; a number outside that range gives nothing instead of
    // an invalid enumerator.
    EXPECT_EQ(settingsTabFromRawValue(4), std::nullopt);
    EXPECT_EQ(settingsTabFromRawValue(-1), std::nullopt);
    EXPECT_EQ(title(SettingsTab::menuBar), "Tray");
    EXPECT_EQ(urlName(SettingsTab::menuBar), "menubar");
    EXPECT_EQ(urlNames(SettingsTab::menuBar), (std::vector<std::string>{"menubar", "tray"}));
    EXPECT_EQ(urlNames(SettingsTab::appearance), std::vector<std::string>{"appearance"});
}

// Names from URLs are outside input: any text gives a tab one of whose URL
// names is the text without blanks, "-" and "_", lower-cased, or no tab at
// all.
TEST(SettingsTabTest, RandomNamesNameATabOnlyWhenTheyFoldToOneOfItsUrlNames)
{
    const auto named = [](SettingsTab tab, const std::string& name) {
        const auto names = urlNames(tab);
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // The fixed seed repeats the same names on every run, so a failure can be reproduced.
    std::mt19937 random(26);
    // Letters of the tab names in both cases, the separators that folding drops, and characters
    // that fit no name, among them the two bytes of "é".
    const std::string alphabet = "menubarGENRLcdspiTy -_\t\xc3\xa9/";
    for (int round = 0; round < 5000; ++round) {
        std::string name;
        const int length = static_cast<int>(random() % 14);
        for (int i = 0; i < length; ++i)
            name.push_back(alphabet[random() % alphabet.size()]);
        // Random letters seldom spell a tab, so every seventh round takes a real URL name and
        // appends at most one character of the random text: a separator still folds away, a letter
        // spoils the name.
        if (round % 7 == 0) {
            const auto names = urlNames(allSettingsTabs[random() % 4]);
            name = names[random() % names.size()] + name.substr(0, random() % 2);
        }
        std::string folded;
        for (const char c : name) {
            // std::isspace() is undefined for negative values, which bytes such as 0xC3 have where
            // char is signed.
            const auto u = static_cast<unsigned char>(c);
            if (!std::isspace(u) && c != '-' && c != '_')
                folded.push_back(asciiLower(c));
        }
        const auto tab = settingsTabFromUrlName(name);
        // Checked both ways: a tab found must own the folded name, and when none is found no tab
        // may own it.
        if (tab) {
            EXPECT_TRUE(named(*tab, folded)) << name;
        } else {
            for (const SettingsTab t : allSettingsTabs)
                EXPECT_FALSE(named(t, folded)) << name;
        }
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
