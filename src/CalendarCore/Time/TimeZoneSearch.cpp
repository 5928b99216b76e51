/*
 * Supplies a time-zone picker with its identifiers, the words to match against and the texts to
 * show. Identifiers come from the system's list, or from ICU's with outdated names replaced
 * through a table built once from ICU's own data. Old and new names of one place meet in ICU's
 * canonical identifier, which currentName() and olderName() both start from. Matching works on
 * text the caller has folded, while titles and abbreviations depend on the instant, since offsets
 * and names change over the year.
 */
#include "CalendarCore/Time/TimeZoneSearch.h"

#include "CalendarCore/Support/QuickEntryText.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "CalendarCore/Time/PlatformTimeZone.h"
#include "CalendarCore/Time/SystemZoneDatabase.h"
#include "CalendarCore/Time/TimeZoneSet.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/tznames.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ures.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace vantrel {

namespace {

std::string utf8(const icu::UnicodeString& text)
{
    std::string result;
    text.toUTF8String(result);
    return result;
}

// ICU's canonical identifier of a zone it knows ("Asia/Calcutta" for
// "Asia/Kolkata"); empty for an identifier it does not know.
std::string canonicalIdentifier(std::string_view identifier)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString canonical;
    UBool isSystemID = false;
    icu::TimeZone::getCanonicalID(
        icu::UnicodeString::fromUTF8(icu::StringPiece(identifier.data(), static_cast<int32_t>(identifier.size()))),
        canonical, isSystemID, status);
    // ICU also gives a normalized form for custom offsets such as "GMT+05:30", but isSystemID is
    // false for them, so they count as unknown here.
    if (U_FAILURE(status) || !isSystemID || canonical.isEmpty())
        return {};
    return utf8(canonical);
}

// Universal time, the one zone of no place that the catalogue offers (a
// world clock in UTC is common), under its everyday name; Zulu, UCT,
// Etc/UTC and the like are other names of it.
constexpr std::string_view universalName = "UTC";
constexpr std::string_view universalCanonical = "Etc/UTC";

// Canonical identifier -> current name, for the locations whose names differ.
// ICU's zone table ("zoneinfo64") lists every name; the entry of a link is
// the number of the zone it stands for, any other entry holds rules. A name
// that holds rules while its canonical identifier is a link is the current
// name of that location. Built once; empty when ICU's table cannot be read
// (then the canonical identifiers are offered as they are).
const std::map<std::string, std::string, std::less<>>& currentNames()
{
    // A static local is initialized once even when several threads arrive together, and the table
    // is only read afterwards.
    static const auto table = [] {
        std::map<std::string, std::string, std::less<>> result;
        UErrorCode status = U_ZERO_ERROR;
        // ICU calls do nothing when status already holds a failure, so the single check below
        // covers all three.
        icu::LocalUResourceBundlePointer top(ures_openDirect(nullptr, "zoneinfo64", &status));
        icu::LocalUResourceBundlePointer names(ures_getByKey(top.getAlias(), "Names", nullptr, &status));
        icu::LocalUResourceBundlePointer zones(ures_getByKey(top.getAlias(), "Zones", nullptr, &status));
        if (U_FAILURE(status))
            return result;
        // Names and Zones run in parallel: entry i of one belongs to entry i of the other. The
        // smaller size keeps the index valid in both.
        const int32_t count = std::min(ures_getSize(names.getAlias()), ures_getSize(zones.getAlias()));
        std::set<std::string, std::less<>> links;
        std::vector<std::string> holders;
        for (int32_t i = 0; i < count; ++i) {
            UErrorCode itemStatus = U_ZERO_ERROR;
            int32_t length = 0;
            const UChar* name = ures_getStringByIndex(names.getAlias(), i, &length, &itemStatus);
            icu::LocalUResourceBundlePointer zone(ures_getByIndex(zones.getAlias(), i, nullptr, &itemStatus));
            if (U_FAILURE(itemStatus) || name == nullptr)
                continue;
            std::string id = utf8(icu::UnicodeString(name, length));
            // An integer entry is a link to another zone. Links and holders are gathered in full
            // first, because the next loop may ask about a link that stands later in the table.
            if (ures_getType(zone.getAlias()) == URES_INT)
                links.insert(std::move(id));
            else
                holders.push_back(std::move(id));
        }
        std::set<std::string, std::less<>> ambiguous;
        for (const auto& holder : holders) {
            const std::string canonical = canonicalIdentifier(holder);
            // If "Asia/Kolkata" holds rules and its canonical "Asia/Calcutta" is a link, the table
            // gets Asia/Calcutta -> Asia/Kolkata. A holder that is its own canonical identifier
            // needs no entry.
            if (canonical.empty() || canonical == holder || !links.count(canonical))
                continue;
            // Two holders with the same canonical identifier leave no clear current name, so
            // neither is used. The entry is erased after the loop, as erasing it at once would let
            // a third holder put it back.
            if (!result.emplace(canonical, holder).second)
                ambiguous.insert(canonical);
        }
        for (const auto& canonical : ambiguous)
            result.erase(canonical);
        // Added after the ambiguous names are removed, so that step cannot take it out.
        result.emplace(universalCanonical, universalName);
        return result;
    }();
    return table;
}

} // namespace

