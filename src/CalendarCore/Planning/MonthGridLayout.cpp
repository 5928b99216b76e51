/*
 * Lays a month out as rows of seven consecutive days that begin on a chosen weekday, so the edges
 * can show days of the neighbouring months. The constructor does all the date work and stores
 * finished rows; the lookups by position or date and the hashes only read them. Moving to another
 * month builds a new layout through the same constructor, taking what the caller leaves unchanged
 * from the stored rows and fields.
 */
#include "CalendarCore/Planning/MonthGridLayout.h"

#include <algorithm>

#include "CalendarCore/Support/ModelHash.h"
#include "CalendarCore/Support/Saturating.h"

namespace vantrel {

MonthGridLayout::MonthGridLayout(DayDate month, Weekday firstWeekday, std::int64_t rowCount, DayDate today,
                                 const std::set<Weekday>& highlightedWeekdays, bool showsWeekNumbers,
                                 WeekNumbering weekNumbering, PlatformCalendar calendar)
    : month_(month.firstOfMonth()), firstWeekday_(firstWeekday), columnWeekdays_(orderedWeekdays(firstWeekday)),
      firstDate_(month_), lastDate_(month_), weekNumbering_(weekNumbering), calendar_(std::move(calendar))
{
    // The count is not fitted to the month: 31 days after a lead-in of 6 need 37 cells, more than
    // the 35 of five rows.
    const std::int64_t count = std::clamp(rowCount, minimumRowCount, maximumRowCount);
    // Decoded days may be out of range; the grid only ever shows real days.
    month_ = DayDate::fromJulianDay(month_.julianDay()).firstOfMonth();

    // Indexed directly by raw weekday value, which must therefore lie in 0 to 7.
    bool shaded[8] = {};
    for (Weekday w : highlightedWeekdays)
        shaded[rawValue(w)] = true;

    const std::int64_t firstJulianDay = month_.julianDay();
    // Days shown before the 1st. The added 7 keeps the remainder from being negative: raw values 1
    // for the 1st and 2 for the first column give -1, then 6.
    const std::int64_t leadIn = ((rawValue(month_.weekday()) - rawValue(firstWeekday)) % 7 + 7) % 7;
    std::int64_t julianDay = DayDate::fromJulianDay(firstJulianDay - leadIn).julianDay();

    rows_.reserve(static_cast<std::size_t>(count));
    for (std::int64_t r = 0; r < count; ++r) {
        std::int64_t c = 0;
        auto nextCell = [&]() {
            // Steps before every cell but the very first, so the day after the grid's last one is
            // never computed.
            if (r > 0 || c > 0)
                julianDay = DayDate::fromJulianDay(julianDay + 1).julianDay();
            const DayDate date = DayDate::fromJulianDay(julianDay);
            const bool isToday = date == today;
            if (isToday)
                todayPosition_ = Position{r, c};
            const DayCell cell{date,    r,
                               c,       date.year() == month_.year() && date.month() == month_.month(),
                               isToday, shaded[rawValue(date.weekday())]};
            ++c;
            return cell;
        };
        // Braced initialisers run left to right: the cells come in column order.
        Row row{r, {nextCell(), nextCell(), nextCell(), nextCell(), nextCell(), nextCell(), nextCell()}, std::nullopt};
        // The number comes from the row's first date, so the cells must exist before it can be
        // set.
        if (showsWeekNumbers)
            row.weekNumber = weekNumbering_.weekNumber(row.firstDate(), firstWeekday_, calendar_);
        rows_.push_back(std::move(row));
    }
    // Needs at least one row, which the clamped count has to guarantee.
    firstDate_ = rows_.front().firstDate();
    lastDate_ = rows_.back().lastDate();
}

std::vector<DayCell> MonthGridLayout::cells() const
{
    std::vector<DayCell> out;
    out.reserve(rows_.size() * 7);
    for (const Row& row : rows_)
        out.insert(out.end(), row.cells.begin(), row.cells.end());
    return out;
}

std::optional<DayCell> MonthGridLayout::cell(std::int64_t row, std::int64_t column) const noexcept
{
    if (row < 0 || row >= rowCount() || column < 0 || column > 6)
        return std::nullopt;
    return rows_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)];
}

std::optional<DayCell> MonthGridLayout::cell(DayDate day) const noexcept
{
    if (!contains(day))
        return std::nullopt;
    // Cells run day by day without gaps, so the distance from the first date gives the place: 16
    // days on is row 2, column 2.
    const std::int64_t offset = saturatingSub(day.julianDay(), firstDate_.julianDay());
    return cell(offset / 7, offset % 7);
}

MonthGridLayout MonthGridLayout::movedBy(std::int64_t months, DayDate today, const Changes& changes) const
{
    std::set<Weekday> highlighted;
    if (changes.highlightedWeekdays) {
        highlighted = *changes.highlightedWeekdays;
    } else {
        // A row holds all seven weekdays, so the shaded cells give back the full highlighted set,
        // which is not stored itself.
        for (const Row& row : rows_) {
            for (const DayCell& c : row.cells) {
                if (c.isHighlighted)
                    highlighted.insert(c.weekday());
            }
        }
    }
    const bool weekNumbers = changes.showsWeekNumbers.value_or(rows_.front().weekNumber.has_value());
    return MonthGridLayout(month_.addingMonths(months), firstWeekday_, changes.rowCount.value_or(rowCount()), today,
                           highlighted, weekNumbers, changes.weekNumbering.value_or(weekNumbering_),
                           changes.calendar.value_or(calendar_));
}

std::size_t MonthGridLayout::Row::hash() const noexcept
{
    std::size_t h = 0;
    modelhash::add(h, index);
    for (const DayCell& c : cells)
        modelhash::add(h, c);
    // Hashing the presence first sets a row without a number apart from one with it.
    modelhash::add(h, weekNumber.has_value());
    if (weekNumber)
        modelhash::add(h, *weekNumber);
    return h;
}

// Layouts that differ only in week numbering or calendar, with equal rows, hash alike.
std::size_t MonthGridLayout::hash() const noexcept
{
    std::size_t h = 0;
    modelhash::add(h, month_);
    modelhash::add(h, firstWeekday_);
    for (const Row& row : rows_)
        modelhash::mix(h, row.hash());
    return h;
}

} // namespace vantrel
