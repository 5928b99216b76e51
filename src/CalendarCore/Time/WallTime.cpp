#include "CalendarCore/Time/WallTime.h"

#include <algorithm>

#include "CalendarCore/Support/Saturating.h"

namespace vantrel {

namespace {

constexpr std::int64_t secondsPerDay = 86'400;

} // namespace

std::int64_t instantOfWallTime(std::int64_t wallSeconds, const UtcOffsetAt& offsetAt)
{
    // The offsets a day before and a day after: no zone changes its offset
    // twice within two days, so these are the offsets on either side of any
    // change that can touch this wall time.
    const std::int64_t before = offsetAt(saturatingSub(wallSeconds, secondsPerDay));
    const std::int64_t after = offsetAt(saturatingAdd(wallSeconds, secondsPerDay));
    const std::int64_t early = saturatingSub(wallSeconds, before);
    const std::int64_t late = saturatingSub(wallSeconds, after);
    // An instant is a reading of the wall time when the zone's offset at it
    // is the one that gives it.
    const bool earlyReads = offsetAt(early) == before;
    const bool lateReads = offsetAt(late) == after;
    if (earlyReads && lateReads)
        return std::min(early, late); // it occurs twice: the first occurrence
    if (earlyReads)
        return early;
    if (lateReads)
        return late;
    if (before != after)
        return early; // skipped: the offset before the change, later by the gap
    // Changes back and forth within the two days (no zone has them): the
    // offset at the first reading.
    return saturatingSub(wallSeconds, offsetAt(early));
}

} // namespace vantrel
