/*
 * Converts between the bytes of a settings file and a JSON object, and tests values against the
 * file's limits. Reading first swaps numbers too big to hold for null, then parses with a depth
 * limit, drops the top-level keys those numbers sat under and lists the keys that hold control
 * characters. Writing is a plain dump; separate checks tell a caller beforehand whether a value is
 * too deep, too long, too large or holds control characters. The checks walk values with an
 * explicit stack instead of recursion, and no state is kept between calls.
 */
#include "Platform/SettingsStoreText.h"

#include "CalendarCore/Support/JsonSupport.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace vantrel {

namespace {

using json = nlohmann::json;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether the whole text is a JSON number: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view t)
{
    std::size_t i = 0;
    const std::size_t n = t.size();
    if (i < n && t[i] == '-')
        ++i;
    if (i >= n || !isDigit(t[i]))
        return false;
    // A leading zero takes exactly one digit, so "01" stops at index 1 and fails the final i == n
    // test.
    if (t[i] == '0') {
        ++i;
    } else {
        while (i < n && isDigit(t[i]))
            ++i;
    }
    if (i < n && t[i] == '.') {
        ++i;
        if (i >= n || !isDigit(t[i]))
            return false;
        while (i < n && isDigit(t[i]))
            ++i;
    }
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-'))
            ++i;
        if (i >= n || !isDigit(t[i]))
            return false;
        while (i < n && isDigit(t[i]))
            ++i;
    }
    return i == n;
}

// A JSON number that a reader cannot hold (it overflows to infinity).
bool isOutOfRangeNumber(std::string_view token)
{
    // The grammar test comes first, so a discarded parse can only mean overflow. 1e999 is caught,
    // while 1e-999 rounds to zero and counts as an ordinary number.
    return isJsonNumber(token) && json::parse(token, nullptr, /*allow_exceptions=*/false).is_discarded();
}

struct Neutralised {
    std::string text;                 // the bytes with each out-of-range number replaced by null
    std::vector<std::string> rawKeys; // the top-level keys (as written, quotes included) holding one
};

// Walks the bytes once as JSON tokens (strings skipped whole) and replaces
// every out-of-range number by null, remembering which top-level key it sits
// under. Invalid text passes through unchanged for the parser to refuse.
Neutralised neutraliseOutOfRangeNumbers(std::string_view bytes)
{
    Neutralised result;
    result.text.reserve(bytes.size());
    int depth = 0;
    bool outermostIsObject = false;
    // True only where the next string at depth 1 is a key: after the opening brace and after each
    // comma at that depth. In {"a":"b"} the flag is cleared by "a", so "b" is not taken for a key.
    bool expectKey = false;
    std::string_view currentKey;
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const char c = bytes[i];
        if (c == '"') {
            std::size_t j = i + 1;
            // An escape skips two bytes, so \" does not end the string. A backslash as the last
            // byte pushes j past n, which is why the end is clamped below.
            while (j < n && bytes[j] != '"')
                j += bytes[j] == '\\' ? std::size_t{2} : std::size_t{1};
            const std::size_t end = std::min(j + 1, n);
            const std::string_view token = bytes.substr(i, end - i);
            if (depth == 1 && outermostIsObject && expectKey) {
                currentKey = token;
                expectKey = false;
            }
            result.text.append(token);
            i = end;
            continue;
        }
        if (c == '-' || isDigit(c)) {
            std::size_t j = i;
            // Takes the longest run of number characters, so malformed input such as 1-2 stays one
            // token, fails the grammar test and is copied as it stands.
            while (j < n && (isDigit(bytes[j]) || bytes[j] == '-' || bytes[j] == '+' || bytes[j] == '.' ||
                             bytes[j] == 'e' || bytes[j] == 'E'))
                ++j;
            const std::string_view token = bytes.substr(i, j - i);
            if (isOutOfRangeNumber(token)) {
                // Null keeps the text valid, so the other keys survive: {"a":[1,1e999],"b":2}
                // becomes {"a":[1,null],"b":2} and "a" is remembered, since commas inside the
                // array are at depth 2 and leave currentKey alone.
                result.text.append("null");
                // Outside any object the document is no object and damaged anyway.
                if (depth >= 1 && outermostIsObject && !currentKey.empty())
                    result.rawKeys.emplace_back(currentKey);
            } else {
                result.text.append(token);
            }
            i = j;
            continue;
        }
        if (c == '{' || c == '[') {
            if (depth == 0) {
                outermostIsObject = c == '{';
                expectKey = outermostIsObject;
            }
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == ',' && depth == 1 && outermostIsObject) {
            expectKey = true;
        }
        result.text.push_back(c);
        ++i;
    }
    return result;
}

