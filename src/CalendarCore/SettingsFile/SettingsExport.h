#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "CalendarCore/SettingsFile/SettingsSchema.h"
#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/TimeZoneSet.h"

namespace vantrel {

// The settings file: every portable user setting in one JSON document that
// users export on one computer and import on another. The member names, value
// forms, checks and error texts are a file format shared by every installation
// and must not change.
//
// The document is a plain value. Reading files, the export/import flow and
// applying a document to the live settings live with the settings window; this
// type only turns bytes into a checked document and back.
class SettingsExport {
public:
    using Date = Instant;

    static constexpr std::string_view formatIdentifier = "vantrel-settings";
    static constexpr std::int64_t currentVersion = 1;

    // Files larger than this are refused on import (exactly this size is read).
    static constexpr std::uint64_t maximumFileSize = 1'048'576;
    // Arrays and objects nested deeper than this make a file unreadable. A real
    // settings file nests four levels.
    static constexpr int maximumNestingDepth = 64;

    static constexpr auto agendaDayChoices = vantrel::agendaDayChoices;
    static constexpr int maximumTimeZones = SettingsSchema::timeZones.maximum;

    // Every setting the file can carry, in the file's order: the portable
    // settings of the settings schema (SettingsSchema), which gives each its
    // name (the member in the file and, except for toggleShortcut, the
    // settings key under which the application stores the value), its
    // default and what it accepts.
    static constexpr std::size_t keyCount = SettingsSchema::keyCount;
    // The keys' names, in the keys' order.
    static constexpr const std::array<std::string_view, keyCount>& rawValues = SettingsSchema::names;

    // SettingKey.allCases: all keys in declaration order.
    static const std::array<SettingKey, keyCount>& allKeys();
    static constexpr std::string_view rawValue(SettingKey key) { return SettingsSchema::name(key); }
    // Exact, case-sensitive; a text that is no key gives nothing.
    static std::optional<SettingKey> keyFromRawValue(std::string_view raw);

    // What a key accepts.
    struct Kind {
        struct Int {
            std::int64_t lo;
            std::int64_t hi;
            friend bool operator==(const Int&, const Int&) = default;
        };
        struct IntChoice {
            std::vector<std::int64_t> choices;
            friend bool operator==(const IntChoice&, const IntChoice&) = default;
        };
        struct Double {
            double lo;
            double hi;
            friend bool operator==(const Double&, const Double&) = default;
        };
        struct StringChoice {
            std::vector<std::string> choices;
            friend bool operator==(const StringChoice&, const StringChoice&) = default;
        };
        struct TimeZones {
            int maximum;
            friend bool operator==(const TimeZones&, const TimeZones&) = default;
        };
        struct Bool {
            friend bool operator==(const Bool&, const Bool&) = default;
        };
        struct String {
            friend bool operator==(const String&, const String&) = default;
        };
        struct StringList {
            friend bool operator==(const StringList&, const StringList&) = default;
        };
        struct WeekdayList {
            friend bool operator==(const WeekdayList&, const WeekdayList&) = default;
        };
        struct Shortcut {
            friend bool operator==(const Shortcut&, const Shortcut&) = default;
        };

        std::variant<Int, IntChoice, Double, StringChoice, TimeZones, Bool, String, StringList, WeekdayList, Shortcut>
            accepts;

        // The English description used in error texts, e.g.
        // "a whole number from 1 to 1440" or "one of system, light, dark".
        std::string expectation() const;

        friend bool operator==(const Kind&, const Kind&) = default;
    };
    static Kind kind(SettingKey key);

    // Who keeps a setting in the running application.
    using Owner = SettingOwner;
    using Section = SettingSection;

    // One setting of the file, as its row in the settings schema declares
    // it: its key (which gives its name, the raw value), what it accepts,
    // who keeps it and its section. A switch (SettingsSchema::switchOf: a
    // Boolean that the settings store holds under its name, written there by
    // whoever sets it) also carries its default: such switches are read,
    // exported and imported by that one rule (SettingSwitches in the
    // application); every other setting has a writer of its owner's.
    struct Setting {
        SettingKey key;
        Kind kind;
        Owner owner;
        std::optional<bool> switchDefault;
        Section section = Section::general;

