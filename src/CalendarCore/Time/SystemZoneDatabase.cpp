#include "CalendarCore/Time/SystemZoneDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>

#include <unicode/basictz.h>
#include <unicode/dtrule.h>
#include <unicode/rbtz.h>
#include <unicode/timezone.h>
#include <unicode/tzrule.h>

#include "CalendarCore/Time/IcuText.h"
#include "CalendarCore/Time/ZoneInfoFile.h"

namespace vantrel {
namespace {

constexpr const char* defaultZoneDirectory = "/usr/share/zoneinfo";
// Real zone files are a few kilobytes with a few hundred transitions; more
// than this is not a zone file (and would make building the ICU zone slow).
constexpr std::size_t zoneFileByteLimit = 256 * 1024;
constexpr std::size_t zoneTransitionLimit = 5000;
constexpr std::size_t zoneTableByteLimit = 1024 * 1024;
// Lookups of names the system does not have are remembered too, up to this
// many, so calendar data cannot grow the table without end.
constexpr std::size_t missingZoneLimit = 1024;
// Transitions before this (about 300,000 years ago; zic writes one at -2^59
// seconds for the "big bang") only say which type came first.
constexpr std::int64_t earliestZoneTransition = -10'000'000'000'000;

// A relative path of plain pieces: letters, digits, '_', '-', '+' and '.',
// no piece "." or "..", no empty piece.
bool isZoneFileName(std::string_view id)
{
    if (id.empty() || id.size() > 255)
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = id.find('/', start);
        const std::string_view piece = id.substr(start, slash == std::string_view::npos ? id.npos : slash - start);
        if (piece.empty() || piece == "." || piece == "..")
            return false;
        for (char c : piece) {
            const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                            c == '-' || c == '+' || c == '.';
            if (!ok)
                return false;
        }
        if (slash == std::string_view::npos)
            return true;
        start = slash + 1;
    }
}

struct ZoneFileRead {
    bool exists = false;
    std::string bytes;
    std::string error;
};

// The bytes of a regular file, up to the limit; never blocks on a FIFO or
// a device.
ZoneFileRead readZoneFile(const std::string& path, std::size_t limit)
{
    ZoneFileRead result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR)
            result.error = "the zone file cannot be opened";
        return result;
    }
    result.exists = true;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        result.exists = S_ISDIR(info.st_mode) ? false : true;
        result.error = result.exists ? "the zone's name is not a regular file" : "";
        return result;
    }
    if (static_cast<std::uint64_t>(info.st_size) > limit) {
        ::close(fd);
        result.error = "the zone file is too large";
        return result;
    }
    std::array<char, 8192> buffer{};
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.error = "the zone file cannot be read";
            break;
        }
        if (n == 0)
            break;
        result.bytes.append(buffer.data(), static_cast<std::size_t>(n));
        if (result.bytes.size() > limit) {
            result.error = "the zone file is too large";
            break;
        }
    }
    ::close(fd);
    return result;
}

struct ZoneOffsets {
    int raw = 0;
    int savings = 0;
};

// ICU keeps a standard offset and a daylight-saving amount; a zone file
// only the total and a flag. The standard offset of a daylight-saving type
// is the one of the standard time around it (the last before, else the next
// after). A "negative" daylight saving (Europe/Dublin's winter) counts as
// standard time.
std::vector<ZoneOffsets> splitZoneOffsets(const ZoneInfoFile& file, const std::vector<std::size_t>& sequence)
{
    std::vector<std::optional<int>> standard(sequence.size());
    std::optional<int> last;
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        const auto& type = file.types[sequence[i]];
        if (!type.isDaylight)
            last = type.offset;
        standard[i] = last;
    }
    std::optional<int> next;
    for (std::size_t i = sequence.size(); i-- > 0;) {
        const auto& type = file.types[sequence[i]];
        if (!type.isDaylight)
            next = type.offset;
        if (!standard[i])
            standard[i] = next;
    }
    std::vector<ZoneOffsets> result;
    result.reserve(sequence.size());
    for (std::size_t i = 0; i < sequence.size(); ++i) {
        const auto& type = file.types[sequence[i]];
        int reference = standard[i] ? *standard[i] : (file.footer ? file.footer->standardOffset : type.offset - 3600);
        if (!type.isDaylight || type.offset <= reference)
            result.push_back({type.offset, 0});
        else
            result.push_back({reference, type.offset - reference});
    }
    return result;
}

