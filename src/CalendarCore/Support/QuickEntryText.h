#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// Unicode helpers of the quick-entry language, shared with the drafts and the
// zone search (so they live below both). Everything works on UTF-8 as
// typed; ill-formed bytes count as ordinary (non-space) characters and never
// fail. Pure-ASCII text takes fast paths that give the same answers as the
// ICU paths.
struct QuickEntryText {
    // True for a code point with the Unicode White_Space property (spaces,
    // tabs, line breaks, U+0085, U+2028 and the like).
    static bool isWhiteSpace(char32_t c);

    // Reads the code point at byte `i` and moves `i` past it. An ill-formed
    // sequence yields a negative value and moves past at least one byte.
    static int next(std::string_view text, std::size_t& i);

    // `text` without Unicode white space at both ends.
    static std::string_view trimWhiteSpace(std::string_view text);

    // Root-locale lower-casing, so "I" always becomes "i" whatever the user's
    // locale.
    static std::string lowercased(std::string_view text);
    static void lowercase(std::string_view text, std::string& out);

    // Case- and diacritic-insensitive form without locale: canonical
    // decomposition, non-spacing marks removed, full case folding.
    static std::string folded(std::string_view text);

    // True when `text` begins with the ASCII `prefix` and a user-perceived
    // character ends right after it ("@\u0301x" does not begin with "@").
    static bool startsWith(std::string_view text, std::string_view prefix);

    // True when `text` ends with the ASCII `suffix` and a user-perceived
    // character begins right before it.
    static bool endsWith(std::string_view text, std::string_view suffix);

    // Byte length of the first `count` user-perceived characters (grapheme
    // clusters), or nothing when the text holds fewer.
    static std::optional<std::size_t> prefixOfCharacters(std::string_view text, std::size_t count);

    // Number of user-perceived characters, counting at most up to `limit`.
    static std::size_t characterCount(std::string_view text, std::size_t limit = static_cast<std::size_t>(-1));

    static bool isAscii(std::string_view text);
};

} // namespace vantrel
