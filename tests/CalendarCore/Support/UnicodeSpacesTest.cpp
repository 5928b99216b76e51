/*
 * Checks how unicode_spaces trims text, decides that it is blank and joins its lines, with white
 * space given as raw UTF-8 bytes. One table drives both trimming functions and the blank test, so
 * their answers are checked against each other on the same texts. A second table covers the
 * joining of lines.
 */
#include "CalendarCore/Support/UnicodeSpaces.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// U+00A0 no-break space, U+2003 em space, U+3000 ideographic space,
// U+0085 next line, U+2028 line separator, U+2029 paragraph separator.
const std::string nbsp = "\xC2\xA0";
const std::string emSpace = "\xE2\x80\x83";
const std::string ideographic = "\xE3\x80\x80";
const std::string nextLine = "\xC2\x85";
const std::string lineSeparator = "\xE2\x80\xA8";
const std::string paragraphSeparator = "\xE2\x80\xA9";

TEST(UnicodeSpacesTest, TrimsUnicodeWhiteSpaceAndLineBreaks)
{
    struct Case {
        std::string text;
        std::string trimmed;
        std::string blanksTrimmed;
    };
    // trimmedText strips line breaks at the ends too, while trimmedBlanks stops at the first one:
    // of space, tab, newline and the rest it drops the space and tab alone. Spaces inside the text
    // stay in both.
    const Case cases[] = {
        {"", "", ""},
        {" \t\n\r\v\f", "", "\n\r\v\f"},
        {nbsp + nbsp, "", ""},
        {emSpace + "Room 4" + ideographic, "Room 4", "Room 4"},
        {lineSeparator + "Room" + paragraphSeparator + nextLine, "Room",
         lineSeparator + "Room" + paragraphSeparator + nextLine},
        {nbsp + "a" + nbsp + "b" + nbsp, "a" + nbsp + "b", "a" + nbsp + "b"},
        {"\t caf\xC3\xA9\n", "caf\xC3\xA9", "caf\xC3\xA9\n"},
        // A zero-width space is no white space; bytes that are not UTF-8 are text.
        {"\xE2\x80\x8B", "\xE2\x80\x8B", "\xE2\x80\x8B"},
        {" \xFF ", "\xFF", "\xFF"},
        {nbsp + "\xC2", "\xC2", "\xC2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unicode_spaces::trimmedText(c.text), c.trimmed) << c.text;
        EXPECT_EQ(unicode_spaces::trimmedBlanks(c.text), c.blanksTrimmed) << c.text;
        // Blankness follows the trimmedText column, so a text of nothing but line breaks is blank
        // although trimmedBlanks leaves it standing.
        EXPECT_EQ(unicode_spaces::isBlankText(c.text), c.trimmed.empty()) << c.text;
    }
}

TEST(UnicodeSpacesTest, JoinsLinesAtEveryLineBreak)
{
    struct Case {
        std::string text;
        std::string joined;
    };
    // CR LF counts as one break and a lone CR as another, so "a\r\r\nb" holds two breaks and gets
    // two separators. The final row ends in the first two bytes of a line separator, which are no
    // break and stay.
    const Case cases[] = {
        {"", ""},
        {"one line", "one line"},
        {"a\nb", "a, b"},
        {"a\r\nb", "a, b"},
        {"a\rb", "a, b"},
        {"a\n\nb", "a, , b"},
        {"a\r\r\nb", "a, , b"},
        {"Room 4" + lineSeparator + "Floor 2", "Room 4, Floor 2"},
        {"a" + paragraphSeparator + "b" + nextLine + "c\vd\fe", "a, b, c, d, e"},
        {"a" + nbsp + "b\t", "a" + nbsp + "b\t"},
        {"\xFF\n\xE2\x80", "\xFF, \xE2\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(unicode_spaces::linesJoined(c.text, ", "), c.joined) << c.text;
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
