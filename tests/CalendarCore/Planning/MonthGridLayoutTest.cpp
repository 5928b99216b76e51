/*
 * Checks that a month grid lays out whole weeks around a month: where it begins and ends, what its
 * cells hold, and how lookups, week numbers, moves to other months and equality behave. Nearly all
 * grids come from one helper with fixed defaults, so a test spells out just what it varies. The
 * expected dates are written by hand, which keeps them independent of the grid's own arithmetic.
 */
#include "CalendarCore/Planning/MonthGridLayout.h"
#include "support/TestDates.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using testsupport::day;

const PlatformCalendar kCalendar = PlatformCalendar::gregorian();
const std::set<Weekday> kWeekend{Weekday::saturday, Weekday::sunday};

// The defaults carry into the expectations: six rows, today on 14 March 2024, no week numbers.
// Highlighted weekdays can't be chosen here; a test that needs others sets them through movedBy.
MonthGridLayout layout(DayDate month, Weekday first, std::int64_t rows = 6, DayDate today = day(2024, 3, 14),
                       bool weekNumbers = false, WeekNumbering numbering = WeekNumbering::iso8601)
{
    return MonthGridLayout(month, first, rows, today, kWeekend, weekNumbers, numbering, kCalendar);
}

// Row counts are brought into 6 to 10: 3 and INT64_MIN give 6, 12 gives 10. With 7 cells a row, 26
// February plus 41 days is 7 April, and plus 69 days is 5 May. A grid that starts at the first
// supported day still spans 42 days, 31 in January and 11 in February.
TEST(MonthGridLayoutTest, GridBounds)
{
    const struct {
        const char* name;
        DayDate month;
        Weekday first;
        std::int64_t rows;
        DayDate firstDate, lastDate;
        std::int64_t rowCount;
    } cases[] = {
        {"March 2024 from Monday", day(2024, 3, 1), Weekday::monday, 6, day(2024, 2, 26), day(2024, 4, 7), 6},
        {"March 2024 from Sunday", day(2024, 3, 1), Weekday::sunday, 6, day(2024, 2, 25), day(2024, 4, 6), 6},
        {"September 2024 starts on its Sunday", day(2024, 9, 1), Weekday::sunday, 6, day(2024, 9, 1), day(2024, 10, 12),
         6},
        {"rows below 6", day(2024, 3, 1), Weekday::monday, 3, day(2024, 2, 26), day(2024, 4, 7), 6},
        {"rows above 10", day(2024, 3, 1), Weekday::monday, 12, day(2024, 2, 26), day(2024, 5, 5), 10},
        {"negative rows", day(2024, 3, 1), Weekday::monday, INT64_MIN, day(2024, 2, 26), day(2024, 4, 7), 6},
        {"January 1583 clamps at the first day", day(1583, 1, 1), Weekday::sunday, 6, day(1583, 1, 1), day(1583, 2, 11),
         6},
        {"December 3333 repeats the last day", day(3333, 12, 1), Weekday::monday, 6, day(3333, 11, 30),
         day(3333, 12, 31), 6},
    };
    for (const auto& c : cases) {
        const auto grid = layout(c.month, c.first, c.rows);
        EXPECT_EQ(grid.firstDate(), c.firstDate) << c.name;
        EXPECT_EQ(grid.lastDate(), c.lastDate) << c.name;
        EXPECT_EQ(grid.rowCount(), c.rowCount) << c.name;
        EXPECT_EQ(grid.cells().size(), static_cast<std::size_t>(7 * c.rowCount)) << c.name;
        EXPECT_EQ(grid.columnWeekdays().front(), c.first) << c.name;
        EXPECT_EQ(grid.dateRange(), (DayRange{c.firstDate, c.lastDate})) << c.name;
    }
}

