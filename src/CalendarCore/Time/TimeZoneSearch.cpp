#include "CalendarCore/Time/TimeZoneSearch.h"

#include "CalendarCore/Support/QuickEntryText.h"
#include "CalendarCore/Time/PlatformTimeZone.h"
#include "CalendarCore/Time/TimeZoneSet.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/tznames.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace vantrel {

std::vector<std::string> TimeZoneSearch::knownIdentifiers()
{
    std::vector<std::string> result;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::StringEnumeration> ids(
        icu::TimeZone::createTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL_LOCATION, nullptr, nullptr, status));
    if (U_FAILURE(status) || !ids)
        return result;
    while (const char* id = ids->next(nullptr, status)) {
        if (U_FAILURE(status))
            break;
        result.emplace_back(id);
    }
    return result;
}

std::string TimeZoneSearch::folded(std::string_view text)
{
    return QuickEntryText::folded(text);
}

std::vector<std::string> TimeZoneSearch::tokens(std::string_view text)
{
    const std::string f = folded(text);
    std::vector<std::string> result;
    std::string current;
    std::size_t i = 0;
    while (i < f.size()) {
        const std::size_t start = i;
        const int c = QuickEntryText::next(f, i);
        if (c >= 0 && QuickEntryText::isWhiteSpace(static_cast<char32_t>(c))) {
            if (!current.empty())
                result.push_back(std::move(current));
            current.clear();
        } else {
            current.append(f, start, i - start);
        }
    }
    if (!current.empty())
        result.push_back(std::move(current));
    return result;
}

bool TimeZoneSearch::hasWordStartingWith(std::string_view text, std::string_view query)
{
    const icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const icu::UnicodeString q =
        icu::UnicodeString::fromUTF8(icu::StringPiece(query.data(), static_cast<int32_t>(query.size())));
    int32_t i = 0;
    const int32_t n = u.length();
    while (i < n) {
        while (i < n && !u_isalnum(u.char32At(i)))
            i = u.moveIndex32(i, 1);
        const int32_t wordStart = i;
        while (i < n && u_isalnum(u.char32At(i)))
            i = u.moveIndex32(i, 1);
        if (i > wordStart && u.tempSubString(wordStart, n - wordStart).startsWith(q))
            return true;
    }
    return false;
}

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
    if (pieces.empty()) {
        result.city = std::string(identifier);
        std::replace(result.city.begin(), result.city.end(), '_', ' ');
        return result;
    }
    result.city = pieces.back();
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
    icu::SimpleDateFormat format(icu::UnicodeString(u"z"), icu::Locale::createFromName(localeId.c_str()), status);
    if (U_FAILURE(status))
        return {};
    format.setTimeZone(zone->icuZone());
    icu::UnicodeString text;
    format.format(static_cast<UDate>(millisecondsSince1970(at)), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

} // namespace vantrel
