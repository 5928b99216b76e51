/*
 * Keeps marked days as a set of Julian day numbers, without order or stored ranges. Marking and
 * forgetting change the set, and the range queries work out their bounds from it on each call.
 * Bounds are inclusive, and a range whose upper bound lies before its lower one counts as empty.
 */
#include "CalendarCore/Items/FetchWindow.h"

#include <algorithm>

namespace vantrel {

std::optional<DayRange> FetchWindow::unfetched(const DayRange& range) const
{
    std::int64_t low = range.lower.julianDay();
    std::int64_t high = range.upper.julianDay();
    // Only marked days at the two ends are trimmed: with 3, 4 and 7 marked, 3 to 8 gives 5 to 8.
    while (low <= high && julianDays_.count(low) != 0) {
        if (low == high)
            return std::nullopt;
        ++low;
    }
    if (low > high)
        return std::nullopt;
    // The day at low is unmarked here, so the result holds at least one day.
    while (high > low && julianDays_.count(high) != 0)
        --high;
    return DayRange{DayDate::fromJulianDay(low), DayDate::fromJulianDay(high)};
}

void FetchWindow::markFetched(const DayRange& range)
{
    const std::int64_t first = range.lower.julianDay();
    const std::int64_t last = range.upper.julianDay();
    if (last < first)
        return;
    // Only real days are stored, so a range from decoded nonsense cannot grow
    // the set past the supported span.
    const std::int64_t from = std::max(first, DayDate::minimumJulianDay);
    const std::int64_t to = std::min(last, DayDate::maximumJulianDay);
    // A range wholly outside the supported span leaves from above to, and nothing is inserted.
    for (std::int64_t j = from; j <= to; ++j)
        julianDays_.insert(j);
}

void FetchWindow::forget(const DayRange& range)
{
    const std::int64_t first = range.lower.julianDay();
    const std::int64_t last = range.upper.julianDay();
    if (last < first)
        return;
    // By the marked days when they are fewer than the range's.
    if (static_cast<std::uint64_t>(last - first) >= julianDays_.size()) {
        std::erase_if(julianDays_, [&](std::int64_t j) { return j >= first && j <= last; });
        return;
    }
    for (std::int64_t j = first; j <= last; ++j)
        julianDays_.erase(j);
}

std::optional<DayRange> FetchWindow::hull() const
{
    if (julianDays_.empty())
        return std::nullopt;
    const auto [lo, hi] = std::minmax_element(julianDays_.begin(), julianDays_.end());
    return DayRange{DayDate::fromJulianDay(*lo), DayDate::fromJulianDay(*hi)};
}

std::vector<DayRange> FetchWindow::ranges() const
{
    std::vector<std::int64_t> sorted(julianDays_.begin(), julianDays_.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<DayRange> out;
    std::size_t runStart = 0;
    for (std::size_t k = 1; k <= sorted.size(); ++k) {
        // The extra step at k == size closes the last run: 3, 4, 7 gives 3 to 4 at k = 2, then 7
        // to 7 at k = 3.
        if (k == sorted.size() || sorted[k] != sorted[k - 1] + 1) {
            out.push_back(DayRange{DayDate::fromJulianDay(sorted[runStart]), DayDate::fromJulianDay(sorted[k - 1])});
            runStart = k;
        }
    }
    return out;
}

std::size_t FetchWindow::hash() const
{
    // Order-independent, so equal sets hash equally.
    std::size_t sum = julianDays_.size();
    for (std::int64_t j : julianDays_)
        sum += std::hash<std::int64_t>{}(j)*0x9e3779b97f4a7c15ULL;
    return sum;
}

} // namespace vantrel
