/*
 * Turns a zone identifier into an ICU zone built from the system's files and keeps the result,
 * good or bad, for the life of the process. A lookup forms a key from folder and identifier,
 * searches the table under the lock, and on a miss reads, parses and builds outside it. Each entry
 * holds the system's zone, the reason for a refusal, and the zone to use in either case. zone()
 * hands out the strict result with its error, named() the usable one. The same lock also guards
 * the reporter and the set of texts already reported.
 */
#include "CalendarCore/Time/SystemZoneDatabase.h"

#include <map>
#include <mutex>
#include <set>

#include <unicode/basictz.h>
#include <unicode/timezone.h>

#include "CalendarCore/Time/IcuText.h"
#include "CalendarCore/Time/SystemZoneFiles.h"
#include "CalendarCore/Time/ZoneInfoFile.h"
#include "CalendarCore/Time/ZoneRuleBuilder.h"
#include "CalendarCore/Time/ZoneTabFile.h"

namespace vantrel {
namespace {

// Names that are no system zone are remembered too, up to this many, so
// calendar data cannot grow the table without end.
constexpr std::size_t missingZoneLimit = 1024;
// The identifier ICU gives to the zone it returns for a name it does not know.
constexpr std::string_view unknownZoneId = "Etc/Unknown";

// Three outcomes are told apart: zone set means the system's rules were built; zone empty with an
// error means the file was refused; both empty means the system has no such zone.
struct CachedZone {
    std::shared_ptr<const icu::BasicTimeZone> zone;
    std::string error;
    // What stands in when the system has no usable zone of the name.
    std::shared_ptr<const icu::TimeZone> standIn;
};

struct ZoneCache {
    std::mutex lock;
    std::map<std::string, CachedZone, std::less<>> zones;
    // Counts entries with neither zone nor error, which are the ones missingZoneLimit holds back.
    std::size_t missing = 0;
    std::function<void(const std::string&)> reporter;
    // Texts are entered here even while no reporter is set, so a reporter set later does not hear
    // them again.
    std::set<std::string, std::less<>> reported;
};

ZoneCache& zoneCache()
{
    static ZoneCache cache;
    return cache;
}

std::shared_ptr<const icu::TimeZone> icuZone(std::string_view identifier)
{
    if (identifier.empty() || identifier.size() > 256)
        return nullptr;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(toUnicode(identifier)));
    if (!zone)
        return nullptr;
    icu::UnicodeString resolved;
    zone->getID(resolved);
    // ICU answers an unknown name with its unknown zone rather than with null, so the identifier
    // it came back with is checked. Asking for that very zone by name is still allowed.
    if (identifier != unknownZoneId && toUtf8(resolved) == unknownZoneId)
        return nullptr;
    return std::shared_ptr<const icu::TimeZone>(std::move(zone));
}

CachedZone makeZone(const std::string& path, std::string_view identifier)
{
    CachedZone made;
    if (SystemZoneFiles::isZoneFileName(identifier)) {
        auto read = SystemZoneFiles::read(path);
        if (read.error.empty() && read.exists) {
            auto parsed = ZoneInfoFile::parse(read.bytes);
            if (parsed.file) {
                // When the build fails, the parsed file is passed on as withoutFooter, so the
                // fallback below can still use its transitions. The error from the build is kept
                // even if that fallback succeeds.
                made.zone = ZoneRuleBuilder::build(*parsed.file, identifier, made.error);
                if (!made.zone)
                    parsed.withoutFooter = std::move(parsed.file);
            } else {
                made.error = std::move(parsed.error);
            }
            // A footer refused: what the C library reads instead.
            if (!made.zone && parsed.withoutFooter)
                made.standIn = ZoneRuleBuilder::buildAsTheCLibraryReads(std::move(*parsed.withoutFooter), identifier);
        } else {
            made.error = std::move(read.error);
        }
    }
    if (made.zone)
        made.standIn = made.zone;
    else if (!made.standIn)
        made.standIn = icuZone(identifier);
    return made;
}

const CachedZone* cached(ZoneCache& cache, std::string_view identifier, CachedZone& uncached)
{
    // The folder is part of the key, so after a change of TZDIR the same identifier is looked up
    // afresh instead of finding a zone from the old folder.
    std::string key = SystemZoneFiles::directory();
    key += '/';
    key += identifier;
    {
        std::lock_guard guard(cache.lock);
        if (auto it = cache.zones.find(key); it != cache.zones.end())
            return &it->second;
    }
    // Built outside the lock: two threads may build the same zone at once,
    // and the first one kept is the one every caller gets.
    CachedZone made = makeZone(key, identifier);
    std::function<void(const std::string&)> reporter;
    std::string problem;
    const CachedZone* kept = nullptr;
    {
        std::lock_guard guard(cache.lock);
        // Zones that were built and files that were refused are not limited; names without a file
        // are. Once the table is full, the result goes into the caller's own object, which must
        // live as long as the returned pointer is used.
        if (!made.zone && made.error.empty()) {
            if (cache.missing >= missingZoneLimit) {
                uncached = std::move(made);
                return &uncached;
            }
            ++cache.missing;
        }
        // If another thread stored the key first, emplace leaves its entry in place and added is
        // false, so the problem is not reported twice. Entries are never erased or changed, and
        // map nodes do not move, so the pointer stays valid after the lock is released.
        const auto [it, added] = cache.zones.emplace(key, std::move(made));
        kept = &it->second;
        if (added && !kept->error.empty()) {
            problem = key + ": " + kept->error;
            if (cache.reported.insert(problem).second)
                reporter = cache.reporter;
        }
    }
    // Called after the lock is released, so a reporter that comes back to this database does not
    // deadlock.
    if (reporter)
        reporter(problem);
    return kept;
}

} // namespace

