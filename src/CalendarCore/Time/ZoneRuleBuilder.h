#pragma once
// Builds the ICU zone of a zone file's contents or of a POSIX TZ rule: the
// file's transitions as time-array rules, its footer's rule as a pair of
// annual rules after them, handed to ICU as a SystemRulesTimeZone under the
// given identifier (so ICU still supplies the zone's localized names).
//
// ICU keeps a standard offset and a daylight-saving amount where a zone file
// keeps the total and a flag. Daylight saving behind standard time (Europe/
// Dublin's winter, Africa/Casablanca's Ramadan) is given to ICU as ICU's own
// data has it: the lower offset is standard time and the other daylight
// saving time.
//
// Stateless and thread-safe.

#include <memory>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class BasicTimeZone;
U_NAMESPACE_END

#include "CalendarCore/Time/ZoneInfoFile.h"

namespace vantrel {

struct ZoneRuleBuilder {
    // The ICU zone a zone file describes; none, with the reason in error,
    // for rules ICU cannot be given.
    static std::unique_ptr<icu::BasicTimeZone> build(const ZoneInfoFile& file, std::string_view identifier,
                                                     std::string& error);
    // The zone nearest to what the C library reads from a file whose footer
    // build() refused (or ZoneInfoFile::parse could not read, see
    // withoutFooter): the footer's fixed offset from the last transition on,
    // else the last local time going on; none when even that cannot be
    // built.
    static std::unique_ptr<icu::BasicTimeZone> buildAsTheCLibraryReads(ZoneInfoFile file, std::string_view identifier);
    // The ICU zone of a POSIX TZ rule alone ("<+0545>-5:45",
    // "EST5EDT,M3.2.0,M11.1.0"), as the C library follows it.
    static std::unique_ptr<icu::BasicTimeZone> build(const PosixZoneRule& rule, std::string_view identifier,
                                                     std::string& error);
};

} // namespace vantrel
