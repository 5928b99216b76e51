/*
 * Checks how settings given as text are validated, stored as JSON and reported back, and how the
 * toggle shortcut is kept in the same store. AppSettings::apply returns nothing on success and a
 * message on refusal, while snapshot merges stored values with registered defaults. The shortcut
 * has its own setter and reader: snapshot reports it as display text under "hotkey", but apply
 * doesn't accept that key. The theme parsers are tested apart from apply because they are stricter
 * about case.
 */
#include "Vantrel/Shell/AppSettings.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/Shell/Theme.h"
#include "Vantrel/Shell/ToggleShortcut.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using json = nlohmann::json;

// The tail of the message for an unknown key. It doesn't list hotkey, which apply refuses.
const std::string known = "; known: allowURLCommands, appearanceTheme, accentTheme, hasSeenWelcome";

TEST(AppSettingsTest, FreshStoreSnapshot)
{
    MemorySettingsStore store;
    AppSettings::registerDefaults(store);
    EXPECT_EQ(AppSettings::snapshot(store), (json{{"allowURLCommands", false},
                                                  {"appearanceTheme", "system"},
                                                  {"accentTheme", "system"},
                                                  {"hasSeenWelcome", false},
                                                  {"hotkey", "Super+Shift+C"}}));
    // Registering defaults must not write them: they show up in the snapshot while the stored
    // values stay empty.
    EXPECT_EQ(store.storedValues(), json::object());
}

TEST(AppSettingsTest, SnapshotShowsStoredValuesAsStoredAndLeavesOutKeysWithoutAny)
{
    // No defaults are registered here, so keys without a stored value drop out. The text "yes" is
    // reported unconverted, and the unrelated key "other" is left out.
    MemorySettingsStore store(json{{"allowURLCommands", "yes"}, {"other", 1}});
    // Setting nullopt records that there is no shortcut, which the snapshot shows as an empty
    // string and not as the default.
    ASSERT_TRUE(ToggleShortcut::set(store, std::nullopt));
    EXPECT_EQ(AppSettings::snapshot(store), (json{{"allowURLCommands", "yes"}, {"hotkey", ""}}));
}

struct ApplyCase {
    std::string key;
    std::string value;
    std::optional<std::string> message;
    json stored; // the value under the key afterwards (null: nothing stored)
};

TEST(AppSettingsTest, ApplyValidatesAndStores)
{
    // Booleans take true, yes or 1 and false, no or 0 in any case, and are stored as JSON
    // booleans. Theme names are stored in lower case, so "GRAPHITE" becomes "graphite". Blanks
    // aren't trimmed, as " true" and "dark " show, and keys must match in case.
    const std::vector<ApplyCase> cases = {
        {"allowURLCommands", "YES", std::nullopt, true},
        {"allowURLCommands", "true", std::nullopt, true},
        {"allowURLCommands", "1", std::nullopt, true},
        {"allowURLCommands", "False", std::nullopt, false},
        {"allowURLCommands", "0", std::nullopt, false},
        {"allowURLCommands", "no", std::nullopt, false},
        {"allowURLCommands", "", "allowURLCommands needs true or false", nullptr},
        {"allowURLCommands", " true", "allowURLCommands needs true or false", nullptr},
        {"allowURLCommands", "on", "allowURLCommands needs true or false", nullptr},
        {"hasSeenWelcome", "No", std::nullopt, false},
        {"hasSeenWelcome", "2", "hasSeenWelcome needs true or false", nullptr},
        {"appearanceTheme", "Dark", std::nullopt, "dark"},
        {"appearanceTheme", "LIGHT", std::nullopt, "light"},
        {"appearanceTheme", "auto", "appearanceTheme needs system, light or dark", nullptr},
        {"appearanceTheme", "dark ", "appearanceTheme needs system, light or dark", nullptr},
        {"accentTheme", "GRAPHITE", std::nullopt, "graphite"},
        {"accentTheme", "teal",
         "accentTheme needs one of: system, blue, purple, pink, red, orange, yellow, green, graphite", nullptr},
        {"hotkey", "x", "unknown setting hotkey" + known, nullptr},
        {"AllowURLCommands", "true", "unknown setting AllowURLCommands" + known, nullptr},
        {"", "x", "unknown setting " + known, nullptr},
    };
    for (const auto& c : cases) {
        // A new store for each case, so a value left by an earlier one can't hide a failed write.
        MemorySettingsStore store;
        AppSettings::registerDefaults(store);
        EXPECT_EQ(AppSettings::apply(store, c.key, c.value), c.message) << c.key << "=" << c.value;
        // storedObject doesn't report registered defaults, so a refused value reads as null here
        // even though its key has a default.
        EXPECT_EQ(store.storedObject(c.key).value_or(json(nullptr)), c.stored) << c.key << "=" << c.value;
    }
}

