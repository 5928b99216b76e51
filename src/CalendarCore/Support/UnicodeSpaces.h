#pragma once
// The white-space classes that titles and formatted texts are cleaned with,
// and trimming by such a class. White space and line breaks of user text
// (titles, locations, notes, labels) are Unicode's: the one rule for them is
// isWhiteSpaceOrLineBreak (blanks: isSpaceOrTab), and trimmedText,
// trimmedBlanks and linesJoined apply it to UTF-8.

#include <string>
#include <string_view>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace vantrel::unicode_spaces {

// U+000A ... U+000D, U+0085, U+2028 and U+2029.
inline bool isLineBreak(UChar32 c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The space separators and the tab; no line breaks.
inline bool isSpaceOrTab(UChar32 c)
{
    return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR;
}

// Unicode white space that is not a line break.
inline bool isWhiteSpaceNotLineBreak(UChar32 c)
{
    return u_isUWhiteSpace(c) && !isLineBreak(c);
}

// Every Unicode separator (Z*), the tab and the line breaks.
inline bool isWhiteSpaceOrLineBreak(UChar32 c)
{
    const int8_t type = u_charType(c);
    return c == 0x09 || isLineBreak(c) || type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR ||
           type == U_PARAGRAPH_SEPARATOR;
}

// The text without the characters for which `drop` holds at either end.
template <typename Drop>
icu::UnicodeString trimmed(const icu::UnicodeString& text, Drop drop)
{
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && drop(text.char32At(start)))
        start += U16_LENGTH(text.char32At(start));
    while (end > start) {
        const int32_t last = text.moveIndex32(end, -1);
        if (!drop(text.char32At(last)))
            break;
        end = last;
    }
    return icu::UnicodeString(text, start, end - start);
}

// UTF-8 `text` without white space and line breaks at either end. Bytes that
// are not valid UTF-8 count as text and are kept as they are.
std::string_view trimmedText(std::string_view text);

// UTF-8 `text` without blanks (isSpaceOrTab) at either end; line breaks stay.
std::string_view trimmedBlanks(std::string_view text);

// True when `text` is empty after trimmedText.
inline bool isBlankText(std::string_view text)
{
    return trimmedText(text).empty();
}

// UTF-8 `text` with every line break replaced by `separator`; CR LF is one
// line break.
std::string linesJoined(std::string_view text, std::string_view separator);

} // namespace vantrel::unicode_spaces
