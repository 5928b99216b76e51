#include "Vantrel/Settings/Model/SettingsTransferModel.h"

#include "support/QtTestApplication.h"
#include "support/SettingsTestSupport.h"

#include "Vantrel/Shell/SettingSwitches.h"
#include "Vantrel/Shell/ToggleShortcut.h"

#include "CalendarCore/Support/UntrustedText.h"
#include "Platform/Log.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// Runs during static initialisation, before the tests of this file start; the constant itself is
// not read again here.
const bool withApplication = test::wantApplication(__FILE__);

using settingstest::World;
using Json = SettingsStore::Value;

// Ends inside the outer object, so whatever is appended must supply the settings object and one
// more closing brace: header + {"appearance.gridRows": 9}} makes a complete document.
const std::string header = R"({"format":"vantrel-settings","version":1,"settings":)";

// GoogleTest builds a new fixture for each test, so no file or setting carries over. The folder is
// declared before the world and therefore outlives it on destruction.
class SettingsTransferModelTest : public ::testing::Test {
public:
    QTemporaryDir dir;
    World world;

    // Builds the name without creating anything, so it also serves for files that must be missing
    // or that an export has yet to write.
    std::filesystem::path path(const std::string& name) const
    {
        return std::filesystem::path(dir.path().toStdString()) / name;
    }
    // The stream is a temporary: it is flushed and closed at the end of its statement, so the file
    // is complete before its path is returned. An existing file of that name is replaced.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
    // A file that cannot be opened reads as an empty string, which then fails in the decode that
    // follows rather than here.
    static std::string read(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Changes every setting away from its default.
    static void changeEverything(World& w)
    {
        w.theme.setAppearance(AppAppearance::dark);
        w.theme.setAccent(AccentTheme::green);
        ToggleShortcut::set(w.store, CarbonShortcut{ToggleShortcut::keyCodeC, ToggleShortcut::commandMask});
        w.settings.setPanelPosition(PanelPosition::topRight);
        // The calendar choices are set on the options of the calendars object, not through the
        // store. A test that copies the store alone does not carry them over.
        w.calendars.options.selectedCalendarIDs = std::set<std::string>{"work", "home"};
        w.calendars.options.selectedReminderListIDs = std::set<std::string>{"todo"};
        w.calendars.options.showsReminders = true;
        w.calendars.options.showsCompletedReminders = true;
        w.calendars.options.showsOverdue = false;
        w.calendars.options.showsDeclined = true;
        w.calendars.options.mergesDuplicates = false;
        w.calendars.options.defaultCalendarID = "work";
        w.settings.setAgendaDays(14);
        w.settings.setDefaultDurationMinutes(45);
        w.settings.setDefaultAlertMinutes(-1);
        w.settings.setDefaultAllDayAlertDays(2);
        w.settings.setSize(PanelMetrics::SizeClass::large);
        w.settings.setFirstWeekday(2);
        PanelSettings::setHighlightedWeekdays(w.store, {Weekday::saturday, Weekday::sunday});
        w.settings.setGridRows(8);
        w.settings.setDots(PanelSettings::DotStyle::none);
        // One zone with a label and one without, so both forms go through the stored format.
        w.store.set("appearance.timeZones",
                    SettingsDefaultsModel::storedTimeZones(
                        {{"Europe/Paris", std::string("Paris")}, {"Asia/Tokyo", std::nullopt}}));
        w.menuBar.setIconStyle(MenuBarTitlePlan::IconStyle::glyph);
        w.menuBar.setClockPattern("HH:mm");
        w.menuBar.setSecondClockIdentifier("Asia/Tokyo");
        w.menuBar.setNextWindow(MenuBarTitlePlan::NextEventWindow::today);
        w.menuBar.setNextWidth(MenuBarTitlePlan::NextEventWidth::wide);
        w.store.setDouble(MenuBarSettings::baselineOffsetKey, 1.5);
        // Every switch the other way from its default.
        for (const SettingsExport::Setting& setting : SettingsExport::settings()) {
            // A setting without a switchDefault is not a switch and is passed over. Negating the
            // default, instead of writing a fixed value, keeps the result different whichever way
            // a switch starts.
            if (setting.switchDefault)
                SettingSwitches::write(w.store, setting.key, !*setting.switchDefault);
        }
        // The baseline offset and the switches went into the store past the menu bar's own
        // setters, so it is reloaded before anything is read from it.
        w.menuBar.reload();
    }
};

TEST_F(SettingsTransferModelTest, ExportThenImportRoundTripsEveryKey)
{
    // The source holds the changed settings, while the fixture's world stays at its defaults until
    // the import and so serves for comparison first.
    settingstest::World source;
    source.calendars.loaded = true;
    source.calendars.calendars = {settingstest::calendar("work", "Work"), settingstest::calendar("home", "Home"),
                                  settingstest::calendar("todo", "To do", true, true)};
    changeEverything(source);
    const SettingsExport exported = source.transfer.currentDocument();
    // Nothing may be missing here: a world at its defaults exports three keys fewer, having no
    // selections and no default calendar.
    EXPECT_EQ(exported.values.size(), SettingsExport::keyCount);
    EXPECT_EQ(exported.appVersion, std::optional<std::string>("1.2.3"));
    // Every setting was changed: none exports what it does by default.
    const SettingsExport defaults = world.transfer.currentDocument();
    // Guards changeEverything itself. A setting it forgot would have the same value in both
    // documents, and the round trip would then pass without proving that the import carried it.
    for (const SettingKey key : SettingsExport::allKeys()) {
        const auto it = defaults.values.find(key);
        EXPECT_TRUE(it == defaults.values.end() || it->second != exported.values.at(key))
            << SettingsExport::rawValue(key);
    }

    // Panel answers are queued ahead of the call; an export or import that finds the queue empty
    // counts as cancelled.
    source.panels.answers.push_back(path("out.json"));
    source.transfer.exportSettings();
    ASSERT_EQ(source.panels.suggestedNames, std::vector<std::string>{"Vantrel settings.json"});
    ASSERT_TRUE(source.transfer.message());
    EXPECT_EQ(source.transfer.message()->text, "Settings exported to “out.json”.");
    EXPECT_EQ(source.transfer.message()->tone, SettingsTransferModel::Tone::success);

    // The target has to know the same calendars, because an import into loaded calendars drops
    // identifiers they do not contain, and the count would then fall short of keyCount.
    world.calendars.loaded = true;
    world.calendars.calendars = source.calendars.calendars;
    world.panels.answers.push_back(path("out.json"));
    world.transfer.importSettings();
    ASSERT_TRUE(world.panels.alerts.empty()) << world.panels.alerts.front().second;
    EXPECT_EQ(world.transfer.message()->text,
              "Imported " + std::to_string(SettingsExport::keyCount) + " settings from “out.json”.");
    world.menuBar.reload();
    SettingsExport imported = world.transfer.currentDocument();
    // The two documents were made at different moments, so the time is copied across to let one
    // comparison cover the rest.
    imported.exportedAt = exported.exportedAt;
    EXPECT_EQ(imported, exported);
    EXPECT_EQ(world.theme.appearance(), AppAppearance::dark);
}

// Every setting the application shows follows a change made to the store
// by someone else (the command line, a hand edit of the file): written
// straight into the store, the live settings then read what an export of the
// source shows. (The calendars are the event service's; it follows the store
// itself.)
TEST_F(SettingsTransferModelTest, EverySettingFollowsTheStoreWhoeverWritesIt)
{
    settingstest::World source;
    changeEverything(source);
    const Json written = source.store.storedValues();
    for (auto it = written.begin(); it != written.end(); ++it)
        ASSERT_TRUE(world.store.set(it.key(), it.value())) << it.key();
    // Runs the work waiting on main and then the events waiting in Qt, so that the live settings
    // have taken up the stored values before they are compared.
    world.main.runUntilIdle();
    QCoreApplication::processEvents();

    SettingsExport expected = source.transfer.currentDocument();
    SettingsExport shown = world.transfer.currentDocument();
    // changeEverything put these eight in the source's calendar options, not in its store, so the
    // copy above could not bring them along.
    for (const auto key : {SettingKey::selectedCalendars, SettingKey::selectedReminderLists, SettingKey::showReminders,
                           SettingKey::showCompletedReminders, SettingKey::showOverdue, SettingKey::showDeclined,
                           SettingKey::mergeDuplicates, SettingKey::defaultCalendar}) {
        expected.values.erase(key);
        shown.values.erase(key);
    }
    for (const auto& [key, value] : expected.values)
        EXPECT_EQ(shown.value(key), value) << SettingsExport::rawValue(key);
    // The loop looks up the expected keys alone; comparing the sizes also catches a key that is
    // shown but not expected.
    EXPECT_EQ(shown.values.size(), expected.values.size());

    // And an import stores what it says it imported, whatever the running
    // application last saw: the file now says light, the import says dark.
    world.store.setString(AppSettings::appearanceTheme, "light");
    // No events are processed after the store is set to light, so the live theme may still hold
    // the dark it took up earlier. An import that compared with the live value would see no change
    // and leave light in the store.
    world.transfer.importFrom(write("dark.json", header + R"({"appearanceTheme": "dark"}})"));
    EXPECT_EQ(world.transfer.message()->text, "Imported 1 setting from “dark.json”.");
    EXPECT_EQ(world.store.stringValue(AppSettings::appearanceTheme), std::optional<std::string>("dark"));
}

TEST_F(SettingsTransferModelTest, ACurrentDocumentLeavesOutAllCalendarsAndNoDefault)
{
    const SettingsExport d = world.transfer.currentDocument();
    EXPECT_EQ(d.values.size(), SettingsExport::keyCount - 3); // no selections, no default calendar
    EXPECT_FALSE(d.value(SettingKey::selectedCalendars));
    EXPECT_FALSE(d.value(SettingKey::defaultCalendar));
    // Having no second clock is written out as a value instead of being left out, so importing the
    // document can remove a clock that the target has.
    EXPECT_EQ(d.stringValue(SettingKey::secondClock), std::optional<std::string>("none"));
}

// The file is made by a function taking the fixture, so it lands in that test's folder and is
// created when its case runs. The message is the expected second text of the alert.
struct BadFile {
    const char* name;
    std::function<std::filesystem::path(SettingsTransferModelTest&)> make;
    std::string message;
};

TEST_F(SettingsTransferModelTest, RejectedFilesChangeNothingAndSayWhy)
{
    // A successful import leaves a message and a stored value of 9 rows. The first rejected file
    // must clear that message, and the valid 8 rows in some later files must not replace the 9.
    world.panels.answers.push_back(write("good.json", header + R"({"appearance.gridRows": 9}})"));
    world.transfer.importSettings();
    ASSERT_TRUE(world.transfer.message());

    const std::string notSettings = "This is not a settings file.";
    // The brackets are never closed and come to about 100,000 bytes, well under the size limit, so
    // it is the content that has to be refused, without exhausting the stack.
    const auto deep = [] {
        std::string s = header + R"({"calendars.selected":)";
        for (int i = 0; i < 100000; ++i)
            s += "[";
        return s;
    }();
    const BadFile cases[] = {
        {"2 GB sparse file",
         [](SettingsTransferModelTest& t) {
             const auto p = t.path("huge.json");
             // Extending an empty file with ftruncate gives it its length without writing the
             // data, so the case costs little disk space. Reading it whole would be slow and use
             // much memory.
             const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
             EXPECT_EQ(::ftruncate(fd, 2'000'000'000), 0);
             ::close(fd);
             return p;
         },
         notSettings},
        {"one byte over 1 MiB",
         [](SettingsTransferModelTest& t) {
             // The document is valid and padded with spaces, which JSON allows at the end, so its
             // size is the one reason to refuse it.
             std::string body = header + R"({"appearance.gridRows": 7}})";
             body.append(SettingsExport::maximumFileSize + 1 - body.size(), ' ');
             return t.write("big.json", body);
         },
         notSettings},
        {"FIFO",
         [](SettingsTransferModelTest& t) {
             const auto p = t.path("pipe.json");
             // Nobody writes to this pipe: an ordinary blocking open for reading would wait for a
             // writer and the test would hang.
             EXPECT_EQ(::mkfifo(p.c_str(), 0600), 0);
             return p;
         },
         notSettings},
        {"directory",
         [](SettingsTransferModelTest& t) {
             // On POSIX a directory can be opened for reading and fails only when read, yet the
             // expected answer is the general one and not a read error.
             std::filesystem::create_directory(t.path("folder.json"));
             return t.path("folder.json");
         },
         notSettings},
        {"missing file", [](SettingsTransferModelTest& t) { return t.path("gone.json"); },
         "The file “gone.json” could not be read: " + std::generic_category().message(ENOENT) + "."},
        {"invalid UTF-8",
         [](SettingsTransferModelTest& t) {
             // The bytes FF and FE never occur in UTF-8; the JSON around them is well formed.
             return t.write("utf.json", header + "{\"menubar.clock.pattern\": \"\xff\xfe\"}}");
         },
         notSettings},
        {"deep nesting", [deep](SettingsTransferModelTest& t) { return t.write("deep.json", deep); }, notSettings},
        {"wrong type",
         [](SettingsTransferModelTest& t) {
             // The valid row count beside the wrong value must not be applied either; the
             // comparison of the store below would show 8 in place of 9.
             return t.write("type.json", header + R"({"appearance.gridRows": 8, "calendars.agendaDays": "7"}})");
         },
         "The setting calendars.agendaDays should be one of 0, 1, 3, 7, 14, 31."},
        {"out of range",
         [](SettingsTransferModelTest& t) {
             return t.write("range.json",
                            header + R"({"appearance.gridRows": 8, "composer.defaultDurationMinutes": 0}})");
         },
         "The setting composer.defaultDurationMinutes is out of range: expected a whole number from 1 to 1440, found 0."},
        {"newer version",
         [](SettingsTransferModelTest& t) {
             // The settings are empty, so the version number alone decides the refusal.
             return t.write("new.json", R"({"format":"vantrel-settings","version":2,"settings":{}})");
         },
         "This settings file was saved by a newer version (format 2). Update first, then import it."},
        {"not JSON", [](SettingsTransferModelTest& t) { return t.write("text.json", "hello"); }, notSettings},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Json before = world.store.storedValues();
        // Calendar choices live outside the store, so a write to them would not show in the stored
        // values; the counter covers that side.
        const int writesBefore = world.calendars.writes;
        world.panels.alerts.clear();
        world.panels.answers.push_back(c.make(*this));
        const auto started = std::chrono::steady_clock::now();
        world.transfer.importSettings();
        // Measured after the call returns, so it catches slow reading but cannot interrupt a call
        // that never ends.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)); // refused quickly
        ASSERT_EQ(world.panels.alerts.size(), 1u);
        EXPECT_EQ(world.panels.alerts[0].first, "The settings could not be imported.");
        EXPECT_EQ(world.panels.alerts[0].second, c.message);
        EXPECT_FALSE(world.transfer.message());
        EXPECT_EQ(world.store.storedValues(), before);
        EXPECT_EQ(world.calendars.writes, writesBefore);
    }
}

TEST_F(SettingsTransferModelTest, AFileOfExactlyOneMebibyteIsRead)
{
    std::string body = header + R"({"appearance.gridRows": 7}})";
    // Fills the body up to exactly the limit. With one byte more, the same document is refused in
    // the test of rejected files.
    body.append(SettingsExport::maximumFileSize - body.size(), ' ');
    world.transfer.importFrom(write("edge.json", body));
    EXPECT_TRUE(world.panels.alerts.empty());
    EXPECT_EQ(world.transfer.message()->text, "Imported 1 setting from “edge.json”.");
    EXPECT_EQ(world.settings.gridRows(), 7);
}

TEST_F(SettingsTransferModelTest, CountsAndNouns)
{
    // A document with no settings object at all is accepted as holding none. Zero takes the plural
    // noun, one the singular.
    world.transfer.importFrom(write("none.json", R"({"format":"vantrel-settings","version":1})"));
    EXPECT_EQ(world.transfer.message()->text, "Imported 0 settings from “none.json”.");

    // A default calendar this computer does not have is not applied.
    world.calendars.loaded = true;
    world.calendars.calendars = {settingstest::calendar("work", "Work")};
    world.calendars.options.defaultCalendarID = "work";
    world.transfer.importFrom(write("cal.json", header + R"({"calendars.defaultCalendar": "elsewhere"}})"));
    EXPECT_EQ(world.transfer.message()->text, "Imported 0 settings from “cal.json”.");
    EXPECT_EQ(world.calendars.options.defaultCalendarID, std::optional<std::string>("work"));

    // Clearing the shortcut counts as one setting.
    world.transfer.importFrom(write("key.json", header + R"({"general.shortcut.toggle": null}})"));
    // A null is a value in its own right: it removes the shortcut and is counted, whereas a key
    // absent from the file leaves its setting alone.
    EXPECT_EQ(world.transfer.message()->text, "Imported 1 setting from “key.json”.");
    EXPECT_EQ(ToggleShortcut::current(world.store), std::nullopt);
}

// What the store refuses is neither counted nor lost from view: the message
// names it, and everything else in the file is stored.
TEST_F(SettingsTransferModelTest, ValuesTheStoreRefusesAreToldAndNotCounted)
{
    // Both texts exceed the store's limit of 4096 bytes, this one by 9. The file as a whole stays
    // far below the file size limit, so it decodes and the refusal comes at the single values.
    const std::string longPattern(4105, 'H');
    const std::string longCalendar(5000, 'c');
    world.transfer.importFrom(write("long.json", header + R"({"appearance.gridRows": 9, "menubar.clock.pattern": ")" +
                                                     longPattern + R"(", "calendars.selected": [")" + longCalendar +
                                                     R"("]}})"));
    ASSERT_TRUE(world.transfer.message());
    // The calendars entry is named first although it comes last in the file, so the order of the
    // refusals is not that of the document.
    EXPECT_EQ(world.transfer.message()->text,
              "Imported 1 setting from “long.json”. Not imported: cannot store calendars.selected: a text longer than "
              "4096 bytes; cannot store menubar.clock.pattern: a text longer than 4096 bytes.");
    // A partial import has the error tone even though one setting was stored, but raises no alert:
    // here the refusals are told in the message alone.
    EXPECT_EQ(world.transfer.message()->tone, SettingsTransferModel::Tone::error);
    EXPECT_EQ(world.settings.gridRows(), 9);
    EXPECT_FALSE(world.store.storedObject(MenuBarSettings::clockPatternKey));
    EXPECT_EQ(world.calendars.writes, 0);
    EXPECT_TRUE(world.panels.alerts.empty());

    // A control character in a text: refused, nothing of it stored.
    world.transfer.importFrom(write("nul.json", header + R"({"menubar.clock.pattern": "HH\u0000mm"}})"));
    // The file holds the JSON escape as plain characters, not a raw zero byte. The document
    // therefore decodes, and it is the store that turns the text away.
    EXPECT_EQ(world.transfer.message()->text, "Imported 0 settings from “nul.json”. Not imported: cannot store "
                                              "menubar.clock.pattern: a text with a control character.");
    EXPECT_FALSE(world.store.storedObject(MenuBarSettings::clockPatternKey));
}

TEST_F(SettingsTransferModelTest, SecondClockNoneOrEmptyRemovesIt)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"none", std::nullopt}, {"", std::nullopt}, {"Europe/Oslo", "Europe/Oslo"}};
    for (const auto& [text, expected] : cases) {
        // A clock is set again before each import; otherwise one removed in an earlier round would
        // make a later removal pass without doing anything.
        world.menuBar.setSecondClockIdentifier("Asia/Tokyo");
        world.transfer.importFrom(write("clock.json", header + R"({"menubar.secondClock": ")" + text + "\"}}"));
        EXPECT_EQ(MenuBarSettings::read(world.store).secondClockIdentifier, expected) << text;
    }
}