// Whether a text of the value (an object's key included) passes the test.
// Iterative, so a value built in memory to any depth is walked safely.
bool anyText(const json& value, const std::function<bool(std::string_view)>& test)
{
    // Holds pointers into the value, which stay valid because nothing modifies it during the walk.
    // The visiting order is unspecified to callers, as only the existence of a match counts.
    std::vector<const json*> stack{&value};
    while (!stack.empty()) {
        const json* node = stack.back();
        stack.pop_back();
        if (node->is_string() && test(node->get_ref<const std::string&>()))
            return true;
        if (node->is_object()) {
            for (auto it = node->begin(); it != node->end(); ++it) {
                if (test(it.key()))
                    return true;
                stack.push_back(&it.value());
            }
        } else if (node->is_array()) {
            for (const auto& child : *node)
                stack.push_back(&child);
        }
    }
    return false;
}

} // namespace

SettingsStoreText SettingsStoreText::parse(std::string_view bytes)
{
    SettingsStoreText result;
    auto damaged = [&result](std::string detail) {
        result.status = Status::damaged;
        result.values = json::object();
        result.detail = std::move(detail);
        return result;
    };
    if (bytes.size() > maximumFileSize)
        return damaged("larger than 1 MiB");
    if (bytes.empty())
        return damaged("the file is empty");

    Neutralised neutralised = neutraliseOutOfRangeNumbers(bytes);
    json parsed = json_support::parseNestingAtMost(neutralised.text, maximumNestingDepth);
    if (parsed.is_discarded()) {
        // Tell "too deep" from "not JSON" for the report.
        const bool valid = json::accept(neutralised.text.begin(), neutralised.text.end());
        return damaged(valid ? "nested deeper than " + std::to_string(maximumNestingDepth) + " levels"
                             : "not valid JSON");
    }
    if (!parsed.is_object())
        return damaged("not a JSON object");

    for (const auto& raw : neutralised.rawKeys) {
        json key = json::parse(raw, nullptr, /*allow_exceptions=*/false);
        if (key.is_string()) {
            parsed.erase(key.get<std::string>());
            result.malformedKeys.push_back(key.get<std::string>());
        }
    }
    // A key with several overflowing numbers was recorded once for each, and std::unique removes
    // only neighbours, so the sort must come first.
    std::sort(result.malformedKeys.begin(), result.malformedKeys.end());
    result.malformedKeys.erase(std::unique(result.malformedKeys.begin(), result.malformedKeys.end()),
                               result.malformedKeys.end());
    // Runs after the erasing, so a malformed key is never listed as unreadable too.
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        if (containsControlCharacter(it.key()) || holdsControlCharacter(it.value()))
            result.unreadableKeys.push_back(it.key()); // an object iterates in key order
    }
    result.values = std::move(parsed);
    return result;
}

bool SettingsStoreText::containsControlCharacter(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the c < 0x20 test,
        // flagging all non-ASCII text.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
        // U+0080...U+009F in UTF-8.
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80)
            return true;
    }
    return false;
}

bool SettingsStoreText::holdsControlCharacter(const nlohmann::json& value)
{
    return anyText(value, [](std::string_view text) { return containsControlCharacter(text); });
}

nlohmann::json SettingsStoreText::readable(nlohmann::json values)
{
    for (auto it = values.begin(); it != values.end();) {
        // Erasing invalidates the iterator, so the loop continues from the one erase returns.
        if (containsControlCharacter(it.key()) || holdsControlCharacter(it.value()))
            it = values.erase(it);
        else
            ++it;
    }
    return values;
}

std::string SettingsStoreText::encode(const nlohmann::json& values)
{
    return values.dump(2) + "\n";
}

bool SettingsStoreText::nestsTooDeep(const nlohmann::json& value)
{
    // Iterative, so a value built in memory to any depth is measured safely.
    std::vector<std::pair<const json*, int>> stack{{&value, 0}};
    while (!stack.empty()) {
        // Copies the pair, since pop_back destroys the element a reference would point to.
        const auto [node, depth] = stack.back();
        stack.pop_back();
        if (!node->is_structured())
            continue;
        // Only arrays and objects count as levels, empty ones included: in [[1]] the outer array
        // is level 1, the inner level 2, and the number adds none.
        if (depth + 1 > maximumNestingDepth)
            return true;
        for (const auto& child : *node)
            stack.emplace_back(&child, depth + 1);
    }
    return false;
}

bool SettingsStoreText::holdsTooLongText(const nlohmann::json& value)
{
    // Counts bytes, not characters: exactly 4096 passes, while 2049 two-byte letters make 4098 and
    // do not.
    return anyText(value, [](std::string_view text) { return text.size() > maximumTextLength; });
}

bool SettingsStoreText::fitsInFile(const nlohmann::json& values)
{
    try {
        // Measures the real output, indentation and final line break included. A size equal to the
        // limit fits, matching parse(), which refuses only larger input.
        return encode(values).size() <= maximumFileSize;
    } catch (const json::exception&) {
        return false;
    }
}

} // namespace vantrel