std::vector<std::string> TimeZoneSearch::knownIdentifiers()
{
    // The system's own list, which is as current as its rules; ICU's when
    // the system has none.
    std::vector<std::string> result = SystemZoneDatabase::locationIdentifiers();
    // Universal time goes at the end, after the sorted places, and only if the system has a usable
    // zone file for it.
    if (!result.empty()) {
        if (SystemZoneDatabase::zone(universalName).zone)
            result.emplace_back(universalName);
        return result;
    }
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::StringEnumeration> ids(
        icu::TimeZone::createTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL_LOCATION, nullptr, nullptr, status));
    if (U_FAILURE(status) || !ids)
        return result;
    const auto& current = currentNames();
    while (const char* id = ids->next(nullptr, status)) {
        if (U_FAILURE(status))
            break;
        // ICU lists canonical identifiers, which may be the outdated names, so each is swapped for
        // its current name where the table has one.
        const auto renamed = current.find(std::string_view(id));
        result.emplace_back(renamed == current.end() ? std::string(id) : renamed->second);
    }
    if (!canonicalIdentifier(universalName).empty())
        result.emplace_back(universalName);
    return result;
}

std::string TimeZoneSearch::currentName(std::string_view identifier)
{
    // An identifier ICU does not know comes back unchanged, so a zone that is newer than ICU's
    // data keeps its name. "UTC" goes to "Etc/UTC" and through the table back to "UTC".
    const std::string canonical = canonicalIdentifier(identifier);
    if (canonical.empty())
        return std::string(identifier);
    const auto& current = currentNames();
    const auto renamed = current.find(canonical);
    return renamed == current.end() ? canonical : renamed->second;
}

std::string TimeZoneSearch::olderName(std::string_view identifier)
{
    const std::string canonical = canonicalIdentifier(identifier);
    // Accepts the old or the new name, as both lead to the same canonical identifier. The result
    // is empty when the place has one name only: "Asia/Kolkata" gives "Asia/Calcutta" if the table
    // renames it, while an unknown identifier gives nothing.
    if (canonical.empty() || canonical == currentName(canonical))
        return {};
    return canonical;
}

std::string TimeZoneSearch::folded(std::string_view text)
{
    return QuickEntryText::folded(text);
}

std::vector<std::string> TimeZoneSearch::tokens(std::string_view text)
{
    // The whole text is folded before it is split, so the tokens can be compared directly with
    // other folded text.
    const std::string f = folded(text);
    std::vector<std::string> result;
    std::string current;
    std::size_t i = 0;
    while (i < f.size()) {
        const std::size_t start = i;
        // next() moves i past what it read, so start to i are the bytes of that one step. They are
        // copied as they stand, including those for which it returned a negative value.
        const int c = QuickEntryText::next(f, i);
        if (c >= 0 && QuickEntryText::isWhiteSpace(static_cast<char32_t>(c))) {
            if (!current.empty())
                result.push_back(std::move(current));
            // A string that was moved from has an unspecified value, so it must be cleared before
            // the next word. Runs of white space give no empty tokens.
            current.clear();
        } else {
            current.append(f, start, i - start);
        }
    }
    if (!current.empty())
        result.push_back(std::move(current));
    return result;
}

