#pragma once
// Wall-clock times of a zone and the instants they name.
//
// A wall time that occurs twice (the hour the clocks go back) names its first
// occurrence; one that does not occur (the clocks skip it) is read with the
// offset in force before the change, so it moves forward by the gap. This is
// how iCalendar defines local times, and how PlatformCalendar::instant reads
// them; this helper applies the same rule to a zone known only by its
// offsets from UTC (a calendar file's own time-zone definitions).

#include <cstdint>
#include <functional>

namespace vantrel {

// The zone's offset from UTC, in seconds, at an instant given in whole
// seconds since 1970.
using UtcOffsetAt = std::function<std::int64_t(std::int64_t utcSeconds)>;

// Whole seconds since 1970 of the wall time whose fields, counted as if they
// were UTC, give `wallSeconds`.
std::int64_t instantOfWallTime(std::int64_t wallSeconds, const UtcOffsetAt& offsetAt);

} // namespace vantrel
