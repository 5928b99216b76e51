#pragma once
// The contents of a compiled zone file of the system's time-zone database
// (RFC 8536, "TZif"), read from its bytes: the transitions, the local time
// types they switch to and the footer's POSIX TZ rule that continues them
// after the last transition. A zone file is outside input: every count,
// index and offset is checked against the RFC's limits and against the bytes
// actually there, and anything else is refused with a reason, never read
// past.
//
// Only the 64-bit data of version 2 and later files is used (version 1
// files, 32-bit only, are read from their one block). Files with leap
// seconds (the "right/" variants) are refused: local time there is not what
// the rest of the desktop reckons with.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// A rule of a POSIX TZ string: "EST5EDT,M3.2.0,M11.1.0",
// "<-02>2<-01>,M3.5.0/-1,M10.5.0/0". Offsets are seconds east of UTC
// (the string's signs are the other way round).
struct PosixZoneRule {
    struct Date {
        enum class Kind { julianNoLeap, zeroBasedDay, monthWeekDay };
        Kind kind = Kind::monthWeekDay;
        int day = 0;     // Jn: 1-365; n: 0-365; Mm.w.d: weekday 0 (Sunday) - 6
        int month = 0;   // Mm.w.d: 1-12
        int week = 0;    // Mm.w.d: 1-5 (5 is the last)
        int seconds = 0; // local time of day of the change, -167 to 167 hours
    };
    struct Daylight {
        std::string name;
        int offset = 0;
        Date start;
        Date end;
    };
    std::string standardName;
    int standardOffset = 0;
    std::optional<Daylight> daylight;

    // The rule of a TZ string, or the reason it is not one.
    struct Parsed;
    static Parsed parse(std::string_view text);
};

struct PosixZoneRule::Parsed {
    std::optional<PosixZoneRule> rule;
    std::string error;
};

struct ZoneInfoFile {
    struct Type {
        int offset = 0; // seconds east of UTC
        bool isDaylight = false;
        std::string abbreviation;
    };
    struct Transition {
        std::int64_t at = 0; // seconds since 1970 UTC
        std::size_t type = 0;
    };
    // Local time before the first transition is types[0] (never empty).
    std::vector<Type> types;
    // Strictly increasing.
    std::vector<Transition> transitions;
    // After the last transition (empty when the file has none).
    std::optional<PosixZoneRule> footer;

    struct Parsed;
    // The file's contents, or why they are not a zone file.
    static Parsed parse(std::string_view bytes);
};

struct ZoneInfoFile::Parsed {
    std::optional<ZoneInfoFile> file;
    std::string error;
    // When only the footer is bad: the rest of the file, with the footer as
    // the C library reads it: none when it is missing (the last local time
    // goes on), UTC when its rule cannot be read.
    std::optional<ZoneInfoFile> withoutFooter;
};

} // namespace vantrel
