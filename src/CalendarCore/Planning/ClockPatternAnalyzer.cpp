/*
 * Scans a clock pattern for field letters and problems, and formats an instant with it. `analyze`
 * walks the pattern once by grapheme cluster while tracking quotes, then settles on one problem
 * and derives the tick and date flags from the letters found. `render` first sends the pattern
 * through `expandHourSkeletonLetters` and hands the result to an ICU formatter. No state survives
 * a call.
 */
#include "CalendarCore/Planning/ClockPatternAnalyzer.h"

#include <memory>

#include <unicode/brkiter.h>
#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>

#include "CalendarCore/Time/IcuText.h"

namespace vantrel {

namespace {

bool contains(std::string_view set, char c)
{
    return set.find(c) != std::string_view::npos;
}

bool intersects(const std::set<char>& found, std::string_view set)
{
    for (char c : found) {
        if (contains(set, c))
            return true;
    }
    return false;
}

// An empty pattern counts as blank too, since the loop finds nothing to reject. Whitespace goes by
// the Unicode property, so a no-break space is blank as well.
bool isBlank(std::string_view pattern)
{
    const icu::UnicodeString text = toUnicode(pattern);
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        if (!u_isUWhiteSpace(c))
            return false;
        i += U16_LENGTH(c);
    }
    return true;
}

// Calls `visit` with each grapheme cluster as UTF-16 text. ASCII-only input
// (the common case) needs no break iterator: each character is a cluster.
template <typename Visit>
void forEachCluster(std::string_view pattern, Visit visit)
{
    bool ascii = true;
    for (const char c : pattern) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        for (char c : pattern)
            visit(icu::UnicodeString(static_cast<UChar>(c)));
        return;
    }
    const icu::UnicodeString text = toUnicode(pattern);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Without a break iterator the visit goes by code point, so a letter and its combining accent
    // arrive separately instead of as one cluster.
    if (U_FAILURE(status) || !clusters) {
        for (int32_t i = 0; i < text.length();) {
            const UChar32 c = text.char32At(i);
            visit(icu::UnicodeString(c));
            i += U16_LENGTH(c);
        }
        return;
    }
    clusters->setText(text);
    int32_t start = clusters->first();
    for (int32_t end = clusters->next(); end != icu::BreakIterator::DONE; start = end, end = clusters->next()) {
        visit(icu::UnicodeString(text, start, end - start));
    }
}

} // namespace

std::optional<std::string> ClockPatternAnalyzer::Problem::message() const
{
    switch (kind) {
    case Kind::empty:
        return std::nullopt;
    case Kind::unbalancedQuote:
        return std::string("A single quote is not closed. Put plain words between two single quotes, like 'at'.");
    case Kind::noFields:
        return std::string("No date or time letters yet. Add a token such as HH:mm or E d MMM.");
    case Kind::unknownField:
        return std::string("\u201C") + letter +
               "\u201D is not a date token. Put plain words in single quotes, like 'at'.";
    }
    return std::nullopt;
}

