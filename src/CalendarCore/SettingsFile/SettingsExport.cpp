/*
 * Turns a collection of settings into a versioned JSON document and back, checking each value
 * against limits taken from the settings schema. Decoding parses with a nesting limit, checks
 * format and version, then passes each known member through readValue for its shape and validate
 * for its range, stopping at the first error. Encoding runs the same validate before it writes a
 * value. Both directions look kinds up in one table, built from the schema on first use and
 * reached through an index by key. Reading bytes under a size limit is a separate step:
 * readBounded does not parse, and decode does not call it.
 */
#include "CalendarCore/SettingsFile/SettingsExport.h"

#include "CalendarCore/Support/JsonSupport.h"
#include "CalendarCore/Support/UntrustedText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace vantrel {

namespace {

using json = nlohmann::json;
using Kind = SettingsExport::Kind;
using Value = SettingsExport::Value;
using Error = SettingsExport::Error;

// The result depends on the order of the calls, so two equal objects must feed in the same parts
// in the same order to get the same hash.
std::size_t hashCombine(std::size_t seed, std::size_t h)
{
    return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

template <typename T>
std::size_t standardHash(const T& v)
{
    // std::hash is only required to be stable within one run of the program, so hashes built on it
    // must not be stored or sent elsewhere.
    return std::hash<T>{}(v);
}

std::string decimal(std::int64_t v)
{
    return std::to_string(v);
}

// The shortest decimal text that reads back as the same double.
std::string shortestDecimal(double v)
{
    // Handled before to_chars so that the wording does not vary with the standard library; a NaN
    // with its sign bit set also reads "nan".
    if (std::isnan(v))
        return "nan";
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    // The shortest form of a double takes at most 24 characters, as in -1.7976931348623157e+308,
    // so the buffer cannot run out and the error code needs no check. to_chars writes no
    // terminating zero, which is why the end comes from res.ptr.
    return std::string(buf, res.ptr);
}

// A whole bound as an integer, any other in its shortest decimal form.
std::string plain(double v)
{
    // Below 9.0e15, which is just under 2^53, whole doubles are exact and the cast cannot
    // overflow. So 24.0 gives "24", 0.5 gives "0.5", and 1e300 falls through to "1e+300".
    if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 9.0e15) {
        return decimal(static_cast<std::int64_t>(v));
    }
    return shortestDecimal(v);
}

// Calls text once for each item, in order. An empty list gives an empty string and a single item
// gets no separator.
template <typename T, typename F>
std::string joined(const std::vector<T>& items, F&& text)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += text(items[i]);
    }
    return out;
}