// Days before each month of a year without 29 February.
constexpr std::array<int, 13> zoneDaysBeforeMonth{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

// The ICU rule of a date of a POSIX rule, or none for one ICU cannot say
// (a zero-based day after February, which moves with leap years).
std::optional<icu::DateTimeRule> zoneDateRule(const PosixZoneRule::Date& date)
{
    const int millis = date.seconds * 1000;
    switch (date.kind) {
    case PosixZoneRule::Date::Kind::monthWeekDay:
        return icu::DateTimeRule(date.month - 1, date.week == 5 ? -1 : date.week, date.day + 1, millis,
                                 icu::DateTimeRule::WALL_TIME);
    case PosixZoneRule::Date::Kind::julianNoLeap:
    case PosixZoneRule::Date::Kind::zeroBasedDay: {
        const int dayOfYear = date.kind == PosixZoneRule::Date::Kind::julianNoLeap ? date.day - 1 : date.day;
        if (date.kind == PosixZoneRule::Date::Kind::zeroBasedDay && dayOfYear >= 59)
            return std::nullopt;
        std::size_t month = 0;
        while (zoneDaysBeforeMonth[month + 1] <= dayOfYear)
            ++month;
        return icu::DateTimeRule(static_cast<int32_t>(month), dayOfYear - zoneDaysBeforeMonth[month] + 1, millis,
                                 icu::DateTimeRule::WALL_TIME);
    }
    }
    return std::nullopt;
}

bool isFirstDayOfYear(const PosixZoneRule::Date& date)
{
    using DayKind = PosixZoneRule::Date::Kind;
    return (date.kind == DayKind::zeroBasedDay && date.day == 0) ||
           (date.kind == DayKind::julianNoLeap && date.day == 1);
}

bool isLastDayOfYear(const PosixZoneRule::Date& date)
{
    using DayKind = PosixZoneRule::Date::Kind;
    return (date.kind == DayKind::zeroBasedDay && date.day >= 364) ||
           (date.kind == DayKind::julianNoLeap && date.day == 365);
}

// zic writes daylight-saving time all year round as a rule that begins on
// the first day at midnight and ends after the last ("XXX3YYY,0/0,J365/25").
bool isAllYearDaylight(const PosixZoneRule& rule)
{
    const auto& d = *rule.daylight;
    return isFirstDayOfYear(d.start) && d.start.seconds <= 0 && isLastDayOfYear(d.end) &&
           d.end.seconds >= 24 * 3600 + (d.offset - rule.standardOffset);
}

int zoneYearOf(std::int64_t seconds)
{
    // Civil year of a day count (Howard Hinnant's algorithm).
    std::int64_t days = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    return static_cast<int>(yearOfEra + era * 400 + (monthIndex >= 10 ? 1 : 0));
}

// The system's rules of a zone as ICU sees them. Every copy shares one
// completed icu::RuleBasedTimeZone (only ever read), since a copy of that
// works out all its transitions again: calendars and formatters copy the
// zone they are given, and this copy costs a reference count instead.
class SystemRulesTimeZone final : public icu::BasicTimeZone {
public:
    SystemRulesTimeZone(std::shared_ptr<const icu::RuleBasedTimeZone> rules, const icu::UnicodeString& id)
        : icu::BasicTimeZone(id), rules_(std::move(rules))
    {}

    SystemRulesTimeZone* clone() const override { return new SystemRulesTimeZone(*this); }
    UClassID getDynamicClassID() const override { return getStaticClassID(); }
    static UClassID getStaticClassID()
    {
        static char classID = 0;
        return &classID;
    }

    int32_t getOffset(uint8_t era, int32_t year, int32_t month, int32_t day, uint8_t dayOfWeek, int32_t millis,
                      UErrorCode& status) const override
    {
        return rules_->getOffset(era, year, month, day, dayOfWeek, millis, status);
    }
    int32_t getOffset(uint8_t era, int32_t year, int32_t month, int32_t day, uint8_t dayOfWeek, int32_t millis,
                      int32_t monthLength, UErrorCode& status) const override
    {
        return rules_->getOffset(era, year, month, day, dayOfWeek, millis, monthLength, status);
    }
    void getOffset(UDate date, UBool local, int32_t& rawOffset, int32_t& dstOffset, UErrorCode& status) const override
    {
        rules_->getOffset(date, local, rawOffset, dstOffset, status);
    }
    void getOffsetFromLocal(UDate date, UTimeZoneLocalOption nonExistingTimeOpt, UTimeZoneLocalOption duplicatedTimeOpt,
                            int32_t& rawOffset, int32_t& dstOffset, UErrorCode& status) const override
    {
        rules_->getOffsetFromLocal(date, nonExistingTimeOpt, duplicatedTimeOpt, rawOffset, dstOffset, status);
    }
    // The rules are the system's: they are not changed in place.
    void setRawOffset(int32_t) override {}
    int32_t getRawOffset() const override { return rules_->getRawOffset(); }
    UBool useDaylightTime() const override { return rules_->useDaylightTime(); }
    UBool inDaylightTime(UDate date, UErrorCode& status) const override
    {
        int32_t raw = 0, dst = 0;
        rules_->getOffset(date, false, raw, dst, status);
        return U_SUCCESS(status) && dst != 0;
    }
    int32_t getDSTSavings() const override { return rules_->getDSTSavings(); }
    UBool hasSameRules(const icu::TimeZone& other) const override
    {
        if (const auto* same = dynamic_cast<const SystemRulesTimeZone*>(&other))
            return same->rules_ == rules_ || rules_->hasSameRules(*same->rules_);
        return rules_->hasSameRules(other);
    }
    UBool getNextTransition(UDate base, UBool inclusive, icu::TimeZoneTransition& result) const override
    {
        return rules_->getNextTransition(base, inclusive, result);
    }
    UBool getPreviousTransition(UDate base, UBool inclusive, icu::TimeZoneTransition& result) const override
    {
        return rules_->getPreviousTransition(base, inclusive, result);
    }
    int32_t countTransitionRules(UErrorCode& status) const override { return rules_->countTransitionRules(status); }
    void getTimeZoneRules(const icu::InitialTimeZoneRule*& initial, const icu::TimeZoneRule* trsrules[],
                          int32_t& trscount, UErrorCode& status) const override
    {
        rules_->getTimeZoneRules(initial, trsrules, trscount, status);
    }

private:
    std::shared_ptr<const icu::RuleBasedTimeZone> rules_;
};

struct CachedZone {
    std::shared_ptr<const icu::BasicTimeZone> zone;
    std::string error;
};

struct ZoneCache {
    std::mutex lock;
    std::map<std::string, CachedZone, std::less<>> zones;
    std::size_t missing = 0;
};

ZoneCache& zoneCache()
{
    static ZoneCache cache;
    return cache;
}

std::string zoneTextFile(const std::string& path)
{
    auto read = readZoneFile(path, zoneTableByteLimit);
    return read.error.empty() ? std::move(read.bytes) : std::string();
}

} // namespace

