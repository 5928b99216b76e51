/*
 * Checks the form isolatedText gives to texts with directional characters before they are shown.
 * Each row holds a text and the exact result, and the loop feeds that result back in to check that
 * a second pass leaves it alone.
 */
#include "CalendarCore/Support/UntrustedText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

struct Case {
    std::string name;
    std::string text;
    std::string shown;
};

// Hostile and ordinary texts as a calendar may hold them: directional
// controls become a visible mark, right-to-left text is isolated, plain
// left-to-right text stays as it is.
TEST(UntrustedTextTest, DirectionalControlsAreMarkedAndRightToLeftTextIsIsolated)
{
    // The wrapper is U+200E, U+2068, the text, U+2069. Marking and wrapping combine: an override
    // around a Hebrew letter gives two U+FFFD marks inside one wrapper. The literal with \xff is
    // split because the hex escape would otherwise take the "b" as a further digit.
    const std::vector<Case> cases{
        {"plain", "Team sync", "Team sync"},
        {"empty", "", ""},
        {"tags and punctuation stay", "Planning <b>review</b> (1/2)", "Planning <b>review</b> (1/2)"},
        {"right-to-left override disguising a file name", "\u202Egnp.exe", "\uFFFDgnp.exe"},
        {"left-to-right override", "\u202Dabc", "\uFFFDabc"},
        {"override inside a word", "invoice\u202Efdp.exe", "invoice\uFFFDfdp.exe"},
        {"embeddings and their pop", "\u202Aabc\u202C \u202Bdef\u202C", "\uFFFDabc\uFFFD \uFFFDdef\uFFFD"},
        {"a stray pop of an isolate", "abc\u2069 def", "abc\uFFFD def"},
        {"an isolate left open", "\u2067abc", "\uFFFDabc"},
        {"hebrew", "\u05E9\u05DC\u05D5\u05DD", "\u200E\u2068\u05E9\u05DC\u05D5\u05DD\u2069"},
        {"arabic with digits", "\u0645\u0631\u062D\u0628\u0627 123",
         "\u200E\u2068\u0645\u0631\u062D\u0628\u0627 123\u2069"},
        {"arabic-indic digits", "\u0661\u0662", "\u200E\u2068\u0661\u0662\u2069"},
        {"a right-to-left mark", "a\u200Fb", "\u200E\u2068a\u200Fb\u2069"},
        {"hebrew inside an override", "\u202E\u05D0b\u202C", "\u200E\u2068\uFFFD\u05D0b\uFFFD\u2069"},
        {"something that looks isolated but is not closed", "\u2068\u05D0", "\u200E\u2068\uFFFD\u05D0\u2069"},
        {"bytes that are not UTF-8 are kept",
         "a\xff"
         "b",
         "a\xff"
         "b"},
        {"left-to-right marks are harmless", "a\u200Eb", "a\u200Eb"},
    };
    for (const Case& c : cases) {
        const std::string shown = isolatedText(c.text);
        EXPECT_EQ(shown, c.shown) << c.name;
        // The second pass has to recognise a complete wrapper, or it would mark the wrapper's own
        // U+2068 and U+2069. An opening U+2068 without its close does not count as one, as the
        // unclosed row shows.
        EXPECT_EQ(isolatedText(shown), shown) << c.name << ": applying it again changes nothing";
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
