#include "CalendarCore/Time/ZoneRuleBuilder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include <unicode/basictz.h>
#include <unicode/dtrule.h>
#include <unicode/rbtz.h>
#include <unicode/tzrule.h>

#include "CalendarCore/Time/IcuText.h"
#include "CalendarCore/Time/SystemRulesTimeZone.h"
#include "CalendarCore/Time/ZoneInfoFile.h"

namespace vantrel {
namespace {

// Real zone files have a few hundred transitions; more than this is not a
// zone file (and would make building the ICU zone slow).
constexpr std::size_t zoneTransitionLimit = 5000;
// Transitions before this (about 300,000 years ago; zic writes one at -2^59
// seconds for the "big bang") only say which type came first.
constexpr std::int64_t earliestZoneTransition = -10'000'000'000'000;

struct ZoneOffsets {
    int raw = 0;
    int savings = 0;
};

// ICU keeps a standard offset and a daylight-saving amount; a zone file
// only the total and a flag. The standard offset of a daylight-saving type
// is the one of the standard time around it (the last before, else the next
// after). A "negative" daylight saving (Europe/Dublin's winter) is standard
// time, as ICU's own data has it.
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
    // A standard time between two of those (or after the last one, when the
    // footer goes on with them) is ICU's daylight saving time.
    auto isNegative = [&](std::size_t i) {
        const auto& type = file.types[sequence[i]];
        return type.isDaylight && standard[i] && type.offset < *standard[i];
    };
    const bool footerNegative =
        file.footer && file.footer->daylight && file.footer->daylight->offset < file.footer->standardOffset;
    for (std::size_t j = 1; j < sequence.size(); ++j) {
        const auto& type = file.types[sequence[j]];
        if (type.isDaylight || !isNegative(j - 1))
            continue;
        const bool atEnd = j + 1 == sequence.size();
        if (!(atEnd ? footerNegative : isNegative(j + 1)))
            continue;
        const int below = std::max(file.types[sequence[j - 1]].offset,
                                   atEnd ? file.footer->daylight->offset : file.types[sequence[j + 1]].offset);
        if (type.offset > below)
            result[j] = {below, type.offset - below};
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

} // namespace

std::unique_ptr<icu::BasicTimeZone> ZoneRuleBuilder::build(const ZoneInfoFile& file, std::string_view identifier,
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
        // A rule alone holds in every year, as the C library reads it.
        const int fromYear = times.size() > 1 ? zoneYearOf(times.back()) : 1900;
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

std::unique_ptr<icu::BasicTimeZone> ZoneRuleBuilder::buildAsTheCLibraryReads(ZoneInfoFile file,
                                                                             std::string_view identifier)
{
    if (file.footer && !file.transitions.empty()) {
        // From the last transition on the C library follows the footer: its
        // time of the same kind (standard or daylight saving) replaces a last
        // local time it does not continue.
        const auto& rule = *file.footer;
        const auto& lastType = file.types[file.transitions.back().type];
        const bool daylight = rule.daylight && lastType.isDaylight;
        const int offset = daylight ? rule.daylight->offset : rule.standardOffset;
        if (lastType.offset != offset && (!rule.daylight || lastType.offset != rule.daylight->offset)) {
            file.types.push_back({offset, daylight, daylight ? rule.daylight->name : rule.standardName});
            file.transitions.back().type = file.types.size() - 1;
        }
    }
    std::string error;
    if (auto zone = build(file, identifier, error))
        return zone;
    file.footer.reset();
    return build(file, identifier, error);
}

std::unique_ptr<icu::BasicTimeZone> ZoneRuleBuilder::build(const PosixZoneRule& rule, std::string_view identifier,
                                                           std::string& error)
{
    // A zone file with no transitions and the rule as its footer: local time
    // starts as the rule's standard time (its daylight saving time for one
    // that keeps that all year).
    ZoneInfoFile file;
    ZoneInfoFile::Type first{rule.standardOffset, false, rule.standardName};
    if (rule.daylight && isAllYearDaylight(rule))
        first = {rule.daylight->offset, true, rule.daylight->name};
    file.types.push_back(std::move(first));
    file.footer = rule;
    return build(file, identifier, error);
}

} // namespace vantrel