std::string SystemZoneDatabase::directory()
{
    const char* dir = std::getenv("TZDIR");
    if (dir && dir[0] == '/')
        return dir;
    return defaultZoneDirectory;
}

std::unique_ptr<icu::BasicTimeZone> SystemZoneDatabase::build(const ZoneInfoFile& file, std::string_view identifier,
                                                              std::string& error)
{
    if (file.types.empty()) {
        error = "the zone file has no local time types";
        return nullptr;
    }
    if (file.transitions.size() > zoneTransitionLimit) {
        error = "the zone file has too many transitions";
        return nullptr;
    }
    // The types in force in turn: the first type, then one per transition.
    std::vector<std::size_t> sequence{0};
    std::vector<std::int64_t> times{0};
    for (const auto& t : file.transitions) {
        if (t.at < earliestZoneTransition) {
            sequence.front() = t.type;
            continue;
        }
        sequence.push_back(t.type);
        times.push_back(t.at);
    }
    const auto offsets = splitZoneOffsets(file, sequence);
    auto nameOf = [&](std::size_t i) { return toUnicode(file.types[sequence[i]].abbreviation); };

    const icu::UnicodeString id = toUnicode(identifier);
    auto zone = std::make_unique<icu::RuleBasedTimeZone>(
        id, new icu::InitialTimeZoneRule(nameOf(0), offsets[0].raw * 1000, offsets[0].savings * 1000));

    // One time-array rule per distinct kind of local time, with all the
    // instants it begins at.
    std::map<std::tuple<std::string, int, int>, std::vector<UDate>> kinds;
    for (std::size_t i = 1; i < sequence.size(); ++i) {
        kinds[{file.types[sequence[i]].abbreviation, offsets[i].raw, offsets[i].savings}].push_back(
            static_cast<UDate>(times[i]) * 1000.0);
    }
    UErrorCode status = U_ZERO_ERROR;
    for (const auto& [kind, starts] : kinds) {
        const auto& [name, raw, savings] = kind;
        zone->addTransitionRule(new icu::TimeArrayTimeZoneRule(toUnicode(name), raw * 1000, savings * 1000,
                                                               starts.data(), static_cast<int32_t>(starts.size()),
                                                               icu::DateTimeRule::UTC_TIME),
                                status);
    }

    const ZoneOffsets last = offsets.back();
    const int lastTotal = last.raw + last.savings;
    if (file.footer && !file.footer->daylight) {
        if (file.footer->standardOffset != lastTotal) {
            error = "the zone file's footer does not continue its last transition";
            return nullptr;
        }
    } else if (file.footer && isAllYearDaylight(*file.footer)) {
        if (file.footer->daylight->offset != lastTotal) {
            error = "the zone file's footer does not continue its last transition";
            return nullptr;
        }
    } else if (file.footer) {
        const PosixZoneRule& rule = *file.footer;
        if (times.size() > 1 && lastTotal != rule.standardOffset && lastTotal != rule.daylight->offset) {
            error = "the zone file's footer does not continue its last transition";
            return nullptr;
        }
        const auto start = zoneDateRule(rule.daylight->start);
        const auto end = zoneDateRule(rule.daylight->end);
        if (!start || !end) {
            error = "the zone file's footer has a day ICU cannot follow";
            return nullptr;
        }
        // Daylight saving behind standard time (Europe/Dublin's "IST-1GMT0")
        // is standard time ahead of a winter time, for ICU.
        int raw = rule.standardOffset, standardSavings = 0, daylightSavings = rule.daylight->offset - raw;
        if (daylightSavings < 0) {
            raw = rule.daylight->offset;
            standardSavings = rule.standardOffset - raw;
            daylightSavings = 0;
        }
        if (daylightSavings == standardSavings) {
            error = "the zone file's footer changes nothing";
            return nullptr;
        }
        const int fromYear = times.size() > 1 ? zoneYearOf(times.back()) : 1970;
        zone->addTransitionRule(new icu::AnnualTimeZoneRule(toUnicode(rule.daylight->name), raw * 1000,
                                                            daylightSavings * 1000, *start, fromYear,
                                                            icu::AnnualTimeZoneRule::MAX_YEAR),
                                status);
        zone->addTransitionRule(new icu::AnnualTimeZoneRule(toUnicode(rule.standardName), raw * 1000,
                                                            standardSavings * 1000, *end, fromYear,
                                                            icu::AnnualTimeZoneRule::MAX_YEAR),
                                status);
    }
    zone->complete(status);
    if (U_FAILURE(status)) {
        error = std::string("ICU refused the zone's rules (") + u_errorName(status) + ")";
        return nullptr;
    }
    return std::make_unique<SystemRulesTimeZone>(std::move(zone), id);
}

