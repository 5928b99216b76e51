// Protocol and keyword words fold by ASCII's rules in every locale: Turkish,
// where the C library lowers "I" to itself (its lower case, U+0131, is no
// single byte) and upper-cases "i" to itself, included.
#include "CalendarCore/Support/AsciiCase.h"

#include "support/CLibraryLocale.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// U+0130 capital I with dot above, U+0131 dotless i, U+212A Kelvin sign:
// letters that lower or upper to ASCII ones by Unicode's rules, not ASCII's.
const std::string dottedCapitalI = "\xC4\xB0";
const std::string dotlessI = "\xC4\xB1";
const std::string kelvin = "\xE2\x84\xAA";

void expectAsciiRules()
{
    struct Folding {
        std::string text;
        std::string lower;
        std::string upper;
    };
    const Folding foldings[] = {
        {"", "", ""},
        {"MAILTO:Ida@Example.COM", "mailto:ida@example.com", "MAILTO:IDA@EXAMPLE.COM"},
        {"GREGORIAN", "gregorian", "GREGORIAN"},
        {"Denied", "denied", "DENIED"},
        {"@AZ[`az{", "@az[`az{", "@AZ[`AZ{"},
        {"I" + dottedCapitalI + "i" + dotlessI, "i" + dottedCapitalI + "i" + dotlessI,
         "I" + dottedCapitalI + "I" + dotlessI},
        {kelvin + "\xFF\x80", kelvin + "\xFF\x80", kelvin + "\xFF\x80"},
    };
    for (const auto& f : foldings) {
        EXPECT_EQ(asciiLowered(f.text), f.lower) << f.text;
        EXPECT_EQ(asciiUppered(f.text), f.upper) << f.text;
    }
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        const bool upper = c >= 'A' && c <= 'Z';
        const bool lower = c >= 'a' && c <= 'z';
        EXPECT_EQ(asciiLower(ch), upper ? static_cast<char>(c + 32) : ch) << c;
        EXPECT_EQ(asciiUpper(ch), lower ? static_cast<char>(c - 32) : ch) << c;
    }

    struct Comparison {
        std::string a;
        std::string b;
        bool equal;
        bool startsWith;
    };
    const Comparison comparisons[] = {
        {"MAILTO:ida@example.com", "mailto:", false, true},
        {"MaIlTo:", "mAiLtO:", true, true},
        {"mailto", "mailto:", false, false},
        {"", "", true, true},
        {"abc", "", false, true},
        {"ISSUE", "issue", true, true},
        {"issue", "ISSUE", true, true},
        {"M" + dottedCapitalI + "LTO:", "mailto:", false, false},
        {"m" + dotlessI + "lto:", "MAILTO:", false, false},
        {kelvin, "k", false, false},
        {"[", "{", false, false},
        {"@", "`", false, false},
    };
    for (const auto& c : comparisons) {
        EXPECT_EQ(equalsIgnoringAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
        EXPECT_EQ(equalsIgnoringAsciiCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
        EXPECT_EQ(startsWithIgnoringAsciiCase(c.a, c.b), c.startsWith) << c.a << " / " << c.b;
    }
}

TEST(AsciiCaseTest, FoldsAndComparesByAsciiRules)
{
    expectAsciiRules();
}

TEST(AsciiCaseTest, TurkishLocaleChangesNothing)
{
    testsupport::ScopedCLibraryLocale turkish("tr_TR.UTF-8");
    if (!turkish.installed())
        GTEST_SKIP() << "tr_TR.UTF-8 is not installed";
    // The C library's own rules differ here, which is what the words must not follow.
    ASSERT_NE(std::tolower('I'), 'i');
    ASSERT_NE(std::toupper('i'), 'I');
    expectAsciiRules();
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
