// The settings file's bytes, pinned: the export of three stores (every
// setting changed, nothing but the defaults, values of the wrong type or out
// of range) and the store each export leaves behind when it is imported
// into a fresh one. Whatever the settings' declarations become, these texts
// may not change: they are what users' files and stores hold.
//
// VANTREL_SETTINGS_BYTES_DIR=<dir> also writes the texts there; that is how
// scripts/settings-bytes rewrites SettingsFileBytes.inc after a change to the
// file that is meant (a new portable setting).

#include "Vantrel/Settings/Model/SettingsTransferModel.h"

#include "CalendarCore/SettingsFile/SettingsSchema.h"

#include "support/QtTestApplication.h"
#include "support/SettingsTestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

using settingstest::World;
using Json = SettingsStore::Value;

struct Store {
    const char* name;
    // Written into the store key by key, as a hand edit of the file would.
    const char* stored;
    // The event service's calendar options.
    void (*calendars)(EventServiceOptions&);
};

// The bytes each store gives, as the code wrote them before its settings
// were declared in one table.
struct Expected {
    const char* exported;
    // The store after an import of the export, the message and the
    // calendar writes.
    const char* imported;
};
#include "SettingsFileBytes.inc"

const Store stores[] = {
    {"everyKeySet",
     R"({"appearanceTheme": "dark", "accentTheme": "green",
         "shortcut.togglePanel": {"carbonKeyCode": 8, "carbonModifiers": 256},
         "general.panelPosition": "topRight", "calendars.agendaDays": 14,
         "calendars.showLocations": false, "calendars.showEmptyDays": true, "calendars.hideFinished": true,
         "composer.defaultDurationMinutes": 45, "composer.defaultAlertMinutes": -1,
         "composer.defaultAllDayAlertDays": 2, "appearance.size": "large", "appearance.firstWeekday": 2,
         "appearance.highlightedWeekdays": [7, 1], "appearance.showWeekNumbers": true, "appearance.gridRows": 8,
         "appearance.dots": "none",
         "appearance.timeZones": [{"identifier": "Europe/Paris", "label": "Paris"}, {"identifier": "Asia/Tokyo"}],
         "menubar.icon.style": "glyph", "menubar.icon.showMonth": true, "menubar.icon.showWeekday": true,
         "menubar.icon.hidden": true, "menubar.clock.pattern": "HH:mm", "menubar.secondClock": "Asia/Tokyo",
         "menubar.next.enabled": true, "menubar.next.window": "today", "menubar.next.width": "wide",
         "menubar.next.meetingsOnly": true, "menubar.next.videoGlyph": false, "menubar.text.baselineOffset": 1.5,
         "calendars.overdueExpanded": true, "panel.pinned": true, "updates.automaticChecks": false,
         "allowURLCommands": true, "hasSeenWelcome": true})",
     [](EventServiceOptions& o) {
         o.selectedCalendarIDs = std::set<std::string>{"work", "home"};
         o.selectedReminderListIDs = std::set<std::string>{"todo"};
         o.showsReminders = true;
         o.showsCompletedReminders = true;
         o.showsOverdue = false;
         o.showsDeclined = true;
         o.mergesDuplicates = false;
         o.defaultCalendarID = "work";
     }},
    {"defaultsOnly", "{}", [](EventServiceOptions&) {}},
    {"oddValues",
     R"({"appearanceTheme": "sepia", "accentTheme": 3, "shortcut.togglePanel": "Ctrl+C",
         "general.panelPosition": ["topRight"], "calendars.agendaDays": 5,
         "calendars.showLocations": "no", "calendars.showEmptyDays": 1, "calendars.hideFinished": null,
         "composer.defaultDurationMinutes": "45", "composer.defaultAlertMinutes": -7,
         "composer.defaultAllDayAlertDays": 4.5, "appearance.size": "Large", "appearance.firstWeekday": 9,
         "appearance.highlightedWeekdays": [0, 3, 3, 12, "1"], "appearance.showWeekNumbers": 1,
         "appearance.gridRows": 42, "appearance.dots": "",
         "appearance.timeZones": [{"identifier": "UTC", "label": 5}, {"label": "x"}, "Asia/Tokyo"],
         "menubar.icon.style": "round", "menubar.icon.showMonth": 1, "menubar.icon.showWeekday": "true",
         "menubar.icon.hidden": 0, "menubar.clock.pattern": 12, "menubar.secondClock": "",
         "menubar.next.enabled": "yes", "menubar.next.window": "4h", "menubar.next.width": 2,
         "menubar.next.meetingsOnly": 1.0, "menubar.next.videoGlyph": "false",
         "menubar.text.baselineOffset": 9.5, "calendars.overdueExpanded": "yes", "panel.pinned": 2,
         "updates.automaticChecks": "no", "unknown.key": true})",
     [](EventServiceOptions& o) {
         o.selectedCalendarIDs = std::set<std::string>{};
         o.showsOverdue = true;
         o.defaultCalendarID = "";
     }},
    // A value the store holds that the file refuses: the export fails.
    {"refusedValue",
     R"({"appearance.timeZones": [{"identifier": ""}, {"identifier": "UTC"}], "composer.defaultDurationMinutes": 99999})",
     [](EventServiceOptions&) {}},
};

