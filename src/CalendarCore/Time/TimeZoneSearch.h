#pragma once

// The one place for searching time zones by typed text, shared by the
// composer's zone search and the settings' zone picker: the catalogue of
// zones offered (one per location, such as Europe/Paris, in the database's
// order, each under its current name), the city and region a zone
// identifier names, and the matching rules: texts are compared folded
// (case- and diacritic-insensitive, without a locale, so "São" and "SAO"
// both find Sao Paulo) and a word of a text is a run of letters and digits.
//
// Current and older names: ICU lists each location under its CLDR canonical
// identifier, which keeps the name a zone had when CLDR first took it in
// (Asia/Calcutta, Europe/Kiev, America/Buenos_Aires), while the time-zone
// database and the desktop use the current one (Asia/Kolkata, Europe/Kyiv,
// America/Argentina/Buenos_Aires). ICU's own zone data still tells them
// apart: there the current name holds the rules and the older names are
// links to it. The catalogue offers the current name; searches match the
// older one too; stored older names keep working, since ICU knows both.

#include "CalendarCore/Time/Instant.h"

#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct TimeZoneSearch {
    // One identifier per location zone of the time-zone database, each
    // under its current name (Asia/Kolkata, not Asia/Calcutta), and "UTC".
    static std::vector<std::string> knownIdentifiers();
    // The current name of the zone an identifier names: Asia/Calcutta and
    // Asia/Kolkata both give Asia/Kolkata, US/Eastern gives America/New_York,
    // Etc/UTC and Zulu give UTC.
    // An identifier ICU does not know comes back unchanged.
    static std::string currentName(std::string_view identifier);
    // The other name a search should also match: the location's older
    // (CLDR canonical) name when it differs from the current one
    // (Asia/Kolkata gives Asia/Calcutta); empty otherwise.
    static std::string olderName(std::string_view identifier);

    // The case- and diacritic-insensitive form of a text (no locale).
    static std::string folded(std::string_view text);
    // The folded text split at white space, empty pieces dropped.
    static std::vector<std::string> tokens(std::string_view text);
    // True when a word of the text (a run of letters and digits) begins with
    // the query. Both are compared as given; fold them first.
    static bool hasWordStartingWith(std::string_view text, std::string_view query);

    // The pieces of an identifier split at "/" with empty pieces dropped and
    // every "_" turned into a space: the city is the last piece (the whole
    // identifier when there is none), the region the earlier pieces in
    // reverse order joined with ", ". America/Argentina/Buenos_Aires gives
    // "Buenos Aires" and "Argentina, America".
    struct Place {
        std::string city;
        std::string region;
    };
    static Place place(std::string_view identifier);
    // "Kolkata, Asia (GMT+5:30)": the city, the region when there is one and
    // the zone's offset at the instant. None for a zone the database lacks.
    static std::string title(std::string_view identifier, Instant at);

    // The zone's long generic name in the locale ("Pacific Time"); empty when
    // there is none.
    static std::string genericName(const std::string& identifier, Instant at, const std::string& localeId);
    // The zone's short name at the instant in the locale ("PST", "GMT+5:30");
    // empty when there is none.
    static std::string abbreviation(const std::string& identifier, Instant at, const std::string& localeId);
};

} // namespace vantrel
