/*
 * Fixes the rules of a colour held as four doubles. The make function cleans its input into 0 to
 * 1, whereas brace initialisation and fromJson keep whatever they are given, so hex and luminance
 * must also cope with odd values. Reading text is strict: six or eight hex digits with an optional
 * leading hash sign. Writing and reading hex are checked against each other, partly with seeded
 * random input.
 */
#include "CalendarCore/Items/RGBAColor.h"

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using vantrel::RGBAColor;

namespace {
namespace VANTREL_TEST_FILE {

TEST(RGBAColor, ClampsComponents)
{
    EXPECT_EQ(RGBAColor::make(2, -1, 0.5, 1.5), (RGBAColor{1, 0, 0.5, 1}));
    EXPECT_EQ(RGBAColor::make(0.25, 0.75, 0, 1), (RGBAColor{0.25, 0.75, 0, 1}));
    const RGBAColor minusZero = RGBAColor::make(-0.0, 0, 0, 1);
    // Negative zero compares equal to zero, so a plain equality check would miss it; signbit is
    // what tells the two apart.
    EXPECT_FALSE(std::signbit(minusZero.red));
}

TEST(RGBAColor, NotANumberBecomesZeroSoTheColourEqualsItself)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const RGBAColor c = RGBAColor::make(nan, 0.5, nan, nan);
    EXPECT_EQ(c, (RGBAColor{0, 0.5, 0, 0}));
    // NaN differs from itself, so a colour that kept one would not equal its own copy.
    EXPECT_EQ(c, c);
    // Infinity is clamped like any other large number; only NaN is turned into 0.
    EXPECT_EQ(RGBAColor::make(std::numeric_limits<double>::infinity(), 0, 0, 1).red, 1);
}

TEST(RGBAColor, ReadsHexText)
{
    const auto halfRed = RGBAColor::fromHex("#FF000080");
    ASSERT_TRUE(halfRed);
    EXPECT_EQ(*halfRed, (RGBAColor{1, 0, 0, 128.0 / 255.0}));
    const auto green = RGBAColor::fromHex("00ff00");
    ASSERT_TRUE(green);
    EXPECT_EQ(*green, (RGBAColor{0, 1, 0, 1}));
    EXPECT_EQ(RGBAColor::fromHex("#aBcDeF")->hex(), "#ABCDEF");
}

TEST(RGBAColor, RefusesUnreadableHexText)
{
    // These cover wrong lengths, a doubled hash sign, and the spaces, signs and 0x prefix that
    // lenient number parsers such as strtol accept.
    for (const char* text : {"#FFF", "", "#", "##FF0000", "GG0000", " FF0000", "FF0000 ", "+FF0000", "-FF0000",
                             "0xFF00", "0xFF0000", "#FF00000", "#FF0000000", "FF 000"}) {
        EXPECT_FALSE(RGBAColor::fromHex(text)) << '"' << text << '"';
    }
    // The explicit length 6 keeps the embedded null byte, where a plain C string would end after
    // two letters. The literal is split because the zeros after the escape would otherwise be read
    // as part of it.
    EXPECT_FALSE(RGBAColor::fromHex(std::string("FF\0"
                                                "000",
                                                6)));
}

TEST(RGBAColor, WritesHexText)
{
    struct Case {
        RGBAColor color;
        const char* hex;
    };
    // Components are scaled by 255 and rounded: 0.5 gives 127.5, which becomes 128 or 80 in hex.
    // Alpha is left out only when it is exactly 1, so 0.999 still writes its two digits even
    // though they round to FF.
    const Case cases[] = {
        {{1, 0, 0, 1}, "#FF0000"},     {RGBAColor::neutral, "#808080"},       {RGBAColor::clear, "#00000000"},
        {{1, 0, 0, 0.5}, "#FF000080"}, {{0.5, 0.5, 0.5, 0.999}, "#808080FF"}, {{10.0 / 255, 0, 1, 1}, "#0A00FF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.color.hex(), c.hex);
}

TEST(RGBAColor, HexOfDecodedOddComponentsDoesNotFail)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ((RGBAColor{nan, 0, 0, 1}).hex(), "#000000");
    // Nothing is clamped here: 2 times 255 is 510, or 1FE, so the red part takes three digits and
    // the text is longer than usual.
    EXPECT_EQ((RGBAColor{2, 0, 0, 1}).hex(), "#1FE0000");
    EXPECT_FALSE((RGBAColor{1e300, -1e300, 0, 1}).hex().empty());
}

TEST(RGBAColor, HexRoundTripsWholeMultiplesOf255)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 500; ++i) {
        // Dividing whole bytes by 255 gives exactly the values fromHex produces, which is why the
        // comparison below can be exact. An alpha byte of 255 is dropped from the text and read
        // back as 1.
        const RGBAColor c = RGBAColor::make(byte(rng) / 255.0, byte(rng) / 255.0, byte(rng) / 255.0, byte(rng) / 255.0);
        const auto back = RGBAColor::fromHex(c.hex());
        ASSERT_TRUE(back) << c.hex();
        EXPECT_EQ(*back, c) << c.hex();
    }
}

