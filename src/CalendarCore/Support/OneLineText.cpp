/*
 * Turns arbitrary bytes into one line in a single pass. The loop decodes one UTF-8 sequence at a
 * time, then copies its bytes, writes an escape for its code point or, when decoding fails, writes
 * U+FFFD and moves on.
 */
#include "CalendarCore/Support/OneLineText.h"

#include <cstdint>
#include <cstdio>

namespace vantrel {

namespace {

// Decodes one well-formed UTF-8 sequence at text[i]; gives its length, or 0
// when the bytes there are not one (overlong forms, surrogates and values
// past U+10FFFF included).
std::size_t decodeOne(std::string_view text, std::size_t i, char32_t& codePoint)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // Comes before the continuation bytes are read, so a sequence cut off by the end of the text
    // is never read past it.
    if (i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = byte(i + k);
        if ((next & 0xC0u) != 0x80u)
            return 0;
        value = (value << 6) | (next & 0x3Fu);
    }
    // The lead byte alone lets some bad values through: E0 80 80 decodes to 0, below 0x800, and ED
    // A0 80 to the surrogate 0xD800.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    codePoint = value;
    return length;
}

} // namespace

std::string oneLineText(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c = 0;
        const std::size_t length = decodeOne(text, i, c);
        if (length == 0) {
            result += "\xEF\xBF\xBD"; // U+FFFD
            // Skips one byte only, so decoding resumes at the very next: E2 82 41 gives two U+FFFD
            // and then "A".
            ++i;
            continue;
        }
        if (c == '\n') {
            result += "\\n";
        } else if (c == '\r') {
            result += "\\r";
        } else if (c == '\t') {
            result += "\\t";
        } else if (c == '\\') {
            result += "\\\\";
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) {
            // Code points here are at most 0x2029, so backslash, "u", four digits and the
            // terminator take 7 of the 8 bytes.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
            result += escaped;
        } else {
            result.append(text.substr(i, length));
        }
        i += length;
    }
    return result;
}

} // namespace vantrel