TEST_F(SettingsTransferModelTest, SelectionsBeforeTheCalendarsAreKnownAreKept)
{
    // Nothing fetched yet: the file's identifiers are kept as they are.
    world.calendars.loaded = false;
    world.transfer.importFrom(write("sel.json", header + R"({"calendars.selected": ["b", "a"]}})"));
    // The list is stored as a set, so the order b, a in the file does not matter.
    EXPECT_EQ(world.calendars.options.selectedCalendarIDs, (std::set<std::string>{"a", "b"}));

    // Known calendars: only those that exist; none existing keeps the selection.
    world.calendars.loaded = true;
    world.calendars.calendars = {settingstest::calendar("a", "A"), settingstest::calendar("c", "C")};
    // With a and c known, the request c, x is cut down to c. The next request holds x alone, which
    // leaves nothing, so the selection c stays as it was.
    world.transfer.importFrom(write("sel2.json", header + R"({"calendars.selected": ["c", "x"]}})"));
    EXPECT_EQ(world.calendars.options.selectedCalendarIDs, (std::set<std::string>{"c"}));
    world.transfer.importFrom(write("sel3.json", header + R"({"calendars.selected": ["x"]}})"));
    EXPECT_EQ(world.calendars.options.selectedCalendarIDs, (std::set<std::string>{"c"}));
    // An empty list is a choice of no calendars and is applied, unlike a list whose entries are
    // all unknown. The result is a set that is present but empty, not an absent selection.
    world.transfer.importFrom(write("sel4.json", header + R"({"calendars.selected": []}})"));
    EXPECT_EQ(world.calendars.options.selectedCalendarIDs, (std::set<std::string>{}));
    // A file without the key leaves the selection alone.
    world.transfer.importFrom(write("sel5.json", header + R"({"appearance.gridRows": 6}})"));
    EXPECT_EQ(world.calendars.options.selectedCalendarIDs, (std::set<std::string>{}));
}