// Whether the text is well-formed UTF-8 (what a JSON string can hold).
bool isValidUTF8(std::string_view s)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        std::uint32_t cp = 0;
        // The lead byte fixes the sequence length. C0 and C1 are left out because they could only
        // start overlong forms, F5 and above because they would pass U+10FFFF, and 80 to BF
        // because they are continuation bytes.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The whole sequence must lie inside the text before its bytes are read. With E2 as the
        // second to last byte, i is n - 2 and extra is 2, so the sum reaches n and the text is
        // refused.
        if (i + static_cast<std::size_t>(extra) >= n)
            return false;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((cc & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds its low six bits to the code point.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms and surrogates. E0 80 AF decodes to 0x2F, below the 0x800 a
        // three-byte form must reach, and ED A0 80 decodes to the surrogate D800. Two-byte
        // overlong forms were already stopped at the lead byte.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

// A JSON number that is a whole number fitting a signed 64-bit integer: an
// integer, or a float with no fractional part (1.0 counts, 1.5 does not).
std::optional<std::int64_t> wholeNumber(const json& j)
{
    // is_number_integer is also true for unsigned numbers, and the parser stores non-negative
    // integers as unsigned. Those are left to the next branch, which checks their upper bound
    // before converting.
    if (j.is_number_integer() && !j.is_number_unsigned())
        return j.get<std::int64_t>();
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (j.is_number_float()) {
        const double d = j.get<double>();
        // 2^63 is exactly representable; every double below it in magnitude
        // with no fraction converts without overflow.
        constexpr double limit = 9223372036854775808.0;
        // The range is half open because a signed 64-bit integer can hold -2^63 but not 2^63.
        // Casting a double outside that range, or a NaN, would be undefined behaviour.
        if (!std::isfinite(d) || std::trunc(d) != d || d >= limit || d < -limit)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    }
    return std::nullopt;
}

// Checks only the JSON shape the kind calls for and builds the matching Value; ranges, choices and
// duplicates are left to validate. An empty result means the wrong type, which decode reports
// together with the kind's expectation.
std::optional<Value> readValue(const Kind& kind, const json& j)
{
    return std::visit(
        [&](const auto& k) -> std::optional<Value> {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, Kind::Int> || std::is_same_v<K, Kind::IntChoice>) {
                if (auto n = wholeNumber(j))
                    return Value::ofInt(*n);
                return std::nullopt;
            } else if constexpr (std::is_same_v<K, Kind::Double>) {
                // Both 2 and 2.0 become an integer Value here, so code that reads a Double setting
                // must accept either form, as validate and doubleValue do. A whole number too
                // large for 64 bits, such as 1e300, falls through and stays a double.
                if (auto n = wholeNumber(j))
                    return Value::ofInt(*n);
                if (j.is_number())
                    return Value::ofDouble(j.get<double>());
                return std::nullopt;
            } else if constexpr (std::is_same_v<K, Kind::StringChoice> || std::is_same_v<K, Kind::String>) {
                if (j.is_string())
                    return Value::ofString(j.get<std::string>());
                return std::nullopt;
            } else if constexpr (std::is_same_v<K, Kind::StringList>) {
                if (!j.is_array())
                    return std::nullopt;
                std::vector<std::string> out;
                out.reserve(j.size());
                for (const auto& e : j) {
                    // One element of the wrong type refuses the whole list; it is not dropped,
                    // which would silently change the setting.
                    if (!e.is_string())
                        return std::nullopt;
                    out.push_back(e.get<std::string>());
                }
                return Value::ofStrings(std::move(out));
            } else if constexpr (std::is_same_v<K, Kind::WeekdayList>) {
                if (!j.is_array())
                    return std::nullopt;
                std::vector<std::int64_t> out;
                out.reserve(j.size());
                for (const auto& e : j) {
                    // Goes through wholeNumber, so 3.0 is taken as 3 while 3.5 or "3" refuses the
                    // list. The limits from 1 to 7 are not checked here.
                    auto n = wholeNumber(e);
                    if (!n)
                        return std::nullopt;
                    out.push_back(*n);
                }
                return Value::ofInts(std::move(out));
            } else if constexpr (std::is_same_v<K, Kind::TimeZones>) {
                if (!j.is_array())
                    return std::nullopt;
                std::vector<TimeZoneSet::Entry> out;
                out.reserve(j.size());
                for (const auto& e : j) {
                    if (!e.is_object())
                        return std::nullopt;
                    auto id = e.find("identifier");
                    if (id == e.end() || !id->is_string())
                        return std::nullopt;
                    TimeZoneSet::Entry entry;
                    entry.identifier = id->get<std::string>();
                    auto label = e.find("label");
                    // A missing label and a null label both mean no label; a label of another type
                    // refuses the whole list.
                    if (label != e.end() && !label->is_null()) {
                        if (!label->is_string())
                            return std::nullopt;
                        entry.label = label->get<std::string>();
                    }
                    out.push_back(std::move(entry));
                }
                return Value::ofTimeZones(std::move(out));
            } else if constexpr (std::is_same_v<K, Kind::Bool>) {
                if (j.is_boolean())
                    return Value::ofBool(j.get<bool>());
                return std::nullopt;
            } else {
                static_assert(std::is_same_v<K, Kind::Shortcut>);
                // Null is a real value here, a setting with no shortcut. It returns a filled
                // optional that holds an empty shortcut, unlike the bare nullopt below, which
                // means the wrong type.
                if (j.is_null())
                    return Value::ofShortcut(std::nullopt);
                if (!j.is_object())
                    return std::nullopt;
                auto code = j.find("carbonKeyCode");
                auto mods = j.find("carbonModifiers");
                // Both members are required, since half a shortcut has no meaning. Further members
                // of the object are ignored.
                if (code == j.end() || mods == j.end())
                    return std::nullopt;
                auto c = wholeNumber(*code);
                auto m = wholeNumber(*mods);
                if (!c || !m)
                    return std::nullopt;
                return Value::ofShortcut(SettingsExport::Shortcut{*c, *m});
            }
        },
        kind.accepts);
}

// The counterpart of readValue: each stored type is written in the shape that readValue accepts
// for it. The static_assert in the last branch breaks the build if a new stored type is added
// without a case here.
json writeValue(const Value& value)
{
    return std::visit(
        [](const auto& v) -> json {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, bool>) {
                return json(v);
            } else if constexpr (std::is_same_v<V, std::int64_t>) {
                return json(v);
            } else if constexpr (std::is_same_v<V, double>) {
                // Whole numbers are written as integers ("2", not "2.0").
                constexpr double limit = 9223372036854775808.0;
                // The bounds match wholeNumber, so a double 2.0 is written as 2 and comes back as
                // an integer Value. A non-finite double stays a double, but encode never passes
                // one here because validate refuses it first.
                if (std::isfinite(v) && std::trunc(v) == v && v < limit && v >= -limit) {
                    return json(static_cast<std::int64_t>(v));
                }
                return json(v);
            } else if constexpr (std::is_same_v<V, std::string>) {
                return json(v);
            } else if constexpr (std::is_same_v<V, std::vector<std::string>>) {
                json arr = json::array();
                for (const auto& s : v)
                    arr.push_back(s);
                return arr;
            } else if constexpr (std::is_same_v<V, std::vector<std::int64_t>>) {
                json arr = json::array();
                for (auto n : v)
                    arr.push_back(n);
                return arr;
            } else if constexpr (std::is_same_v<V, std::vector<TimeZoneSet::Entry>>) {
                json arr = json::array();
                for (const auto& e : v) {
                    json obj = json::object();
                    obj["identifier"] = e.identifier;
                    // The member is left out when there is no label, which readValue takes as the
                    // same thing as null.
                    if (e.label)
                        obj["label"] = *e.label;
                    arr.push_back(std::move(obj));
                }
                return arr;
            } else {
                static_assert(std::is_same_v<V, std::optional<SettingsExport::Shortcut>>);
                // A cleared shortcut is written as null and not omitted, so that a reader can tell
                // it from a setting the document does not mention.
                if (!v)
                    return json(nullptr);
                json obj = json::object();
                obj["carbonKeyCode"] = v->carbonKeyCode;
                obj["carbonModifiers"] = v->carbonModifiers;
                return obj;
            }
        },
        value.storage());
}

} // namespace

