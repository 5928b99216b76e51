/*
 * Checks how settings declarations turn stored JSON into typed values, and how their defaults are
 * written back as JSON. Most tests walk a table: each row holds an optional JSON value, where an
 * empty optional means the key holds nothing, beside the result expected from Schema::read. Small
 * settings declared here exercise the general rules, so those tests do not depend on the
 * application's own rows. Other tests walk the real schema and compare it with the export list,
 * which must agree on switches and their defaults. The tests share only constants, so they can run
 * in any order.
 */
#include "CalendarCore/SettingsFile/SettingsSchema.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>
#include <variant>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Json = nlohmann::json;
using Held = std::optional<Json>;
using Schema = SettingsSchema;

// The default equals the lower bound, so a value that is too low gives 6 whether it is clamped or
// replaced. Only values above 10 tell the two apart: clamping 12 gives 10, falling back gives 6.
constexpr IntSetting rowCount{"test.rows", 6, 6, 10};
// Zero is one of the choices, so a stored 0 must be kept and not taken for a missing value.
constexpr IntChoiceSetting<3> days{"test.days", 7, {0, 7, 31}};
// The default lies strictly inside the range and is not zero, so a fallback (0.5) cannot be
// mistaken for a clamp (-2.0 or 2.0) or for a zeroed number.
constexpr DoubleSetting offset{"test.offset", 0.5, -2.0, 2.0};
constexpr StringChoiceSetting<3> sizes{"test.size", "medium", {"small", "medium", "large"}};
constexpr StringSetting pattern{"test.pattern", "none"};
// Declared with a key alone: with no default to fall back on, reading it yields an optional that
// is empty when the value does not count.
constexpr StringListSetting ids{"test.ids"};

// A Boolean reads by the reading its declaration names: whether a number 0
// or 1 counts, and whether a value that does not count, and a key that holds
// nothing, read as the default or as false. Each reading is tried with the
// defaults true and false.
TEST(SettingsSchemaTest, BooleansReadByTheirDeclaredReading)
{
    struct Read {
        bool on;  // with the default true
        bool off; // with the default false
    };
    constexpr Read yes{true, true};
    constexpr Read no{false, false};
    // Stands for a fallback: each of the two settings gives back its own default, so the results
    // differ. With yes and no, both settings agree because the stored value or the reading
    // decides.
    constexpr Read theDefault{true, false};
    const struct {
        Held held;
        Read zeroOrOne;
        Read booleanOrDefault;
        // Differs from booleanOrDefault in one row only, the one that holds nothing: there this
        // reading gives false even when the declared default is true.
        Read onceRegistered;
        // Only a JSON true turns this reading on; the declared default never shows through, not
        // even for a stored 1.
        Read booleanOrFalse;
    } cases[] = {
        {Json(true), yes, yes, yes, yes},
        {Json(false), no, no, no, no},
        {std::nullopt, theDefault, theDefault, no, no},
        {Json(0), no, theDefault, theDefault, no},
        {Json(1), yes, theDefault, theDefault, no},
        {Json(0.0), no, theDefault, theDefault, no},
        {Json(-0.0), no, theDefault, theDefault, no},
        {Json(1.0), yes, theDefault, theDefault, no},
        {Json(2), theDefault, theDefault, theDefault, no},
        {Json(-1), theDefault, theDefault, theDefault, no},
        {Json(0.5), theDefault, theDefault, theDefault, no},
        {Json("true"), theDefault, theDefault, theDefault, no},
        {Json("0"), theDefault, theDefault, theDefault, no},
        {Json(nullptr), theDefault, theDefault, theDefault, no},
        {Json::array({true}), theDefault, theDefault, theDefault, no},
        {Json::object(), theDefault, theDefault, theDefault, no},
    };
    for (const auto& c : cases) {
        const std::string held = c.held ? c.held->dump() : "nothing";
        // Pairs each reading with its column of the table. A further reading needs both a column
        // above and an entry here, or it goes untested.
        const std::pair<BoolReading, Read> readings[] = {
            {BoolReading::zeroOrOne, c.zeroOrOne},
            {BoolReading::booleanOrDefault, c.booleanOrDefault},
            {BoolReading::booleanOrDefaultOnceRegistered, c.onceRegistered},
            {BoolReading::booleanOrFalse, c.booleanOrFalse},
        };
        // The index goes into the failure message to tell which reading failed: #0 is zeroOrOne
        // and #3 is booleanOrFalse.
        for (std::size_t i = 0; i < std::size(readings); ++i) {
            const auto& [reading, expected] = readings[i];
            EXPECT_EQ(Schema::read(BoolSetting{"test.on", true, reading}, c.held), expected.on) << held << " #" << i;
            EXPECT_EQ(Schema::read(BoolSetting{"test.off", false, reading}, c.held), expected.off) << held << " #" << i;
        }
    }
}

