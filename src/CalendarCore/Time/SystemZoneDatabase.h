#pragma once
// The system's time-zone database: the compiled zone files under
// SystemZoneFiles::directory(), which the C library, GLib, Qt, libical and
// the calendar service read, and which the distribution keeps current. ICU's
// own copy of the rules is years older; so every zone Vantrel reckons with
// is built from these files (ZoneRuleBuilder) under the zone's identifier,
// so ICU's calendars and formatters apply the system's rules and ICU still
// supplies the zones' localized names.
//
// The one cache of zones: each is made once per identifier and folder in a
// process and shared (an ICU zone is only ever read; callers clone it to
// change it). A missing file is not an error; a damaged or hostile one is
// refused with a reason, which problems() keeps and the problem reporter
// hears once.
//
// Thread-safe.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class BasicTimeZone;
class TimeZone;
U_NAMESPACE_END

namespace vantrel {

struct SystemZoneDatabase {
    struct Lookup {
        // The zone, or none: then error says why (empty when the system has
        // no zone of that name).
        std::shared_ptr<const icu::BasicTimeZone> zone;
        std::string error;
    };
    // The system's zone of an identifier ("America/Nuuk"), built once.
    // Identifiers are relative names of files under the folder; others
    // ("/etc/passwd", "../x", "GMT+05:30") name no system zone.
    static Lookup zone(std::string_view identifier);

    // The zone to reckon with for an identifier: the system's; for a zone
    // file whose footer alone was refused, its transitions with the last
    // local time going on (as the C library reads it); else ICU's own zone
    // of the name (custom offsets such as "GMT+05:30", names only ICU keeps,
    // a file refused whole). None when neither knows the name.
    static std::shared_ptr<const icu::TimeZone> named(std::string_view identifier);

    // The system's location zones (ZoneTabFile), sorted.
    static std::vector<std::string> locationIdentifiers();

    // The reasons zone files were refused so far, "path: reason" each.
    static std::vector<std::string> problems();

    // Who hears "path: reason" once for each zone file refused, when it is
    // refused (the application's log). One per process, set at start before
    // zones are read; an empty function hears nothing.
    static void setProblemReporter(std::function<void(const std::string&)> reporter);
    // Tells the reporter of another problem with the system's zones (the
    // user's zone read otherwise than the C library reads it), once per
    // text.
    static void reportProblem(const std::string& problem);
};

} // namespace vantrel
