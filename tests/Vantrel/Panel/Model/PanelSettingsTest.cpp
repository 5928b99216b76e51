/*
 * Checks how the panel's settings get their defaults, are read as typed values and are written
 * back. The tests build their own in-memory stores, so they share no state and can run in any
 * order. Apart from the defaults test, they seed the store with raw JSON as a hand-edited settings
 * file could hold it, then compare what the typed readers return. Scalar readers give up a bad
 * value for a default or for no value, while the list readers either drop the bad element or empty
 * the whole list, depending on the setting.
 */
#include "Vantrel/Panel/Model/PanelSettings.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/Shell/SettingSwitches.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Json = nlohmann::json;

TEST(PanelSettingsTest, DefaultsOfEveryKey)
{
    MemorySettingsStore store;
    PanelSettings::registerDefaults(store);
    // Each of the panel's settings, and the calendar options and local
    // settings it reads.
    const Json registered = store.registeredDefaults();
    // Counted from the settings list rather than written as a number, so a new panel-owned setting
    // raises the expected total by itself and fails here until it has a default.
    std::size_t panelSettings = 0;
    for (const SettingsExport::Setting& setting : SettingsExport::settings()) {
        if (setting.owner == SettingsExport::Owner::panel) {
            ++panelSettings;
            EXPECT_TRUE(registered.contains(std::string(setting.name()))) << setting.name();
        }
    }
    for (const auto& setting :
         {SettingsSchema::showDeclined, SettingsSchema::showOverdue, SettingsSchema::overdueExpanded,
          SettingsSchema::showCompletedReminders, SettingsSchema::pinned})
        EXPECT_TRUE(registered.contains(std::string(setting.key))) << setting.key;
    // The exact size catches a key registered without belonging to either group. The 5 stands for
    // the schema settings listed just above, so both must change together.
    EXPECT_EQ(registered.size(), panelSettings + 5);
    EXPECT_EQ(PanelSettings::size(store), PanelMetrics::SizeClass::medium);
    EXPECT_EQ(PanelSettings::agendaDays(store), 7);
    EXPECT_EQ(PanelSettings::dots(store), PanelSettings::DotStyle::calendarColours);
    EXPECT_TRUE(PanelSettings::highlightedWeekdays(store).empty());
    EXPECT_TRUE(PanelSettings::timeZones(store).isEmpty());
    EXPECT_EQ(PanelSettings::panelPosition(store), PanelPositioner::Policy::belowStatusItem);
    EXPECT_EQ(PanelSettings::gridRows(store), 6);
    // With nothing stored the reader names no weekday at all, which callers must tell apart from
    // Sunday.
    EXPECT_FALSE(PanelSettings::firstWeekday(store));
    EXPECT_TRUE(SettingSwitches::read(store, SettingKey::showLocations));
    EXPECT_TRUE(store.read(SettingsSchema::showOverdue));
    EXPECT_FALSE(store.read(SettingsSchema::pinned));
}