// Converts without validating; a caller that needs the range and UTF-8 checks gets them from
// validate or encode.
json SettingsExport::Value::toJson() const
{
    return writeValue(*this);
}

namespace {

// Every text inside a value must be valid UTF-8 to be written into JSON.
bool textsAreValid(const Value& value)
{
    if (auto s = value.asString())
        return isValidUTF8(*s);
    if (auto list = value.asStrings()) {
        return std::all_of(list->begin(), list->end(), [](const std::string& s) { return isValidUTF8(s); });
    }
    if (auto zones = value.asTimeZones()) {
        return std::all_of(zones->begin(), zones->end(), [](const TimeZoneSet::Entry& e) {
            return isValidUTF8(e.identifier) && (!e.label || isValidUTF8(*e.label));
        });
    }
    // The remaining types hold no text, so there is nothing to check.
    return true;
}

// Reads exactly count ASCII digits starting at pos, with no sign or spaces: "07" gives 7. out is
// written only on success. The callers ask for at most four digits, so the int cannot overflow.
bool parseDigits(std::string_view text, std::size_t pos, std::size_t count, int& out)
{
    if (pos + count > text.size())
        return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

} // namespace

// MARK: keys and kinds

namespace {

// What the file accepts for a setting the schema declares.
Kind kindOf(const BoolSetting&)
{
    return {Kind::Bool{}};
}
// Both ends belong to the accepted range, as validate compares them.
Kind kindOf(const IntSetting& setting)
{
    return {Kind::Int{setting.lo, setting.hi}};
}
// The choices are copied into a vector so that settings with different numbers of choices share
// one kind type.
template <std::size_t N>
Kind kindOf(const IntChoiceSetting<N>& setting)
{
    return {Kind::IntChoice{std::vector<std::int64_t>(setting.choices.begin(), setting.choices.end())}};
}
Kind kindOf(const DoubleSetting& setting)
{
    return {Kind::Double{setting.lo, setting.hi}};
}
template <std::size_t N>
Kind kindOf(const StringChoiceSetting<N>& setting)
{
    return {Kind::StringChoice{std::vector<std::string>(setting.choices.begin(), setting.choices.end())}};
}
Kind kindOf(const StringSetting&)
{
    return {Kind::String{}};
}
Kind kindOf(const StringListSetting&)
{
    return {Kind::StringList{}};
}
Kind kindOf(const ShortcutSetting&)
{
    return {Kind::Shortcut{}};
}
Kind kindOf(const WeekdayListSetting&)
{
    return {Kind::WeekdayList{}};
}
Kind kindOf(const TimeZoneListSetting& setting)
{
    return {Kind::TimeZones{setting.maximum}};
}

// Every setting of the schema's rows, in the order an import applies them:
// section by section (importOrder), each in the file's order.
std::vector<SettingsExport::Setting> makeSettings()
{
    std::vector<SettingsExport::Setting> table;
    table.reserve(SettingsExport::keyCount);
    // Makes one pass over the whole schema per section and keeps the rows that belong to it.
    // importOrder has to name each section in use exactly once: a section left out would leave
    // null entries in the index by key, and one named twice would add its rows twice.
    for (const SettingSection section : importOrder) {
        SettingsSchema::forEach([&](SettingKey key, const auto& declaration, SettingSection in, SettingOwner owner) {
            if (in != section)
                return;
            std::optional<bool> switchDefault;
            // switchDefault is filled only for keys where switchOf finds a boolean setting and
            // stays empty for the others.
            if (const BoolSetting* switched = SettingsSchema::switchOf(key))
                switchDefault = switched->defaultValue;
            table.push_back({key, kindOf(declaration), owner, switchDefault, section});
        });
    }
    return table;
}

// The settings indexed by key.
const std::array<const SettingsExport::Setting*, SettingsExport::keyCount>& byKey()
{
    static const auto index = [] {
        std::array<const SettingsExport::Setting*, SettingsExport::keyCount> out{};
        for (const auto& setting : SettingsExport::settings())
            out.at(static_cast<std::size_t>(setting.key)) = &setting;
        return out;
    }();
    return index;
}

} // namespace

// Built on the first call, once even if several threads arrive together. The order is the import
// order, so use allKeys where the order of the key numbers is needed.
const std::vector<SettingsExport::Setting>& SettingsExport::settings()
{
    static const std::vector<Setting> table = makeSettings();
    return table;
}

const SettingsExport::Setting& SettingsExport::setting(SettingKey key)
{
    // at throws std::out_of_range for a key number of keyCount or more. A key below that must have
    // a row in the schema, because its pointer is followed without a test.
    return *byKey().at(static_cast<std::size_t>(key));
}

const std::array<SettingKey, SettingsExport::keyCount>& SettingsExport::allKeys()
{
    static const std::array<SettingKey, keyCount> keys = [] {
        std::array<SettingKey, keyCount> out{};
        // Relies on the keys being numbered from 0 to keyCount - 1 without gaps.
        for (std::size_t i = 0; i < keyCount; ++i)
            out[i] = static_cast<SettingKey>(i);
        return out;
    }();
    return keys;
}

// Compares the name with each setting in turn, in key order, and needs an exact match. An unknown
// name gives an empty result and no error.
std::optional<SettingKey> SettingsExport::keyFromRawValue(std::string_view raw)
{
    for (const auto* setting : byKey()) {
        if (setting->name() == raw)
            return setting->key;
    }
    return std::nullopt;
}

Kind SettingsExport::kind(SettingKey key)
{
    return setting(key).kind;
}

// The wording is placed inside longer sentences, after "should be" in Error::description and after
// "expected" in validate. It therefore has to stay a phrase with a small first letter and no full
// stop. For limits 5 and 60 it reads "a whole number from 5 to 60".
std::string Kind::expectation() const
{
    return std::visit(
        [](const auto& k) -> std::string {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, Kind::Int>) {
                return "a whole number from " + decimal(k.lo) + " to " + decimal(k.hi);
            } else if constexpr (std::is_same_v<K, Kind::IntChoice>) {
                return "one of " + joined(k.choices, [](std::int64_t n) { return decimal(n); });
            } else if constexpr (std::is_same_v<K, Kind::Double>) {
                return "a number from " + plain(k.lo) + " to " + plain(k.hi);
            } else if constexpr (std::is_same_v<K, Kind::StringChoice>) {
                return "one of " + joined(k.choices, [](const std::string& s) { return s; });
            } else if constexpr (std::is_same_v<K, Kind::TimeZones>) {
                return "a list of up to " + decimal(k.maximum) + " time zones, each with an identifier";
            } else if constexpr (std::is_same_v<K, Kind::Bool>) {
                return "true or false";
            } else if constexpr (std::is_same_v<K, Kind::String>) {
                return "text";
            } else if constexpr (std::is_same_v<K, Kind::StringList>) {
                return "a list of text values";
            } else if constexpr (std::is_same_v<K, Kind::WeekdayList>) {
                return "a list of weekday numbers from 1 to 7";
            } else {
                return "a shortcut with carbonKeyCode and carbonModifiers, or null";
            }
        },
        accepts);
}

