/*
 * Trims, lowercases, folds and measures UTF-8 text, with positions in bytes but counts and cuts in
 * user-perceived characters. Plain ASCII is mostly settled by direct byte tests, and the rest goes
 * to ICU. Prefix, suffix, cutting and counting queries reach ICU through one helper that lends the
 * thread's single iterator to a callback, so a callback must not start another such query. ICU
 * failures are not reported: callers get a simpler answer, or none.
 */
#include "CalendarCore/Support/QuickEntryText.h"

#include "CalendarCore/Support/UnicodeSpaces.h"

#include <algorithm>
#include <climits>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace vantrel {
namespace {

// One grapheme iterator per thread: ICU break iterators must not be shared
// between threads, and building one costs far more than a parse. Threads
// clone one prototype that is built once.
icu::BreakIterator* characterIterator()
{
    // Stays null when ICU fails, and is not tried again; each thread then gets a null iterator and
    // queries use their fallback.
    static const std::unique_ptr<const icu::BreakIterator> prototype = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            made.reset();
        return std::unique_ptr<const icu::BreakIterator>(std::move(made));
    }();
    thread_local std::unique_ptr<icu::BreakIterator> iterator(prototype ? prototype->clone() : nullptr);
    return iterator.get();
}

// Runs `body` with the thread's grapheme iterator set on `text`; answers
// `fallback` when ICU could not build one.
template <typename Body, typename Result>
Result withCharacters(std::string_view text, Result fallback, Body&& body)
{
    icu::BreakIterator* iterator = characterIterator();
    // The iterator's offsets are 32-bit, so longer text gets the fallback too.
    if (iterator == nullptr || text.size() > static_cast<std::size_t>(INT32_MAX))
        return fallback;
    UErrorCode status = U_ZERO_ERROR;
    UText local = UTEXT_INITIALIZER;
    UText* utext = utext_openUTF8(&local, text.data(), static_cast<int64_t>(text.size()), &status);
    if (U_FAILURE(status))
        return fallback;
    iterator->setText(utext, status);
    // The result must not refer to the iterator, which is moved off this text right after.
    Result result = U_SUCCESS(status) ? body(*iterator) : fallback;
    // Point the iterator (which keeps its own shallow copy) at an empty text,
    // so it holds no pointer into the caller's bytes.
    UText empty = UTEXT_INITIALIZER;
    // A fresh status, because ICU calls do nothing when handed one that already holds a failure,
    // and the iterator would then keep the caller's text.
    UErrorCode ignored = U_ZERO_ERROR;
    utext_openUTF8(&empty, "", 0, &ignored);
    iterator->setText(&empty, ignored);
    utext_close(&empty);
    utext_close(utext);
    return result;
}

bool isAsciiByte(char c)
{
    return static_cast<unsigned char>(c) < 0x80;
}

// Whether a user-perceived character boundary lies at byte `offset`.
bool isBoundary(std::string_view text, std::size_t offset)
{
    if (offset == 0 || offset >= text.size())
        return true;
    const char before = text[offset - 1];
    const char after = text[offset];
    if (isAsciiByte(before) && isAsciiByte(after))
        return !(before == '\r' && after == '\n');
    // With no iterator the answer is true, so a match of bytes alone decides. Normally "e"
    // followed by U+0301 has no boundary after the "e".
    return withCharacters(text, true, [offset](icu::BreakIterator& it) {
        return static_cast<bool>(it.isBoundary(static_cast<int32_t>(offset)));
    });
}

} // namespace

bool QuickEntryText::isWhiteSpace(char32_t c)
{
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return u_isUWhiteSpace(static_cast<UChar32>(c));
}

// Needs i < text.size(). Moves `i` on by at least one byte, so a loop over the text ends; an
// ill-formed sequence gives a negative value.
int QuickEntryText::next(std::string_view text, std::size_t& i)
{
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
        ++i;
        return byte;
    }
    UChar32 c = 0;
    // A line may be long: read within a small window so the offsets fit
    // ICU's 32-bit indexes.
    const std::size_t window = std::min<std::size_t>(text.size() - i, 8);
    const auto* base = reinterpret_cast<const uint8_t*>(text.data() + i);
    int32_t local = 0;
    U8_NEXT(base, local, static_cast<int32_t>(window), c);
    i += static_cast<std::size_t>(local);
    return c;
}

