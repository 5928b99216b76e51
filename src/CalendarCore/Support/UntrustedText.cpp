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
        if (c >= 0 && isRightToLeft(c))
            rightToLeft = true;
        out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    if (!rightToLeft)
        return out;
    return std::string(leftToRightMark) + std::string(firstStrongIsolate) + out + std::string(popDirectionalIsolate);
}

} // namespace vantrel