// MARK: values and errors

std::size_t Value::hash() const
{
    // Starts from the index of the stored type, so the integer 1 and the boolean true begin from
    // different seeds even though their contents may hash alike.
    std::size_t seed = storage_.index();
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::vector<std::string>> || std::is_same_v<V, std::vector<std::int64_t>>) {
                for (const auto& e : v)
                    seed = hashCombine(seed, standardHash(e));
            } else if constexpr (std::is_same_v<V, std::vector<TimeZoneSet::Entry>>) {
                for (const auto& e : v) {
                    seed = hashCombine(seed, standardHash(e.identifier));
                    // A missing label still mixes in a constant, so each entry contributes two
                    // steps and labels cannot shift into the place of identifiers.
                    seed = hashCombine(seed, e.label ? standardHash(*e.label) : 0x51ED);
                }
            } else if constexpr (std::is_same_v<V, std::optional<SettingsExport::Shortcut>>) {
                // An empty shortcut adds nothing, which leaves the type index alone as its hash.
                if (v) {
                    seed = hashCombine(seed, standardHash(v->carbonKeyCode));
                    seed = hashCombine(seed, standardHash(v->carbonModifiers));
                }
            } else {
                seed = hashCombine(seed, standardHash(v));
            }
        },
        storage_);
    return seed;
}