std::string_view QuickEntryText::trimWhiteSpace(std::string_view text)
{
    return unicode_spaces::trimmedText(text);
}

bool QuickEntryText::isAscii(std::string_view text)
{
    for (char c : text)
        if (!isAsciiByte(c))
            return false;
    return true;
}

// `text` must not view `out`, which is emptied before `text` is read.
void QuickEntryText::lowercase(std::string_view text, std::string& out)
{
    out.clear();
    if (isAscii(text)) {
        out.resize(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            out[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        }
        return;
    }
    // Text this long is left in its own case, since ICU takes 32-bit lengths.
    if (text.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
        out.assign(text);
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
    // "" is the root locale: no Turkish or Lithuanian special casing.
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
                              status);
    // Replaces whatever part ICU had already written to `out`.
    if (U_FAILURE(status))
        out.assign(text);
}

std::string QuickEntryText::lowercased(std::string_view text)
{
    std::string out;
    lowercase(text, out);
    return out;
}

// Decomposes, drops non-spacing marks, then folds case: "É" becomes "E" plus U+0301, then "E",
// then "e". The length can change ("ß" becomes "ss"), so offsets in the result do not apply to the
// source. The fallbacks keep accents.
std::string QuickEntryText::folded(std::string_view text)
{
    if (isAscii(text))
        return lowercased(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || text.size() > static_cast<std::size_t>(INT32_MAX / 4))
        return lowercased(text);
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString decomposed = nfd->normalize(source, status);
    if (U_FAILURE(status))
        return lowercased(text);
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK)
            bare.append(c);
        // A code point above U+FFFF takes two UTF-16 units.
        i += U16_LENGTH(c);
    }
    bare.foldCase();
    std::string out;
    bare.toUTF8String(out);
    return out;
}

// Bytes must match exactly, with no case folding or normalization. The boundary test comes last
// because it may run ICU over the text.
bool QuickEntryText::startsWith(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix && isBoundary(text, prefix.size());
}

bool QuickEntryText::endsWith(std::string_view text, std::string_view suffix)
{
    // Also keeps suffix.back() below valid; with a non-empty suffix, the size test does the same
    // for text.back().
    if (suffix.empty())
        return true;
    return text.size() >= suffix.size() && text.back() == suffix.back() &&
           text.substr(text.size() - suffix.size()) == suffix && isBoundary(text, text.size() - suffix.size());
}

// Gives the byte length of the first `count` characters, or none when the text has fewer.
std::optional<std::size_t> QuickEntryText::prefixOfCharacters(std::string_view text, std::size_t count)
{
    if (count == 0)
        return 0;
    // ASCII without carriage returns: one byte is one character.
    std::size_t probe = 0;
    // Looks one byte past `count`, as a mark there may belong to the last character: for "ab" plus
    // U+0301 and a count of 2, the probe stops at 2 and ICU answers 4 bytes.
    while (probe < text.size() && probe <= count && isAsciiByte(text[probe]) && text[probe] != '\r')
        ++probe;
    // Either count + 1 plain bytes were seen, or the whole text is plain.
    if (probe > count || probe == text.size()) {
        if (text.size() < count)
            return std::nullopt;
        return count;
    }
    return withCharacters(text, std::optional<std::size_t>{}, [count](icu::BreakIterator& it) {
        int32_t position = it.first();
        for (std::size_t n = 0; n < count; ++n) {
            position = it.next();
            if (position == icu::BreakIterator::DONE)
                return std::optional<std::size_t>{};
        }
        return std::optional<std::size_t>{static_cast<std::size_t>(position)};
    });
}

std::size_t QuickEntryText::characterCount(std::string_view text, std::size_t limit)
{
    // A carriage return rules out the shortcut because CR LF is one character in two bytes.
    bool simple = true;
    for (char c : text)
        if (!isAsciiByte(c) || c == '\r') {
            simple = false;
            break;
        }
    if (simple)
        return std::min(text.size(), limit);
    // Without an iterator, bytes are counted instead, still capped at `limit`.
    return withCharacters(text, std::min(text.size(), limit), [limit](icu::BreakIterator& it) {
        std::size_t n = 0;
        it.first();
        // Testing `limit` first stops the walk there, however long the text is.
        while (n < limit && it.next() != icu::BreakIterator::DONE)
            ++n;
        return n;
    });
}

} // namespace vantrel
