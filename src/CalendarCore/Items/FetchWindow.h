#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/DayRange.h"

namespace vantrel {

// The days fetched from the calendar store since the last full refetch.
class FetchWindow {
public:
    FetchWindow() = default;

    bool isEmpty() const { return julianDays_.empty(); }
    std::size_t count() const { return julianDays_.size(); }
    bool contains(DayDate day) const { return julianDays_.count(day.julianDay()) != 0; }
    // Every day of the range is marked.
    bool covers(const DayRange& range) const { return !unfetched(range).has_value(); }
    // The smallest range holding every unmarked day of the given range (marked
    // days between two unmarked ones are inside it); none when all are marked.
    std::optional<DayRange> unfetched(const DayRange& range) const;
    // Marks every day of the range, both bounds included.
    void markFetched(const DayRange& range);
    // Unmarks every day of the range, both bounds included.
    void forget(const DayRange& range);
    void clear() { julianDays_.clear(); }
    // From the earliest to the latest marked day; none when empty.
    std::optional<DayRange> hull() const;
    // One range per run of consecutive marked days, ascending.
    std::vector<DayRange> ranges() const;

    const std::unordered_set<std::int64_t>& julianDays() const { return julianDays_; }

    friend bool operator==(const FetchWindow&, const FetchWindow&) = default;
    std::size_t hash() const;

private:
    std::unordered_set<std::int64_t> julianDays_;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::FetchWindow> {
    std::size_t operator()(const vantrel::FetchWindow& w) const noexcept { return w.hash(); }
};