// The only error that carries a version number; the other factories leave it at 0 and use the key
// and detail texts, or neither.
Error Error::newerVersion(std::int64_t version)
{
    return Error(Case::newerVersion, version, {}, {});
}
// expected goes after "should be" in the description, so pass a phrase such as the one
// Kind::expectation returns.
Error Error::wrongType(std::string key, std::string expected)
{
    return Error(Case::wrongType, 0, std::move(key), std::move(expected));
}
Error Error::invalidValue(std::string key, std::string reason)
{
    return Error(Case::invalidValue, 0, std::move(key), std::move(reason));
}
Error Error::notASettingsFile()
{
    return Error(Case::notASettingsFile, 0, {}, {});
}

std::string Error::description() const
{
    switch (case_) {
    case Case::newerVersion:
        return "This settings file was saved by a newer version (format " + decimal(version_) +
               "). Update first, then import it.";
    case Case::wrongType:
        return "The setting " + key_ + " should be " + detail_ + ".";
    case Case::invalidValue:
        return "The setting " + key_ + " is out of range: " + detail_ + ".";
    case Case::notASettingsFile:
        return "This is not a settings file.";
    }
    // Reached only if case_ holds none of the listed values; the function still has to return a
    // text.
    return "This is not a settings file.";
}

std::size_t Error::hash() const
{
    // Mixes in all four fields. Those that a case does not use hold the same defaults in each
    // error of that case, so they do not separate equal errors.
    std::size_t seed = static_cast<std::size_t>(case_);
    seed = hashCombine(seed, standardHash(version_));
    seed = hashCombine(seed, standardHash(key_));
    return hashCombine(seed, standardHash(detail_));
}

// MARK: the document

std::optional<Value> SettingsExport::value(SettingKey key) const
{
    auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    return it->second;
}

// An empty optional removes the setting from the document. Nothing is validated here, so a value
// of the wrong type or range is accepted now and reported by encode later.
void SettingsExport::setValue(SettingKey key, std::optional<Value> value)
{
    if (value) {
        values.insert_or_assign(key, std::move(*value));
    } else {
        values.erase(key);
    }
}

// An empty result has two meanings here and in the typed getters below: the document lacks the
// setting, or it holds a value of another type. Use value() to tell them apart.
std::optional<bool> SettingsExport::boolValue(SettingKey key) const
{
    auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    if (auto v = it->second.asBool())
        return *v;
    return std::nullopt;
}

// Takes only a stored integer. A Value made from the double 2.0 gives an empty result, although it
// would be written to JSON as 2.
std::optional<std::int64_t> SettingsExport::intValue(SettingKey key) const
{
    auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    if (auto v = it->second.asInt())
        return *v;
    return std::nullopt;
}

std::optional<double> SettingsExport::doubleValue(SettingKey key) const
{
    auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    if (auto v = it->second.asDouble())
        return *v;
    // Whole numbers read from a file are stored as integers even for Double settings, so without
    // this step a file holding 3 would seem to have no value. Here it gives 3.0.
    if (auto v = it->second.asInt())
        return static_cast<double>(*v);
    return std::nullopt;
}

std::optional<std::string> SettingsExport::stringValue(SettingKey key) const
{
    auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    if (auto v = it->second.asString())
        return *v;
    return std::nullopt;
}

std::optional<std::vector<std::string>> SettingsExport::stringsValue(SettingKey key) const
{
    auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    if (auto v = it->second.asStrings())
        return *v;
    return std::nullopt;
}

std::optional<std::vector<std::int64_t>> SettingsExport::intsValue(SettingKey key) const
{
    auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    if (auto v = it->second.asInts())
        return *v;
    return std::nullopt;
}

std::optional<std::vector<TimeZoneSet::Entry>> SettingsExport::timeZonesValue(SettingKey key) const
{
    auto it = values.find(key);
    if (it == values.end())
        return std::nullopt;
    if (auto v = it->second.asTimeZones())
        return *v;
    return std::nullopt;
}

