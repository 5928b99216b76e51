/*
 * Checks how raw bytes become JSON settings and go back to text. A fixed table pins down parse()
 * at its limits, separating input that is refused whole, with an empty object and a reason in
 * detail, from input that reads as ok but loses single top-level keys, listed in malformedKeys.
 * Further tests cover control characters, a round trip through encode() and the depth check on
 * values in memory. The last test compares parse() with the plain nlohmann reader on random runs
 * of JSON fragments.
 */
#include "Platform/SettingsStoreText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using json = nlohmann::json;
using Status = SettingsStoreText::Status;

// Nests empty arrays: arrays(2) gives [[]]. Wrapped in an object the text is one level deeper, so
// arrays(63) lands on the 64-level limit and arrays(64) is one past it.
std::string arrays(int depth)
{
    return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

TEST(SettingsStoreTextTest, ReadsObjectsAndRefusesDamage)
{
    struct Case {
        const char* name;
        std::string bytes;
        Status status;
        json values;
        // Names the top-level key even when the overflowing number sits deeper: 2e400 under x.k
        // reports x and drops all of x. Underflow is no error, so 1e-400 stays as 0.0, and a
        // quoted "1e999" is just a string.
        std::vector<std::string> malformed;
        std::string detail;
    };
    std::string padded = R"({"a": 1})";
    // Trailing spaces are legal JSON whitespace, so this is still {"a": 1}, at exactly 1,048,576
    // bytes. The one extra space in overLimit leaves size as the sole reason to refuse it.
    padded.resize(1'048'576, ' ');
    std::string overLimit = padded + " ";
    // The 400000-deep row is 800,007 bytes, below the size limit, so it has to fail on depth. An
    // overflowing number is not a syntax error: a bare 1e999 is refused for not being an object.
    const Case cases[] = {
        {"Object", R"({"a": true, "b": [1, {"c": "d"}]})", Status::ok, {{"a", true}, {"b", {1, {{"c", "d"}}}}}, {}, ""},
        {"Empty", "", Status::damaged, json::object(), {}, "the file is empty"},
        {"NotJson", "{\"a\": tr", Status::damaged, json::object(), {}, "not valid JSON"},
        {"Array", "[1, 2]", Status::damaged, json::object(), {}, "not a JSON object"},
        {"AtTheDepthLimit", "{\"a\": " + arrays(63) + "}", Status::ok, {{"a", json::parse(arrays(63))}}, {}, ""},
        {"OneLevelTooDeep",
         "{\"a\": " + arrays(64) + "}",
         Status::damaged,
         json::object(),
         {},
         "nested deeper than 64 levels"},
        {"FarTooDeep",
         "{\"a\": " + arrays(400000) + "}",
         Status::damaged,
         json::object(),
         {},
         "nested deeper than 64 levels"},
        {"ExactlyTheSizeLimit", padded, Status::ok, {{"a", 1}}, {}, ""},
        {"OverTheSizeLimit", overLimit, Status::damaged, json::object(), {}, "larger than 1 MiB"},
        {"HugeNumber", R"({"x": 1e999999, "y": 2})", Status::ok, {{"y", 2}}, {"x"}, ""},
        {"HugeNegativeInteger", "{\"x\": -" + std::string(400, '9') + ", \"y\": 2}", Status::ok, {{"y", 2}}, {"x"}, ""},
        {"HugeNumberNested",
         R"({"x": {"k": [1, 2e400]}, "y": 1e-400, "z": "1e999"})",
         Status::ok,
         {{"y", 0.0}, {"z", "1e999"}},
         {"x"},
         ""},
        {"HugeNumberEscapedKey", R"({"a\"b": 1e999, "c": 1})", Status::ok, {{"c", 1}}, {"a\"b"}, ""},
        {"HugeNumberTopLevel", "1e999", Status::damaged, json::object(), {}, "not a JSON object"},
        {"HugeNumberInAnArray", "[1e999]", Status::damaged, json::object(), {}, "not a JSON object"},
        {"HugeNumberDoesNotHideDamage",
         R"({"x": 1e999, "y": })",
         Status::damaged,
         json::object(),
         {},
         "not valid JSON"},
    };
    for (const auto& c : cases) {
        const auto read = SettingsStoreText::parse(c.bytes);
        EXPECT_EQ(read.status, c.status) << c.name;
        EXPECT_EQ(read.values, c.values) << c.name;
        EXPECT_EQ(read.malformedKeys, c.malformed) << c.name;
        EXPECT_EQ(read.detail, c.detail) << c.name;
    }
}