TEST_F(SettingsTransferModelTest, AnExportOfAnOutOfRangeValueFailsAndWritesNothing)
{
    // The setter takes 2000 although the export allows at most 1440, so the range check happens
    // while exporting. It must come before the file is created, or a partial file would remain.
    world.settings.setDefaultDurationMinutes(2000);
    world.panels.answers.push_back(path("fail.json"));
    world.transfer.exportSettings();
    ASSERT_EQ(world.panels.alerts.size(), 1u);
    EXPECT_EQ(world.panels.alerts[0].first, "The settings could not be exported.");
    EXPECT_EQ(world.panels.alerts[0].second, "The setting composer.defaultDurationMinutes is out of range: expected a "
                                             "whole number from 1 to 1440, found 2000.");
    EXPECT_FALSE(std::filesystem::exists(path("fail.json")));
    EXPECT_FALSE(world.transfer.message());
}

TEST_F(SettingsTransferModelTest, CancelledPanelsAndNoWindowChangeNothing)
{
    // Leaves a message and a stored value behind, so that a cancelled panel which cleared either
    // would be noticed.
    world.transfer.importFrom(write("one.json", header + R"({"appearance.gridRows": 9}})"));
    const auto message = world.transfer.message();
    const Json before = world.store.storedValues();
    world.transfer.importSettings(); // no answer: cancelled
    world.transfer.exportSettings();
    EXPECT_EQ(world.transfer.message(), message);
    EXPECT_EQ(world.store.storedValues(), before);

    // The model loses its panels, but the test's own object remains. An answer still in its queue
    // afterwards proves that no panel was opened.
    world.transfer.setPanels(nullptr);
    world.panels.answers.push_back(path("x.json"));
    world.transfer.exportSettings();
    EXPECT_EQ(world.panels.answers.size(), 1u); // never asked
    EXPECT_FALSE(std::filesystem::exists(path("x.json")));
}

