/*
 * Works out the time zone of the host from a TZ value or, when there is none, from the local time
 * file. HostZone::find picks one of two routes: fromZoneFile reads a zone file and looks for its
 * database name by comparing bytes, and fromRule parses the value as a POSIX rule. Both hand the
 * parsed data to ZoneRuleBuilder to get an ICU zone. When no zone can be built the result is UTC,
 * with the reason in problem.
 */
#include "CalendarCore/Time/HostZone.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <unicode/basictz.h>
#include <unicode/simpletz.h>

#include "CalendarCore/Time/IcuText.h"
#include "CalendarCore/Time/SystemZoneFiles.h"
#include "CalendarCore/Time/ZoneInfoFile.h"
#include "CalendarCore/Time/ZoneRuleBuilder.h"
#include "CalendarCore/Time/ZoneTabFile.h"

namespace vantrel {
namespace {

// The C library's days of change for a rule that names a daylight-saving
// time but not when it begins and ends.
constexpr std::string_view defaultRuleDates = ",M3.2.0,M11.1.0";
// Bounds the walk in linkTargets, which would not end on links that point at each other.
constexpr int symbolicLinkLimit = 40;

// The problem is empty when UTC is what was asked for, as with an empty TZ, and holds the reason
// when UTC stands in after a failure.
HostZone utcZone(std::string problem)
{
    HostZone result;
    result.zone = std::make_shared<icu::SimpleTimeZone>(0, icu::UnicodeString(u"UTC"));
    result.identifier = "UTC";
    result.name = "UTC";
    result.problem = std::move(problem);
    return result;
}

// The name of a path in a zoneinfo folder ("/usr/share/zoneinfo/posix/
// Europe/Paris": "Europe/Paris"); none for a path elsewhere.
std::optional<std::string> nameInZoneFolder(const std::string& path, const std::string& directory)
{
    std::string_view rest;
    const std::string prefix = directory + "/";
    if (path.compare(0, prefix.size(), prefix) == 0) {
        rest = std::string_view(path).substr(prefix.size());
    } else if (const std::size_t at = path.rfind("/zoneinfo/"); at != std::string::npos) {
        // The last "/zoneinfo/" counts, and 10 is its length, so "/opt/zoneinfo/Asia/Tokyo" leaves
        // "Asia/Tokyo".
        rest = std::string_view(path).substr(at + 10);
    } else {
        return std::nullopt;
    }
    if (rest.substr(0, 6) == "posix/")
        rest.remove_prefix(6);
    if (!SystemZoneFiles::isZoneFileName(rest))
        return std::nullopt;
    return std::string(rest);
}

// Each target of the symbolic links from the path on, as an absolute path.
std::vector<std::string> linkTargets(std::string path)
{
    std::vector<std::string> targets;
    for (int hop = 0; hop < symbolicLinkLimit; ++hop) {
        std::array<char, 4096> target{};
        // readlink adds no terminator, so the length n bounds the text. It fails on a path that is
        // not a link, which is how the chain normally ends.
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size() - 1);
        if (n <= 0)
            break;
        std::filesystem::path next(std::string(target.data(), static_cast<std::size_t>(n)));
        // A relative target is meant from the folder of the link:
        // "../usr/share/zoneinfo/Europe/Paris" read at "/etc/localtime" becomes
        // "/usr/share/zoneinfo/Europe/Paris".
        if (next.is_relative())
            next = std::filesystem::path(path).parent_path() / next;
        path = next.lexically_normal().string();
        targets.push_back(path);
    }
    return targets;
}

bool sameBytes(const std::string& directory, const std::string& name, const std::string& bytes)
{
    // Some names come from the content of a text file, so the form is checked before the name is
    // joined to the folder.
    if (!SystemZoneFiles::isZoneFileName(name))
        return false;
    const auto read = SystemZoneFiles::read(directory + "/" + name);
    return read.error.empty() && read.exists && read.bytes == bytes;
}

// The name of the zone file with these bytes: a candidate's, else one of
// the database's location zones or its zones of fixed offsets.
std::optional<std::string> nameOfZoneFile(const std::string& directory, const std::vector<std::string>& candidates,
                                          const std::string& bytes)
{
    // Candidates go first because several zone names can share the same bytes; the name the host
    // itself uses then wins over another one that matches.
    for (const auto& candidate : candidates) {
        if (sameBytes(directory, candidate, bytes))
            return candidate;
    }
    std::vector<std::string> names = ZoneTabFile::locationIdentifiers(directory);
    names.insert(names.end(), {"UTC", "Etc/UTC", "EST5EDT", "CST6CDT", "MST7MDT", "PST8PDT", "CET", "EET", "MET", "WET",
                               "EST", "MST", "HST"});
    for (int hours = -14; hours <= 12; ++hours) {
        // The sign is part of the file name and runs against the usual one: "Etc/GMT-14" is 14
        // hours ahead of UTC.
        if (hours != 0)
            names.push_back(std::string("Etc/GMT") + (hours < 0 ? "-" : "+") + std::to_string(std::abs(hours)));
    }
    for (const auto& name : names) {
        // Comparing sizes first avoids reading the many files that cannot match.
        struct stat info {};
        if (::stat((directory + "/" + name).c_str(), &info) != 0 ||
            static_cast<std::size_t>(info.st_size) != bytes.size())
            continue;
        if (sameBytes(directory, name, bytes))
            return name;
    }
    return std::nullopt;
}

// The zone of a zone file, as the C library reads it: UTC when the file
// cannot be read or is no zone file; its last local time going on when its
// footer cannot be followed.
HostZone fromZoneFile(const HostZone::Sources& sources, const std::string& path, std::vector<std::string> candidates)
{
    const auto read = SystemZoneFiles::read(path);
    if (!read.exists)
        return utcZone(path + ": " + (read.error.empty() ? "there is no zone file" : read.error));
    if (!read.error.empty())
        return utcZone(path + ": " + read.error);
    // Links are followed one hop at a time, since an early target may carry a zone name that a
    // later one no longer shows. These names are only hints: nameOfZoneFile accepts one only if
    // its file has the same bytes.
    for (const auto& target : linkTargets(path)) {
        if (auto name = nameInZoneFolder(target, sources.directory))
            candidates.push_back(std::move(*name));
    }
    // The text file names the zone of the local time file only, so it is not consulted for other
    // paths. Its first line is the name.
    if (path == sources.localtime) {
        std::string named = SystemZoneFiles::text(sources.timezoneFile);
        candidates.push_back(named.substr(0, named.find('\n')));
    }
    HostZone result;
    result.name = nameOfZoneFile(sources.directory, candidates, read.bytes);
    // Without a matching name the path itself identifies the zone.
    result.identifier = result.name ? *result.name : path;
    auto parsed = ZoneInfoFile::parse(read.bytes);
    std::string error;
    if (parsed.file) {
        result.zone = ZoneRuleBuilder::build(*parsed.file, result.identifier, error);
        // A file that parsed but whose zone could not be built goes on to the same fallback as one
        // whose footer was not understood.
        if (!result.zone)
            parsed.withoutFooter = std::move(parsed.file);
    } else {
        error = std::move(parsed.error);
    }
    if (result.zone)
        return result;
    // This stays set even when the fallback below succeeds, so a problem does not by itself mean
    // that the zone is UTC.
    result.problem = path + ": " + error;
    if (parsed.withoutFooter)
        result.zone = ZoneRuleBuilder::buildAsTheCLibraryReads(std::move(*parsed.withoutFooter), result.identifier);
    if (!result.zone)
        return utcZone(result.problem);
    return result;
}

// The identifier of a rule's zone: ICU's custom name for a fixed offset of
// whole minutes ("GMT+05:45", "GMT-03:00"), else the rule's text.
std::string ruleIdentifier(const PosixZoneRule& rule, const std::string& text)
{
    const int offset = rule.standardOffset;
    // A zero offset without daylight time is "UTC"; with daylight time the rule's text is kept, as
    // the offset alone would not describe the zone.
    if (rule.daylight || offset % 60 != 0 || offset == 0)
        return offset == 0 && !rule.daylight ? "UTC" : text;
    // For 20700 seconds this is 345 minutes, and the digits come out as 0, 5, 4 and 5:
    // "GMT+05:45".
    const int minutes = std::abs(offset) / 60;
    std::string id = offset < 0 ? "GMT-" : "GMT+";
    id += char('0' + minutes / 600);
    id += char('0' + minutes / 60 % 10);
    id += ':';
    id += char('0' + minutes % 60 / 10);
    id += char('0' + minutes % 10);
    return id;
}

HostZone fromRule(const std::string& text)
{
    auto parsed = PosixZoneRule::parse(text);
    // "EST5EDT" is retried as "EST5EDT,M3.2.0,M11.1.0", from the second Sunday of March to the
    // first Sunday of November. A comma means the text brings its own dates, so it is not retried.
    if (!parsed.rule && text.find(',') == std::string::npos)
        parsed = PosixZoneRule::parse(text + std::string(defaultRuleDates));
    if (!parsed.rule)
        return utcZone("TZ=" + text + ": neither a zone nor a rule the C library reads");
    HostZone result;
    result.identifier = ruleIdentifier(*parsed.rule, text);
    std::string error;
    result.zone = ZoneRuleBuilder::build(*parsed.rule, result.identifier, error);
    if (!result.zone)
        return utcZone("TZ=" + text + ": " + error);
    return result;
}

} // namespace

