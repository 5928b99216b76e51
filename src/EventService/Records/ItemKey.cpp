/*
 * Converts item keys to and from their text form and hashes them. string() escapes the identifier
 * and adds the date after a raw "@"; parse() looks for that separator, reads the number strictly
 * and falls back to treating the whole text as an identifier. The two directions depend on each
 * other: a change to the escapes, the separator or the number format on one side must be matched
 * on the other.
 */
#include "EventService/Records/ItemKey.h"

#include "CalendarCore/Support/ModelHash.h"

#include <charconv>

#include <charconv>
#include <limits>

namespace vantrel {

namespace {

// Milliseconds to whole seconds, halves away from zero, without overflow.
std::int64_t roundedSeconds(std::int64_t ms)
{
    // The wider type leaves room to add 500 near the upper limit and to negate the lowest value.
    // 1499 gives 1999 / 1000 = 1, 1500 gives 2, and -1500 gives -2.
    const __int128 value = ms;
    const __int128 rounded = value >= 0 ? (value + 500) / 1000 : -((-value + 500) / 1000);
    return static_cast<std::int64_t>(rounded);
}

// An optional sign and one or more ASCII digits that fit in 64 bits.
std::optional<std::int64_t> readInteger(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Only digits may follow the one sign taken off above, so "+-5" is refused here.
    for (char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    // Read the magnitude as unsigned so that the most negative value fits.
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    // Digits alone can still fail, when the number exceeds 64 unsigned bits.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    constexpr std::uint64_t maxPositive = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative)
        return magnitude <= maxPositive ? std::optional<std::int64_t>(static_cast<std::int64_t>(magnitude))
                                        : std::nullopt;
    if (magnitude > maxPositive + 1)
        return std::nullopt;
    // This magnitude, 2^63, has no positive signed counterpart to negate, so the result is
    // returned directly.
    if (magnitude == maxPositive + 1)
        return std::numeric_limits<std::int64_t>::min();
    return -static_cast<std::int64_t>(magnitude);
}

} // namespace

namespace {

// Appends the identifier with "%" and "@" escaped, copying the runs between
// escapes whole.
void appendEncoded(std::string& out, std::string_view identifier)
{
    // Start of the run not copied yet. For "a%b" the run "a" is copied, then "%25", and the tail
    // "b" follows after the loop.
    std::size_t from = 0;
    for (std::size_t i = 0; i < identifier.size(); ++i) {
        const char c = identifier[i];
        if (c != '%' && c != '@')
            continue;
        out.append(identifier.data() + from, i - from);
        out += c == '%' ? "%25" : "%40";
        from = i + 1;
    }
    out.append(identifier.data() + from, identifier.size() - from);
}

} // namespace

std::string ItemKey::encodeIdentifier(std::string_view identifier)
{
    std::string out;
    out.reserve(identifier.size());
    appendEncoded(out, identifier);
    return out;
}

std::string ItemKey::decodeIdentifier(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string_view escape = text.substr(i, 3);
            if (escape == "%25") {
                out += '%';
                // Together with the loop's own step this passes the whole escape. The "%" just
                // produced is not looked at again, so "%2540" decodes to "%40" and not to "@".
                i += 2;
                continue;
            }
            if (escape == "%40") {
                out += '@';
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

ItemKey ItemKey::parse(std::string_view text)
{
    const auto whole = [&] { return ItemKey(decodeIdentifier(text)); };
    // The last "@" is the separator, as those inside an encoded identifier are escaped:
    // "a%40b@600" gives the identifier "a@b" and 600 seconds. In "a@b" no number follows, so all
    // of it is the identifier.
    const auto at = text.rfind('@');
    if (at == std::string_view::npos || at == 0)
        return whole();
    const auto number = readInteger(text.substr(at + 1));
    if (!number)
        return whole();
    return ItemKey(decodeIdentifier(text.substr(0, at)), instantFromWholeSeconds(*number));
}

// Rounding makes the text coarser than equality: dates at 600,000 ms and 600,200 ms both end in
// "@600", though the keys differ.
std::string ItemKey::string() const
{
    std::string text;
    text.reserve(identifier.size() + (occurrenceDate ? 24 : 0));
    appendEncoded(text, identifier);
    if (occurrenceDate) {
        // A 64-bit integer takes at most 20 characters with its sign, so the conversion cannot run
        // out of room and its error code needs no check.
        char digits[24];
        const auto written =
            std::to_chars(digits, digits + sizeof digits, roundedSeconds(millisecondsSince1970(*occurrenceDate)));
        text += '@';
        text.append(digits, written.ptr);
    }
    return text;
}

std::size_t ItemKey::hash() const noexcept
{
    std::size_t seed = std::hash<std::string>{}(identifier);
    modelhash::addOptionalInstant(seed, occurrenceDate);
    return seed;
}

} // namespace vantrel