class SettingsFileBytesTest : public ::testing::TestWithParam<std::size_t> {
public:
    QTemporaryDir dir;

    std::filesystem::path path(const std::string& name) const
    {
        return std::filesystem::path(dir.path().toStdString()) / name;
    }
    static std::string read(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void review(const std::string& name, const std::string& bytes)
    {
        if (const char* out = std::getenv("VANTREL_SETTINGS_BYTES_DIR"))
            std::ofstream(std::filesystem::path(out) / name, std::ios::binary) << bytes;
    }
};

TEST_P(SettingsFileBytesTest, ExportAndImportKeepTheirBytes)
{
    const Store& store = stores[GetParam()];
    const Expected& expected = expectedBytes[GetParam()];

    World source;
    const Json stored = Json::parse(store.stored);
    for (auto it = stored.begin(); it != stored.end(); ++it)
        ASSERT_TRUE(source.store.set(it.key(), it.value())) << it.key();
    store.calendars(source.calendars.options);
    source.main.runUntilIdle();
    QCoreApplication::processEvents();
    source.menuBar.reload();

    source.transfer.exportTo(path("out.json"));
    std::string exported = read(path("out.json"));
    for (const auto& [title, text] : source.panels.alerts)
        exported += title + " " + text + "\n";
    review(std::string(store.name) + ".export.json", exported);
    EXPECT_EQ(exported, expected.exported);

    World target;
    target.calendars.loaded = true;
    target.calendars.calendars = {settingstest::calendar("work", "Work"), settingstest::calendar("home", "Home"),
                                  settingstest::calendar("todo", "To do", true, true)};
    target.transfer.importFrom(path("out.json"));
    const std::string afterImport = target.store.storedValues().dump(2) + "\n" +
                                    (target.transfer.message() ? target.transfer.message()->text : "no message") +
                                    "\n" + std::to_string(target.calendars.writes) + " calendar writes\n";
    review(std::string(store.name) + ".imported.txt", afterImport);
    EXPECT_EQ(afterImport, expected.imported);
}

// The first store is there to pin every setting away from its default: each
// setting of the file exports another value than the defaults-only store's,
// and each setting that stays on this computer is in it.
TEST(SettingsFileBytesStoresTest, TheFirstStoreSetsEverySetting)
{
    ASSERT_STREQ(stores[0].name, "everyKeySet");
    ASSERT_STREQ(stores[1].name, "defaultsOnly");
    const Json everyKey = Json::parse(expectedBytes[0].exported).at("settings");
    const Json defaults = Json::parse(expectedBytes[1].exported).at("settings");
    for (std::string_view name : SettingsSchema::names) {
        const std::string key(name);
        ASSERT_TRUE(everyKey.contains(key)) << key;
        EXPECT_NE(everyKey.at(key), defaults.value(key, Json())) << key << " keeps its default";
    }
    const Json stored = Json::parse(stores[0].stored);
#define VANTREL_EXPECT_LOCAL_STORED(id, declaration)                                                                   \
    EXPECT_TRUE(stored.contains(SettingsSchema::id.key)) << SettingsSchema::id.key;
    VANTREL_LOCAL_SETTINGS(VANTREL_EXPECT_LOCAL_STORED)
#undef VANTREL_EXPECT_LOCAL_STORED
}

INSTANTIATE_TEST_SUITE_P(Stores, SettingsFileBytesTest, ::testing::Range<std::size_t>(0, std::size(stores)),
                         [](const auto& param) { return std::string(stores[param.param].name); });

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