SystemZoneDatabase::Lookup SystemZoneDatabase::zone(std::string_view identifier)
{
    if (!isZoneFileName(identifier))
        return {};
    std::string key = directory();
    key += '/';
    key += identifier;
    ZoneCache& cache = zoneCache();
    {
        std::lock_guard guard(cache.lock);
        if (auto it = cache.zones.find(key); it != cache.zones.end())
            return {it->second.zone, it->second.error};
    }
    // Built outside the lock: two threads may build the same zone at once,
    // and the first one kept is the one every caller gets.
    CachedZone made;
    auto read = readZoneFile(key, zoneFileByteLimit);
    if (read.error.empty() && read.exists) {
        auto parsed = ZoneInfoFile::parse(read.bytes);
        if (parsed.file) {
            std::unique_ptr<icu::BasicTimeZone> built = build(*parsed.file, identifier, made.error);
            made.zone = std::move(built);
        } else {
            made.error = std::move(parsed.error);
        }
    } else {
        made.error = std::move(read.error);
    }
    std::lock_guard guard(cache.lock);
    if (!made.zone && made.error.empty()) {
        if (cache.missing >= missingZoneLimit)
            return {};
        ++cache.missing;
    }
    const auto& kept = cache.zones.emplace(std::move(key), std::move(made)).first->second;
    return {kept.zone, kept.error};
}

