/*
 * Replaces characters that could disturb the surrounding text and wraps right-to-left text in a
 * directional isolate. neutralisedText decodes the UTF-8 by hand to find control characters and
 * bad bytes, then hands its output to isolatedText, which handles directional controls and decides
 * on the wrapping. isolatedText first asks isIsolatedAlready, because its own isolate marks are
 * among the controls it would otherwise replace.
 */
#include "CalendarCore/Support/UntrustedText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vantrel {

namespace {

// Before the isolate: a left-to-right mark, so a label or line that starts
// with the text still reads left to right (direction detection that does not
// skip isolates would take the paragraph for right-to-left).
constexpr std::string_view leftToRightMark = "\u200E";
constexpr std::string_view firstStrongIsolate = "\u2068";
constexpr std::string_view popDirectionalIsolate = "\u2069";
constexpr std::string_view visibleMark = "\uFFFD";

bool isExplicitControl(UChar32 c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool isRightToLeft(UChar32 c)
{
    switch (u_charDirection(c)) {
    case U_RIGHT_TO_LEFT:
    case U_RIGHT_TO_LEFT_ARABIC:
    case U_ARABIC_NUMBER:
        return true;
    default:
        return false;
    }
}

// LRM FSI, then text without explicit controls, then PDI: what
// isolatedText() made.
bool isIsolatedAlready(std::string_view text)
{
    const std::size_t opening = leftToRightMark.size() + firstStrongIsolate.size();
    // The length test comes first so that the substr calls cannot start past the end and the
    // opening and closing marks cannot overlap. Each mark takes three bytes, so anything under
    // nine bytes is rejected.
    if (text.size() < opening + popDirectionalIsolate.size() ||
        text.substr(0, leftToRightMark.size()) != leftToRightMark ||
        text.substr(leftToRightMark.size(), firstStrongIsolate.size()) != firstStrongIsolate ||
        text.substr(text.size() - popDirectionalIsolate.size()) != popDirectionalIsolate)
        return false;
    const std::string_view inner = text.substr(opening, text.size() - opening - popDirectionalIsolate.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(inner.data());
    const auto length = static_cast<int32_t>(inner.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // An inner control could close the outer isolate early, so such text must go through the
        // full replacement.
        if (c >= 0 && isExplicitControl(c))
            return false;
    }
    return true;
}

} // namespace

std::string isolatedText(std::string_view text)
{
    if (isIsolatedAlready(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    bool rightToLeft = false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && isExplicitControl(c)) {
            out += visibleMark;
            continue;
        }
        // One such character at the very end is enough, so the wrapping is decided only after the
        // whole text is read.
        if (c >= 0 && isRightToLeft(c))
            rightToLeft = true;
        out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    if (!rightToLeft)
        return out;
    return std::string(leftToRightMark) + std::string(firstStrongIsolate) + out + std::string(popDirectionalIsolate);
}

std::string neutralisedText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            out += visibleMark;
            ++i;
            continue;
        }
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t value = 0;
        // 0xC0 and 0xC1 could start only overlong forms, and bytes above 0xF4 only values past
        // U+10FFFF. They match no range, keep length 0 and fail, as stray continuation bytes do.
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
            value = byte & 0x1F;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            value = byte & 0x0F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            value = byte & 0x07;
        }
        bool valid = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                valid = false;
            } else {
                value = (value << 6) | (next & 0x3F);
            }
        }
        // Catches what the lead byte lets through: overlong forms, surrogates and values that are
        // too large. E0 80 80, for instance, decodes to 0, which is below 0x800.
        if (valid && ((length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
                      (length == 4 && (value < 0x10000 || value > 0x10FFFF)))) {
            valid = false;
        }
        if (!valid) {
            out += visibleMark;
            // Only one byte is skipped, so a good character behind a broken lead byte survives: E2
            // 41 gives U+FFFD and then "A".
            ++i;
            continue;
        }
        // C1 controls are well-formed two-byte sequences (U+0085 is C2 85), so they show up only
        // after decoding.
        if (value >= 0x80 && value <= 0x9F) {
            out += visibleMark;
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return isolatedText(out);
}

} // namespace vantrel