TEST(PanelSettingsTest, TypedReadersFallBack)
{
    // One stored object and what all five readers must give for it. A key left out of the object
    // is expected to read as its default.
    struct Row {
        Json stored;
        PanelMetrics::SizeClass size;
        std::int64_t agendaDays;
        PanelSettings::DotStyle dots;
        PanelPositioner::Policy position;
        std::int64_t rows;
    };
    using Size = PanelMetrics::SizeClass;
    using Dots = PanelSettings::DotStyle;
    using Policy = PanelPositioner::Policy;
    // Names match by exact case, so "Large", "TopRight" and "None" fall back. Numbers must be
    // allowed ones: agenda days 0 and 31 are kept while 5 becomes 7, and 10 grid rows are kept
    // while 11 becomes 6. One bad key leaves its neighbours alone: in the second row the size
    // falls back but the dots stay single.
    const Row rows[] = {
        {{{"appearance.size", "large"}, {"calendars.agendaDays", 0}},
         Size::large,
         0,
         Dots::calendarColours,
         Policy::belowStatusItem,
         6},
        {{{"appearance.size", "Large"}, {"calendars.agendaDays", 5}, {"appearance.dots", "single"}},
         Size::medium,
         7,
         Dots::single,
         Policy::belowStatusItem,
         6},
        {{{"appearance.size", "small"}, {"calendars.agendaDays", 31}, {"general.panelPosition", "topRight"}},
         Size::small,
         31,
         Dots::calendarColours,
         Policy::topRight,
         6},
        {{{"appearance.size", 3},
          {"calendars.agendaDays", "7"},
          {"general.panelPosition", "TopRight"},
          {"appearance.dots", "none"},
          {"appearance.gridRows", 10}},
         Size::medium,
         7,
         Dots::none,
         Policy::belowStatusItem,
         10},
        {{{"appearance.gridRows", 11}, {"appearance.dots", "None"}},
         Size::medium,
         7,
         Dots::calendarColours,
         Policy::belowStatusItem,
         6},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.stored.dump());
        MemorySettingsStore store(row.stored);
        // Registered after the store already holds its values: the defaults must fill gaps only
        // and not replace what was stored.
        PanelSettings::registerDefaults(store);
        EXPECT_EQ(PanelSettings::size(store), row.size);
        EXPECT_EQ(PanelSettings::agendaDays(store), row.agendaDays);
        EXPECT_EQ(PanelSettings::dots(store), row.dots);
        EXPECT_EQ(PanelSettings::panelPosition(store), row.position);
        EXPECT_EQ(PanelSettings::gridRows(store), row.rows);
    }
}

TEST(PanelSettingsTest, HighlightedWeekdaysReadAndWrite)
{
    // Bad elements are dropped one by one: 1, "7" and "+2" give Sunday, Saturday and Monday, while
    // 9 is out of range and "x" and "" are no numbers. The last element is the largest unsigned
    // 64-bit value, which would turn into -1 if it were forced into a signed one.
    MemorySettingsStore store(
        Json{{"appearance.highlightedWeekdays", Json::array({1, "7", "x", 9, "+2", "", 18446744073709551615ull})}});
    EXPECT_EQ(PanelSettings::highlightedWeekdays(store),
              (std::set<Weekday>{Weekday::sunday, Weekday::saturday, Weekday::monday}));
    PanelSettings::setHighlightedWeekdays(store, {Weekday::saturday, Weekday::monday});
    // Days are written as plain integers in ascending order, whatever order the caller named them
    // in.
    EXPECT_EQ(*store.object("appearance.highlightedWeekdays"), Json::array({2, 7}));
    // A text in place of the array counts as no list, even though its parts would be valid days.
    store.set("appearance.highlightedWeekdays", "1,2");
    EXPECT_TRUE(PanelSettings::highlightedWeekdays(store).empty());
}

// A text of a hand-edited file is a number only with one sign at most,
// then digits: "--5" is no Thursday.
TEST(PanelSettingsTest, HighlightedWeekdaysTakeTextsOfOneSignAndDigitsOnly)
{
    // A lenient parser such as strtol would skip the blank in " 5" and stop early in "5 " and
    // "5.0", giving 5 each time; here the whole text has to match. "-5" is well formed but names
    // no weekday.
    const std::pair<const char*, std::set<Weekday>> rows[] = {
        {"5", {Weekday::thursday}},
        {"+5", {Weekday::thursday}},
        {"005", {Weekday::thursday}},
        {"--5", {}},
        {"+-5", {}},
        {"-+5", {}},
        {"++5", {}},
        {"-5", {}},
        {" 5", {}},
        {"5 ", {}},
        {"0x5", {}},
        {"5.0", {}},
        {"-", {}},
    };
    for (const auto& [text, days] : rows) {
        MemorySettingsStore store(Json{{"appearance.highlightedWeekdays", Json::array({text})}});
        EXPECT_EQ(PanelSettings::highlightedWeekdays(store), days) << text;
    }
}