        constexpr std::string_view name() const { return rawValue(key); }
    };
    // Every setting, in the order an import applies them.
    static const std::vector<Setting>& settings();
    static const Setting& setting(SettingKey key);

    // A keyboard shortcut as a Carbon virtual key code and a Carbon modifier
    // mask, both kept unchanged (the global-shortcut layer maps them to X11).
    struct Shortcut {
        std::int64_t carbonKeyCode = 0;
        std::int64_t carbonModifiers = 0;
        friend bool operator==(const Shortcut&, const Shortcut&) = default;
    };

    // One setting's value.
    class Value {
    public:
        // The alternatives in case order: bool, int, double, string, strings,
        // ints, timeZones, shortcut (an empty optional means no shortcut).
        using Storage =
            std::variant<bool, std::int64_t, double, std::string, std::vector<std::string>, std::vector<std::int64_t>,
                         std::vector<TimeZoneSet::Entry>, std::optional<Shortcut>>;

        static Value ofBool(bool v) { return Value(Storage(std::in_place_index<0>, v)); }
        static Value ofInt(std::int64_t v) { return Value(Storage(std::in_place_index<1>, v)); }
        static Value ofDouble(double v) { return Value(Storage(std::in_place_index<2>, v)); }
        static Value ofString(std::string v) { return Value(Storage(std::in_place_index<3>, std::move(v))); }
        static Value ofStrings(std::vector<std::string> v)
        {
            return Value(Storage(std::in_place_index<4>, std::move(v)));
        }
        static Value ofInts(std::vector<std::int64_t> v)
        {
            return Value(Storage(std::in_place_index<5>, std::move(v)));
        }
        static Value ofTimeZones(std::vector<TimeZoneSet::Entry> v)
        {
            return Value(Storage(std::in_place_index<6>, std::move(v)));
        }
        static Value ofShortcut(std::optional<Shortcut> v)
        {
            return Value(Storage(std::in_place_index<7>, std::move(v)));
        }

        // Each gives the payload when the value holds that case, else null.
        const bool* asBool() const { return std::get_if<0>(&storage_); }
        const std::int64_t* asInt() const { return std::get_if<1>(&storage_); }
        const double* asDouble() const { return std::get_if<2>(&storage_); }
        const std::string* asString() const { return std::get_if<3>(&storage_); }
        const std::vector<std::string>* asStrings() const { return std::get_if<4>(&storage_); }
        const std::vector<std::int64_t>* asInts() const { return std::get_if<5>(&storage_); }
        const std::vector<TimeZoneSet::Entry>* asTimeZones() const { return std::get_if<6>(&storage_); }
        const std::optional<Shortcut>* asShortcut() const { return std::get_if<7>(&storage_); }

        const Storage& storage() const { return storage_; }
        // The value as the file writes it.
        nlohmann::json toJson() const;

        friend bool operator==(const Value&, const Value&) = default;
        std::size_t hash() const;

    private:
        explicit Value(Storage s) : storage_(std::move(s)) {}
        Storage storage_;
    };

    // Why a document could not be read or written. description() is the text
    // shown to the user; a text of the file that it quotes is neutralised
    // (neutralisedText(): no control characters, directional controls
    // neutralised, right-to-left text isolated).
    class Error {
    public:
        enum class Case { newerVersion, wrongType, invalidValue, notASettingsFile };

        static Error newerVersion(std::int64_t version);
        static Error wrongType(std::string key, std::string expected);
        static Error invalidValue(std::string key, std::string reason);
        static Error notASettingsFile();

        Case errorCase() const { return case_; }
        // newerVersion: the file's version; 0 otherwise.
        std::int64_t version() const { return version_; }
        // wrongType and invalidValue: the key's raw value; empty otherwise.
        const std::string& key() const { return key_; }
        // wrongType: the expectation; invalidValue: the reason; empty otherwise.
        const std::string& detail() const { return detail_; }

