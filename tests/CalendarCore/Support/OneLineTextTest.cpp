/*
 * Checks that oneLineText turns arbitrary bytes into a single printable line of valid UTF-8. A
 * table pins the exact output for chosen inputs, from escapes to malformed sequences. A seeded
 * random run then checks rules that hold whatever the input, among them what a second pass over
 * the result may change.
 */
#include "CalendarCore/Support/OneLineText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

TEST(OneLineTextTest, EscapesControlsAndReplacesInvalidBytes)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    // The NUL row passes its length, 3 + 1 + 4 = 8, because a plain literal would end at the NUL.
    // Malformed input is replaced byte by byte where no valid sequence starts, so the three bytes
    // of the surrogate give three U+FFFD marks.
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"7\nX", "7\\nX"},
        {"a\r\n\tb", "a\\r\\n\\tb"},
        {std::string("nul\0here", 8), "nul\\u0000here"},
        {"\x1b[31mred", "\\u001B[31mred"},
        {"del\x7f", "del\\u007F"},
        {"c1 \xc2\x85 next line", "c1 \\u0085 next line"},
        {"sep \xe2\x80\xa8 par \xe2\x80\xa9", "sep \\u2028 par \\u2029"},
        {"back\\slash", "back\\\\slash"},
        {"caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x93\x85", "caf\xc3\xa9 \xe2\x80\xa6 \xf0\x9f\x93\x85"},
        {"\xff", "\xef\xbf\xbd"},
        {"a\xc3", "a\xef\xbf\xbd"},                                               // cut short
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},                                 // overlong
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},                 // surrogate
        {"\xf4\x90\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"}, // past U+10FFFF
    };
    for (const auto& c : cases) {
        EXPECT_EQ(oneLineText(c.text), c.expected) << c.text;
    }
}

TEST(OneLineTextTest, RandomBytesGiveOneLineOfValidUtf8)
{
    // The fixed seed draws the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(1913);
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 24, '\0');
        for (auto& c : text) {
            c = static_cast<char>(random() % 256);
        }
        const std::string line = oneLineText(text);
        EXPECT_EQ(line.find('\n'), std::string::npos);
        EXPECT_EQ(line.find('\r'), std::string::npos);
        for (char ch : line) {
            // Where char is signed, bytes from 0x80 up are negative and would fail the test
            // against 0x20.
            const auto c = static_cast<unsigned char>(ch);
            EXPECT_TRUE(c >= 0x20 && c != 0x7f);
        }
        // The result needs no further change: it is valid UTF-8 without controls,
        // so only its backslashes are doubled again.
        std::string doubled;
        // A newline first becomes a backslash and an n; the second pass must give two backslashes
        // and an n.
        for (char c : line) {
            doubled += c == '\\' ? std::string("\\\\") : std::string(1, c);
        }
        EXPECT_EQ(oneLineText(line), doubled);
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