std::size_t SettingsExport::hash() const
{
    // The loop mixes entries in the order the container yields them, so equal documents must
    // iterate in the same order to hash alike.
    std::size_t seed = values.size();
    for (const auto& [key, value] : values) {
        seed = hashCombine(seed, static_cast<std::size_t>(key));
        seed = hashCombine(seed, value.hash());
    }
    // The constants take the place of an absent export time or version, so both fields always take
    // part.
    seed = hashCombine(seed, exportedAt ? standardHash(exportedAt->time_since_epoch().count()) : 0x7A11);
    return hashCombine(seed, appVersion ? standardHash(*appVersion) : 0xA11);
}

// MARK: validation

std::optional<Error> SettingsExport::validate(const Value& value, SettingKey key)
{
    // An empty result means the value is acceptable. encode passes in values that never went
    // through readValue, so the stored type is tested again here, and before any range.
    const Kind k = kind(key);
    const std::string name(rawValue(key));
    const std::string expectation = k.expectation();
    auto wrongType = [&] { return Error::wrongType(name, expectation); };
    auto invalid = [&](std::string reason) { return Error::invalidValue(name, std::move(reason)); };
    // For limits 5 and 60 and a value of 90 this gives "expected a whole number from 5 to 60,
    // found 90".
    auto found = [&](const std::string& v) { return "expected " + expectation + ", found " + v; };

    // A text that is not valid UTF-8 cannot be a JSON string, so it is not text.
    if (!textsAreValid(value))
        return wrongType();

    return std::visit(
        [&](const auto& kk) -> std::optional<Error> {
            using K = std::decay_t<decltype(kk)>;
            if constexpr (std::is_same_v<K, Kind::Int>) {
                const auto* v = value.asInt();
                if (!v)
                    return wrongType();
                if (*v < kk.lo || *v > kk.hi)
                    return invalid(found(decimal(*v)));
                return std::nullopt;
            } else if constexpr (std::is_same_v<K, Kind::IntChoice>) {
                const auto* v = value.asInt();
                if (!v)
                    return wrongType();
                if (std::find(kk.choices.begin(), kk.choices.end(), *v) == kk.choices.end()) {
                    return invalid(found(decimal(*v)));
                }
                return std::nullopt;
            } else if constexpr (std::is_same_v<K, Kind::Double>) {
                // An integer is valid for a Double setting because readValue stores whole numbers
                // that way. It is compared as a double but reported with its own digits.
                if (const auto* i = value.asInt()) {
                    const double d = static_cast<double>(*i);
                    if (d < kk.lo || d > kk.hi)
                        return invalid(found(decimal(*i)));
                    return std::nullopt;
                }
                const auto* d = value.asDouble();
                if (!d)
                    return wrongType();
                // The finite test is needed for NaN, which is neither below lo nor above hi and
                // would otherwise pass.
                if (!std::isfinite(*d) || *d < kk.lo || *d > kk.hi)
                    return invalid(found(shortestDecimal(*d)));
                return std::nullopt;
            } else if constexpr (std::is_same_v<K, Kind::StringChoice>) {
                const auto* s = value.asString();
                if (!s)
                    return wrongType();
                if (std::find(kk.choices.begin(), kk.choices.end(), *s) == kk.choices.end()) {
                    // The reason quotes the file's text in alerts and log
                    // lines: it can neither steer a terminal nor reorder
                    // the words around it.
                    return invalid(found(neutralisedText(*s)));
                }
                return std::nullopt;
            } else if constexpr (std::is_same_v<K, Kind::TimeZones>) {
                const auto* zones = value.asTimeZones();
                if (!zones)
                    return wrongType();
                // A negative maximum counts as 0. Cast directly, -1 would become a huge unsigned
                // number and lift the limit.
                if (zones->size() > static_cast<std::size_t>(std::max(kk.maximum, 0))) {
                    return invalid(found(std::to_string(zones->size())));
                }
                // Runs before the duplicate test, so two entries with empty identifiers are
                // reported as empty and not as listed twice.
                for (const auto& e : *zones) {
                    if (e.identifier.empty())
                        return invalid("a time zone has an empty identifier");
                }
                // The views point into the identifiers of the value being checked, which outlives
                // this set. Only exact repeats count as duplicates; labels are not compared.
                std::set<std::string_view> seen;
                for (const auto& e : *zones) {
                    if (!seen.insert(e.identifier).second)
                        return invalid("a time zone is listed twice");
                }
                return std::nullopt;
            } else if constexpr (std::is_same_v<K, Kind::WeekdayList>) {
                const auto* days = value.asInts();
                if (!days)
                    return wrongType();
                // This loop has to finish before the next one, which uses each day as an index
                // into an array of eight. Slot 0 stays unused. For 2, 5, 2 the third day finds
                // slot 2 already set.
                for (auto d : *days) {
                    if (d < 1 || d > 7)
                        return invalid("expected " + expectation);
                }
                bool seen[8] = {};
                for (auto d : *days) {
                    if (seen[d])
                        return invalid("a weekday is listed twice");
                    seen[d] = true;
                }
                return std::nullopt;
            } else if constexpr (std::is_same_v<K, Kind::Bool>) {
                // Tests whether the value is a boolean at all, so a stored false passes.
                if (!value.asBool())
                    return wrongType();
                return std::nullopt;
            } else if constexpr (std::is_same_v<K, Kind::String>) {
                if (!value.asString())
                    return wrongType();
                return std::nullopt;
            } else if constexpr (std::is_same_v<K, Kind::StringList>) {
                if (!value.asStrings())
                    return wrongType();
                return std::nullopt;
            } else {
                static_assert(std::is_same_v<K, Kind::Shortcut>);
                if (!value.asShortcut())
                    return wrongType();
                return std::nullopt;
            }
        },
        k.accepts);
}

