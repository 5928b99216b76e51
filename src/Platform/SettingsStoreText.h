#pragma once

// The text of a JSON-file settings suite: the rules that turn the file's bytes
// into the stored values and the stored values back into bytes. Pure: the
// store does the file handling.
//
// A file is damaged (set aside by the store, which then starts from
// defaults) when it is larger than maximumFileSize, is not valid JSON, is not
// a JSON object, or nests arrays and objects deeper than maximumNestingDepth
// (the limits of the settings export format, so no read or write ever works
// through more than a settings file can hold).
//
// The writer keeps to the same limits, so it never writes a file that its
// reader would set aside: a change that would make the file larger than
// maximumFileSize is refused, and so is any text (a key, a text value or a
// text inside one) longer than maximumTextLength bytes. No setting needs
// more: the longest are calendar identifiers and the update feed's address.
//
// A number too large for any JSON reader to hold (1e999999) is valid JSON
// but no value: it does not damage the file. The top-level key it belongs to
// is malformed instead: it is left out of the values (its registered default
// applies) and named in `malformedKeys`.
//
// No setting holds a control character (U+0000...U+001F, U+007F...U+009F):
// a write of a text with one is refused, and a key whose value (or name)
// holds one in the file is named in `unreadableKeys` and stays in the values,
// so that a write keeps it in the file, but readable() leaves it out, so its
// registered default applies.

#include "CalendarCore/SettingsFile/SettingsExport.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct SettingsStoreText {
    static constexpr std::uint64_t maximumFileSize = SettingsExport::maximumFileSize;
    static constexpr int maximumNestingDepth = SettingsExport::maximumNestingDepth;
    static constexpr std::size_t maximumTextLength = 4096;

    enum class Status { ok, damaged };
    Status status = Status::ok;
    nlohmann::json values = nlohmann::json::object(); // ok: the stored values
    std::vector<std::string> malformedKeys;           // ok: sorted, without duplicates
    std::vector<std::string> unreadableKeys;          // ok: sorted, kept in `values`
    std::string detail;                               // damaged: why, in a few words

    static SettingsStoreText parse(std::string_view bytes);

    // The file's bytes for the values: pretty JSON with sorted keys and a
    // final line break. Throws nlohmann::json::exception for text that is
    // not valid UTF-8.
    static std::string encode(const nlohmann::json& values);

    // Whether the value's arrays and objects nest deeper than a file may.
    static bool nestsTooDeep(const nlohmann::json& value);

    // Whether the value holds a text (an object's key included) longer than
    // maximumTextLength bytes.
    static bool holdsTooLongText(const nlohmann::json& value);

    // Whether the value holds a text (an object's key included) with a
    // control character; whether one text contains one.
    static bool holdsControlCharacter(const nlohmann::json& value);
    static bool containsControlCharacter(std::string_view text);

    // The values without the keys whose value or name holds a control
    // character: what reads see.
    static nlohmann::json readable(nlohmann::json values);

    // Whether the file written for the values would be within
    // maximumFileSize (false for values that cannot be encoded).
    static bool fitsInFile(const nlohmann::json& values);
};

} // namespace vantrel
