#pragma once
// The white-space classes that titles and formatted texts are cleaned with,
// and trimming by such a class.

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

} // namespace vantrel::unicode_spaces
