// Seeded random input for the quick-entry reading: arbitrary bytes, arbitrary
// code points and scrambled phrases of the language, with random reference
// instants, zones and options. Nothing may crash, hang or overflow (CI runs
// this under AddressSanitizer and UndefinedBehaviorSanitizer), and every
// result keeps the invariants of a parsed entry.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "CalendarCore/QuickEntry/QuickEntryIntent.h"
#include "CalendarCore/QuickEntry/QuickEntryParser.h"
#include "CalendarCore/QuickEntry/QuickEntryReaders.h"
#include "CalendarCore/Support/QuickEntryText.h"

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// Feeds random lines and words to the quick-entry code and checks properties that must hold for
// any input, not exact results. One test joins raw bytes, encoded code points and words from this
// vocabulary into lines, parses them and reads their intent; the other sends short made-up words
// straight to the single readers. Each test seeds its own generator with a constant, so a failing
// case comes back on the next run. The cases depend on the order of the draws: adding or removing
// a draw, or a vocabulary entry, changes the cases that follow.
const std::vector<std::string> vocabulary{"tomorrow",
                                          "today",
                                          "tonight",
                                          "tmrw",
                                          "day",
                                          "after",
                                          "next",
                                          "this",
                                          "the",
                                          "on",
                                          "from",
                                          "in",
                                          "at",
                                          "@",
                                          "for",
                                          "a",
                                          "an",
                                          "all",
                                          "allday",
                                          "all-day",
                                          "before",
                                          "alert",
                                          "remind",
                                          "reminder",
                                          "notify",
                                          "alarm",
                                          "to",
                                          "until",
                                          "till",
                                          "-",
                                          "\xE2\x80\x93",
                                          "am",
                                          "pm",
                                          "a.m.",
                                          "p",
                                          "noon",
                                          "midnight",
                                          "mon",
                                          "wed.",
                                          "friday",
                                          "sat",
                                          "jan",
                                          "feb",
                                          "march",
                                          "dec",
                                          "sept",
                                          "1",
                                          "5",
                                          "9",
                                          "12",
                                          "14",
                                          "29",
                                          "31",
                                          "0",
                                          "24",
                                          "99999999999",
                                          "1e300",
                                          "-1e300",
                                          "1e-400",
                                          "0x10",
                                          "inf",
                                          "nan",
                                          ".5",
                                          "1.5",
                                          "9:30",
                                          "3.14",
                                          "9pm",
                                          "10-12pm",
                                          "12-14",
                                          "9am-5pm",
                                          "1h30",
                                          "45m",
                                          "2d",
                                          "0h",
                                          "1hr15min",
                                          "2hrs",
                                          "min",
                                          "minutes",
                                          "hours",
                                          "days",
                                          "weeks",
                                          "months",
                                          "5th",
                                          "31st",
                                          "1th",
                                          "2024-04-01",
                                          "3333-12-31",
                                          "1583-01-01",
                                          "14/3",
                                          "3/14/26",
                                          "29/2",
                                          "1/2/3/4",
                                          "2026",
                                          "3334",
                                          "/Work",
                                          "/",
                                          "/,;",
                                          "@home",
                                          "@9",
                                          ",",
                                          ";",
                                          "Lunch",
                                          "with",
                                          "Vod,",
                                          "report",
                                          "me",
                                          "todo",
                                          "to-do",
                                          "to do:",
                                          "Re\xCC\x81mind",
                                          "\xC4\xB0N",
                                          "\xE3\x80\x80",
                                          "\xC2\xA0",
                                          "\n",
                                          "\t",
                                          "\r\n"};

// Picks one of four ranges with equal chance, then a code point within it, and returns it encoded
// as well-formed UTF-8. Ill-formed input comes from the single-byte branch of randomLine instead.
std::string randomCodePoint(std::mt19937_64& rng)
{
    // These get a quarter of the draws because a uniform pick among 0x110000 values would hardly
    // ever hit them.
    static const std::array<std::uint32_t, 16> interesting{0x301,  0x308,  0x200D, 0x2028,  0x85,    0xA0,
                                                           0x3000, 0x130,  0x131,  0x1F600, 0x1F1E6, 0x600,
                                                           0x903,  0xFEFF, 0xFFFD, 0x10FFFF};
    std::uint32_t cp = 0;
    switch (rng() % 4) {
    case 0:
        cp = interesting[rng() % interesting.size()];
        break;
    case 1:
        // The remainder runs from 0 to 0x5E, so the result lies in 0x20 to 0x7E, the printable
        // ASCII characters.
        cp = static_cast<std::uint32_t>(0x20 + rng() % 0x5F);
        break;
    case 2:
        // Stays below 0x800, so the result takes one or two bytes.
        cp = static_cast<std::uint32_t>(rng() % 0x800);
        break;
    default:
        cp = static_cast<std::uint32_t>(rng() % 0x110000);
        break;
    }
    // Surrogates have no well-formed UTF-8 encoding, so they are swapped for the replacement
    // character. The draw over the whole code space is the one branch that can produce them.
    if (cp >= 0xD800 && cp <= 0xDFFF)
        cp = 0xFFFD;
    std::string out;
    // The limits are the largest values that 7, 11 and 16 payload bits can hold, plus one. The
    // lead byte carries the top bits and each byte after it six more.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // For 0x301 the top bits are 0x301 >> 6 = 0x0C, giving 0xCC, and the low six bits are 1,
        // giving 0x81: the same two bytes as in the vocabulary's accented "Remind".
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // For 0x3000 the bytes are 0xE0 | 3 = 0xE3, then 0x80 and 0x80, since the lower twelve
        // bits are zero.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        // For 0x1F600 the top three bits are zero, so the bytes are 0xF0, 0x80 | 0x1F = 0x9F, 0x80
        // | 0x18 = 0x98 and 0x80.
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return out;
}

