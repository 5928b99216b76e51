// Seeded random input for the zone file reader and the ICU zones built from
// what it reads: real zone files with random bytes changed, inserted, cut or
// their counts and footers scrambled, and random bytes behind a valid magic.
// Nothing may crash, hang or overflow (CI runs this under AddressSanitizer
// and UndefinedBehaviorSanitizer); every file read keeps the invariants the
// builder relies on, and every zone built answers for any instant.

#include "CalendarCore/Time/SystemZoneFiles.h"
#include "CalendarCore/Time/ZoneInfoFile.h"
#include "CalendarCore/Time/ZoneRuleBuilder.h"

#include <gtest/gtest.h>

#include <unicode/basictz.h>
#include <unicode/tztrans.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// Returns the whole contents of each sample file that can be read. A missing file reads as empty
// and is left out, so the list may be short or empty and callers must check. Since files are later
// picked by index, the same seed gives the same mutations only with the same set of files.
std::vector<std::string> sampleZoneFiles()
{
    std::vector<std::string> files;
    for (const char* id : {"America/Nuuk", "Europe/Dublin", "Asia/Jerusalem", "America/Santiago", "Asia/Almaty",
                           "Australia/Lord_Howe", "Africa/Casablanca", "Etc/UTC", "America/New_York"}) {
        std::ifstream in(SystemZoneFiles::directory() + "/" + id, std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        if (!bytes.empty())
            files.push_back(std::move(bytes));
    }
    return files;
}

// Takes one input through reading, building and querying. Being refused at either of the first two
// steps is a valid outcome as long as a reason is given. A failed ASSERT leaves only this
// function, so callers have to look at HasFatalFailure themselves.
void checkRead(const std::string& bytes)
{
    const auto parsed = ZoneInfoFile::parse(bytes);
    if (!parsed.file) {
        EXPECT_FALSE(parsed.error.empty());
        return;
    }
    const ZoneInfoFile& file = *parsed.file;
    ASSERT_FALSE(file.types.empty());
    for (std::size_t i = 0; i < file.transitions.size(); ++i) {
        // A transition names its type by index, so an index past the end would send the builder
        // outside the list.
        ASSERT_LT(file.transitions[i].type, file.types.size());
        if (i > 0) {
            // Times must rise strictly; two transitions at the same moment are not allowed.
            ASSERT_GT(file.transitions[i].at, file.transitions[i - 1].at);
        }
    }
    std::string error;
    const auto zone = ZoneRuleBuilder::build(file, "Fuzz/Zone", error);
    if (!zone) {
        EXPECT_FALSE(error.empty());
        return;
    }
    // ICU counts milliseconds since 1970. The values run from about 31,700 years before to as many
    // after, and 2.2e12 falls in 2039, beyond the reach of signed 32-bit seconds.
    for (const double at : {-1e15, -2e12, 0.0, 1.7e12, 2.2e12, 4.1e12, 1e15}) {
        int32_t raw = 0, savings = 0;
        UErrorCode status = U_ZERO_ERROR;
        // Asks once with the value as UTC and once as local time. The answers are not compared;
        // the calls only have to come back.
        zone->getOffset(at, false, raw, savings, status);
        zone->getOffset(at, true, raw, savings, status);
        icu::TimeZoneTransition transition;
        (void)zone->getNextTransition(at, false, transition);
        (void)zone->getPreviousTransition(at, false, transition);
    }
}

TEST(ZoneInfoFileFuzzTest, MutatedZoneFilesNeverCrashTheReader)
{
    const auto files = sampleZoneFiles();
    if (files.empty())
        GTEST_SKIP() << "no zone files on this system";
    // The fixed seed makes a failing round repeatable, though the standard leaves the
    // distribution's algorithm open, so another standard library may draw other values.
    std::mt19937_64 random(77);
    // Gives 0 to n - 1. n must not be 0, as n - 1 would wrap to the largest value; hence the
    // loop's check for empty bytes before each change.
    auto below = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    auto anyByte = [&] { return static_cast<char>(below(256)); };
    for (int round = 0; round < 1500; ++round) {
        std::string bytes = files[below(files.size())];
        const int changes = 1 + static_cast<int>(below(6));
        for (int c = 0; c < changes && !bytes.empty(); ++c) {
            switch (below(7)) {
            case 0: // a random byte
                bytes[below(bytes.size())] = anyByte();
                break;
            case 1: // a count of either header
            {
                // Searching from byte 4 skips the magic at the start and finds the second header
                // that files of version 2 and later carry.
                const std::size_t second = bytes.find("TZif", 4);
                const std::size_t header = (second != std::string::npos && below(2)) ? second : 0;
                // A header has 20 bytes before its six four-byte counts, so this hits one byte
                // from header + 20 to header + 43. The bounds check is needed because an earlier
                // cut may have ended the file sooner.
                const std::size_t at = header + 20 + 4 * below(6) + below(4);
                if (at < bytes.size())
                    bytes[at] = anyByte();
                break;
            }
            case 2: // cut
                // The new size is below the old one, possibly 0, in which case the remaining
                // changes are skipped.
                bytes.resize(below(bytes.size()));
                break;
            case 3: // insert
                // Inserts one to eight copies of a single byte, which shifts all that follows away
                // from where the counts say it is.
                bytes.insert(below(bytes.size()), std::string(1 + below(8), anyByte()));
                break;
            case 4: // scramble the footer
            {
                // The footer stands between the last two newlines. Starting at size - 2 steps over
                // the closing one, so the search finds the one that opens it.
                const std::size_t footer = bytes.rfind('\n', bytes.size() >= 2 ? bytes.size() - 2 : 0);
                if (footer != std::string::npos && footer + 1 < bytes.size())
                    bytes[footer + 1 + below(bytes.size() - footer - 1)] = "0123456789+-:,./<>JMAZ\n"[below(23)];
                break;
            }
            case 5: // the version
                // The literal is split so that \0 is not read together with the digits after it as
                // one octal escape.
                bytes[4] = "\0"
                           "123459"[below(7)];
                break;
            default: // a type's offset or flag
                // The first header ends at byte 44. As the top byte of a signed big-endian number,
                // 0x7f and 0x80 push it towards its largest and smallest values.
                if (bytes.size() > 60)
                    bytes[44 + below(bytes.size() - 44)] = static_cast<char>(below(2) ? 0x7f : 0x80);
                break;
            }
        }
        SCOPED_TRACE(round);
        checkRead(bytes);
        if (HasFatalFailure())
            return;
    }
}

TEST(ZoneInfoFileFuzzTest, RandomBytesNeverCrashTheReader)
{
    std::mt19937_64 random(8536);
    for (int round = 0; round < 1500; ++round) {
        std::string bytes = round % 2 ? "TZif2" : "TZif";
        const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 400)(random);
        // Every third round draws only the bytes 0 to 3, which makes zero and low fields far more
        // common than a draw from all 256 values would.
        while (bytes.size() < size)
            bytes += static_cast<char>(random() % (round % 3 ? 256 : 4));
        SCOPED_TRACE(round);
        checkRead(bytes);
        if (HasFatalFailure())
            return;
    }
}

