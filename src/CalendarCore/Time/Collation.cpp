/*
 * Compares two UTF-8 texts with ICU collators kept in a cache per thread. The public functions
 * choose a kind and a locale and end in compare, which fetches the collator from CollatorCache and
 * reduces ICU's answer to -1, 0 or 1. When no collator can be made or the comparison fails, byte
 * order decides, so callers get an answer either way.
 */
#include "CalendarCore/Time/Collation.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

namespace vantrel {
namespace {

enum class CollationKind { caseInsensitive, standard };

std::unique_ptr<icu::Collator> makeCollator(CollationKind kind, const char* locale)
{
    // The C/POSIX locale maps to en_US_POSIX, whose collation is plain ASCII
    // order (upper case before all lower case). A process started without a
    // language setting should still sort names as people expect.
    icu::Locale wanted(locale);
    // en_US_POSIX becomes en_US here; any other variant is kept.
    if (std::string_view(wanted.getVariant()) == "POSIX")
        wanted = icu::Locale(wanted.getLanguage(), wanted.getCountry());
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(wanted, status));
    if (U_FAILURE(status) || !collator) {
        status = U_ZERO_ERROR;
        // The root collation is the second choice. If that fails too, the null result is cached
        // and compare falls back to ordinal.
        collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !collator)
            return nullptr;
    }
    status = U_ZERO_ERROR;
    if (kind == CollationKind::caseInsensitive) {
        // SECONDARY looks at letters and accents but not case: "Été" equals "été", while "ete"
        // differs. TERTIARY below adds case as the last tie-breaker.
        collator->setStrength(icu::Collator::SECONDARY);
    } else {
        collator->setStrength(icu::Collator::TERTIARY);
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }
    return collator;
}

// One cache per thread: ICU collators are not safe to share for comparing
// while another thread compares, and cloning per thread avoids a lock in
// the inner loop of a sort.
struct CollatorCache {
    struct Entry {
        std::unique_ptr<icu::Collator> caseInsensitive;
        std::unique_ptr<icu::Collator> standard;
    };
    std::unordered_map<std::string, Entry> byLocale;
    std::string lastLocale;
    // Points into byLocale. Rehashing an unordered_map does not move its elements and nothing here
    // erases them, so the pointer stays valid as locales are added.
    Entry* last = nullptr;

    icu::Collator* get(CollationKind kind, const char* locale)
    {
        // Repeated calls with one locale skip the hash lookup. The name is compared by content
        // against an own copy, because the caller's pointer may not outlive the call.
        if (last == nullptr || lastLocale != locale) {
            auto [it, inserted] = byLocale.try_emplace(locale);
            if (inserted) {
                it->second.caseInsensitive = makeCollator(CollationKind::caseInsensitive, locale);
                it->second.standard = makeCollator(CollationKind::standard, locale);
            }
            lastLocale = locale;
            last = &it->second;
        }
        return kind == CollationKind::caseInsensitive ? last->caseInsensitive.get() : last->standard.get();
    }
};

CollatorCache& cache()
{
    thread_local CollatorCache instance;
    return instance;
}

int ordinal(std::string_view a, std::string_view b)
{
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int compare(CollationKind kind, std::string_view a, std::string_view b, const char* locale)
{
    // The cache compares the name with a std::string and builds one from it, which a null pointer
    // does not allow.
    if (locale == nullptr)
        locale = "";
    icu::Collator* collator = cache().get(kind, locale);
    if (collator == nullptr)
        return ordinal(a, b);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator->compareUTF8(
        icu::StringPiece(a.data(), static_cast<int32_t>(std::min<std::size_t>(a.size(), INT32_MAX))),
        icu::StringPiece(b.data(), static_cast<int32_t>(std::min<std::size_t>(b.size(), INT32_MAX))), status);
    if (U_FAILURE(status))
        return ordinal(a, b);
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}

const char* currentLocale()
{
    // Read anew for each comparison, so a change of ICU's default locale takes effect with the
    // next call.
    return icu::Locale::getDefault().getName();
}

} // namespace

int Collation::caseInsensitive(std::string_view a, std::string_view b)
{
    return compare(CollationKind::caseInsensitive, a, b, currentLocale());
}

int Collation::caseInsensitive(std::string_view a, std::string_view b, const char* locale)
{
    return compare(CollationKind::caseInsensitive, a, b, locale);
}

int Collation::standard(std::string_view a, std::string_view b)
{
    return compare(CollationKind::standard, a, b, currentLocale());
}

int Collation::standard(std::string_view a, std::string_view b, const char* locale)
{
    return compare(CollationKind::standard, a, b, locale);
}

} // namespace vantrel