// Builds a line from zero to maxPieces pieces. Zero pieces give an empty line, which exercises the
// parser's empty result.
std::string randomLine(std::mt19937_64& rng, std::size_t maxPieces)
{
    std::string line;
    const std::size_t pieces = rng() % (maxPieces + 1);
    for (std::size_t i = 0; i < pieces; ++i) {
        // One piece in ten is a raw byte, two are code points and seven are vocabulary words, so
        // that most lines still hold phrases the parser can claim.
        switch (rng() % 10) {
        case 0:
            // The byte may also be zero; std::string carries it along as an ordinary character.
            line.push_back(static_cast<char>(rng() % 256));
            break; // any byte, often ill-formed
        case 1:
        case 2:
            line += randomCodePoint(rng);
            break;
        default:
            line += vocabulary[rng() % vocabulary.size()];
            break;
        }
        // One piece in three is glued to the next, so "9" and "pm" can meet as "9pm" and a
        // calendar word can run into whatever follows it.
        if (rng() % 3 != 0)
            line.push_back(' ');
    }
    return line;
}

// Checks a result against the line it came from. The ASSERT macros leave only this function, so
// the caller has to look for failures itself before it goes on.
void checkInvariants(const std::string& line, const std::optional<ParsedEvent>& parsed, double defaultDuration)
{
    // A result is missing exactly when nothing is left of the line after trimming, whatever else
    // the line holds.
    ASSERT_EQ(parsed.has_value(), !QuickEntryText::trimWhiteSpace(line).empty());
    if (!parsed)
        return;
    const ParsedEvent& p = *parsed;
    EXPECT_LE(p.startDay, p.endDay);
    // Only a negative default length (a caller's mistake) ends an entry before it starts.
    if (!(defaultDuration < 0)) {
        EXPECT_LE(p.start, p.end) << line;
    }
    if (p.duration) {
        EXPECT_TRUE(std::isfinite(*p.duration));
        // An all-day entry carries no duration, even if the line names one.
        EXPECT_FALSE(p.isAllDay);
    }
    if (p.alertOffset) {
        // The bound is on the magnitude because an alert can be negative: "alert -5 min" reads as
        // -300.
        EXPECT_LE(std::fabs(*p.alertOffset), QuickEntryReaders::maximumSeconds);
    }
    // Taking claimed words out must not leave the blanks from both of their sides next to each
    // other.
    EXPECT_EQ(p.title.find("  "), std::string::npos) << line;
    // One counter per token kind, indexed by the enum's numeric value, which therefore has to stay
    // within 0 to 6.
    std::array<int, 7> perKind{};
    for (std::size_t i = 0; i < p.tokens.size(); ++i) {
        const auto& token = p.tokens[i];
        // These two checks must stop the function before the cut below: a reversed range would
        // wrap the unsigned length, and substr throws when the start lies past the end of the
        // line.
        ASSERT_LE(token.range.lowerBound, token.range.upperBound);
        ASSERT_LE(token.range.upperBound, line.size());
        EXPECT_EQ(line.substr(token.range.lowerBound, token.range.upperBound - token.range.lowerBound), token.text);
        if (i > 0) {
            // Tokens come in line order and may touch but not overlap.
            EXPECT_LE(p.tokens[i - 1].range.upperBound, token.range.lowerBound) << line;
        }
        // The count goes up before the comparison, so the second token of a kind is the one that
        // fails.
        EXPECT_LE(++perKind[static_cast<std::size_t>(token.kind)], 1) << line;
    }
    // A place, calendar or alert sets none of the three flags, so the empty token list is what
    // keeps such lines from counting as title-only.
    EXPECT_EQ(p.isTitleOnly(), !p.hasExplicitDate && !p.hasExplicitTime && !p.isAllDay && p.tokens.empty());
}

