#include "CalendarCore/SettingsFile/SettingsSchema.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Json = nlohmann::json;
using Held = std::optional<Json>;
using Schema = SettingsSchema;

constexpr BoolSetting onByDefault{"test.on", true};
constexpr BoolSetting offByDefault{"test.off", false};
constexpr IntSetting rowCount{"test.rows", 6, 6, 10};
constexpr IntChoiceSetting<3> days{"test.days", 7, {0, 7, 31}};
constexpr DoubleSetting offset{"test.offset", 0.5, -2.0, 2.0};
constexpr StringChoiceSetting<3> sizes{"test.size", "medium", {"small", "medium", "large"}};
constexpr StringSetting pattern{"test.pattern", "none"};
constexpr StringListSetting ids{"test.ids"};

// A Boolean counts only as a JSON Boolean; anything else, or nothing, reads
// as the setting's default, whichever the default is.
TEST(SettingsSchemaTest, BooleansCountOnlyAsJsonBooleans)
{
    const struct {
        Held held;
        bool on;  // read with the default true
        bool off; // read with the default false
    } cases[] = {
        {Json(true), true, true},
        {Json(false), false, false},
        {std::nullopt, true, false},
        {Json(0), true, false},
        {Json(1), true, false},
        {Json(0.0), true, false},
        {Json(1.0), true, false},
        {Json("true"), true, false},
        {Json("false"), true, false},
        {Json(nullptr), true, false},
        {Json::array({true}), true, false},
        {Json::object(), true, false},
    };
    for (const auto& c : cases) {
        const std::string held = c.held ? c.held->dump() : "nothing";
        EXPECT_EQ(Schema::read(onByDefault, c.held), c.on) << held;
        EXPECT_EQ(Schema::read(offByDefault, c.held), c.off) << held;
    }
}

// Whole numbers: a JSON integer in the range or among the choices; values
// out of range, other types and fractions read as the default.
TEST(SettingsSchemaTest, WholeNumbersOutOfRangeOrOfAnotherTypeReadTheDefault)
{
    const struct {
        Held held;
        std::int64_t rows;
        std::int64_t days;
    } cases[] = {
        {std::nullopt, 6, 7},
        {Json(6), 6, 7},
        {Json(10), 10, 7},
        {Json(8), 8, 7},
        {Json(0), 6, 0},
        {Json(31), 6, 31},
        {Json(11), 6, 7},
        {Json(5), 6, 7},
        {Json(-1), 6, 7},
        {Json(8.0), 6, 7},
        {Json(7.5), 6, 7},
        {Json("8"), 6, 7},
        {Json(true), 6, 7},
        {Json::array({8}), 6, 7},
        {Json(std::numeric_limits<std::uint64_t>::max()), 6, 7},
        {Json(std::numeric_limits<std::int64_t>::min()), 6, 7},
    };
    for (const auto& c : cases) {
        const std::string held = c.held ? c.held->dump() : "nothing";
        EXPECT_EQ(Schema::read(rowCount, c.held), c.rows) << held;
        EXPECT_EQ(Schema::read(days, c.held), c.days) << held;
    }
}