SystemZoneDatabase::Lookup SystemZoneDatabase::zone(std::string_view identifier)
{
    // Tested before the cache is touched, so names that cannot be zone files take no place in the
    // table by this route.
    if (!SystemZoneFiles::isZoneFileName(identifier))
        return {};
    CachedZone uncached;
    const CachedZone* entry = cached(zoneCache(), identifier, uncached);
    return {entry->zone, entry->error};
}

std::shared_ptr<const icu::TimeZone> SystemZoneDatabase::named(std::string_view identifier)
{
    if (identifier.empty() || identifier.size() > 256)
        return nullptr;
    CachedZone uncached;
    return cached(zoneCache(), identifier, uncached)->standIn;
}

std::vector<std::string> SystemZoneDatabase::locationIdentifiers()
{
    return ZoneTabFile::locationIdentifiers(SystemZoneFiles::directory());
}

std::vector<std::string> SystemZoneDatabase::problems()
{
    ZoneCache& cache = zoneCache();
    std::lock_guard guard(cache.lock);
    std::vector<std::string> result;
    for (const auto& [key, entry] : cache.zones) {
        if (!entry.error.empty())
            result.push_back(key + ": " + entry.error);
    }
    return result;
}

void SystemZoneDatabase::setProblemReporter(std::function<void(const std::string&)> reporter)
{
    ZoneCache& cache = zoneCache();
    std::lock_guard guard(cache.lock);
    cache.reporter = std::move(reporter);
}

void SystemZoneDatabase::reportProblem(const std::string& problem)
{
    ZoneCache& cache = zoneCache();
    std::function<void(const std::string&)> reporter;
    {
        std::lock_guard guard(cache.lock);
        // Once the set holds missingZoneLimit texts, a new one is dropped here unreported, which
        // bounds the memory used by changing messages.
        if (cache.reported.size() < missingZoneLimit && cache.reported.insert(problem).second)
            reporter = cache.reporter;
    }
    if (reporter)
        reporter(problem);
}

} // namespace vantrel
