/*
 * Checks how SettingsDefaultsModel turns stored JSON into settings values and back. Tables of
 * member pointers drive the integer settings through their setters and getters, while other tests
 * put raw JSON straight into the store to see how odd values read. One test compares the model
 * with ComposerDefaults and PanelSettings on the same store, so that the three cannot drift apart.
 * Change notifications travel through a ManualExecutor, so a test has to drain it before it counts
 * them.
 */
#include "Vantrel/Settings/Model/SettingsDefaultsModel.h"

#include "CalendarCore/Time/PlatformCalendar.h"
#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/Composer/ComposerDefaults.h"
#include "Vantrel/Panel/Model/PanelSettings.h"
#include "Vantrel/Settings/SettingsBinding.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Json = SettingsStore::Value;

// GoogleTest builds a new fixture for each test, so every test starts with an empty store and a
// fresh model.
class SettingsDefaultsModelTest : public ::testing::Test {
protected:
    MemorySettingsStore store;
    ManualExecutor main;
    // Declared last because it is built from store and main; it is also destroyed before them.
    std::unique_ptr<SettingsDefaultsModel> model = std::make_unique<SettingsDefaultsModel>(store, main);

    // Looks past the model at the raw stored JSON. A key with nothing stored gives null, which
    // equals no expected value, so a write that never arrived fails the comparison instead of
    // throwing.
    Json stored(std::string_view key) const { return store.storedObject(key).value_or(Json()); }
};

// Integer properties: a write stores the sanitised value, which then reads back.
struct IntCase {
    const char* name;
    void (SettingsDefaultsModel::*set)(int);
    int (SettingsDefaultsModel::*get)() const;
    const char* key;
    int written;
    // Compared with both the raw JSON and the getter, so it has to be a value that the getter
    // passes through unchanged.
    int expectedStored;
};

