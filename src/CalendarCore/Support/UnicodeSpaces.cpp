/*
 * Trims and joins UTF-8 text by character class, working directly on its bytes. Both trims go
 * through trimmedBy with a different predicate and return views into the caller's bytes, so a
 * result lives only as long as the input does. linesJoined copies into a new string instead.
 */
#include "CalendarCore/Support/UnicodeSpaces.h"

#include <algorithm>
#include <cstdint>

#include <unicode/utf8.h>

namespace vantrel::unicode_spaces {

namespace {

std::string_view trimmedBy(std::string_view text, bool (*drop)(UChar32))
{
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto end = static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    int32_t begin = 0;
    while (begin < end) {
        int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(s, next, end, c);
        if (c < 0 || !drop(c))
            break;
        begin = next;
    }
    // This scan stops at the `begin` that the forward scan left, so text made up only of dropped
    // characters gives an empty view.
    while (end > begin) {
        int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(s, begin, previous, c);
        if (c < 0 || !drop(c))
            break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin));
}

} // namespace

std::string_view trimmedText(std::string_view text)
{
    return trimmedBy(text, isWhiteSpaceOrLineBreak);
}

std::string_view trimmedBlanks(std::string_view text)
{
    return trimmedBy(text, isSpaceOrTab);
}

std::string linesJoined(std::string_view text, std::string_view separator)
{
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int64_t>(text.size());
    int64_t i = 0;
    while (i < length) {
        // Read one code point within a small window so offsets fit ICU's 32-bit indexes.
        const auto window = static_cast<int32_t>(std::min<int64_t>(length - i, 4));
        int32_t used = 0;
        UChar32 c = 0;
        U8_NEXT(s + i, used, window, c);
        if (c >= 0 && isLineBreak(c)) {
            out += separator;
            // CR takes a following LF with it, so "a\r\nb" joined with ", " gives "a, b", while
            // "\n\r" gives two separators.
            if (c == '\r' && i + 1 < length && text[static_cast<std::size_t>(i + 1)] == '\n')
                ++used;
        } else {
            out.append(text.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(used)));
        }
        i += used;
    }
    return out;
}

} // namespace vantrel::unicode_spaces