// Each owner's Booleans read by the reading of that owner: the event
// service's calendar options take 0 and 1 too, the panel's switches read
// anything else as their defaults, the menu bar's switches (as the store's
// Boolean getter) as off.
TEST(SettingsSchemaTest, EachOwnersBooleansReadByItsRule)
{
    // A stored value of the wrong type can reveal a default that an absent key hides:
    // showLocations reads 0 as true, its default, but reads false when nothing is held.
    const struct {
        const BoolSetting& setting;
        Held held;
        bool expected;
    } cases[] = {
        {Schema::showOverdue, Json(0), false},
        {Schema::showOverdue, Json(0.0), false},
        {Schema::showOverdue, Json("yes"), true},
        {Schema::showOverdue, Json(2), true},
        {Schema::showOverdue, std::nullopt, true},
        {Schema::showReminders, Json(1), true},
        {Schema::showDeclined, Json(1.0), true},
        {Schema::mergeDuplicates, Json(0), false},
        {Schema::mergeDuplicates, std::nullopt, true},
        {Schema::showLocations, Json(0), true},
        {Schema::showLocations, Json("no"), true},
        {Schema::showLocations, Json(false), false},
        {Schema::showLocations, std::nullopt, false},
        {Schema::showWeekNumbers, Json(1), false},
        {Schema::videoGlyph, Json(0), false},
        {Schema::videoGlyph, Json(1), false},
        {Schema::videoGlyph, Json("true"), false},
        {Schema::videoGlyph, Json(true), true},
        {Schema::videoGlyph, std::nullopt, false},
        {Schema::nextEnabled, Json(1), false},
        {Schema::allowURLCommands, Json(1), false},
        {Schema::automaticUpdateChecks, Json(0), true},
        {Schema::automaticUpdateChecks, Json(false), false},
        {Schema::automaticUpdateChecks, std::nullopt, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Schema::read(c.setting, c.held), c.expected)
            << c.setting.key << " " << (c.held ? c.held->dump() : "nothing");
    }

    // The settings file's Booleans, by owner; its switches are the schema's.
    for (const auto& setting : SettingsExport::settings()) {
        if (!std::holds_alternative<SettingsExport::Kind::Bool>(setting.kind.accepts))
            continue;
        SCOPED_TRACE(setting.name());
        // A null result means the schema has no switch for that key. The export list must then
        // carry no switch default either, and the next check demands that both sides agree.
        const BoolSetting* switched = Schema::switchOf(setting.key);
        EXPECT_EQ(switched != nullptr, setting.switchDefault.has_value());
        // EXPECT_EQ does not stop the test on failure, so both sides are tested again before they
        // are dereferenced.
        if (switched && setting.switchDefault) {
            EXPECT_EQ(switched->defaultValue, *setting.switchDefault);
        }
        switch (setting.owner) {
        case SettingsExport::Owner::calendars:
            EXPECT_FALSE(switched);
            break;
        case SettingsExport::Owner::panel:
            // ASSERT_TRUE leaves the whole test when the pointer is null, which protects the
            // dereference below; the settings after it in the list then go unchecked.
            ASSERT_TRUE(switched);
            EXPECT_EQ(switched->reading, BoolReading::booleanOrDefaultOnceRegistered);
            break;
        case SettingsExport::Owner::menuBar:
            ASSERT_TRUE(switched);
            EXPECT_EQ(switched->reading, BoolReading::booleanOrFalse);
            break;
        // A Boolean given to any other owner fails here until its expected reading is added as a
        // case.
        default:
            ADD_FAILURE() << "a Boolean of another owner";
        }
    }
    // The loop above compares readings only for the panel and the menu bar, so these options are
    // checked by name.
    for (const BoolSetting* option : {&Schema::showReminders, &Schema::showCompletedReminders, &Schema::showOverdue,
                                      &Schema::showDeclined, &Schema::mergeDuplicates})
        EXPECT_EQ(option->reading, BoolReading::zeroOrOne) << option->key;
}