TEST(MonthGridLayoutTest, CellsOfMarch2024)
{
    // Any day of the month will do to name it: 17 March is reduced to 1 March, and the two grids
    // compare equal.
    const auto grid = layout(day(2024, 3, 17), Weekday::monday);
    EXPECT_EQ(grid.month(), day(2024, 3, 1));
    EXPECT_EQ(grid, layout(day(2024, 3, 1), Weekday::monday));
    EXPECT_EQ(grid.columnWeekdays(), orderedWeekdays(Weekday::monday));

    const auto first = *grid.cell(0, 0);
    EXPECT_EQ(first.date, day(2024, 2, 26));
    EXPECT_FALSE(first.isInMonth);
    EXPECT_FALSE(first.isHighlighted);
    const auto firstOfMonth = *grid.cell(0, 4);
    EXPECT_EQ(firstOfMonth.date, day(2024, 3, 1));
    EXPECT_TRUE(firstOfMonth.isInMonth);
    const auto saturday = *grid.cell(0, 5);
    EXPECT_TRUE(saturday.isHighlighted);
    EXPECT_EQ(saturday.weekday(), Weekday::saturday);

    // Today, 2024-03-14, a Thursday.
    ASSERT_TRUE(grid.todayPosition());
    // The rows begin on 26 February, 4 March and 11 March, so the 14th is in row 2, three columns
    // after Monday.
    EXPECT_EQ(*grid.todayPosition(), (MonthGridLayout::Position{2, 3}));
    int todays = 0;
    for (const auto& c : grid.cells())
        todays += c.isToday ? 1 : 0;
    EXPECT_EQ(todays, 1);
    EXPECT_TRUE(grid.cell(2, 3)->isToday);

    // Rows and cells agree with their positions.
    for (const auto& row : grid.rows()) {
        for (std::int64_t c = 0; c < 7; ++c) {
            const auto& cell = row.cells[static_cast<std::size_t>(c)];
            EXPECT_EQ(cell.row, row.index);
            EXPECT_EQ(cell.column, c);
            // Finding a cell by its date gives back the same cell because the dates of this grid
            // are all different. A grid that repeats the last supported day would not pass this
            // check.
            EXPECT_EQ(grid.cell(cell.date), cell);
            EXPECT_EQ(cell.isInMonth, cell.date.month() == 3);
        }
        EXPECT_EQ(row.firstDate().weekday(), Weekday::monday);
        EXPECT_FALSE(row.weekNumber);
    }
}

TEST(MonthGridLayoutTest, CellsPastTheLastSupportedDayRepeatIt)
{
    const auto grid = layout(day(3333, 12, 1), Weekday::monday);
    const auto cells = grid.cells();
    // 30 November is cell 0, so 31 December is cell 31 and cell 32 is the first to repeat it. The
    // ten cells from 32 to 41 keep the grid at its full 42.
    EXPECT_EQ(cells[32].date, day(3333, 12, 31));
    for (std::size_t k = 32; k < cells.size(); ++k)
        EXPECT_EQ(cells[k].date, day(3333, 12, 31)) << k;
}

TEST(MonthGridLayoutTest, CellLookups)
{
    const auto grid = layout(day(2024, 3, 1), Weekday::sunday);
    EXPECT_EQ(grid.cell(grid.lastDate())->row, grid.rowCount() - 1);
    EXPECT_EQ(grid.cell(grid.lastDate())->column, 6);
    EXPECT_FALSE(grid.cell(grid.lastDate().addingDays(1)));
    EXPECT_FALSE(grid.cell(grid.firstDate().addingDays(-1)));
    EXPECT_FALSE(grid.cell(0, 7));
    EXPECT_FALSE(grid.cell(0, -1));
    EXPECT_FALSE(grid.cell(-1, 0));
    EXPECT_FALSE(grid.cell(6, 0));
    EXPECT_TRUE(grid.contains(day(2024, 4, 6)));
    EXPECT_FALSE(grid.contains(day(2024, 4, 7)));
}

TEST(MonthGridLayoutTest, TodayOutsideTheGrid)
{
    const auto grid = layout(day(2024, 3, 1), Weekday::monday, 6, day(2024, 5, 1));
    EXPECT_FALSE(grid.todayPosition());
    for (const auto& c : grid.cells())
        EXPECT_FALSE(c.isToday);
    // The month and settings are the same, yet the grids differ: today takes part in the
    // comparison.
    EXPECT_NE(grid, layout(day(2024, 3, 1), Weekday::monday));
}