// The stored list comes from a file anyone may edit: random lists of
// numbers and texts give exactly the weekdays that an integer 1...7 names,
// or a text of an optional "+", zeros and one digit 1...7.
TEST(PanelSettingsTest, RandomHighlightedWeekdayListsGiveTheDaysTheyName)
{
    // The fixed seed makes the same lists on every run, so a failure can be repeated.
    std::mt19937 random(1105);
    // Signs and zeros appear more than once so that the short texts often hit the sign and
    // leading-zero rules.
    const std::string alphabet = "+-+-0012345678 9x";
    for (int round = 0; round < 4000; ++round) {
        Json list = Json::array();
        std::set<Weekday> expected;
        const int count = static_cast<int>(random() % 5);
        for (int i = 0; i < count; ++i) {
            if (random() % 3 == 0) {
                // Gives -3 to 9, so both sides of the valid range occur. The cast comes before the
                // subtraction because the generator's result is unsigned and would wrap below
                // zero.
                const auto number = static_cast<std::int64_t>(random() % 13) - 3;
                list.push_back(number);
                if (const auto day = weekdayFromRaw(number))
                    expected.insert(*day);
                continue;
            }
            std::string text;
            const int length = static_cast<int>(random() % 5);
            for (int k = 0; k < length; ++k)
                text.push_back(alphabet[random() % alphabet.size()]);
            list.push_back(text);
            // Works out the expected day apart from the reader: skip one "+", then zeros, but keep
            // the last character. "+007" ends at the 7 and gives Saturday; "0" stays on its zero
            // and gives nothing. For "" and "+" the length test below fails first, so no character
            // past the end is judged.
            std::size_t at = !text.empty() && text[0] == '+' ? 1 : 0;
            while (at + 1 < text.size() && text[at] == '0')
                ++at;
            if (at + 1 == text.size() && text[at] >= '1' && text[at] <= '7')
                expected.insert(*weekdayFromRaw(text[at] - '0'));
        }
        MemorySettingsStore store(Json{{"appearance.highlightedWeekdays", list}});
        EXPECT_EQ(PanelSettings::highlightedWeekdays(store), expected) << list.dump();
    }
}

TEST(PanelSettingsTest, TimeZonesKeepEightTrimLabelsAndRejectMixedArrays)
{
    Json zones = Json::array();
    for (int i = 0; i < 10; ++i)
        zones.push_back({{"identifier", "Etc/GMT+" + std::to_string(i)},
                         {"label", i == 0   ? "   "
                                   : i == 2 ? "\u00a0\u00a0"
                                   : i == 3 ? "\u00a0Z\u3000"
                                            : " Z "}});
    // An object without an identifier does not void the list, unlike the bare number further down.
    zones.push_back({{"label", "no identifier"}});
    MemorySettingsStore store(Json{{"appearance.timeZones", zones}});
    const auto set = PanelSettings::timeZones(store);
    ASSERT_EQ(set.entries().size(), 8u);
    EXPECT_FALSE(set.entries()[0].label);
    EXPECT_EQ(set.entries()[1].label, "Z");
    EXPECT_FALSE(set.entries()[2].label) << "no-break spaces are blanks too";
    EXPECT_EQ(set.entries()[3].label, "Z");
    EXPECT_EQ(set.travelOffsetMinutes(), 0);

    // One element that is not an object empties the whole list, the valid zone included, where the
    // weekday list would drop only the bad element.
    Json mixed = Json::array({{{"identifier", "Europe/Paris"}}, 5});
    store.set("appearance.timeZones", mixed);
    EXPECT_TRUE(PanelSettings::timeZones(store).isEmpty());
}

TEST(PanelSettingsTest, FirstWeekdayOnlyFromOneToSeven)
{
    // The text "2" is refused here, although the highlighted weekdays accept numbers written as
    // texts.
    for (const auto& [stored, expected] : std::vector<std::pair<Json, std::optional<Weekday>>>{
             {0, std::nullopt}, {1, Weekday::sunday}, {7, Weekday::saturday}, {8, std::nullopt}, {"2", std::nullopt}}) {
        MemorySettingsStore store(Json{{"appearance.firstWeekday", stored}});
        EXPECT_EQ(PanelSettings::firstWeekday(store), expected) << stored.dump();
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