// Whole numbers: a JSON integer in the range or among the choices; values
// out of range, other types and fractions read as the default.
TEST(SettingsSchemaTest, WholeNumbersOutOfRangeOrOfAnotherTypeReadTheDefault)
{
    // Both settings read the same stored value, so a row can be valid for one and a fallback for
    // the other: 0 gives 6 rows but 0 days, and 8 gives 8 rows but 7 days. The type counts as well
    // as the amount: 8.0 is whole, yet it is stored as a floating-point number and reads as 6. The
    // largest unsigned value does not fit the signed result at all.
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
    // Unlike whole numbers, an out-of-range number here goes to the nearest bound: 5 reads as 2.0,
    // while the text "1" reads as 0.5. A JSON integer counts too, so 1 reads as 1.0. The expected
    // values are exact in binary, which makes plain equality sound.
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
        // An empty optional means the value was rejected, while an empty vector means a valid list
        // with no elements. Order and duplicates are kept, and one element of another type rejects
        // the whole list.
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

// There are two ways to repair a value before it is written: clamped moves it to the nearest
// bound, orDefault replaces it. For 12 rows they give 10 and 6; for 5 days, orDefault gives 7
// because 5 is not among the choices.
TEST(SettingsSchemaTest, WritersKeepToTheRange)
{
    EXPECT_EQ(rowCount.clamped(3), 6);
    EXPECT_EQ(rowCount.clamped(12), 10);
    EXPECT_EQ(rowCount.clamped(9), 9);
    EXPECT_EQ(rowCount.orDefault(12), 6);
    EXPECT_EQ(days.orDefault(5), 7);
    EXPECT_EQ(days.orDefault(0), 0);
    EXPECT_EQ(offset.clamped(9.0), 2.0);
    // NaN compares false with both bounds, so an ordinary clamp would let it through; it has to
    // become the default instead.
    EXPECT_EQ(offset.clamped(std::numeric_limits<double>::quiet_NaN()), 0.5);
}

TEST(SettingsSchemaTest, DefaultsAreRegisteredInTheirStoredForms)
{
    Json defaults = Json::object();
    Schema::addDefaults(defaults, BoolSetting{"test.on", true, BoolReading::booleanOrDefault}, rowCount, days, offset,
                        sizes, pattern);
    // A braced list whose elements are all pairs starting with a text becomes a JSON object. The
    // outer parentheses keep the macro from splitting its arguments at the commas.
    EXPECT_EQ(defaults, (Json{{"test.on", true},
                              {"test.rows", 6},
                              {"test.days", 7},
                              {"test.offset", 0.5},
                              {"test.size", "medium"},
                              {"test.pattern", "none"}}));
    // The JSON library treats 6 and 6.0 as equal, so the comparison above cannot prove the stored
    // type. It matters because a whole-number setting does not accept 6.0.
    EXPECT_TRUE(defaults["test.rows"].is_number_integer());
    EXPECT_TRUE(defaults["test.offset"].is_number_float());
    // The defaults it registers read back as themselves.
    EXPECT_EQ(Schema::read(rowCount, defaults["test.rows"]), rowCount.defaultValue);
    EXPECT_EQ(Schema::read(sizes, defaults["test.size"]), sizes.defaultValue);
}

// Every declaration's default is a value the setting accepts: each row of
// the schema, portable or local.
TEST(SettingsSchemaTest, EveryDefaultIsAcceptedByItsOwnSetting)
{
    // The decayed type drops const and the reference, without which the type comparisons would
    // never match. For the four excluded types the branch is discarded at compile time, so they
    // need not offer the members used in it.
    const auto check = [&](const auto& setting) {
        using S = std::decay_t<decltype(setting)>;
        SCOPED_TRACE(setting.key);
        if constexpr (!std::is_same_v<S, StringListSetting> && !std::is_same_v<S, ShortcutSetting> &&
                      !std::is_same_v<S, WeekdayListSetting> && !std::is_same_v<S, TimeZoneListSetting>) {
            Json defaults = Json::object();
            Schema::addDefaults(defaults, setting);
            const Json stored = defaults[std::string(setting.key)];
            EXPECT_EQ(Schema::read(setting, stored), setting.defaultValue);
            if constexpr (!std::is_same_v<S, BoolSetting> && !std::is_same_v<S, StringSetting> &&
                          !std::is_same_v<S, DoubleSetting>) {
                // Reading back is not proof enough for ranges and choices: a rejected default
                // falls back to itself and still compares equal. Doubles need no such check, since
                // an out-of-range default would come back clamped and differ.
                EXPECT_TRUE(setting.accepts(setting.defaultValue));
            }
        }
    };
    Schema::forEach([&](SettingKey, const auto& setting, SettingSection, SettingOwner) { check(setting); });
// The list macro applies this to each local row; only the identifier is used, and the semicolon
// comes from the definition.
#define VANTREL_CHECK_LOCAL(id, declaration) check(Schema::id);
    VANTREL_LOCAL_SETTINGS(VANTREL_CHECK_LOCAL)
#undef VANTREL_CHECK_LOCAL
    EXPECT_GE(Schema::baselineOffset.defaultValue, Schema::baselineOffset.lo);
    EXPECT_LE(Schema::baselineOffset.defaultValue, Schema::baselineOffset.hi);
    EXPECT_EQ(SettingsExport::setting(SettingKey::showOverdue).kind,
              SettingsExport::Kind{SettingsExport::Kind::Bool{}});
    // Comparing with a filled optional means a missing switch default fails, even where the
    // schema's default is false.
    EXPECT_EQ(SettingsExport::setting(SettingKey::videoGlyph).switchDefault,
              std::optional<bool>(Schema::videoGlyph.defaultValue));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
