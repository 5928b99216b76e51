/*
 * Exercises the settings file from end to end: the key names, decoding with its error texts,
 * encoding, size-limited reading, timestamps and random input. decode() gives a document or an
 * error and encode() gives text or an error, so small helpers unwrap the expected side and report
 * the other as a failure. Refused files are compared with the full message, which means a change
 * of wording has to be made here too. fullDocument() supplies one value per key and feeds the
 * round trip, the hash check and the starting text of the random test. The tests share no mutable
 * state.
 */
#include "CalendarCore/SettingsFile/SettingsExport.h"

#include <gtest/gtest.h>

#include <set>

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using namespace vantrel;
using Value = SettingsExport::Value;
using Error = SettingsExport::Error;
using json = nlohmann::json;

namespace {
namespace VANTREL_TEST_FILE {

// A file with the right envelope and the given "settings" member text.
std::string fileWith(const std::string& settings)
{
    // The text is pasted in without quoting or checks, so the caller decides what the member is:
    // "[]" makes it a list, and broken JSON breaks the whole file.
    return R"({"format":"vantrel-settings","version":1,"settings":)" + settings + "}";
}

// Returns a copy of the error, or nothing when decoding succeeded. Callers that dereference the
// result rely on the input being refused.
std::optional<Error> decodeError(std::string_view data)
{
    auto result = SettingsExport::decode(data);
    if (auto* e = std::get_if<Error>(&result))
        return *e;
    return std::nullopt;
}

// ADD_FAILURE() records the problem and carries on, since the fatal ASSERT macros cannot be used
// in a function that returns a value. The empty document returned on an error lets the caller's
// own checks run without a variant exception.
SettingsExport decodeOK(std::string_view data)
{
    auto result = SettingsExport::decode(data);
    if (auto* e = std::get_if<Error>(&result)) {
        ADD_FAILURE() << "unexpected error: " << e->description() << "\n" << data;
        return {};
    }
    return std::get<SettingsExport>(result);
}

// The encoding counterpart of decodeOK(). The empty text returned on an error is itself refused by
// decode(), so a round trip built on it reports a second failure and does not pass by accident.
std::string encodeOK(const SettingsExport& doc)
{
    auto result = doc.encode();
    if (auto* e = std::get_if<Error>(&result)) {
        ADD_FAILURE() << "unexpected error: " << e->description();
        return {};
    }
    return std::get<std::string>(result);
}

// Leaving out the label means there is none, which is not the same as an empty label: an absent
// one is left out of the encoded file.
TimeZoneSet::Entry zone(std::string id, std::optional<std::string> label = std::nullopt)
{
    TimeZoneSet::Entry e;
    e.identifier = std::move(id);
    e.label = std::move(label);
    return e;
}

// The running number keeps the identifiers distinct, so the check for repeated zones cannot get in
// the way of the check on their count. A count of 2 gives Zone/0 and Zone/1, and 0 gives an empty
// list.
std::string zonesJSON(int count)
{
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += ",";
        out += R"({"identifier":"Zone/)" + std::to_string(i) + R"("})";
    }
    return out + "]";
}

// A valid value for a setting of a kind with a range or choices, from its
// row: a Boolean the other way from its default, the far end of a range, a
// fraction inside one, the last of the choices. None for the other kinds.
struct ValueFromRow {
    // Using the opposite of the default means a reader that fell back to the default would be
    // noticed.
    std::optional<Value> operator()(const BoolSetting& s) const { return Value::ofBool(!s.defaultValue); }
    std::optional<Value> operator()(const IntSetting& s) const { return Value::ofInt(s.hi); }
    template <std::size_t N>
    std::optional<Value> operator()(const IntChoiceSetting<N>& s) const
    {
        return Value::ofInt(s.choices.back());
    }
    // The value must have a fraction, because a whole number comes back from a file as an int and
    // would no longer equal what was stored. For the range from -2 to 2 this gives 1.25, which
    // binary floating point holds exactly.
    std::optional<Value> operator()(const DoubleSetting& s) const { return Value::ofDouble(s.hi - 0.75); }
    template <std::size_t N>
    std::optional<Value> operator()(const StringChoiceSetting<N>& s) const
    {
        return Value::ofString(std::string(s.choices.back()));
    }
    // Catches declaration types without an overload above; the exact and the more specialised ones
    // are preferred by overload resolution. A new type of declaration also lands here and yields
    // nothing, so its key has to be written out in fullDocument(), or the size check in
    // RoundTripOfEveryKey fails.
    template <typename Other>
    std::optional<Value> operator()(const Other&) const
    {
        return std::nullopt;
    }
};

// A valid value for every key: each setting with a range or choices as its
// row gives it, the others written out.
SettingsExport fullDocument()
{
    SettingsExport doc;
    // The declaration arrives with its own type, so the generic lambda is compiled per type and
    // the matching ValueFromRow overload is picked at compile time.
    SettingsSchema::forEach([&](SettingKey key, const auto& declaration, SettingSection, SettingOwner) {
        if (auto value = ValueFromRow{}(declaration))
            doc.setValue(key, std::move(*value));
    });
    doc.setValue(SettingKey::toggleShortcut, Value::ofShortcut(SettingsExport::Shortcut{8, 4352}));
    // The list is unsorted, repeats "a" and ends with an empty text, while the next one is empty.
    // Text lists are kept as given, and any sorting or removal of repeats would break the round
    // trip.
    doc.setValue(SettingKey::selectedCalendars, Value::ofStrings({"b", "a", "a", ""}));
    doc.setValue(SettingKey::selectedReminderLists, Value::ofStrings({}));
    doc.setValue(SettingKey::defaultCalendar, Value::ofString(""));
    // Out of order on purpose, but without a repeat, which would be refused for weekdays.
    doc.setValue(SettingKey::highlightedWeekdays, Value::ofInts({7, 1}));
    // Covers a zone with a label, one without, and an odd one: a single space passes as an
    // identifier since only an empty one is refused, and its label needs quotes escaped and has a
    // character outside ASCII.
    doc.setValue(SettingKey::timeZones, Value::ofTimeZones({zone("Europe/London", "Home"), zone("America/New_York"),
                                                            zone(" ", "sp\u00e4ce \"quoted\"")}));
    doc.setValue(SettingKey::clockPattern, Value::ofString("EEE HH:mm"));
    doc.setValue(SettingKey::secondClock, Value::ofString("Asia/Kolkata"));
    // A time on a whole second. The file stores no fractions, so one with milliseconds would come
    // back changed.
    doc.exportedAt = SettingsExport::parseTimestamp("2025-01-31T09:15:00Z");
    doc.appVersion = "1.4.2";
    return doc;
}

TEST(SettingsExportKeys, RawValuesRoundTripInDeclarationOrder)
{
    const auto& keys = SettingsExport::allKeys();
    // Fatal on a mismatch, because front() and back() below need a list that is not empty.
    ASSERT_EQ(keys.size(), SettingsExport::keyCount);
    EXPECT_EQ(SettingsExport::rawValue(keys.front()), "appearanceTheme");
    EXPECT_EQ(SettingsExport::rawValue(SettingKey::toggleShortcut), "general.shortcut.toggle");
    EXPECT_EQ(SettingsExport::rawValue(keys.back()), "menubar.text.baselineOffset");
    for (SettingKey key : keys) {
        EXPECT_EQ(SettingsExport::keyFromRawValue(SettingsExport::rawValue(key)), key);
    }
    // Differs from a real name in one capital letter, so the lookup must compare exactly and
    // report no key.
    EXPECT_EQ(SettingsExport::keyFromRawValue("calendars.ShowReminders"), std::nullopt);
    EXPECT_EQ(SettingsExport::keyFromRawValue(""), std::nullopt);
}

// The names are the settings file's format: a file written by any earlier
// version is read by its names, so none of them may change.
TEST(SettingsExportKeys, NamesAreTheFileFormat)
{
    // The order is compared too, because decoding reports the first error in declaration order. A
    // new setting needs its name added here at the place where it is declared.
    const std::vector<std::string_view> expected = {
        "appearanceTheme",
        "accentTheme",
        "general.shortcut.toggle",
        "general.panelPosition",
        "calendars.selected",
        "calendars.selectedReminderLists",
        "calendars.showReminders",
        "calendars.showCompletedReminders",
        "calendars.showOverdue",
        "calendars.showDeclined",
        "calendars.mergeDuplicates",
        "calendars.defaultCalendar",
        "calendars.agendaDays",
        "calendars.showLocations",
        "calendars.showEmptyDays",
        "calendars.hideFinished",
        "composer.defaultDurationMinutes",
        "composer.defaultAlertMinutes",
        "composer.defaultAllDayAlertDays",
        "appearance.size",
        "appearance.firstWeekday",
        "appearance.highlightedWeekdays",
        "appearance.showWeekNumbers",
        "appearance.gridRows",
        "appearance.dots",
        "appearance.timeZones",
        "menubar.icon.style",
        "menubar.icon.showMonth",
        "menubar.icon.showWeekday",
        "menubar.icon.hidden",
        "menubar.clock.pattern",
        "menubar.secondClock",
        "menubar.next.enabled",
        "menubar.next.window",
        "menubar.next.width",
        "menubar.next.meetingsOnly",
        "menubar.next.videoGlyph",
        "menubar.text.baselineOffset",
    };
    std::vector<std::string_view> names;
    for (SettingKey key : SettingsExport::allKeys())
        names.push_back(SettingsExport::rawValue(key));
    EXPECT_EQ(names, expected);
}

// Each key is declared once: every key has its one setting, names are
// unique, and only Boolean settings are switches.
TEST(SettingsExportKeys, EachKeyIsDeclaredOnce)
{
    std::set<std::string_view> names;
    std::set<SettingKey> keys;
    for (const auto& setting : SettingsExport::settings()) {
        EXPECT_TRUE(names.insert(setting.name()).second) << setting.name();
        EXPECT_TRUE(keys.insert(setting.key).second) << setting.name();
        // Compares addresses, not contents: the lookup must lead back to this very row of the
        // table, neither to a copy nor to a neighbour.
        EXPECT_EQ(&SettingsExport::setting(setting.key), &setting);
        // The rule runs one way. A setting with a switch default must be Boolean, but a setting
        // without one may be of any kind.
        if (setting.switchDefault) {
            EXPECT_EQ(setting.kind, SettingsExport::Kind{SettingsExport::Kind::Bool{}}) << setting.name();
        }
    }
    EXPECT_EQ(keys.size(), SettingsExport::keyCount);
    EXPECT_EQ(SettingsExport::setting(SettingKey::showLocations).switchDefault, std::optional<bool>(true));
    EXPECT_FALSE(SettingsExport::setting(SettingKey::showDeclined).switchDefault.has_value()) << "written by its owner";
}

TEST(SettingsExportKeys, ExpectationTexts)
{
    // These texts are parts of longer sentences: they follow "should be" when the type is wrong
    // and "expected" when the value is out of range. That is why they have no capital and no full
    // stop.
    struct Case {
        SettingKey key;
        const char* text;
    } cases[] = {
        {SettingKey::defaultDurationMinutes, "a whole number from 1 to 1440"},
        {SettingKey::defaultAlertMinutes, "a whole number from -1 to 10080"},
        {SettingKey::agendaDays, "one of 0, 1, 3, 7, 14, 31"},
        {SettingKey::baselineOffset, "a number from -2 to 2"},
        {SettingKey::appearanceTheme, "one of system, light, dark"},
        {SettingKey::nextWindow, "one of 1h, 2h, 3h, 6h, 12h, today"},
        {SettingKey::timeZones, "a list of up to 8 time zones, each with an identifier"},
        {SettingKey::showReminders, "true or false"},
        {SettingKey::clockPattern, "text"},
        {SettingKey::selectedCalendars, "a list of text values"},
        {SettingKey::highlightedWeekdays, "a list of weekday numbers from 1 to 7"},
        {SettingKey::toggleShortcut, "a shortcut with carbonKeyCode and carbonModifiers, or null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SettingsExport::kind(c.key).expectation(), c.text) << SettingsExport::rawValue(c.key);
    }
    // A range made up for the test, since the number setting above has whole limits. Those print
    // as -2 and 2 without decimals, while a limit with a fraction must keep it.
    SettingsExport::Kind fractional{SettingsExport::Kind::Double{-0.5, 2.25}};
    EXPECT_EQ(fractional.expectation(), "a number from -0.5 to 2.25");
}

TEST(SettingsExportErrors, Texts)
{
    EXPECT_EQ(Error::newerVersion(2).description(),
              "This settings file was saved by a newer version (format 2). Update first, then import it.");
    // The key "k" is not a real setting: the factories put key and detail into the sentence as
    // they come, without looking them up.
    EXPECT_EQ(Error::wrongType("k", "true or false").description(), "The setting k should be true or false.");
    EXPECT_EQ(Error::invalidValue("k", "a weekday is listed twice").description(),
              "The setting k is out of range: a weekday is listed twice.");
    EXPECT_EQ(Error::notASettingsFile().description(), "This is not a settings file.");
}

// Every refused document with the exact text the user sees.
TEST(SettingsExportDecode, RejectedDocuments)
{
    // One text serves whatever cannot be recognised as a settings file, from broken JSON to a
    // version of 0. Errors that name a setting appear only once the envelope has been accepted.
    const std::string notAFile = "This is not a settings file.";
    // Some rows decide which of two faults wins. A foreign format with version 2 is reported as no
    // settings file, as its version means nothing here. Nine zones, the last with an empty
    // identifier, are reported by their number and not by the empty name.
    struct Case {
        // Numbers are judged by value, not spelling: version 17.0 counts as 17, while 1.5 is no
        // version. A duration of 9223372036854775808 is one more than a signed 64-bit integer
        // holds, so it is a wrong type and not merely out of range. The nine-zone row cuts the
        // closing bracket off a list of eight and appends one entry.
        std::string data;
        // Out-of-range messages for single values end with what was found: 1e300 is shown as
        // 1e+300, and an empty text leaves nothing between "found" and the full stop. The weekday
        // list names the expected range without repeating the value.
        std::string message;
    } cases[] = {
        // Not JSON, or not an object.
        {"", notAFile},
        {"not json", notAFile},
        {"{\"format\":\"vantrel-settings\",", notAFile},
        {"[]", notAFile},
        {"\"vantrel-settings\"", notAFile},
        {"null", notAFile},
        // The format comes before the version.
        {R"({"version":1,"settings":{}})", notAFile},
        {R"({"format":1,"version":1})", notAFile},
        {R"({"format":"Vantrel-Settings","version":1})", notAFile},
        {R"({"format":"other","version":2})", notAFile},
        // Versions.
        {R"({"format":"vantrel-settings","version":2})",
         "This settings file was saved by a newer version (format 2). Update first, then import it."},
        {R"({"format":"vantrel-settings","version":17.0})",
         "This settings file was saved by a newer version (format 17). Update first, then import it."},
        {R"({"format":"vantrel-settings","version":0})", notAFile},
        {R"({"format":"vantrel-settings","version":-1})", notAFile},
        {R"({"format":"vantrel-settings","version":"1"})", notAFile},
        {R"({"format":"vantrel-settings","version":1.5})", notAFile},
        {R"({"format":"vantrel-settings","version":true})", notAFile},
        {R"({"format":"vantrel-settings","version":1e300})", notAFile},
        {R"({"format":"vantrel-settings","version":18446744073709551615})", notAFile},
        {R"({"format":"vantrel-settings"})", notAFile},
        // The settings member.
        {fileWith("[]"), notAFile},
        {fileWith("3"), notAFile},
        {fileWith("\"x\""), notAFile},
        {fileWith("true"), notAFile},
        // Wrong types.
        {fileWith(R"({"calendars.agendaDays":"7"})"),
         "The setting calendars.agendaDays should be one of 0, 1, 3, 7, 14, 31."},
        {fileWith(R"({"calendars.showReminders":1})"), "The setting calendars.showReminders should be true or false."},
        {fileWith(R"({"calendars.showReminders":"true"})"),
         "The setting calendars.showReminders should be true or false."},
        {fileWith(R"({"composer.defaultDurationMinutes":1.5})"),
         "The setting composer.defaultDurationMinutes should be a whole number from 1 to 1440."},
        {fileWith(R"({"composer.defaultDurationMinutes":9223372036854775808})"),
         "The setting composer.defaultDurationMinutes should be a whole number from 1 to 1440."},
        {fileWith(R"({"composer.defaultDurationMinutes":null})"),
         "The setting composer.defaultDurationMinutes should be a whole number from 1 to 1440."},
        {fileWith(R"({"menubar.text.baselineOffset":"1"})"),
         "The setting menubar.text.baselineOffset should be a number from -2 to 2."},
        {fileWith(R"({"appearanceTheme":2})"), "The setting appearanceTheme should be one of system, light, dark."},
        {fileWith(R"({"calendars.defaultCalendar":5})"), "The setting calendars.defaultCalendar should be text."},
        {fileWith(R"({"calendars.selected":["a",1]})"),
         "The setting calendars.selected should be a list of text values."},
        {fileWith(R"({"calendars.selected":"a"})"), "The setting calendars.selected should be a list of text values."},
        {fileWith(R"({"appearance.highlightedWeekdays":[1,2.5]})"),
         "The setting appearance.highlightedWeekdays should be a list of weekday numbers from 1 to 7."},
        {fileWith(R"({"appearance.timeZones":[{"label":"x"}]})"),
         "The setting appearance.timeZones should be a list of up to 8 time zones, each with an identifier."},
        {fileWith(R"({"appearance.timeZones":[{"identifier":"UTC","label":3}]})"),
         "The setting appearance.timeZones should be a list of up to 8 time zones, each with an identifier."},
        {fileWith(R"({"appearance.timeZones":["UTC"]})"),
         "The setting appearance.timeZones should be a list of up to 8 time zones, each with an identifier."},
        {fileWith(R"({"general.shortcut.toggle":{"carbonKeyCode":8}})"),
         "The setting general.shortcut.toggle should be a shortcut with carbonKeyCode and carbonModifiers, or null."},
        {fileWith(R"({"general.shortcut.toggle":{"carbonKeyCode":8,"carbonModifiers":"x"}})"),
         "The setting general.shortcut.toggle should be a shortcut with carbonKeyCode and carbonModifiers, or null."},
        {fileWith(R"({"general.shortcut.toggle":false})"),
         "The setting general.shortcut.toggle should be a shortcut with carbonKeyCode and carbonModifiers, or null."},
        // Out of range, one per kind.
        {fileWith(R"({"calendars.agendaDays":5})"),
         "The setting calendars.agendaDays is out of range: expected one of 0, 1, 3, 7, 14, 31, found 5."},
        {fileWith(R"({"composer.defaultDurationMinutes":0})"),
         "The setting composer.defaultDurationMinutes is out of range: expected a whole number from 1 to 1440, "
         "found 0."},
        {fileWith(R"({"composer.defaultAlertMinutes":-2})"),
         "The setting composer.defaultAlertMinutes is out of range: expected a whole number from -1 to 10080, "
         "found -2."},
        {fileWith(R"({"appearance.gridRows":11})"),
         "The setting appearance.gridRows is out of range: expected a whole number from 6 to 10, found 11."},
        {fileWith(R"({"menubar.text.baselineOffset":2.5})"),
         "The setting menubar.text.baselineOffset is out of range: expected a number from -2 to 2, found 2.5."},
        {fileWith(R"({"menubar.text.baselineOffset":-3})"),
         "The setting menubar.text.baselineOffset is out of range: expected a number from -2 to 2, found -3."},
        {fileWith(R"({"menubar.text.baselineOffset":1e300})"),
         "The setting menubar.text.baselineOffset is out of range: expected a number from -2 to 2, found 1e+300."},
        {fileWith(R"({"appearanceTheme":"Dark"})"),
         "The setting appearanceTheme is out of range: expected one of system, light, dark, found Dark."},
        {fileWith(R"({"menubar.next.window":""})"),
         "The setting menubar.next.window is out of range: expected one of 1h, 2h, 3h, 6h, 12h, today, found ."},
        {fileWith(R"({"appearance.highlightedWeekdays":[1,8]})"),
         "The setting appearance.highlightedWeekdays is out of range: expected a list of weekday numbers from 1 "
         "to 7."},
        {fileWith(R"({"appearance.highlightedWeekdays":[0]})"),
         "The setting appearance.highlightedWeekdays is out of range: expected a list of weekday numbers from 1 "
         "to 7."},
        {fileWith(R"({"appearance.highlightedWeekdays":[2,2]})"),
         "The setting appearance.highlightedWeekdays is out of range: a weekday is listed twice."},
        {fileWith(R"({"appearance.timeZones":)" + zonesJSON(8).substr(0, zonesJSON(8).size() - 1) +
                  R"(,{"identifier":""}]})"),
         "The setting appearance.timeZones is out of range: expected a list of up to 8 time zones, each with an "
         "identifier, found 9."},
        {fileWith(R"({"appearance.timeZones":[{"identifier":"UTC"},{"identifier":""}]})"),
         "The setting appearance.timeZones is out of range: a time zone has an empty identifier."},
        {fileWith(R"({"appearance.timeZones":[{"identifier":"UTC","label":"a"},{"identifier":"UTC","label":"b"}]})"),
         "The setting appearance.timeZones is out of range: a time zone is listed twice."},
        // Nesting deeper than any settings file, even inside an ignored member.
        {fileWith(R"({"future":)" + std::string(200, '[') + std::string(200, ']') + "}"), notAFile},
        {std::string(100000, '['), notAFile},
    };
    // The list nested 200 deep is well-formed JSON under an unknown key, and unknown keys are
    // otherwise skipped, so its depth alone gets it refused.
    for (const auto& c : cases) {
        auto error = decodeError(c.data);
        // Fatal, because the next line dereferences the error.
        ASSERT_TRUE(error.has_value()) << c.data;
        EXPECT_EQ(error->description(), c.message) << c.data;
    }
}

TEST(SettingsExportDecode, ErrorCasesCarryKeyAndDetail)
{
    auto e = decodeError(fileWith(R"({"calendars.agendaDays":5})"));
    ASSERT_TRUE(e);
    // Compares whole errors built by the factories, so the kind, the key and the detail all have
    // to match, not just the sentence made from them.
    EXPECT_EQ(*e, Error::invalidValue("calendars.agendaDays", "expected one of 0, 1, 3, 7, 14, 31, found 5"));
    EXPECT_EQ(*decodeError(R"({"format":"vantrel-settings","version":3})"), Error::newerVersion(3));
    EXPECT_EQ(decodeError("{}")->errorCase(), Error::Case::notASettingsFile);
}

TEST(SettingsExportDecode, FirstErrorFollowsDeclarationOrderNotFileOrder)
{
    // gridRows is declared before baselineOffset, agendaDays before both.
    const std::string a = fileWith(R"({"menubar.text.baselineOffset":9,"appearance.gridRows":99})");
    const std::string b = fileWith(R"({"appearance.gridRows":99,"menubar.text.baselineOffset":9})");
    // Both files hold the same two faults in opposite order. If the file's order decided, the
    // first would name menubar.text.baselineOffset here.
    EXPECT_EQ(decodeError(a)->key(), "appearance.gridRows");
    EXPECT_EQ(decodeError(b)->key(), "appearance.gridRows");
    // Mixes two kinds of error: the wrong type in agendaDays is reported because that key is
    // declared earlier, although it stands second in the text.
    const std::string c = fileWith(R"({"appearance.gridRows":99,"calendars.agendaDays":"x"})");
    EXPECT_EQ(*decodeError(c), Error::wrongType("calendars.agendaDays", "one of 0, 1, 3, 7, 14, 31"));
}

TEST(SettingsExportDecode, EmptyAndMissingSettings)
{
    // An absent, null or empty settings member means there is nothing to import and is accepted,
    // whereas a list or a number there is refused. Version 1.0 counts as 1.
    for (const std::string& data : {std::string(R"({"format":"vantrel-settings","version":1})"), fileWith("null"),
                                    fileWith("{}"), std::string(R"({"format":"vantrel-settings","version":1.0})")}) {
        const auto doc = decodeOK(data);
        EXPECT_TRUE(doc.values.empty()) << data;
        EXPECT_FALSE(doc.exportedAt) << data;
        EXPECT_FALSE(doc.appVersion) << data;
    }
}

TEST(SettingsExportDecode, UnknownMembersAreSkipped)
{
    // Two of the unknown names differ from real ones only in case, and their values would be wrong
    // types for the real settings. Matching names loosely would therefore give an error here and
    // not just an extra value.
    const auto doc = decodeOK(R"({"format":"vantrel-settings","version":1,"extra":[1,2],
        "settings":{"calendars.futureThing":5,"calendars.ShowReminders":"no","appearancetheme":7,
                    "calendars.showReminders":true,"":null}})");
    ASSERT_EQ(doc.values.size(), 1u);
    EXPECT_EQ(doc.boolValue(SettingKey::showReminders), true);
}

TEST(SettingsExportDecode, ExtraMembersInsideValuesAreIgnored)
{
    const auto doc = decodeOK(fileWith(
        R"({"general.shortcut.toggle":{"carbonKeyCode":8.0,"carbonModifiers":256,"name":"x"},
            "appearance.timeZones":[{"identifier":"UTC","label":null,"colour":"red"}]})"));
    // The key code written as 8.0 is taken as the whole number 8, and extra members such as "name"
    // are dropped.
    EXPECT_EQ(doc.value(SettingKey::toggleShortcut), Value::ofShortcut(SettingsExport::Shortcut{8, 256}));
    // A null label reads the same as no label, so the entry equals one built without it.
    EXPECT_EQ(doc.timeZonesValue(SettingKey::timeZones), std::vector<TimeZoneSet::Entry>{zone("UTC")});
}

TEST(SettingsExportDecode, ValueForms)
{
    const auto doc = decodeOK(fileWith(R"({
        "general.shortcut.toggle": null,
        "composer.defaultDurationMinutes": 30.0,
        "menubar.text.baselineOffset": 1,
        "appearance.highlightedWeekdays": [],
        "appearance.timeZones": [],
        "calendars.selected": ["b", "b"]
    })"));
    // Null is a value for this setting: it means no shortcut and is stored, unlike a key that is
    // absent from the file. For a duration, null is refused as a wrong type.
    EXPECT_EQ(doc.value(SettingKey::toggleShortcut), Value::ofShortcut(std::nullopt));
    EXPECT_EQ(doc.value(SettingKey::defaultDurationMinutes), Value::ofInt(30));
    // A whole number for a number key is held as an int; the reader converts it.
    EXPECT_EQ(doc.value(SettingKey::baselineOffset), Value::ofInt(1));
    EXPECT_EQ(doc.doubleValue(SettingKey::baselineOffset), 1.0);
    // An empty list is a stored value, so the reader returns an empty vector. An absent key would
    // give an empty optional.
    EXPECT_EQ(doc.intsValue(SettingKey::highlightedWeekdays), std::vector<std::int64_t>{});
    EXPECT_EQ(doc.timeZonesValue(SettingKey::timeZones), std::vector<TimeZoneSet::Entry>{});
    // Repeats are allowed in text lists, while a repeated weekday or time zone is an error.
    EXPECT_EQ(doc.stringsValue(SettingKey::selectedCalendars), (std::vector<std::string>{"b", "b"}));

    const auto fraction = decodeOK(fileWith(R"({"menubar.text.baselineOffset":-1.75})"));
    EXPECT_EQ(fraction.value(SettingKey::baselineOffset), Value::ofDouble(-1.75));
}

TEST(SettingsExportDecode, EnvelopeExtrasNeverFail)
{
    // An empty seconds field means the file must still decode, just without a time. The first
    // three rows name one instant: 10:15 at +01:00 and 04:15 at -0500 are both 09:15 UTC.
    // Fractions of a second and 30 February are dropped, not rounded or carried into March.
    struct Case {
        std::string exportedAt;
        std::optional<std::int64_t> seconds;
    } cases[] = {
        {R"("2025-01-31T09:15:00Z")", 1738314900},
        {R"("2025-01-31T10:15:00+01:00")", 1738314900},
        {R"("2025-01-31T04:15:00-0500")", 1738314900},
        {R"("2025-01-31T09:15:00.250Z")", std::nullopt},
        {R"("2025-02-30T09:15:00Z")", std::nullopt},
        {R"("yesterday")", std::nullopt},
        {"1738314900", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        // The version given as the number 3 rides along in each row: it is ignored because it is
        // not text, and must not stop the file from being read.
        const auto doc =
            decodeOK(R"({"format":"vantrel-settings","version":1,"appVersion":3,"exportedAt":)" + c.exportedAt + "}");
        EXPECT_FALSE(doc.appVersion);
        if (c.seconds) {
            ASSERT_TRUE(doc.exportedAt) << c.exportedAt;
            EXPECT_EQ(wholeSecondsSince1970(*doc.exportedAt), *c.seconds);
        } else {
            EXPECT_FALSE(doc.exportedAt) << c.exportedAt;
        }
    }
    // The version is free text and is kept whole, spaces included.
    const auto named = decodeOK(R"({"format":"vantrel-settings","version":1,"appVersion":"2.0 build 7"})");
    EXPECT_EQ(named.appVersion, "2.0 build 7");
}

TEST(SettingsExportEncode, RoundTripOfEveryKey)
{
    const auto doc = fullDocument();
    // Stops the test when a newly declared key has no value in fullDocument(); the round trip
    // alone would pass without covering it.
    ASSERT_EQ(doc.values.size(), SettingsExport::keyCount);
    const auto text = encodeOK(doc);
    EXPECT_EQ(decodeOK(text), doc);
    // And each key on its own.
    for (const auto& [key, value] : doc.values) {
        // A document with a single value and neither time nor app version, so a failure is tied to
        // that one key.
        SettingsExport one({{key, value}}, std::nullopt, std::nullopt);
        EXPECT_EQ(decodeOK(encodeOK(one)), one) << SettingsExport::rawValue(key);
    }
}

TEST(SettingsExportEncode, WholeDoublesComeBackAsIntsAndTimesAreCutToSeconds)
{
    SettingsExport doc;
    // A whole double is written as 2 and read back as an int, so this document does not equal the
    // one that returns. Readers should use doubleValue(), which accepts both forms.
    doc.setValue(SettingKey::baselineOffset, Value::ofDouble(2.0));
    // The 987 milliseconds must be cut off, not rounded: rounding would give 09:15:01.
    doc.exportedAt = instantFromMilliseconds(1738314900987);
    const auto text = encodeOK(doc);
    // The line break right after the 2 is part of the search, because without it 2.0 would match
    // as well.
    EXPECT_NE(text.find("\"menubar.text.baselineOffset\": 2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"exportedAt\": \"2025-01-31T09:15:00Z\""), std::string::npos) << text;
    const auto back = decodeOK(text);
    EXPECT_EQ(back.value(SettingKey::baselineOffset), Value::ofInt(2));
    EXPECT_EQ(back.exportedAt, instantFromMilliseconds(1738314900000));
}

TEST(SettingsExportEncode, DocumentShape)
{
    SettingsExport doc;
    // A cleared shortcut has to appear in the file as null. Leaving it out would say nothing about
    // the setting instead of clearing it.
    doc.setValue(SettingKey::toggleShortcut, Value::ofShortcut(std::nullopt));
    doc.setValue(SettingKey::timeZones, Value::ofTimeZones({zone("America/Argentina/Buenos_Aires")}));
    doc.setValue(SettingKey::appearanceTheme, Value::ofString("light"));
    const auto text = encodeOK(doc);
    const auto parsed = json::parse(text);
    EXPECT_EQ(parsed["format"], "vantrel-settings");
    // Checks the stored type separately, because nlohmann::json treats 1 and 1.0 as equal and the
    // next line would accept either.
    EXPECT_TRUE(parsed["version"].is_number_integer());
    EXPECT_EQ(parsed["version"], 1);
    EXPECT_FALSE(parsed.contains("exportedAt"));
    EXPECT_FALSE(parsed.contains("appVersion"));
    EXPECT_TRUE(parsed["settings"]["general.shortcut.toggle"].is_null());
    EXPECT_FALSE(parsed["settings"]["appearance.timeZones"][0].contains("label"));
    // Forward slashes are not escaped; members are sorted and pretty-printed.
    EXPECT_NE(text.find("America/Argentina/Buenos_Aires"), std::string::npos);
    EXPECT_LT(text.find("\"format\""), text.find("\"settings\""));
    EXPECT_LT(text.find("\"settings\""), text.find("\"version\""));
    // The theme was set last and is written first, so the order comes from the names and not from
    // the calls.
    EXPECT_LT(text.find("\"appearanceTheme\""), text.find("\"general.shortcut.toggle\""));
    // A line break and two spaces before the member show the indentation of the top level.
    EXPECT_NE(text.find("\n  \"format\""), std::string::npos);
}

TEST(SettingsExportEncode, InvalidValuesProduceNoData)
{
    struct Case {
        SettingKey key;
        // Values built in code can hold what a JSON file cannot. NaN compares false with both
        // limits, so a check for "below or above" alone would let it through, and the byte 0xff
        // does not occur in UTF-8, so that text is reported as a wrong type.
        Value value;
        Error error;
    } cases[] = {
        {SettingKey::gridRows, Value::ofInt(11),
         Error::invalidValue("appearance.gridRows", "expected a whole number from 6 to 10, found 11")},
        {SettingKey::defaultDurationMinutes, Value::ofInt(1441),
         Error::invalidValue("composer.defaultDurationMinutes", "expected a whole number from 1 to 1440, found 1441")},
        {SettingKey::gridRows, Value::ofString("7"),
         Error::wrongType("appearance.gridRows", "a whole number from 6 to 10")},
        {SettingKey::showMonth, Value::ofInt(1), Error::wrongType("menubar.icon.showMonth", "true or false")},
        {SettingKey::baselineOffset, Value::ofDouble(std::numeric_limits<double>::quiet_NaN()),
         Error::invalidValue("menubar.text.baselineOffset", "expected a number from -2 to 2, found nan")},
        {SettingKey::baselineOffset, Value::ofDouble(std::numeric_limits<double>::infinity()),
         Error::invalidValue("menubar.text.baselineOffset", "expected a number from -2 to 2, found inf")},
        {SettingKey::clockPattern, Value::ofString("bad \xff byte"), Error::wrongType("menubar.clock.pattern", "text")},
        {SettingKey::timeZones, Value::ofTimeZones({zone("UTC"), zone("UTC")}),
         Error::invalidValue("appearance.timeZones", "a time zone is listed twice")},
    };
    for (const auto& c : cases) {
        SettingsExport doc;
        // A valid setting stands beside the bad one: a single bad value must refuse the whole
        // document and not produce a file without it.
        doc.setValue(SettingKey::appearanceTheme, Value::ofString("dark"));
        doc.setValue(c.key, c.value);
        auto result = doc.encode();
        ASSERT_TRUE(std::holds_alternative<Error>(result)) << SettingsExport::rawValue(c.key);
        EXPECT_EQ(std::get<Error>(result), c.error);
        // validate() must give the same error as encode(), so a value can be checked beforehand
        // with the same outcome.
        EXPECT_EQ(SettingsExport::validate(c.value, c.key), c.error);
    }
}

TEST(SettingsExportValues, SubscriptAndTypedReaders)
{
    SettingsExport doc;
    EXPECT_EQ(doc.value(SettingKey::gridRows), std::nullopt);
    doc.setValue(SettingKey::gridRows, Value::ofInt(7));
    doc.setValue(SettingKey::clockPattern, Value::ofString("HH:mm"));
    EXPECT_EQ(doc.intValue(SettingKey::gridRows), 7);
    // An int can be read as a double, since whole numbers are held as ints. There is no such
    // conversion to text: the next line gets nothing.
    EXPECT_EQ(doc.doubleValue(SettingKey::gridRows), 7.0);
    EXPECT_EQ(doc.stringValue(SettingKey::gridRows), std::nullopt);
    EXPECT_EQ(doc.boolValue(SettingKey::clockPattern), std::nullopt);
    EXPECT_EQ(doc.stringValue(SettingKey::clockPattern), "HH:mm");
    // Setting an empty optional removes the entry, which is why one value is left below.
    doc.setValue(SettingKey::gridRows, std::nullopt);
    EXPECT_EQ(doc.value(SettingKey::gridRows), std::nullopt);
    EXPECT_EQ(doc.values.size(), 1u);

    const auto a = fullDocument();
    auto b = fullDocument();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // This is a change only while the default of showMonth is false, because fullDocument() stores
    // the opposite of the default. Should that default change, the value here has to change too.
    b.setValue(SettingKey::showMonth, Value::ofBool(false));
    EXPECT_NE(a, b);
    // The kind of number is part of equality, so 1 and 1.0 are different values even though
    // doubleValue() reads both as 1.0.
    EXPECT_NE(Value::ofInt(1), Value::ofDouble(1.0));
}

TEST(SettingsExportFile, SizeLimit)
{
    // The limit is 1024 times 1024 bytes and belongs to the allowed sizes; one byte more is too
    // large.
    EXPECT_FALSE(SettingsExport::exceedsSizeLimit(1'048'576));
    EXPECT_TRUE(SettingsExport::exceedsSizeLimit(1'048'577));
}

TEST(SettingsExportFile, BoundedReadStopsPastTheLimit)
{
    // An endless source: reading must stop right after the limit.
    std::uint64_t served = 0;
    // Follows the contract of a source: fill at most capacity bytes and return how many were
    // written, with 0 for the end and an empty optional for a failure. This one fills the buffer
    // completely and never ends.
    auto endless = [&](char* buffer, std::size_t capacity) -> std::optional<std::size_t> {
        std::memset(buffer, ' ', capacity);
        served += capacity;
        return capacity;
    };
    const auto endlessRead = SettingsExport::readBounded(endless);
    EXPECT_EQ(endlessRead.status, SettingsExport::BoundedRead::Status::tooLarge);
    EXPECT_TRUE(endlessRead.data.empty());
    // One byte past the limit is needed to tell a file of exactly that size from a longer one.
    // Since this source serves whatever it is asked for, the last request must be cut down to land
    // on this number.
    EXPECT_EQ(served, SettingsExport::maximumFileSize + 1);
}

TEST(SettingsExportFile, BoundedReadAcceptsExactlyTheLimit)
{
    // A valid file padded with white space to exactly the limit, served in odd-sized pieces.
    std::string file = fileWith(R"({"appearance.gridRows":8})");
    const std::size_t body = file.size();
    // JSON allows white space after the value, so the padded file must still decode.
    file.append(SettingsExport::maximumFileSize - body, ' ');
    // Builds a source that remembers its position between calls, hence mutable. It refers to the
    // string without copying it, so the string has to outlive the reader.
    auto serve = [](const std::string& source) {
        return
            [&source, pos = std::size_t{0}](char* buffer, std::size_t capacity) mutable -> std::optional<std::size_t> {
                // Takes the smallest of the free space, the rest of the text and 7777 bytes. A
                // short piece must not be mistaken for the end; that comes when the rest is 0 and
                // so n is 0.
                const std::size_t n = std::min({capacity, source.size() - pos, std::size_t{7777}});
                std::memcpy(buffer, source.data() + pos, n);
                pos += n;
                return n;
            };
    };
    const auto read = SettingsExport::readBounded(serve(file));
    ASSERT_EQ(read.status, SettingsExport::BoundedRead::Status::complete);
    EXPECT_EQ(read.data, file);
    EXPECT_EQ(decodeOK(read.data).intValue(SettingKey::gridRows), 8);

    std::string tooBig = file + " ";
    EXPECT_EQ(SettingsExport::readBounded(serve(tooBig)).status, SettingsExport::BoundedRead::Status::tooLarge);

    // An empty optional reports a read error, which must not pass for the 0 that ends a file.
    auto failing = [](char*, std::size_t) -> std::optional<std::size_t> { return std::nullopt; };
    EXPECT_EQ(SettingsExport::readBounded(failing).status, SettingsExport::BoundedRead::Status::failed);
}

TEST(SettingsExportTimestamp, FormatAndParse)
{
    EXPECT_EQ(SettingsExport::formatTimestamp(instantFromWholeSeconds(1738314900)), "2025-01-31T09:15:00Z");
    // One millisecond before 1970 belongs to the second before it. Cutting towards zero would give
    // 1970-01-01T00:00:00Z, so formatting has to round down.
    EXPECT_EQ(SettingsExport::formatTimestamp(instantFromMilliseconds(-1)), "1969-12-31T23:59:59Z");
    EXPECT_EQ(SettingsExport::parseTimestamp("1969-12-31T23:59:59Z"), instantFromWholeSeconds(-1));
    // The whole text has to match: seconds and a zone are required, and nothing may follow. "+025"
    // has the four characters of a year but is refused because of its sign, and hour 24 and month
    // 13 are not carried over.
    for (const char* bad :
         {"", "2025-01-31", "2025-01-31T09:15Z", "2025-01-31 09:15:00Z", "2025-01-31T24:00:00Z", "2025-13-01T00:00:00Z",
          "2025-01-31T09:15:00", "2025-01-31T09:15:00+1", "+025-01-31T09:15:00Z", "2025-01-31T09:15:00Zjunk"}) {
        EXPECT_EQ(SettingsExport::parseTimestamp(bad), std::nullopt) << bad;
    }
}

// Random and mutated input never crashes; whatever decodes re-encodes to the same document.
TEST(SettingsExportFuzz, RandomInputIsHandled)
{
    // The fixed seed repeats the same inputs on each run, so a failure can be reproduced. Taking
    // remainders of the raw numbers, and not using the library's distributions, keeps the sequence
    // the same across standard libraries.
    std::mt19937_64 rng(0x5E77);
    const std::string seed = encodeOK(fullDocument());
    // Mostly characters that JSON is made of, so that a good part of the edits leaves text that
    // still parses and reaches the checks on the settings.
    const std::string alphabet = "{}[]\",:0123456789.-+eE truefalsnl\\/u";
    int decoded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string data = seed;
        const int edits = 1 + static_cast<int>(rng() % 6);
        // Makes one to six edits. The check for an empty text guards the remainder below against a
        // division by zero, as edits can erase characters.
        for (int e = 0; e < edits && !data.empty(); ++e) {
            const std::size_t pos = rng() % data.size();
            switch (rng() % 4) {
            case 0:
                data[pos] = alphabet[rng() % alphabet.size()];
                break;
            case 1:
                // Removes one to eight characters; near the end, erase() stops at the last one.
                data.erase(pos, 1 + rng() % 8);
                break;
            case 2:
                data.insert(pos, 1, alphabet[rng() % alphabet.size()]);
                break;
            default:
                data[pos] = static_cast<char>(rng() & 0xFF);
                break;
            }
        }
        // Every tenth round throws the edited text away and uses 0 to 63 random bytes instead, to
        // try input that does not resemble a settings file.
        if (round % 10 == 0) {
            data.resize(rng() % 64);
            for (auto& ch : data)
                ch = static_cast<char>(rng() & 0xFF);
        }
        auto result = SettingsExport::decode(data);
        if (auto* doc = std::get_if<SettingsExport>(&result)) {
            ++decoded;
            auto again = doc->encode();
            // Whatever decode() accepts must also pass the checks in encode(), so both have to
            // apply the same rules to values.
            ASSERT_TRUE(std::holds_alternative<std::string>(again));
            auto back = SettingsExport::decode(std::get<std::string>(again));
            ASSERT_TRUE(std::holds_alternative<SettingsExport>(back));
            // A document that came from a file must return unchanged, so decoding has to settle on
            // the form of a value the first time.
            EXPECT_EQ(std::get<SettingsExport>(back), *doc);
        } else {
            EXPECT_FALSE(std::get<Error>(result).description().empty());
        }
    }
    // Without at least one decoded document, the checks of the round trip above would not have run
    // at all.
    EXPECT_GT(decoded, 0);
}

} // namespace VANTREL_TEST_FILE
} // namespace