ClockPatternAnalyzer::Analysis ClockPatternAnalyzer::analyze(std::string_view pattern)
{
    Analysis analysis;
    analysis.pattern = std::string(pattern);
    bool inQuotes = false;
    std::optional<char> unknown;

    // Clusters matter for accented letters: "e" followed by U+0301 arrives as one cluster of two
    // units and is skipped, so it counts neither as the field `e` nor as an unknown letter.
    forEachCluster(pattern, [&](const icu::UnicodeString& cluster) {
        if (cluster.length() != 1)
            return; // several scalars, or one outside the BMP: never ASCII
        const UChar c = cluster.charAt(0);
        if (c == u'\'') {
            // A doubled quote toggles twice and leaves the state as it was: the four quotes in "h
            // 'o''clock'" end closed.
            inQuotes = !inQuotes;
            return;
        }
        if (inQuotes || c >= 0x80)
            return;
        const char letter = static_cast<char>(c);
        const bool isAsciiLetter = (letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z');
        if (!isAsciiLetter)
            return;
        if (contains(fieldLetters, letter)) {
            analysis.fields.insert(letter);
        } else if (!unknown) {
            // Only the first unknown letter is kept, but the walk goes on, because the remaining
            // letters and the final quote state are still needed.
            unknown = letter;
        }
    });

    // The order of these tests decides which problem is reported when several hold. "'at" has an
    // open quote and no fields and reports the quote; "T" has no fields either but reports the
    // unknown letter.
    if (isBlank(pattern)) {
        analysis.problem = Problem::empty();
    } else if (inQuotes) {
        analysis.problem = Problem::unbalancedQuote();
    } else if (unknown) {
        analysis.problem = Problem::unknownField(*unknown);
    } else if (analysis.fields.empty()) {
        analysis.problem = Problem::noFields();
    }
    // The flags are filled in even when there is a problem. "HH:mm" gives the fields H and m,
    // hence minute ticks, no second ticks and no date fields.
    analysis.needsSecondTicks = intersects(analysis.fields, secondFields);
    analysis.needsMinuteTicks = intersects(analysis.fields, minuteFields);
    analysis.hasDateFields = intersects(analysis.fields, dateFields);
    return analysis;
}

std::string ClockPatternAnalyzer::expandHourSkeletonLetters(std::string_view pattern, std::string_view localeId)
{
    const icu::UnicodeString text = toUnicode(pattern);
    bool needsExpansion = false;
    {
        bool inQuotes = false;
        // Going by UTF-16 unit is enough here, because a surrogate never equals a quote or one of
        // the three letters.
        for (int32_t i = 0; i < text.length(); ++i) {
            const UChar c = text.charAt(i);
            if (c == u'\'')
                inQuotes = !inQuotes;
            else if (!inQuotes && (c == u'j' || c == u'J' || c == u'C'))
                needsExpansion = true;
        }
    }
    // Most patterns hold none of these letters, and returning here spares them the cost of a
    // pattern generator.
    if (!needsExpansion)
        return std::string(pattern);

    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(PlatformCalendar::gregorianLocale(localeId), status));
    if (U_FAILURE(status) || !generator)
        return std::string(pattern);

    // Each run of j, J or C becomes the hour (and day-period) fields the
    // generator picks for that run alone, keeping the run's length.
    icu::UnicodeString out;
    bool inQuotes = false;
    for (int32_t i = 0; i < text.length();) {
        const UChar c = text.charAt(i);
        if (c == u'\'') {
            inQuotes = !inQuotes;
            out.append(c);
            ++i;
            continue;
        }
        if (inQuotes || (c != u'j' && c != u'J' && c != u'C')) {
            out.append(c);
            ++i;
            continue;
        }
        int32_t end = i;
        while (end < text.length() && text.charAt(end) == c)
            ++end;
        const icu::UnicodeString skeleton(text, i, end - i);
        UErrorCode genStatus = U_ZERO_ERROR;
        const icu::UnicodeString best = generator->getBestPattern(skeleton, genStatus);
        // When the generator has no answer the run turns into as many H letters, so "jj" becomes
        // "HH" and the formatter still gets an hour field.
        if (U_FAILURE(genStatus) || best.isEmpty())
            out.append(icu::UnicodeString(end - i, static_cast<UChar32>(u'H'), end - i));
        else
            out.append(best);
        i = end;
    }
    return toUtf8(out);
}

std::string ClockPatternAnalyzer::render(std::string_view pattern, Instant date, std::string_view localeId,
                                         const PlatformTimeZone& timeZone,
                                         const std::optional<PlatformCalendar>& calendar)
{
    UErrorCode status = U_ZERO_ERROR;
    // The locale is the Gregorian one, so dates read in that calendar unless the caller passes
    // another.
    icu::SimpleDateFormat formatter(toUnicode(expandHourSkeletonLetters(pattern, localeId)),
                                    PlatformCalendar::gregorianLocale(localeId), status);
    if (U_FAILURE(status))
        return {};
    if (calendar) {
        std::unique_ptr<icu::Calendar> icuCalendar = calendar->makeIcuCalendar();
        if (icuCalendar)
            formatter.setCalendar(*icuCalendar);
    }
    // The zone has to be set after the calendar: `setCalendar` replaces the formatter's calendar
    // together with its zone, which would undo an earlier setting.
    formatter.setTimeZone(timeZone.icuZone());
    icu::UnicodeString out;
    formatter.format(toUDate(date), out);
    return toUtf8(out);
}

} // namespace vantrel