TEST(AppSettingsTest, RefusedValueLeavesTheStoredValue)
{
    MemorySettingsStore store(json{{"appearanceTheme", "dark"}});
    // A message means refusal, and the earlier "dark" must survive it.
    EXPECT_TRUE(AppSettings::apply(store, "appearanceTheme", "auto").has_value());
    EXPECT_EQ(store.stringValue("appearanceTheme"), "dark");
}

TEST(AppSettingsTest, ThemeRawValuesAreExactAndInOrder)
{
    EXPECT_EQ(appAppearanceFromRawValue("dark"), AppAppearance::dark);
    // The parser wants the exact spelling; accepting "Dark" is left to apply.
    EXPECT_EQ(appAppearanceFromRawValue("Dark"), std::nullopt);
    EXPECT_EQ(accentThemeFromRawValue("graphite"), AccentTheme::graphite);
    EXPECT_EQ(accentThemeFromRawValue("teal"), std::nullopt);
    std::string names;
    for (auto accent : allAccentThemes) {
        // A blank follows each name, the last one included, hence the blank at the end of the
        // expected string.
        names += std::string(rawValue(accent)) + " ";
        EXPECT_EQ(accentThemeFromRawValue(rawValue(accent)), accent);
    }
    EXPECT_EQ(names, "system blue purple pink red orange yellow green graphite ");
}

TEST(ToggleShortcutTest, DisplayTextUsesTheLinuxModifierNames)
{
    struct Case {
        CarbonShortcut shortcut;
        const char* text;
    };
    // commandMask is shown as Ctrl and controlMask as Super, with Super ahead of Ctrl whatever the
    // order of the masks. Without modifiers the key stands alone, and a code without a name is
    // shown by number, as in "Key 250".
    for (auto c :
         {Case{ToggleShortcut::defaultShortcut, "Super+Shift+C"}, Case{{49, ToggleShortcut::commandMask}, "Ctrl+Space"},
          Case{{122, ToggleShortcut::optionMask | ToggleShortcut::shiftMask}, "Alt+Shift+F1"},
          Case{{126, ToggleShortcut::controlMask | ToggleShortcut::commandMask}, "Super+Ctrl+Up"}, Case{{18, 0}, "1"},
          Case{{250, ToggleShortcut::shiftMask}, "Shift+Key 250"}}) {
        EXPECT_EQ(ToggleShortcut::displayText(c.shortcut), c.text);
    }
}

TEST(ToggleShortcutTest, StoredShortcutReadsBackAndDamagedEntriesGiveTheDefault)
{
    MemorySettingsStore store;
    EXPECT_EQ(ToggleShortcut::current(store), ToggleShortcut::defaultShortcut);
    // Key code 0 is a real key, so it must not be taken for a missing shortcut.
    ASSERT_TRUE(ToggleShortcut::set(store, CarbonShortcut{0, ToggleShortcut::commandMask}));
    EXPECT_EQ(ToggleShortcut::current(store), (CarbonShortcut{0, ToggleShortcut::commandMask}));
    ASSERT_TRUE(ToggleShortcut::set(store, std::nullopt));
    // A cleared shortcut reads back as nullopt, unlike the untouched store above, which gives the
    // default.
    EXPECT_EQ(ToggleShortcut::current(store), std::nullopt);
    // The entries are a string, an object without modifiers, a fractional key code, one too large
    // for 32 bits, and an array. They must fall back to the default, not to "no shortcut".
    for (json damaged :
         {json("Control-Shift-C"), json{{"carbonKeyCode", 8}}, json{{"carbonKeyCode", 8.5}, {"carbonModifiers", 1}},
          json{{"carbonKeyCode", 1e12}, {"carbonModifiers", 1}}, json::array()}) {
        ASSERT_TRUE(store.set(ToggleShortcut::settingsKey, damaged));
        EXPECT_EQ(ToggleShortcut::current(store), ToggleShortcut::defaultShortcut) << damaged.dump();
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