// Numbers: any JSON number, clamped into the range; other types read as
// the default.
TEST(SettingsSchemaTest, NumbersClampIntoTheirRange)
{
    const struct {
        Held held;
        double expected;
    } cases[] = {
        {std::nullopt, 0.5}, {Json(1.25), 1.25}, {Json(1), 1.0},       {Json(5), 2.0},
        {Json(-3.5), -2.0},  {Json("1"), 0.5},   {Json(false), 0.5},   {Json(nullptr), 0.5},
        {Json(-2), -2.0},    {Json(2.0), 2.0},   {Json::array(), 0.5}, {Json(1e300), 2.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Schema::read(offset, c.held), c.expected) << (c.held ? c.held->dump() : "nothing");
}

// Choices match exactly (letter case counts); texts take any JSON text; a
// list of texts counts only when every element is one.
TEST(SettingsSchemaTest, ChoicesTextsAndListsOfTexts)
{
    const struct {
        Held held;
        std::string_view size;
        std::string pattern;
        std::optional<std::vector<std::string>> ids;
    } cases[] = {
        {std::nullopt, "medium", "none", std::nullopt},
        {Json("large"), "large", "large", std::nullopt},
        {Json("Large"), "medium", "Large", std::nullopt},
        {Json(" small"), "medium", " small", std::nullopt},
        {Json(""), "medium", "", std::nullopt},
        {Json(3), "medium", "none", std::nullopt},
        {Json::array(), "medium", "none", std::vector<std::string>{}},
        {Json::array({"b", "a", "b"}), "medium", "none", std::vector<std::string>{"b", "a", "b"}},
        {Json::array({"a", 1}), "medium", "none", std::nullopt},
        {Json::array({"a", nullptr}), "medium", "none", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string held = c.held ? c.held->dump() : "nothing";
        EXPECT_EQ(Schema::read(sizes, c.held), c.size) << held;
        EXPECT_EQ(Schema::read(pattern, c.held), c.pattern) << held;
        EXPECT_EQ(Schema::read(ids, c.held), c.ids) << held;
    }
}

TEST(SettingsSchemaTest, WritersKeepToTheRange)
{
    EXPECT_EQ(rowCount.clamped(3), 6);
    EXPECT_EQ(rowCount.clamped(12), 10);
    EXPECT_EQ(rowCount.clamped(9), 9);
    EXPECT_EQ(rowCount.orDefault(12), 6);
    EXPECT_EQ(days.orDefault(5), 7);
    EXPECT_EQ(days.orDefault(0), 0);
    EXPECT_EQ(offset.clamped(9.0), 2.0);
    EXPECT_EQ(offset.clamped(std::numeric_limits<double>::quiet_NaN()), 0.5);
}

TEST(SettingsSchemaTest, DefaultsAreRegisteredInTheirStoredForms)
{
    Json defaults = Json::object();
    Schema::addDefaults(defaults, onByDefault, rowCount, days, offset, sizes, pattern);
    EXPECT_EQ(defaults, (Json{{"test.on", true},
                              {"test.rows", 6},
                              {"test.days", 7},
                              {"test.offset", 0.5},
                              {"test.size", "medium"},
                              {"test.pattern", "none"}}));
    EXPECT_TRUE(defaults["test.rows"].is_number_integer());
    EXPECT_TRUE(defaults["test.offset"].is_number_float());
    // The defaults it registers read back as themselves.
    EXPECT_EQ(Schema::read(rowCount, defaults["test.rows"]), rowCount.defaultValue);
    EXPECT_EQ(Schema::read(sizes, defaults["test.size"]), sizes.defaultValue);
}

// Every declaration's default is a value the setting accepts, and what the
// settings file accepts comes from the same declaration.
TEST(SettingsSchemaTest, EveryDefaultIsAcceptedByItsOwnSetting)
{
    const auto check = [](const auto&... settings) {
        (
            [&](const auto& setting) {
                using S = std::decay_t<decltype(setting)>;
                SCOPED_TRACE(setting.key);
                Json defaults = Json::object();
                Schema::addDefaults(defaults, setting);
                const Json stored = defaults[std::string(setting.key)];
                EXPECT_EQ(Schema::read(setting, stored), setting.defaultValue);
                if constexpr (!std::is_same_v<S, BoolSetting> && !std::is_same_v<S, StringSetting> &&
                              !std::is_same_v<S, DoubleSetting>) {
                    EXPECT_TRUE(setting.accepts(setting.defaultValue));
                }
                if (const auto key = SettingsExport::keyFromRawValue(setting.key)) {
                    EXPECT_EQ(SettingsExport::kind(*key), Schema::kind(setting));
                }
            }(settings),
            ...);
    };
    check(Schema::appearanceTheme, Schema::accentTheme, Schema::panelPosition, Schema::showReminders,
          Schema::showCompletedReminders, Schema::showOverdue, Schema::showDeclined, Schema::mergeDuplicates,
          Schema::defaultCalendar, Schema::agendaDays, Schema::showLocations, Schema::showEmptyDays,
          Schema::hideFinished, Schema::defaultDurationMinutes, Schema::defaultAlertMinutes,
          Schema::defaultAllDayAlertDays, Schema::size, Schema::firstWeekday, Schema::showWeekNumbers, Schema::gridRows,
          Schema::dots, Schema::iconStyle, Schema::showMonth, Schema::showWeekday, Schema::iconHidden,
          Schema::clockPattern, Schema::secondClock, Schema::nextEnabled, Schema::nextWindow, Schema::nextWidth,
          Schema::meetingsOnly, Schema::videoGlyph, Schema::baselineOffset, Schema::allowURLCommands,
          Schema::hasSeenWelcome, Schema::overdueExpanded, Schema::pinned, Schema::automaticUpdateChecks);
    EXPECT_GE(Schema::baselineOffset.defaultValue, Schema::baselineOffset.lo);
    EXPECT_LE(Schema::baselineOffset.defaultValue, Schema::baselineOffset.hi);
    EXPECT_EQ(SettingsExport::setting(SettingsExport::Key::showOverdue).kind, Schema::kind(Schema::showOverdue));
    EXPECT_EQ(SettingsExport::setting(SettingsExport::Key::videoGlyph).switchDefault,
              std::optional<bool>(Schema::videoGlyph.defaultValue));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
