#pragma once
// The system's time-zone database: the compiled zone files under $TZDIR
// (when absolute) or /usr/share/zoneinfo, which the C library, GLib, Qt,
// libical and the calendar service read, and which the distribution keeps
// current. ICU's own copy of the rules is years older; so every zone Vantrel
// reckons with is built from these files and handed to ICU as an
// icu::RuleBasedTimeZone (the file's transitions as time-array rules, its
// footer's POSIX rule as a pair of annual rules after them; copies of the
// zone share that one, since ICU works a copied one out again), under the
// zone's identifier, so ICU's calendars and formatters apply the system's
// rules and ICU still supplies the zones' localized names.
//
// Zones are built once per identifier and directory in a process and shared
// (an ICU zone is only ever read; callers clone it to change it). A missing
// file is not an error (ICU's rules stand in, as for custom offset zones); a
// damaged or hostile one is refused with a reason that problem() keeps, and
// ICU's rules stand in too.
//
// Thread-safe.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class BasicTimeZone;
U_NAMESPACE_END

namespace vantrel {

struct ZoneInfoFile;

struct SystemZoneDatabase {
    // The folder of the zone files: $TZDIR when it is an absolute path, else
    // /usr/share/zoneinfo.
    static std::string directory();

    struct Lookup {
        // The zone, or none: then error says why (empty when the system has
        // no zone of that name).
        std::shared_ptr<const icu::BasicTimeZone> zone;
        std::string error;
    };
    // The system's zone of an identifier ("America/Nuuk"), built once.
    // Identifiers are relative names of files under directory(); others
    // ("/etc/passwd", "../x", "GMT+05:30") name no system zone.
    static Lookup zone(std::string_view identifier);

    // The ICU zone a zone file describes, under the identifier; none, with
    // the reason in error, for rules ICU cannot be given.
    static std::unique_ptr<icu::BasicTimeZone> build(const ZoneInfoFile& file, std::string_view identifier,
                                                     std::string& error);

    // The identifier of the system's own zone: TZ (":Europe/Paris",
    // "Europe/Paris", or a path into directory()), else the target of
    // /etc/localtime, else /etc/timezone. None when the system's zone is not
    // a named zone of the database (a bare POSIX rule such as "XST-5:30").
    static std::optional<std::string> hostIdentifier();

    // The system's location zones, those of zone1970.tab and zone.tab (what
    // the database offers for choosing a zone), sorted; empty when neither
    // can be read.
    static std::vector<std::string> locationIdentifiers();

    // The reasons zone files were refused so far, "identifier: reason" each.
    static std::vector<std::string> problems();
};

} // namespace vantrel