        std::string description() const;

        friend bool operator==(const Error&, const Error&) = default;
        std::size_t hash() const;

    private:
        Error(Case c, std::int64_t version, std::string key, std::string detail)
            : case_(c), version_(version), key_(std::move(key)), detail_(std::move(detail))
        {}
        Case case_;
        std::int64_t version_;
        std::string key_;
        std::string detail_;
    };

    SettingsExport() = default;
    SettingsExport(std::map<SettingKey, Value> keyValues, std::optional<Date> exportDate,
                   std::optional<std::string> version)
        : values(std::move(keyValues)), exportedAt(exportDate), appVersion(std::move(version))
    {}

    // Present keys only; iteration follows declaration order.
    std::map<SettingKey, Value> values;
    std::optional<Date> exportedAt;
    std::optional<std::string> appVersion;

    // The subscript: the value or nothing; setting nothing removes the key.
    std::optional<Value> value(SettingKey key) const;
    void setValue(SettingKey key, std::optional<Value> value);

    // Typed readers: nothing when the key is absent or holds another case.
    // doubleValue also converts an int value. The shortcut has no reader.
    std::optional<bool> boolValue(SettingKey key) const;
    std::optional<std::int64_t> intValue(SettingKey key) const;
    std::optional<double> doubleValue(SettingKey key) const;
    std::optional<std::string> stringValue(SettingKey key) const;
    std::optional<std::vector<std::string>> stringsValue(SettingKey key) const;
    std::optional<std::vector<std::int64_t>> intsValue(SettingKey key) const;
    std::optional<std::vector<TimeZoneSet::Entry>> timeZonesValue(SettingKey key) const;

    // Checks one value against its key; wrongType or invalidValue on failure.
    static std::optional<Error> validate(const Value& value, SettingKey key);

    // Validates every value (in declaration order, so the same document always
    // reports the same first error), then gives the pretty-printed JSON text
    // with sorted keys.
    using EncodeResult = std::variant<std::string, Error>;
    EncodeResult encode() const;

    // Reads a whole file's bytes. Fails only with an Error.
    using DecodeResult = std::variant<SettingsExport, Error>;
    static DecodeResult decode(std::string_view data);

    // The export timestamp's text form: UTC internet date-time in whole
    // seconds, such as 2025-01-31T09:15:00Z. Parsing accepts "Z" or a numeric
    // offset and refuses fractional seconds.
    static std::string formatTimestamp(Date date);
    static std::optional<Date> parseTimestamp(std::string_view text);

    // Whether a file of this many bytes is refused before it is read.
    static bool exceedsSizeLimit(std::uint64_t size) { return size > maximumFileSize; }

    // Reads a file through a callback without ever holding more than
    // maximumFileSize + 1 bytes. The callback fills up to `capacity` bytes at
    // `buffer` and returns how many it wrote (0 at the end), or nothing when
    // reading failed.
    struct BoundedRead {
        enum class Status { complete, tooLarge, failed };
        Status status = Status::complete;
        std::string data; // the whole file when complete; empty otherwise
    };
    using ReadChunk = std::function<std::optional<std::size_t>(char* buffer, std::size_t capacity)>;
    static BoundedRead readBounded(const ReadChunk& read);

    friend bool operator==(const SettingsExport&, const SettingsExport&) = default;
    std::size_t hash() const;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::SettingsExport> {
    std::size_t operator()(const vantrel::SettingsExport& d) const noexcept { return d.hash(); }
};
template <>
struct std::hash<vantrel::SettingsExport::Value> {
    std::size_t operator()(const vantrel::SettingsExport::Value& v) const noexcept { return v.hash(); }
};
template <>
struct std::hash<vantrel::SettingsExport::Error> {
    std::size_t operator()(const vantrel::SettingsExport::Error& e) const noexcept { return e.hash(); }
};