TEST(ZoneInfoFileFuzzTest, RandomFooterRulesNeverCrashTheParser)
{
    std::mt19937_64 random(3116);
    // Only characters that can occur in footer rules are used, so that random text gets further
    // into the parser than arbitrary bytes would.
    const std::string alphabet = "ABCDEFGHIJ<>+-0123456789:,./JM";
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        const std::size_t size = random() % 40;
        while (text.size() < size)
            text += alphabet[random() % alphabet.size()];
        const auto parsed = PosixZoneRule::parse(text);
        // Exactly one of the two must be present: a rule, or an error saying why there is none.
        EXPECT_NE(parsed.rule.has_value(), !parsed.error.empty());
    }
}

// The footer forms the system's files use, and a few they must not.
TEST(ZoneInfoFileFuzzTest, FooterRules)
{
    const auto nuuk = PosixZoneRule::parse("<-02>2<-01>,M3.5.0/-1,M10.5.0/0");
    ASSERT_TRUE(nuuk.rule) << nuuk.error;
    EXPECT_EQ(nuuk.rule->standardName, "-02");
    // The sign in a footer counts westwards, so "2" means two hours behind UTC. Summer time
    // without an offset is one hour ahead of standard, hence -3600 below.
    EXPECT_EQ(nuuk.rule->standardOffset, -7200);
    ASSERT_TRUE(nuuk.rule->daylight);
    EXPECT_EQ(nuuk.rule->daylight->offset, -3600);
    // "/-1" is an hour before midnight of the named day, that is 23:00 the day before; week 5
    // means the last one in the month.
    EXPECT_EQ(nuuk.rule->daylight->start.seconds, -3600);
    EXPECT_EQ(nuuk.rule->daylight->start.week, 5);
    const auto jerusalem = PosixZoneRule::parse("IST-2IDT,M3.4.4/26,M10.5.0");
    ASSERT_TRUE(jerusalem.rule);
    // Hours may pass 24: 26 means 02:00 on the following day. The end rule gives no time and gets
    // the default of 02:00.
    EXPECT_EQ(jerusalem.rule->daylight->start.seconds, 26 * 3600);
    EXPECT_EQ(jerusalem.rule->daylight->end.seconds, 2 * 3600);
    const auto india = PosixZoneRule::parse("IST-5:30");
    ASSERT_TRUE(india.rule);
    EXPECT_EQ(india.rule->standardOffset, 5 * 3600 + 1800);
    // Covers names under three letters, a missing offset or missing change rules, month 13, week
    // 6, weekday 7, J0 where J days start at 1, day 366 where plain days end at 365, hours past 24
    // for an offset and past 167 for a change, and trailing text.
    for (const char* bad : {"", "E5", "EST", "EST5EDT", "EST5EDT,M13.1.0,M11.1.0", "EST5EDT,M3.6.0,M11.1.0",
                            "EST5EDT,M3.2.7,M11.1.0", "EST25", "EST5EDT,J0,J365", "EST5EDT,366,0",
                            "EST5EDT,M3.2.0/168,M11.1.0", "<AB>5", "EST5EDT,M3.2.0,M11.1.0x"}) {
        EXPECT_FALSE(PosixZoneRule::parse(bad).rule) << bad;
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