HostZone::Sources HostZone::Sources::fromEnvironment()
{
    Sources sources;
    // An unset TZ must stay distinct from an empty one: find reads the local time file for the
    // first and gives UTC for the second.
    if (const char* tz = std::getenv("TZ"))
        sources.tz = tz;
    sources.directory = SystemZoneFiles::directory();
    return sources;
}

HostZone HostZone::find(const Sources& sources)
{
    if (!sources.tz)
        return fromZoneFile(sources, sources.localtime, {});
    std::string value = *sources.tz;
    // POSIX lets a colon precede the value; one is dropped, so ":Europe/Paris" is looked up as
    // "Europe/Paris".
    if (!value.empty() && value.front() == ':')
        value.erase(0, 1);
    if (value.empty())
        return utcZone({});
    if (value.front() == '/')
        return fromZoneFile(sources, value, {});
    // The folder is tried before the rule syntax, since a text such as "EST5EDT" can be both.
    // Existence alone decides, so a file that is there but cannot be read is reported as such and
    // not parsed as a rule.
    if (SystemZoneFiles::isZoneFileName(value) && SystemZoneFiles::read(sources.directory + "/" + value).exists)
        return fromZoneFile(sources, sources.directory + "/" + value, {value});
    return fromRule(value);
}

} // namespace vantrel