TEST_F(SettingsDefaultsModelTest, IntegerWritesAreSanitised)
{
    // The settings treat bad input differently. Grid rows are clamped to the nearer end of 6 to
    // 10, so 3 becomes 6 and 12 becomes 10. A weekday outside the range becomes 0, and 5 agenda
    // days become 7. A duration is raised to at least 1 and has no upper limit here, and negative
    // alerts collapse to -1.
    const IntCase cases[] = {
        {"rows low", &SettingsDefaultsModel::setGridRows, &SettingsDefaultsModel::gridRows, "appearance.gridRows", 3,
         6},
        {"rows high", &SettingsDefaultsModel::setGridRows, &SettingsDefaultsModel::gridRows, "appearance.gridRows", 12,
         10},
        {"rows ok", &SettingsDefaultsModel::setGridRows, &SettingsDefaultsModel::gridRows, "appearance.gridRows", 8, 8},
        {"weekday 9", &SettingsDefaultsModel::setFirstWeekday, &SettingsDefaultsModel::firstWeekday,
         "appearance.firstWeekday", 9, 0},
        {"weekday -1", &SettingsDefaultsModel::setFirstWeekday, &SettingsDefaultsModel::firstWeekday,
         "appearance.firstWeekday", -1, 0},
        {"weekday 2", &SettingsDefaultsModel::setFirstWeekday, &SettingsDefaultsModel::firstWeekday,
         "appearance.firstWeekday", 2, 2},
        {"agenda 5", &SettingsDefaultsModel::setAgendaDays, &SettingsDefaultsModel::agendaDays, "calendars.agendaDays",
         5, 7},
        {"agenda 0", &SettingsDefaultsModel::setAgendaDays, &SettingsDefaultsModel::agendaDays, "calendars.agendaDays",
         0, 0},
        {"duration 0", &SettingsDefaultsModel::setDefaultDurationMinutes,
         &SettingsDefaultsModel::defaultDurationMinutes, "composer.defaultDurationMinutes", 0, 1},
        {"duration -5", &SettingsDefaultsModel::setDefaultDurationMinutes,
         &SettingsDefaultsModel::defaultDurationMinutes, "composer.defaultDurationMinutes", -5, 1},
        {"duration 2000 (no upper bound here)", &SettingsDefaultsModel::setDefaultDurationMinutes,
         &SettingsDefaultsModel::defaultDurationMinutes, "composer.defaultDurationMinutes", 2000, 2000},
        {"alert -30", &SettingsDefaultsModel::setDefaultAlertMinutes, &SettingsDefaultsModel::defaultAlertMinutes,
         "composer.defaultAlertMinutes", -30, -1},
        {"all-day alert -4", &SettingsDefaultsModel::setDefaultAllDayAlertDays,
         &SettingsDefaultsModel::defaultAllDayAlertDays, "composer.defaultAllDayAlertDays", -4, -1},
        {"all-day alert 3", &SettingsDefaultsModel::setDefaultAllDayAlertDays,
         &SettingsDefaultsModel::defaultAllDayAlertDays, "composer.defaultAllDayAlertDays", 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ((*model).*c.set)(c.written);
        // The raw value is checked before the getter: reading sanitises too, so the getter alone
        // could hide a bad value left in the store.
        EXPECT_EQ(stored(c.key), Json(c.expectedStored));
        EXPECT_EQ(((*model).*c.get)(), c.expectedStored);
    }
}

// Stored values of the wrong type or out of range read as the default.
struct ReadCase {
    const char* key;
    // Goes into the store directly, past the model's setters, as a hand-edited file could deliver
    // it.
    Json storedValue;
    int (SettingsDefaultsModel::*get)() const;
    int expected;
};

TEST_F(SettingsDefaultsModelTest, StoredValuesAreSanitisedOnRead)
{
    // Reading does not repair a value the way writing does. Writing 12 rows stores 10, but a
    // stored 11 reads as 6; writing a duration of 0 stores 1, but a stored 0 reads as 60. An alert
    // of -20 is the exception to falling back on the default: it reads as -1, while the mistyped
    // true reads as 10.
    const ReadCase cases[] = {
        {"appearance.gridRows", 11, &SettingsDefaultsModel::gridRows, 6},
        {"appearance.gridRows", "8", &SettingsDefaultsModel::gridRows, 6},
        {"appearance.firstWeekday", 12, &SettingsDefaultsModel::firstWeekday, 0},
        {"calendars.agendaDays", 5, &SettingsDefaultsModel::agendaDays, 7},
        {"composer.defaultDurationMinutes", 0, &SettingsDefaultsModel::defaultDurationMinutes, 60},
        {"composer.defaultDurationMinutes", -3, &SettingsDefaultsModel::defaultDurationMinutes, 60},
        {"composer.defaultDurationMinutes", "45", &SettingsDefaultsModel::defaultDurationMinutes, 60},
        {"composer.defaultDurationMinutes", 45.0, &SettingsDefaultsModel::defaultDurationMinutes, 45},
        {"composer.defaultDurationMinutes", 45.5, &SettingsDefaultsModel::defaultDurationMinutes, 60},
        {"composer.defaultAlertMinutes", -20, &SettingsDefaultsModel::defaultAlertMinutes, -1},
        {"composer.defaultAlertMinutes", true, &SettingsDefaultsModel::defaultAlertMinutes, 10},
        {"composer.defaultAllDayAlertDays", "x", &SettingsDefaultsModel::defaultAllDayAlertDays, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.storedValue.dump());
        store.set(c.key, c.storedValue);
        EXPECT_EQ(((*model).*c.get)(), c.expected);
    }
}

// The settings window shows what the composer and the panel use: one reading
// of each stored value, whatever form the settings file gives it.
TEST_F(SettingsDefaultsModelTest, ShowsWhatTheComposerAndThePanelUse)
{
    // Whole numbers written as floating point are where readers could easily disagree. The
    // duration accepts 90.0 as 90, while the alert, all-day alert and weekday settings take 15.0
    // or 2.0 as mistyped and show their defaults 10, 0 and 0.
    const struct {
        const char* key;
        Json storedValue;
        // The value in the settings window's terms: -1 stands for no alert, and 0 for no fixed
        // first weekday.
        int shown;
    } rows[] = {
        {"composer.defaultDurationMinutes", 90.0, 90},
        {"composer.defaultDurationMinutes", 90, 90},
        {"composer.defaultDurationMinutes", 90.5, 60},
        {"composer.defaultDurationMinutes", 0.0, 60},
        {"composer.defaultDurationMinutes", "90", 60},
        {"composer.defaultAlertMinutes", 15, 15},
        {"composer.defaultAlertMinutes", 15.0, 10},
        {"composer.defaultAlertMinutes", -1, -1},
        {"composer.defaultAllDayAlertDays", 2, 2},
        {"composer.defaultAllDayAlertDays", 2.0, 0},
        {"appearance.firstWeekday", 2, 2},
        {"appearance.firstWeekday", 2.0, 0},
        {"appearance.firstWeekday", 9, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " = " + row.storedValue.dump());
        // Each row gets a store holding just its own key, so no earlier row can influence the
        // result. The fixture's store and model play no part here; only its executor is shared.
        MemorySettingsStore file(Json{{row.key, row.storedValue}});
        SettingsDefaultsModel settings(file, main);
        const EventDraft::Defaults composer = ComposerDefaults::current(std::nullopt, "UTC", file);
        const std::string key = row.key;
        if (key == "composer.defaultDurationMinutes") {
            EXPECT_EQ(settings.defaultDurationMinutes(), row.shown);
            EXPECT_EQ(composer.durationMinutes, row.shown);
        } else if (key == "composer.defaultAlertMinutes") {
            EXPECT_EQ(settings.defaultAlertMinutes(), row.shown);
            // The composer holds the alert as seconds relative to the start, negative for before:
            // 15 minutes become -900. A shown -1 has to arrive as an empty optional, not as +60
            // seconds.
            EXPECT_EQ(composer.alertOffset, row.shown < 0 ? std::nullopt : std::optional(row.shown * -60.0));
        } else if (key == "composer.defaultAllDayAlertDays") {
            EXPECT_EQ(settings.defaultAllDayAlertDays(), row.shown);
            // All-day alerts count from 32400 s, nine hours into the day, and go back a whole day
            // per step: 0 gives 32400 and 2 gives 32400 - 172800 = -140400.
            EXPECT_EQ(composer.allDayAlertOffset, 32400.0 - row.shown * 86400.0);
        } else {
            // This branch takes every key not named above, so a new key in the table needs a
            // branch of its own or it will be compared as a weekday.
            EXPECT_EQ(settings.firstWeekday(), row.shown);
            const auto panel = PanelSettings::firstWeekday(file);
            // The panel has no value where the window shows 0, so an empty optional is mapped to
            // 0: a stored 9 gives nothing in the panel and 0 here.
            EXPECT_EQ(panel ? rawValue(*panel) : 0, row.shown);
        }
    }
}

TEST_F(SettingsDefaultsModelTest, RegistersThePanelAndComposerDefaults)
{
    // Nothing has been written yet, so these values come from the defaults alone. Other tests rely
    // on them as the fallback for mistyped or out-of-range values.
    EXPECT_EQ(model->defaultDurationMinutes(), 60);
    EXPECT_EQ(model->defaultAlertMinutes(), 10);
    EXPECT_EQ(model->defaultAllDayAlertDays(), 0);
    EXPECT_EQ(model->agendaDays(), 7);
    EXPECT_TRUE(model->isOn(SettingKey::showLocations));
    EXPECT_EQ(model->gridRows(), 6);
    EXPECT_EQ(model->size(), PanelMetrics::SizeClass::medium);
    EXPECT_EQ(model->panelPosition(), PanelPosition::underIcon);
}

TEST_F(SettingsDefaultsModelTest, EnumerationsAndFlagsStoreTheirRawForms)
{
    model->setSize(PanelMetrics::SizeClass::large);
    EXPECT_EQ(stored("appearance.size"), Json("large"));
    EXPECT_EQ(model->size(), PanelMetrics::SizeClass::large);
    model->setDots(PanelSettings::DotStyle::single);
    EXPECT_EQ(stored("appearance.dots"), Json("single"));
    model->setPanelPosition(PanelPosition::topRight);
    EXPECT_EQ(stored("general.panelPosition"), Json("topRight"));
    EXPECT_EQ(model->panelPosition(), PanelPosition::topRight);
    // The raw names are case-sensitive. TopRight is unknown, so the position falls back to the
    // default underIcon instead of keeping the topRight stored just before.
    store.setString("general.panelPosition", "TopRight");
    EXPECT_EQ(model->panelPosition(), PanelPosition::underIcon);
    model->setOn(SettingKey::showWeekNumbers, true);
    model->setOn(SettingKey::showEmptyDays, true);
    model->setOn(SettingKey::hideFinished, true);
    // This switch is on by default, so it is turned off here; storing true would not show that the
    // setter wrote anything different.
    model->setOn(SettingKey::showLocations, false);
    EXPECT_EQ(stored("appearance.showWeekNumbers"), Json(true));
    EXPECT_EQ(stored("calendars.showEmptyDays"), Json(true));
    EXPECT_EQ(stored("calendars.hideFinished"), Json(true));
    EXPECT_EQ(stored("calendars.showLocations"), Json(false));
    store.set("appearance.showWeekNumbers", 1);
    // The number 1 is not accepted as a boolean. The switch was stored as true above, so reading
    // false shows that the mistyped value does not count as on.
    EXPECT_FALSE(model->isOn(SettingKey::showWeekNumbers));
    store.set("calendars.showLocations", "no");
    EXPECT_TRUE(model->isOn(SettingKey::showLocations)) << "a mistyped switch reads its default";
}

TEST_F(SettingsDefaultsModelTest, EffectiveFirstWeekdayFollowsTheRegionForZero)
{
    model->setFirstWeekday(0);
    // The expected day is taken from the machine's current calendar, so the test holds in whatever
    // region it runs.
    EXPECT_EQ(model->effectiveFirstWeekday(), firstWeekday(PlatformCalendar::current()));
    model->setFirstWeekday(2);
    EXPECT_EQ(model->effectiveFirstWeekday(), Weekday::monday);
}

TEST_F(SettingsDefaultsModelTest, StoredTimeZonesKeepEightAndTrimLabels)
{
    std::vector<TimeZoneSet::Entry> entries;
    for (int i = 0; i < 10; ++i)
        entries.push_back({"Zone/" + std::to_string(i), std::nullopt});
    // Ten entries go in and eight come out: the list is cut, not rejected.
    EXPECT_EQ(SettingsDefaultsModel::storedTimeZones(entries).size(), 8u);
    // No zones give an empty array, not null, so the stored value keeps its type.
    EXPECT_EQ(SettingsDefaultsModel::storedTimeZones({}), Json::array());

    // Unicode blanks are trimmed too (two no-break spaces, an ideographic
    // space), as the editor trims them: the one rule of TimeZoneSet.
    const Json one = SettingsDefaultsModel::storedTimeZones({{"Europe/Paris", std::string("\u00a0 Paris office \n")},
                                                             {"Asia/Tokyo", std::string("   ")},
                                                             {"Europe/Berlin", std::string("\u00a0\u00a0")},
                                                             {"Asia/Seoul", std::string("\u3000Seoul\u2003")}});
    // Labels that are blank after trimming lose the label key altogether, as Tokyo and Berlin do,
    // instead of being stored as empty strings. Blanks inside a label stay, as in Paris office.
    EXPECT_EQ(one, Json::parse(R"([{"identifier":"Europe/Paris","label":"Paris office"},{"identifier":"Asia/Tokyo"},)"
                               R"({"identifier":"Europe/Berlin"},{"identifier":"Asia/Seoul","label":"Seoul"}])"));

    // The written form is read back through the model, so writer and reader are held to the same
    // format and the same order of entries.
    store.set("appearance.timeZones", one);
    const TimeZoneSet zones = model->timeZones();
    ASSERT_EQ(zones.entries().size(), 4u);
    EXPECT_EQ(zones.entries()[0].label, std::optional<std::string>("Paris office"));
}

TEST_F(SettingsDefaultsModelTest, DurationLabels)
{
    // Hours are used only when the minutes divide evenly: 120 gives 2 hours, but 90 stays 90
    // minutes. 60 takes the singular.
    const std::pair<int, const char*> cases[] = {
        {15, "15 minutes"}, {60, "1 hour"}, {90, "90 minutes"}, {120, "2 hours"}, {180, "3 hours"}};
    for (const auto& [minutes, text] : cases)
        EXPECT_EQ(SettingsDefaultsModel::durationLabel(minutes), text);
}

TEST_F(SettingsDefaultsModelTest, ObserversHearEveryStoreChangeOnTheMainQueue)
{
    int calls = 0;
    const auto connection = model->observe([&] { ++calls; });
    model->setGridRows(8);
    EXPECT_EQ(calls, 0); // delivered through the main queue
    main.runUntilIdle();
    EXPECT_EQ(calls, 1);
    store.setBool("menubar.next.enabled", true); // a key the model does not show
    main.runUntilIdle();
    // The observer is not filtered by key, so a change the model has no property for still counts
    // as one more call.
    EXPECT_EQ(calls, 2);
}

TEST_F(SettingsDefaultsModelTest, AReleasedModelHearsNothing)
{
    int calls = 0;
    const auto connection = model->observe([&] { ++calls; });
    store.setBool("appearance.showWeekNumbers", true);
    // The order is the point of the test: the write comes first, so its notification is waiting in
    // the queue when the model goes away.
    model.reset(); // a notification is already queued
    main.runUntilIdle();
    store.setBool("appearance.showWeekNumbers", false);
    main.runUntilIdle();
    // Covers both cases: the queued notification has to be dropped when the queue runs, and the
    // second write, made after the reset, must not reach the observer either.
    EXPECT_EQ(calls, 0);
}

TEST_F(SettingsDefaultsModelTest, ABindingAddsNothingToTheSetter)
{
    auto rows = binding(*model, &SettingsDefaultsModel::gridRows, &SettingsDefaultsModel::setGridRows);
    rows.set(12);
    // 12 reads back as 10, the value setGridRows itself stores for 12, so the limit comes from the
    // setter and the binding only passes values through.
    EXPECT_EQ(rows.get(), 10);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
