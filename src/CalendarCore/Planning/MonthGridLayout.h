#pragma once
// The model of the panel's month grid: which day sits in which row and
// column, which days belong to the shown month, which is today, which
// weekdays are shaded and which week number labels each row.
//
// A pure value built in one pass of Julian-day arithmetic; the calendar is
// read only for week numbers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "CalendarCore/Planning/DayCell.h"
#include "CalendarCore/SettingsFile/SettingsSchema.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/DayRange.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "CalendarCore/Time/WeekNumbering.h"
#include "CalendarCore/Time/Weekday.h"

namespace vantrel {

class MonthGridLayout {
public:
    // The range of the grid-rows setting.
    static constexpr std::int64_t minimumRowCount = SettingsSchema::gridRows.lo;
    static constexpr std::int64_t maximumRowCount = SettingsSchema::gridRows.hi;

    struct Row {
        std::int64_t index = 0; // from 0 at the top
        std::array<DayCell, 7> cells;
        std::optional<std::int64_t> weekNumber; // only when week numbers are shown

        DayDate firstDate() const noexcept { return cells.front().date; }
        DayDate lastDate() const noexcept { return cells.back().date; }
        friend bool operator==(const Row&, const Row&) = default;
        std::size_t hash() const noexcept;
    };

    struct Position {
        std::int64_t row = 0;
        std::int64_t column = 0;
        friend constexpr bool operator==(const Position&, const Position&) = default;
    };

    // What `movedBy` may change besides the month and today; a missing field
    // keeps the current layout's value.
    struct Changes {
        std::optional<std::int64_t> rowCount;
        std::optional<std::set<Weekday>> highlightedWeekdays;
        std::optional<bool> showsWeekNumbers;
        std::optional<WeekNumbering> weekNumbering;
        std::optional<PlatformCalendar> calendar;
    };

    // Only the year and month of `month` count; the row count is held to
    // minimumRowCount ... maximumRowCount.
    MonthGridLayout(DayDate month, Weekday firstWeekday, std::int64_t rowCount, DayDate today,
                    const std::set<Weekday>& highlightedWeekdays, bool showsWeekNumbers, WeekNumbering weekNumbering,
                    PlatformCalendar calendar);

    DayDate month() const noexcept { return month_; } // the first of the shown month
    Weekday firstWeekday() const noexcept { return firstWeekday_; }
    const std::vector<Row>& rows() const& noexcept { return rows_; }
    // A temporary layout hands over its rows (safe in a range-for).
    std::vector<Row> rows() && noexcept { return std::move(rows_); }
    const std::array<Weekday, 7>& columnWeekdays() const noexcept { return columnWeekdays_; }
    DayDate firstDate() const noexcept { return firstDate_; }
    DayDate lastDate() const noexcept { return lastDate_; }
    const std::optional<Position>& todayPosition() const noexcept { return todayPosition_; }
    WeekNumbering weekNumbering() const noexcept { return weekNumbering_; }
    const PlatformCalendar& calendar() const noexcept { return calendar_; }

    // Every cell, row by row.
    std::vector<DayCell> cells() const;
    std::int64_t rowCount() const noexcept { return static_cast<std::int64_t>(rows_.size()); }
    std::optional<DayCell> cell(std::int64_t row, std::int64_t column) const noexcept;
    std::optional<DayCell> cell(DayDate day) const noexcept;
    bool contains(DayDate day) const noexcept { return firstDate_ <= day && day <= lastDate_; }
    DayRange dateRange() const noexcept { return DayRange{firstDate_, lastDate_}; }

    // The layout of the month `months` away with the same first weekday.
    MonthGridLayout movedBy(std::int64_t months, DayDate today, const Changes& changes = {}) const;

    // Over the month, the first weekday and the rows (which carry every cell
    // flag and week number); the calendar alone does not count.
    friend bool operator==(const MonthGridLayout& a, const MonthGridLayout& b)
    {
        return a.month_ == b.month_ && a.firstWeekday_ == b.firstWeekday_ && a.rows_ == b.rows_;
    }
    std::size_t hash() const noexcept;

private:
    DayDate month_;
    Weekday firstWeekday_;
    std::vector<Row> rows_;
    std::array<Weekday, 7> columnWeekdays_;
    DayDate firstDate_;
    DayDate lastDate_;
    std::optional<Position> todayPosition_;
    WeekNumbering weekNumbering_;
    PlatformCalendar calendar_;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::MonthGridLayout::Row> {
    std::size_t operator()(const vantrel::MonthGridLayout::Row& r) const noexcept { return r.hash(); }
};

template <>
struct std::hash<vantrel::MonthGridLayout> {
    std::size_t operator()(const vantrel::MonthGridLayout& g) const noexcept { return g.hash(); }
};
