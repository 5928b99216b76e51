#pragma once
// The user's zone: the file or rule the C library reads in the same
// environment, with its name in the system's database where one can be
// found, and its exact rules either way.
//
// TZ as glibc takes it: empty or ":" is UTC; ":" before the rest is dropped;
// an absolute path is that zone file; a name is the zone file of that name in
// the zone folder when there is one; else a POSIX rule ("<+0545>-5:45",
// "EST5EDT,M3.2.0,M11.1.0"; a daylight-saving name without dates changes on
// the C library's default days, M3.2.0 and M11.1.0); anything else is UTC.
// Without TZ, /etc/localtime (UTC when it is missing).
//
// A zone file is named by the first of these whose file in the zone folder
// has the same bytes: TZ's name, each target of its symbolic links that
// lies in a zoneinfo folder ("posix/" dropped), /etc/timezone's line (so a
// stale one names nothing), and then the database's location zones. Without
// a name the zone is the file's own rules under its path, or the rule's
// under the TZ text ("GMT+05:45" for a fixed offset).
//
// Stateless and thread-safe; it reads the files each time it is asked.

#include <memory>
#include <optional>
#include <string>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class BasicTimeZone;
U_NAMESPACE_END

namespace vantrel {

struct HostZone {
    // Where the user's zone is read from.
    struct Sources {
        // TZ's value; none when TZ is unset.
        std::optional<std::string> tz;
        // The zone folder (SystemZoneFiles::directory()).
        std::string directory;
        std::string localtime = "/etc/localtime";
        std::string timezoneFile = "/etc/timezone";
        // This process's environment and the system's paths.
        static Sources fromEnvironment();
    };

    // Never null.
    std::shared_ptr<const icu::BasicTimeZone> zone;
    // The zone's name in the database, else its path or rule text (never
    // empty).
    std::string identifier;
    std::optional<std::string> name;
    // Why the C library's zone could not be read as it reads it, when it
    // could not ("TZ=...: ..."; then the zone is what it falls back to).
    std::string problem;

    static HostZone find(const Sources& sources);
};

} // namespace vantrel
