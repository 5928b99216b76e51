/*
 * Compares and hashes text by its NFC form, so that canonically equivalent spellings count as
 * equal. Both go through comparable(), which keeps them consistent; ASCII, invalid UTF-8 and text
 * that ICU fails on are taken byte for byte.
 */
#include "EventService/Records/CanonicalText.h"

#include "CalendarCore/Support/ModelHash.h"
#include "CalendarCore/Time/IcuText.h"

#include <unicode/normalizer2.h>

namespace vantrel::canonical_text {

namespace {

bool isAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The NFC form of valid, non-ASCII UTF-8 text; none when ICU fails.
std::optional<std::string> composed(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || nfc == nullptr)
        return std::nullopt;
    const icu::UnicodeString normalized = nfc->normalize(toUnicode(text), status);
    if (U_FAILURE(status))
        return std::nullopt;
    return toUtf8(normalized);
}

// What equality and hashing compare: the bytes for ASCII or invalid text,
// the NFC form otherwise.
std::string comparable(std::string_view text)
{
    if (isAscii(text) || !isValidUtf8(text))
        return std::string(text);
    if (auto nfc = composed(text))
        return std::move(*nfc);
    return std::string(text);
}

} // namespace

bool equal(std::string_view a, std::string_view b)
{
    if (a == b)
        return true;
    // NFC leaves ASCII unchanged, so two different ASCII texts are never equivalent. One ASCII
    // side is not enough to decide: the Kelvin sign U+212A normalizes to a plain K.
    if (isAscii(a) && isAscii(b))
        return false;
    return comparable(a) == comparable(b);
}

bool equalOptional(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || equal(*a, *b);
}

void addHash(std::size_t& seed, std::string_view text)
{
    modelhash::mix(seed, std::hash<std::string>{}(comparable(text)));
}

void addOptionalHash(std::size_t& seed, const std::optional<std::string>& text)
{
    // Presence goes in first, so an absent text and a present but empty one feed the seed
    // differently, as equalOptional tells them apart.
    modelhash::add(seed, text.has_value());
    if (text)
        addHash(seed, *text);
}

} // namespace vantrel::canonical_text
