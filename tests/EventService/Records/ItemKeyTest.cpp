/*
 * Checks the key that names an item, or one occurrence of it, and its text form
 * \"identifier@seconds\". Text is split at the last \"@\" when a valid whole number follows;
 * otherwise the whole text is the identifier. Escapes in the identifier keep its own \"@\" and
 * \"%\" from being misread. The fixed cases spell out these rules, and the random ones check that
 * writing a key and parsing it again gives the same key.
 */
#include "EventService/Records/ItemKey.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <random>
#include <string>
#include <unordered_set>

using vantrel::Instant;
using vantrel::instantFromMilliseconds;
using vantrel::instantFromWholeSeconds;
using vantrel::ItemKey;

namespace {
namespace VANTREL_TEST_FILE {

std::optional<Instant> seconds(std::int64_t s)
{
    return instantFromWholeSeconds(s);
}

TEST(ItemKeyTest, ParsesTextForms)
{
    struct Case {
        const char* text;
        std::string identifier;
        std::optional<Instant> date;
    };
    // A suffix counts as a date only if it is an optional sign followed by digits that fit a
    // signed 64-bit number, with something before the \"@\". 9223372036854775808 is one too large,
    // so that text stays whole. \"E1@E2@60\" splits at the last \"@\", giving \"E1@E2\" and 60. Of
    // the escapes, %25 and %40 are decoded, while \"%41\" and the cut-off \"%4\" stay as they are.
    const Case cases[] = {
        {"E1", "E1", std::nullopt},
        {"E1@600", "E1", seconds(600)},
        {"E1@", "E1@", std::nullopt},
        {"@600", "@600", std::nullopt},
        {"E1@6x", "E1@6x", std::nullopt},
        {"E1@ 6", "E1@ 6", std::nullopt},
        {"E1@+", "E1@+", std::nullopt},
        {"E1@-", "E1@-", std::nullopt},
        {"E1@9223372036854775808", "E1@9223372036854775808", std::nullopt},
        {"E1@-9223372036854775809", "E1@-9223372036854775809", std::nullopt},
        {"E1@E2@60", "E1@E2", seconds(60)},
        {"E1@60@x", "E1@60@x", std::nullopt},
        {"E1@-60", "E1", seconds(-60)},
        {"E1@+60", "E1", seconds(60)},
        {"", "", std::nullopt},
        // Escapes written by the text form are decoded.
        {"E1%405", "E1@5", std::nullopt},
        {"a%25b%40c@7", "a%b@c", seconds(7)},
        {"a%41%4", "a%41%4", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto key = ItemKey::parse(c.text);
        EXPECT_EQ(key.identifier, c.identifier) << c.text;
        EXPECT_EQ(key.occurrenceDate, c.date) << c.text;
    }
}

TEST(ItemKeyTest, TextFormRoundsToWholeSeconds)
{
    struct Case {
        std::int64_t ms;
        const char* text;
    };
    // Halves round away from zero: 1500 ms becomes 2 and -1500 ms becomes -2. Values that round to
    // zero are written \"0\" without a sign.
    const Case cases[] = {
        {600'000, "E1@600"}, {1500, "E1@2"}, {-1500, "E1@-2"}, {1400, "E1@1"},
        {-1400, "E1@-1"},    {499, "E1@0"},  {-499, "E1@0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ItemKey("E1", instantFromMilliseconds(c.ms)).string(), c.text) << c.ms;
    EXPECT_EQ(ItemKey("E1").string(), "E1");
    EXPECT_EQ(ItemKey("E1").description(), "E1");
}

TEST(ItemKeyTest, ExtremeDatesDoNotOverflow)
{
    const auto high = ItemKey("x", instantFromMilliseconds(std::numeric_limits<std::int64_t>::max())).string();
    const auto low = ItemKey("x", instantFromMilliseconds(std::numeric_limits<std::int64_t>::min())).string();
    // The largest value is 9223372036854775.807 seconds, which rounds up to ...776. Adding half a
    // second to the milliseconds before dividing would overflow here.
    EXPECT_EQ(high, "x@9223372036854776");
    EXPECT_EQ(low, "x@-9223372036854776");
}

TEST(ItemKeyTest, RoundTripsWholeSecondKeysWhateverTheIdentifierHolds)
{
    const ItemKey keys[] = {
        ItemKey("E1", seconds(600)),
        ItemKey("E1@5"), // an identifier ending in "@" and digits
        ItemKey("a@b@c", seconds(-60)),
        ItemKey("source%40home:uid@example.org", seconds(1'700'000'000)),
        ItemKey("100%"),
        ItemKey("@"),
        ItemKey("%40"),
    };
    for (const auto& key : keys)
        EXPECT_EQ(ItemKey::parse(key.string()), key) << key.string();
}

TEST(ItemKeyTest, RandomIdentifiersRoundTrip)
{
    // The constant seed makes each run try the same sequence, so a failure can be repeated.
    std::mt19937 random(20260314);
    const std::string alphabet = "ab@%40+-9 ";
    for (int i = 0; i < 2000; ++i) {
        std::string identifier;
        // Lengths run from 1 to 12. Empty identifiers are left out because one with a date does
        // not round-trip, as the next test shows.
        const int length = static_cast<int>(random() % 12) + 1;
        for (int j = 0; j < length; ++j)
            identifier += alphabet[random() % alphabet.size()];
        std::optional<Instant> date;
        if (random() % 2)
            date = seconds(static_cast<std::int64_t>(random() % 4'000'000'000) - 2'000'000'000);
        const ItemKey key(identifier, date);
        ASSERT_EQ(ItemKey::parse(key.string()), key) << key.string();
    }
}

TEST(ItemKeyTest, EmptyIdentifierWithDateReadsBackAsIdentifier)
{
    const ItemKey key("", seconds(600));
    EXPECT_EQ(key.string(), "@600");
    EXPECT_EQ(ItemKey::parse(key.string()), ItemKey("@600"));
}

TEST(ItemKeyTest, SubSecondDatesDoNotRoundTrip)
{
    const ItemKey key("E1", instantFromMilliseconds(1500));
    // The text holds \"E1@2\", so parsing gives 2 seconds, not the original 1.5.
    EXPECT_NE(ItemKey::parse(key.string()), key);
}

TEST(ItemKeyTest, EqualityAndHashing)
{
    // A date at the epoch is not the same as having no date.
    EXPECT_NE(ItemKey("E1"), ItemKey("E1", seconds(0)));
    EXPECT_EQ(ItemKey("E1", seconds(3)), ItemKey("E1", seconds(3)));
    EXPECT_NE(ItemKey("E1", instantFromMilliseconds(3000)), ItemKey("E1", instantFromMilliseconds(3001)));
    std::unordered_set<ItemKey> set{ItemKey("E1"), ItemKey("E1", seconds(0)), ItemKey("E1")};
    EXPECT_EQ(set.size(), 2u);
}

TEST(ItemKeyTest, AnyTextParsesToAKeyThatRoundTrips)
{
    std::mt19937 random(424242);
    // Picking single bytes splits the two-byte \"é\" and adds 0xFF, so many of the texts are not
    // valid UTF-8.
    const std::string alphabet = "@%0123456789+-aZ \xC3\xA9\xFF";
    for (int i = 0; i < 5000; ++i) {
        std::string text;
        const int length = static_cast<int>(random() % 24);
        for (int j = 0; j < length; ++j)
            text += alphabet[random() % alphabet.size()];
        const auto key = ItemKey::parse(text);
        // The text itself need not survive, since \"E1@+60\" and \"E1@60\" give the same key. What
        // must hold is that the parsed key can be written and read back unchanged.
        ASSERT_EQ(ItemKey::parse(key.string()), key) << text;
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