TEST_F(SettingsTransferModelTest, ExportReplacesAnExistingFileWhole)
{
    // Old bytes left behind the end of a shorter document would make the decode fail.
    write("old.json", std::string(5000, 'x'));
    world.transfer.exportTo(path("old.json"));
    const auto decoded = SettingsExport::decode(read(path("old.json")));
    ASSERT_TRUE(std::holds_alternative<SettingsExport>(decoded));
    // Every setting the store holds (the calendars have none chosen yet).
    const auto keys = [](const SettingsExport& d) {
        // The keys are compared without their values, and the export times of the two documents
        // play no part.
        std::vector<SettingKey> all;
        for (const auto& [key, value] : d.values)
            all.push_back(key);
        return all;
    };
    EXPECT_EQ(keys(std::get<SettingsExport>(decoded)), keys(world.transfer.currentDocument()));
}

TEST_F(SettingsTransferModelTest, DebugTransferImportsFirstThenExports)
{
    const auto in = write("in.json", header + R"({"appearance.gridRows": 10}})");
    std::map<std::string, std::string> env{{"VANTREL_SETTINGS_IMPORT", in.string()},
                                           {"VANTREL_SETTINGS_EXPORT", path("dump.json").string()}};
    // Stands in for the process environment, so the test changes no real variables. It holds env
    // by reference, which lets the later change of the import path reach the same function.
    const auto lookup = [&env](const char* name) -> std::optional<std::string> {
        const auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    // With false nothing is exported, although both variables are set.
    world.transfer.runDebugTransfer(false, lookup);
    EXPECT_FALSE(std::filesystem::exists(path("dump.json")));

    world.transfer.runDebugTransfer(true, lookup);
    const auto dumped = SettingsExport::decode(read(path("dump.json")));
    ASSERT_TRUE(std::holds_alternative<SettingsExport>(dumped));
    // The 10 rows come from the imported file, so finding them in the dump proves that the import
    // ran before the export.
    EXPECT_EQ(std::get<SettingsExport>(dumped).intValue(SettingKey::gridRows), 10);
    EXPECT_FALSE(world.transfer.message());
    EXPECT_TRUE(world.panels.alerts.empty());

    // A failing import does not stop the export.
    env["VANTREL_SETTINGS_IMPORT"] = path("missing.json").string();
    // The earlier dump is removed first, or its mere presence would satisfy the check after the
    // second run.
    std::filesystem::remove(path("dump.json"));
    world.transfer.runDebugTransfer(true, lookup);
    EXPECT_TRUE(std::filesystem::exists(path("dump.json")));
}

// The debug import's file name comes from whoever named the file: its log
// lines quote it neutralised, with no escape, bell or direction override
// reaching the terminal, whether the import works or fails.
TEST_F(SettingsTransferModelTest, DebugImportLogsItsFileNameNeutralised)
{
    // Holds a colour escape sequence, a bell and a right-to-left override. A display that obeys
    // the override shows the ending gnp.json as nosj.png.
    const std::string hostile = "in\x1b[31m\x07\u202Egnp.json";
    const auto good = write(hostile, header + R"({"appearance.gridRows": 9}})");
    // The second file is never created, so its import fails and the failure line is checked as
    // well.
    for (const auto& file : {good, path("missing\x1b]0;x\x07\u202E.json")}) {
        SCOPED_TRACE(file.string());
        const auto lookup = [&file](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "VANTREL_SETTINGS_IMPORT")
                return file.string();
            return std::nullopt;
        };
        // The log switch is shared by the whole process, so its state is kept and put back for the
        // tests that follow.
        const bool wasEnabled = Log::enabled();
        Log::setEnabled(true);
        testing::internal::CaptureStderr();
        world.transfer.runDebugTransfer(true, lookup);
        const std::string log = testing::internal::GetCapturedStderr();
        Log::setEnabled(wasEnabled);
        // Without a line that is known to be there, the searches for forbidden characters would
        // also pass on an empty log.
        EXPECT_NE(log.find("settings import (debug) from "), std::string::npos) << log;
        EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
        EXPECT_EQ(log.find('\x07'), std::string::npos) << log;
        EXPECT_EQ(log.find("\u202E"), std::string::npos) << log;
        // The neutralised path must appear in full, so a log that simply left the name out would
        // fail.
        EXPECT_NE(log.find(neutralisedText(file.string())), std::string::npos) << log;
    }
}