// No setting holds a control character: a key whose value (or name) holds
// one is named, kept in the values for writes and left out of reads.
TEST(SettingsStoreTextTest, ControlCharactersAreKeptInTheFileButNotRead)
{
    const auto read = SettingsStoreText::parse(
        R"({"p": "HH\u0000mm", "q": "ok", "r": ["a", "b\u0085"], "s\u0001": 1, "t": "tab\there", "u": {"\u007f": 2},)"
        R"( "v": "caf\u00e9 \u00a0"})");
    ASSERT_EQ(read.status, Status::ok);
    EXPECT_EQ(read.unreadableKeys, (std::vector<std::string>{"p", "r", std::string("s\x01"), "t", "u"}));
    EXPECT_EQ(read.values.size(), 7u);
    EXPECT_EQ(SettingsStoreText::readable(read.values), (json{{"q", "ok"}, {"v", "caf\u00e9 \u00a0"}}));
    EXPECT_TRUE(SettingsStoreText::holdsControlCharacter(json::array({"x", {{"k", "\x1f"}}})));
    EXPECT_FALSE(SettingsStoreText::holdsControlCharacter(json::array({"x", {{"k", "\xc2\xa0 \xe2\x80\xa8"}}})));
}

TEST(SettingsStoreTextTest, WhatIsWrittenReadsBack)
{
    const json values = {{"a", true}, {"b", {1, 2.5, "x"}}, {"c", {{"d", nullptr}}}};
    const std::string text = SettingsStoreText::encode(values);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(SettingsStoreText::parse(text).values, values);

    json deep = json::array();
    // Starting from one empty array, 62 wrappers make 63 levels. json::array is spelled out
    // because bare braces round a single json value may copy it instead of wrapping it.
    for (int i = 0; i < 62; ++i) {
        deep = json::array({deep});
    }
    EXPECT_FALSE(SettingsStoreText::nestsTooDeep(json{{"a", deep}})); // 64 levels with the outer object
    EXPECT_TRUE(SettingsStoreText::nestsTooDeep(json{{"a", json::array({deep})}}));
    EXPECT_FALSE(SettingsStoreText::nestsTooDeep(json(3)));
}

TEST(SettingsStoreTextTest, RandomBytesNeverCrashAndAgreeWithTheJsonReader)
{
    // Some pieces break a token midway: "a\" is a string whose closing quote is escaped, and \xff
    // is not valid UTF-8.
    const std::vector<std::string> pieces = {"{",    "}",     "[",  "]",       ",",    ":",          "\"k\"", "\"",
                                             "\\",   "1e999", "-",  "0",       "1e",   ".5",         "2",     "true",
                                             "null", " ",     "\n", "\"a\\\"", "\xff", "\"\\u0000\""};
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::mt19937 random(4120);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // Zero to eleven pieces, so the empty text comes up too.
        const int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) {
            text += pieces[random() % pieces.size()];
        }
        const auto read = SettingsStoreText::parse(text);
        // With exceptions off, bad text comes back as a discarded value instead of throwing.
        const json plain = json::parse(text, nullptr, false);
        if (read.status == Status::ok) {
            EXPECT_TRUE(read.values.is_object()) << text;
            // An overflowing number makes the plain reader discard the whole text while parse()
            // drops just the key, so the two values are comparable only when no key was dropped.
            if (read.malformedKeys.empty()) {
                EXPECT_EQ(read.values, plain) << text;
            }
        } else {
            EXPECT_EQ(read.values, json::object());
            // What the plain reader accepts as an object is damaged only for depth.
            if (!plain.is_discarded() && plain.is_object()) {
                EXPECT_EQ(read.detail, "nested deeper than 64 levels") << text;
            }
        }
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