TEST(MonthGridLayoutTest, WeekNumbers)
{
    // For ISO numbers a row that starts on Sunday takes the week of its Thursday. 25 February is
    // itself still in ISO week 8, but the Thursday of its row is 29 February, in week 9, so both
    // starts give 9 to 14.
    const struct {
        const char* name;
        Weekday first;
        WeekNumbering numbering;
        std::vector<std::int64_t> weeks;
    } cases[] = {
        {"ISO from Monday", Weekday::monday, WeekNumbering::iso8601, {9, 10, 11, 12, 13, 14}},
        {"ISO from Sunday (the row's Thursday)", Weekday::sunday, WeekNumbering::iso8601, {9, 10, 11, 12, 13, 14}},
        {"calendar from Sunday", Weekday::sunday, WeekNumbering::calendar, {9, 10, 11, 12, 13, 14}},
    };
    for (const auto& c : cases) {
        const auto grid = layout(day(2024, 3, 1), c.first, 6, day(2024, 3, 14), true, c.numbering);
        std::vector<std::int64_t> weeks;
        // A row without a number becomes -1, so it shows up as a mismatch in the list.
        for (const auto& row : grid.rows())
            weeks.push_back(row.weekNumber.value_or(-1));
        EXPECT_EQ(weeks, c.weeks) << c.name;
        EXPECT_EQ(grid.weekNumbering(), c.numbering) << c.name;
    }
}

TEST(MonthGridLayoutTest, MovedByKeepsOrReplacesSettings)
{
    const auto march = layout(day(2024, 3, 1), Weekday::monday, 7, day(2024, 3, 14), true);
    const auto april = march.movedBy(1, day(2024, 4, 2));
    EXPECT_EQ(april.month(), day(2024, 4, 1));
    EXPECT_EQ(april.firstWeekday(), Weekday::monday);
    EXPECT_EQ(april.rowCount(), 7);
    EXPECT_TRUE(april.rows().front().weekNumber);
    EXPECT_TRUE(april.cell(0, 5)->isHighlighted);
    EXPECT_EQ(april, layout(day(2024, 4, 1), Weekday::monday, 7, day(2024, 4, 2), true));

    // Thirteen months back from April 2024 crosses a year boundary to March 2023. The settings
    // named here replace the ones carried along.
    const auto back = april.movedBy(
        -13, day(2024, 4, 2),
        {.rowCount = 9, .highlightedWeekdays = std::set<Weekday>{Weekday::wednesday}, .showsWeekNumbers = false});
    EXPECT_EQ(back.month(), day(2023, 3, 1));
    EXPECT_EQ(back.rowCount(), 9);
    EXPECT_FALSE(back.rows().front().weekNumber);
    for (const auto& c : back.cells())
        EXPECT_EQ(c.isHighlighted, c.weekday() == Weekday::wednesday);

    // Week numbers off stay off.
    const auto plain = layout(day(2024, 3, 1), Weekday::sunday);
    const auto may = plain.movedBy(2, day(2024, 3, 14));
    for (const auto& row : may.rows())
        EXPECT_FALSE(row.weekNumber);
    // The rows of a temporary layout are its own copy.
    EXPECT_EQ(layout(day(2024, 3, 1), Weekday::sunday).rows().size(), 6u);
}

TEST(MonthGridLayoutTest, EqualityIgnoresTheCalendarAlone)
{
    const auto a = layout(day(2024, 3, 1), Weekday::monday);
    const MonthGridLayout b(day(2024, 3, 1), Weekday::monday, 6, day(2024, 3, 14), kWeekend, false,
                            WeekNumbering::iso8601, PlatformCalendar("de_DE", PlatformTimeZone::utc()));
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<MonthGridLayout>{}(a), std::hash<MonthGridLayout>{}(b));
    // Equal grids collapse into one entry, so a and b leave one, and the Sunday grid and the one
    // with another today add two.
    std::unordered_set<MonthGridLayout> set{a, b, layout(day(2024, 3, 1), Weekday::sunday),
                                            layout(day(2024, 3, 1), Weekday::monday, 6, day(2024, 3, 15))};
    EXPECT_EQ(set.size(), 3u);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