// Random damage to a valid file: a file that does not decode changes nothing.
TEST_F(SettingsTransferModelTest, RandomlyDamagedFilesApplyWholeOrNotAtAll)
{
    world.transfer.exportTo(path("base.json"));
    const std::string base = read(path("base.json"));
    // The fixed seed repeats the same damage on each run, so a failing round number can be
    // reproduced. Taking remainders avoids the standard distributions, whose results may differ
    // between libraries.
    std::mt19937 random(20261214);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = base;
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % bytes.size();
            switch (random() % 3) {
            case 0:
                bytes[at] = static_cast<char>(random() % 256);
                break;
            case 1:
                // Removes one to eight bytes; erase stops at the end of the text if fewer remain.
                bytes.erase(at, 1 + random() % 8);
                break;
            default:
                // The literal has eleven characters, matching the remainder, so its closing zero
                // byte is never picked. They are mostly JSON syntax, which damages the structure
                // more than random bytes would.
                bytes.insert(at, 1, "{}[]\",:0-e\\"[random() % 11]);
                break;
            }
            // Keeps the text from becoming empty, since the next edit takes a remainder by its
            // size and would divide by zero.
            if (bytes.empty())
                bytes = "x";
        }
        // The decoder is asked directly and its verdict compared with the import: an alert must
        // appear exactly when decoding fails. Damaged files that still decode may change settings,
        // so the snapshot is taken anew in each round.
        const bool decodes = std::holds_alternative<SettingsExport>(SettingsExport::decode(bytes));
        const Json before = world.store.storedValues();
        world.panels.alerts.clear();
        world.transfer.importFrom(write("damaged.json", bytes));
        EXPECT_EQ(world.panels.alerts.empty(), decodes) << round;
        if (!decodes) {
            EXPECT_EQ(world.store.storedValues(), before) << round;
        }
    }
}

TEST(CalendarSettingsAccessTest, SelectionToApply)
{
    using Set = std::set<std::string>;
    // An absent known set means the calendars are not loaded yet; an absent expected set means the
    // current selection is to be kept, which differs from an empty set that selects nothing.
    struct Case {
        std::vector<std::string> requested;
        std::optional<Set> known;
        std::optional<Set> expected;
    };
    // For the request a, x with a and b known, x is dropped and a remains. In the last case the
    // repeated a is not among the known calendars, which are none, so nothing is left and the
    // selection is kept.
    const Case cases[] = {
        {{"a", "b"}, std::nullopt, Set{"a", "b"}}, // calendars not known yet: kept
        {{}, std::nullopt, Set{}},
        {{}, Set{"a"}, Set{}},
        {{"x"}, Set{"a"}, std::nullopt},
        {{"a", "x"}, Set{"a", "b"}, Set{"a"}},
        {{"a", "a"}, Set{}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalendarSettingsAccess::selectionToApply(c.requested, c.known), c.expected);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