std::optional<std::string> SystemZoneDatabase::hostIdentifier()
{
    const std::string dir = directory();
    auto underDirectory = [&](std::string_view path) -> std::optional<std::string> {
        // "/usr/share/zoneinfo/Europe/Paris", also by another way to the
        // folder ("../usr/share/zoneinfo/..."), and the posix/ copies.
        std::size_t at = path.rfind("zoneinfo/");
        std::string_view rest;
        if (path.substr(0, dir.size() + 1) == dir + "/")
            rest = path.substr(dir.size() + 1);
        else if (at != std::string_view::npos)
            rest = path.substr(at + 9);
        else
            return std::nullopt;
        if (rest.substr(0, 6) == "posix/")
            rest.remove_prefix(6);
        if (!isZoneFileName(rest))
            return std::nullopt;
        return std::string(rest);
    };
    if (const char* tz = std::getenv("TZ")) {
        std::string_view value(tz);
        if (value.empty())
            return std::string("UTC");
        if (value.front() == ':')
            value.remove_prefix(1);
        if (!value.empty() && value.front() == '/')
            return underDirectory(value);
        if (isZoneFileName(value) && readZoneFile(dir + "/" + std::string(value), zoneFileByteLimit).exists)
            return std::string(value);
        return std::nullopt;
    }
    std::array<char, 4096> target{};
    const ssize_t n = ::readlink("/etc/localtime", target.data(), target.size() - 1);
    if (n > 0) {
        if (auto id = underDirectory(std::string_view(target.data(), static_cast<std::size_t>(n))))
            return id;
    }
    std::string named = zoneTextFile("/etc/timezone");
    named = named.substr(0, named.find('\n'));
    if (isZoneFileName(named))
        return named;
    return std::nullopt;
}

std::vector<std::string> SystemZoneDatabase::locationIdentifiers()
{
    std::vector<std::string> result;
    for (const char* name : {"/zone1970.tab", "/zone.tab"}) {
        const std::string table = zoneTextFile(directory() + name);
        std::size_t start = 0;
        while (start < table.size()) {
            std::size_t end = table.find('\n', start);
            if (end == std::string::npos)
                end = table.size();
            const std::string_view line(table.data() + start, end - start);
            start = end + 1;
            if (line.empty() || line.front() == '#')
                continue;
            // Country codes, coordinates, zone name, comments: tab-separated.
            const std::size_t first = line.find('\t');
            const std::size_t second = first == line.npos ? line.npos : line.find('\t', first + 1);
            if (second == line.npos)
                continue;
            std::string_view zone = line.substr(second + 1);
            zone = zone.substr(0, zone.find('\t'));
            if (isZoneFileName(zone))
                result.emplace_back(zone);
        }
    }
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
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

} // namespace vantrel