TEST(RGBAColor, RandomTextNeverBreaksTheReader)
{
    std::mt19937 rng(20261214);
    const std::string alphabet = "#0123456789abcdefABCDEFgxX +-\t\n\xff";
    std::uniform_int_distribution<std::size_t> length(0, 12);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    for (int i = 0; i < 20000; ++i) {
        std::string text(length(rng), ' ');
        for (char& ch : text)
            ch = alphabet[pick(rng)];
        const auto color = RGBAColor::fromHex(text);
        // Most random texts are refused, which is fine; the checks apply to those that are
        // accepted.
        if (color) {
            for (double v : {color->red, color->green, color->blue, color->alpha}) {
                EXPECT_GE(v, 0);
                EXPECT_LE(v, 1);
            }
            const std::string body = text[0] == '#' ? text.substr(1) : text;
            EXPECT_TRUE(body.size() == 6 || body.size() == 8) << text;
        }
    }
}

TEST(RGBAColor, Luminance)
{
    EXPECT_TRUE((RGBAColor{1, 1, 1, 1}).isLight());
    EXPECT_DOUBLE_EQ((RGBAColor{1, 1, 1, 1}).luminance(), 1.0);
    EXPECT_FALSE(RGBAColor::neutral.isLight());
    EXPECT_NEAR(RGBAColor::neutral.luminance(), 0.214, 0.001);
    EXPECT_DOUBLE_EQ((RGBAColor{0, 0, 0, 1}).luminance(), 0.0);
    // Below the 0.03928 threshold a component is divided by 12.92.
    EXPECT_DOUBLE_EQ((RGBAColor{0.04, 0, 0, 1}).luminance(), 0.2126 * std::pow((0.04 + 0.055) / 1.055, 2.4));
    // 0.039 lies just under the threshold and takes the linear branch, while 0.04 above takes the
    // power branch. Both are then weighted by red's 0.2126.
    EXPECT_DOUBLE_EQ((RGBAColor{0.039, 0, 0, 1}).luminance(), 0.2126 * 0.039 / 12.92);
    // Alpha plays no part.
    EXPECT_EQ((RGBAColor{1, 1, 0, 0}).luminance(), (RGBAColor{1, 1, 0, 1}).luminance());
}

TEST(RGBAColor, EqualityAndHash)
{
    EXPECT_NE((RGBAColor{1, 0, 0, 1}), (RGBAColor{1, 0, 0, 0.999}));
    EXPECT_EQ((RGBAColor{-0.0, 0, 0, 1}), (RGBAColor{0, 0, 0, 1}));
    // Equal colours must hash alike. The two zeros have different bit patterns, so a hash over raw
    // bits would break this.
    EXPECT_EQ((RGBAColor{-0.0, 0, 0, 1}).hash(), (RGBAColor{0, 0, 0, 1}).hash());
}

TEST(RGBAColor, JsonCoding)
{
    const RGBAColor c{0.1, 0.2, 0.3, 0.4};
    const nlohmann::json json = c.toJson();
    EXPECT_EQ(json, nlohmann::json::parse(R"({"red":0.1,"green":0.2,"blue":0.3,"alpha":0.4})"));
    EXPECT_EQ(RGBAColor::fromJson(json), c);
    // Decoding does not clamp.
    EXPECT_EQ(RGBAColor::fromJson(nlohmann::json::parse(R"({"red":2,"green":-1,"blue":0,"alpha":1})")),
              (RGBAColor{2, -1, 0, 1}));
    // A missing key, a number given as text and a JSON value that is not an object each yield no
    // colour instead of a default.
    EXPECT_FALSE(RGBAColor::fromJson(nlohmann::json::parse(R"({"red":1,"green":0,"blue":0})")));
    EXPECT_FALSE(RGBAColor::fromJson(nlohmann::json::parse(R"({"red":"1","green":0,"blue":0,"alpha":1})")));
    EXPECT_FALSE(RGBAColor::fromJson(nlohmann::json::array()));
}

} // namespace VANTREL_TEST_FILE
} // namespace