// MARK: encoding and decoding

SettingsExport::EncodeResult SettingsExport::encode() const
{
    // The first invalid value ends the export with its error, so the caller gets either a complete
    // document or no text at all. With no values set, "settings" is written as an empty object.
    json settings = json::object();
    for (const auto& [key, value] : values) {
        if (auto error = validate(value, key))
            return *error;
        settings[std::string(rawValue(key))] = writeValue(value);
    }
    json doc = json::object();
    doc["format"] = std::string(formatIdentifier);
    doc["version"] = currentVersion;
    // The export time and version are left out when unset, and decode accepts a document without
    // them.
    if (exportedAt)
        doc["exportedAt"] = formatTimestamp(*exportedAt);
    if (appVersion)
        doc["appVersion"] = *appVersion;
    doc["settings"] = std::move(settings);
    // Object members are kept sorted by name at every level; slashes are not
    // escaped. An invalid byte in the application version is replaced rather
    // than failing the whole export.
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

SettingsExport::DecodeResult SettingsExport::decode(std::string_view data)
{
    json doc = json_support::parseNestingAtMost(data, maximumNestingDepth);
    // Text that does not parse and JSON whose top level is not an object give the same error.
    if (doc.is_discarded() || !doc.is_object())
        return Error::notASettingsFile();

    auto format = doc.find("format");
    // The type test must come before get_ref, which throws on a member that is not a string. The
    // identifier has to match exactly.
    if (format == doc.end() || !format->is_string() || format->get_ref<const std::string&>() != formatIdentifier) {
        return Error::notASettingsFile();
    }
    auto versionMember = doc.find("version");
    if (versionMember == doc.end())
        return Error::notASettingsFile();
    const auto version = wholeNumber(*versionMember);
    // A version of 1.0 counts as 1, while 0, -1, 1.5 or "1" makes the document not a settings
    // file.
    if (!version || *version < 1)
        return Error::notASettingsFile();
    // Checked before any setting is read, so a newer document gets the advice to update and not a
    // type error from a setting this version does not understand.
    if (*version > currentVersion)
        return Error::newerVersion(*version);

    SettingsExport result;
    // These two members are informative only: a wrong type or an unreadable date leaves the field
    // empty and does not stop the import.
    if (auto at = doc.find("exportedAt"); at != doc.end() && at->is_string()) {
        result.exportedAt = parseTimestamp(at->get_ref<const std::string&>());
    }
    if (auto app = doc.find("appVersion"); app != doc.end() && app->is_string()) {
        result.appVersion = app->get<std::string>();
    }
    auto settings = doc.find("settings");
    // A missing or null "settings" is a success with no values; any other type than an object is
    // an error.
    if (settings == doc.end() || settings->is_null())
        return result;
    if (!settings->is_object())
        return Error::notASettingsFile();

    // Keys are read in declaration order so that the first error reported for
    // a file never depends on the order of its members. Unknown members are
    // skipped.
    for (SettingKey key : allKeys()) {
        auto member = settings->find(std::string(rawValue(key)));
        // A setting the file does not mention stays absent from the result; no default is filled
        // in.
        if (member == settings->end())
            continue;
        const Kind k = kind(key);
        auto value = readValue(k, *member);
        if (!value)
            return Error::wrongType(std::string(rawValue(key)), k.expectation());
        // One bad setting refuses the whole file. The values gathered so far are dropped with
        // result, so the caller never sees a partial import.
        if (auto error = validate(*value, key))
            return *error;
        result.values.insert_or_assign(key, std::move(*value));
    }
    return result;
}

// MARK: timestamps

std::string SettingsExport::formatTimestamp(Date date)
{
    using namespace std::chrono;
    // floor rounds towards the past, also before 1970: one millisecond before the epoch gives
    // 1969-12-31T23:59:59Z, where truncation would give 1970-01-01T00:00:00Z. Fractions of a
    // second are lost, so a time may not survive a round trip exactly.
    const auto secs = floor<seconds>(date);
    const auto day = floor<days>(secs);
    const year_month_day ymd{day};
    // Because day was floored too, the remainder lies between 0 and 86399 seconds and splits into
    // hours, minutes and seconds that are never negative.
    const hh_mm_ss<seconds> time{secs - day};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return buf;
}

std::optional<SettingsExport::Date> SettingsExport::parseTimestamp(std::string_view text)
{
    using namespace std::chrono;
    // YYYY-MM-DDTHH:MM:SS then Z, +HH:MM, -HH:MM, +HHMM or -HHMM.
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // Date and time take 19 characters and the zone at least one, so this test also keeps the
    // fixed positions read below inside the text.
    if (text.size() < 20)
        return std::nullopt;
    if (!parseDigits(text, 0, 4, y) || text[4] != '-' || !parseDigits(text, 5, 2, mo) || text[7] != '-' ||
        !parseDigits(text, 8, 2, d) || text[10] != 'T' || !parseDigits(text, 11, 2, h) || text[13] != ':' ||
        !parseDigits(text, 14, 2, mi) || text[16] != ':' || !parseDigits(text, 17, 2, s)) {
        return std::nullopt;
    }
    // A leap second written as 60 is refused, as is the hour 24.
    if (h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    // Checks the day against its month and year: 2024-02-29 passes and 2023-02-29 does not.
    if (!ymd.ok())
        return std::nullopt;

    int offsetMinutes = 0;
    // Whatever follows the seconds must be the zone, so fractional seconds are refused: ".5Z" has
    // the wrong length and ".500Z" does not start with a sign.
    const std::string_view zone = text.substr(19);
    if (zone == "Z") {
        offsetMinutes = 0;
    } else if (zone.size() == 6 || zone.size() == 5) {
        const char sign = zone[0];
        if (sign != '+' && sign != '-')
            return std::nullopt;
        int oh = 0, om = 0;
        if (!parseDigits(zone, 1, 2, oh))
            return std::nullopt;
        // Six characters need the colon form and five the plain one, so +05:30 and +0530 both give
        // 5 and 30.
        if (zone.size() == 6) {
            if (zone[3] != ':' || !parseDigits(zone, 4, 2, om))
                return std::nullopt;
        } else if (!parseDigits(zone, 3, 2, om)) {
            return std::nullopt;
        }
        if (oh > 23 || om > 59)
            return std::nullopt;
        // The sign covers hours and minutes together: -05:30 gives -330, not -270.
        offsetMinutes = (sign == '+' ? 1 : -1) * (oh * 60 + om);
    } else {
        return std::nullopt;
    }
    // The fields are local time, so the offset is subtracted to reach UTC:
    // 2024-03-01T01:00:00+02:00 has an offset of 120 minutes and becomes 2024-02-29T23:00:00Z.
    const sys_seconds local = sys_days{ymd} + hours{h} + minutes{mi} + seconds{s};
    return time_point_cast<milliseconds>(local - minutes{offsetMinutes});
}

// MARK: bounded reading

SettingsExport::BoundedRead SettingsExport::readBounded(const ReadChunk& read)
{
    // read fills the given buffer with up to the given number of bytes and returns how many it
    // wrote: 0 ends the input and an empty optional means failure. A short read is not the end, so
    // the loop goes on until it sees 0.
    BoundedRead out;
    constexpr std::size_t chunk = 64 * 1024;
    // Room for one byte past the limit, which is enough to know the file is too large.
    constexpr std::size_t ceiling = static_cast<std::size_t>(maximumFileSize) + 1;
    for (;;) {
        const std::size_t before = out.data.size();
        // Never 0, because a pass starts with at most maximumFileSize bytes and ceiling is one
        // more. A request for 0 bytes would return 0 and look like the end of the input.
        const std::size_t want = std::min(chunk, ceiling - before);
        out.data.resize(before + want);
        const auto got = read(out.data.data() + before, want);
        // A count above the request cannot be right, and using it would grow the data past what
        // was read, so it is treated as a failure. Bytes gathered earlier are not returned.
        if (!got || *got > want) {
            return BoundedRead{BoundedRead::Status::failed, {}};
        }
        // Cuts off the part of the enlarged buffer that read did not fill, so that no padding
        // zeros end up in the data.
        out.data.resize(before + *got);
        // A file of exactly maximumFileSize bytes passes: the next request is for one byte, gets 0
        // and ends the loop. One byte more is too large, and the result then carries no data.
        if (out.data.size() > maximumFileSize)
            return BoundedRead{BoundedRead::Status::tooLarge, {}};
        if (*got == 0)
            break;
    }
    out.status = BoundedRead::Status::complete;
    return out;
}

} // namespace vantrel