// Compares exactly, without folding, so both texts must be folded alike beforehand. In "new york"
// the query "yo" matches and "ork" does not.
bool TimeZoneSearch::hasWordStartingWith(std::string_view text, std::string_view query)
{
    const icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const icu::UnicodeString q =
        icu::UnicodeString::fromUTF8(icu::StringPiece(query.data(), static_cast<int32_t>(query.size())));
    int32_t i = 0;
    const int32_t n = u.length();
    while (i < n) {
        // Steps by code point, not by UTF-16 unit, so a letter stored as a surrogate pair is
        // tested whole.
        while (i < n && !u_isalnum(u.char32At(i)))
            i = u.moveIndex32(i, 1);
        const int32_t wordStart = i;
        while (i < n && u_isalnum(u.char32At(i)))
            i = u.moveIndex32(i, 1);
        // The query is held against the rest of the text, not just this word, so "new y" matches
        // "new york". An empty query matches any text that has a word.
        if (i > wordStart && u.tempSubString(wordStart, n - wordStart).startsWith(q))
            return true;
    }
    return false;
}

// Splits at the slashes and turns the order round: "America/Argentina/Buenos_Aires" gives the city
// "Buenos Aires" and the region "Argentina, America".
TimeZoneSearch::Place TimeZoneSearch::place(std::string_view identifier)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= identifier.size()) {
        const auto slash = identifier.find('/', start);
        const auto end = slash == std::string_view::npos ? identifier.size() : slash;
        std::string piece(identifier.substr(start, end - start));
        std::replace(piece.begin(), piece.end(), '_', ' ');
        if (!piece.empty())
            pieces.push_back(std::move(piece));
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    Place result;
    // Reached for an empty identifier or one made of slashes alone, which is then shown as it is.
    if (pieces.empty()) {
        result.city = std::string(identifier);
        std::replace(result.city.begin(), result.city.end(), '_', ' ');
        return result;
    }
    result.city = pieces.back();
    // The test lowers i before the body runs, so the loop goes from the piece before the city down
    // to the first. With a single piece it does not run, and the region stays empty.
    for (std::size_t i = pieces.size() - 1; i-- > 0;) {
        if (!result.region.empty())
            result.region += ", ";
        result.region += pieces[i];
    }
    return result;
}

std::string TimeZoneSearch::title(std::string_view identifier, Instant at)
{
    const auto zone = PlatformTimeZone::named(identifier);
    if (!zone)
        return {};
    const Place p = place(identifier);
    std::string text = p.city;
    if (!p.region.empty())
        text += ", " + p.region;
    // The offset is the one in force at the given instant, so the same zone can have a different
    // title in summer and in winter.
    return text + " (" + TimeZoneSet::offsetString(zone->secondsFromGMT(at), "GMT") + ")";
}

std::string TimeZoneSearch::genericName(const std::string& identifier, Instant at, const std::string& localeId)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::TimeZoneNames> names(
        icu::TimeZoneNames::createInstance(icu::Locale::createFromName(localeId.c_str()), status));
    if (U_FAILURE(status) || !names)
        return {};
    icu::UnicodeString name;
    // ICU picks the name by date as well as by zone, since a place can change the zone name it
    // goes by. Without a name the string comes back bogus and converts to empty text.
    names->getDisplayName(icu::UnicodeString::fromUTF8(identifier), UTZNM_LONG_GENERIC,
                          static_cast<UDate>(millisecondsSince1970(at)), name);
    std::string result;
    name.toUTF8String(result);
    return result;
}

std::string TimeZoneSearch::abbreviation(const std::string& identifier, Instant at, const std::string& localeId)
{
    const auto zone = PlatformTimeZone::named(identifier);
    if (!zone)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    // The pattern "z" is the short specific name, so it follows daylight saving at the instant,
    // unlike the generic name above.
    icu::SimpleDateFormat format(icu::UnicodeString(u"z"), PlatformCalendar::gregorianLocale(localeId), status);
    if (U_FAILURE(status))
        return {};
    // Without this the formatter would use ICU's default zone. setTimeZone makes its own copy, so
    // the shared zone is neither owned nor changed by the formatter.
    format.setTimeZone(zone->icuZone());
    icu::UnicodeString text;
    format.format(static_cast<UDate>(millisecondsSince1970(at)), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace vantrel