TEST(QuickEntryFuzz, RandomLinesKeepTheInvariants)
{
    std::mt19937_64 rng(20240320);
    // The zones differ in ways that strain date arithmetic: Lord Howe shifts its clocks by half an
    // hour, Kathmandu is 5:45 ahead of UTC, and Apia once skipped a whole calendar day.
    const std::array<const char*, 6> zones{"Europe/London",       "America/New_York", "Pacific/Apia",
                                           "Australia/Lord_Howe", "Asia/Kathmandu",   "UTC"};
    // Turkish has its own casing of the letter i, and en_US and ja_JP put the month before the day
    // in numeric dates.
    const std::array<const char*, 4> locales{"en_GB", "en_US", "tr_TR", "ja_JP"};
    // Six zones times four locales give 24 parsers, built once before the loop and only copied
    // inside it.
    std::vector<QuickEntryParser> parsers;
    for (const char* zone : zones)
        for (const char* locale : locales)
            parsers.emplace_back(PlatformCalendar(locale, *PlatformTimeZone::named(zone), "gregorian"),
                                 QuickEntryParser::Options{3600, 300, std::nullopt});
    // Used for the default length and the rounding alike: zero, negative, huge, infinite, not a
    // number, and a value just short of a minute.
    const std::array<double, 6> odd{
        0, -60, 1e300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(), 59};

    for (int i = 0; i < 20000; ++i) {
        // A copy, because the options may be overwritten below and the shared parser has to keep
        // the standard ones.
        QuickEntryParser parser = parsers[rng() % parsers.size()];
        if (rng() % 8 == 0)
            parser.options = {odd[rng() % odd.size()], odd[rng() % odd.size()],
                              rng() % 2 ? std::optional<bool>{} : std::optional<bool>{rng() % 2 == 0}};
        // Any instant from before the first supported day to after the last.
        const std::int64_t seconds = static_cast<std::int64_t>(rng() % 60'000'000'000ULL) - 13'000'000'000LL;
        // Three instants in four are pulled close to the present. The remainder keeps the sign of
        // `seconds`, so they fall within 100,000,000 seconds, a little over three years, on either
        // side of November 2023.
        const Instant now = instantFromWholeSeconds(rng() % 4 == 0 ? seconds : 1'700'000'000 + seconds % 100'000'000);
        // Every fiftieth line may have up to 400 pieces, which shows up work that grows too fast
        // with length; the others stay short to keep the run quick.
        const std::string line = randomLine(rng, i % 50 == 0 ? 400 : 14);
        const auto parsed = parser.parse(line, now);
        checkInvariants(line, parsed, parser.options.defaultDuration);
        // Stops at the first bad line, so one fault does not fill the log with thousands of
        // reports.
        if (HasFatalFailure() || HasNonfatalFailure())
            return;

        const QuickEntryIntent intent(line);
        if (intent.hasReminderWord) {
            // With a reminder word the remaining text must be the tail of the line, byte for byte:
            // the comparison starts where a suffix of that length would begin.
            EXPECT_EQ(line.compare(line.size() - intent.text.size(), std::string::npos, intent.text), 0);
        } else {
            EXPECT_EQ(intent.text, line);
        }
        (void)intent.kind(parsed ? parsed->calendarHint : std::nullopt, {"Work", "Caf\xC3\xA9"}, {"Chores"});
    }
}

TEST(QuickEntryFuzz, RandomWordsThroughEveryReader)
{
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        std::string word;
        const std::size_t length = rng() % 12;
        for (std::size_t j = 0; j < length; ++j) {
            // The bytes of the dash and the accent are drawn one at a time, so they mostly end up
            // as ill-formed fragments.
            static const char alphabet[] = "0123456789.:-+eEhmdsrtnaAp/\xE2\x80\x93\xCC\x81\xFF";
            // sizeof counts the terminating zero of the literal, which is left out of the draw.
            word.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
        }
        // The readers get the lower-cased key, while characterCount and folded at the end get the
        // word as drawn.
        const std::string key = QuickEntryText::lowercased(word);
        (void)QuickEntryReaders::parseTime(key, rng() % 2 == 0);
        if (const auto d = QuickEntryReaders::parseDuration(key, rng() % 2 == 0)) {
            // A length that is accepted must be usable without further checks: finite, not
            // negative and no longer than the maximum.
            EXPECT_TRUE(std::isfinite(*d) && *d >= 0 && *d <= QuickEntryReaders::maximumSeconds) << key;
        }
        if (const auto n = QuickEntryReaders::parseNumber(key)) {
            EXPECT_TRUE(std::isfinite(*n)) << key;
        }
        (void)QuickEntryReaders::parseDayNumber(key);
        (void)QuickEntryReaders::parseISODate(key);
        (void)QuickEntryReaders::parseInteger(key);
        (void)QuickEntryText::characterCount(word);
        (void)QuickEntryText::folded(word);
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
