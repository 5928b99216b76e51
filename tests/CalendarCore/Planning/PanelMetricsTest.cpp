/*
 * Checks the dimensions of the calendar panel for its small, medium and large size classes, both
 * the constant ones and those computed from them. The constants are read from a table, while grid
 * columns, strip height and height plans are compared with literal results of the arithmetic.
 * Doubles are compared exactly with EXPECT_EQ, so a changed rounding step or a single changed
 * point fails a test. The tests read shared constant instances and change nothing, so their order
 * does not matter.
 */
#include "CalendarCore/Planning/PanelMetrics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

TEST(PanelMetricsTest, SizeClassRawValues)
{
    // Writing and parsing must be inverses. The parser returns an optional, so a name it fails to
    // recognise compares unequal to the size and fails here too.
    for (auto size : PanelMetrics::allSizeClasses) {
        EXPECT_EQ(PanelMetrics::sizeClassFromRawValue(PanelMetrics::rawValue(size)), size);
    }
    EXPECT_EQ(PanelMetrics::rawValue(PanelMetrics::SizeClass::medium), "medium");
    // Parsing is case-sensitive and gives an empty result for unknown text instead of falling back
    // to a default size.
    EXPECT_FALSE(PanelMetrics::sizeClassFromRawValue("Medium"));
    EXPECT_FALSE(PanelMetrics::sizeClassFromRawValue(""));
}

TEST(PanelMetricsTest, MeasuresPerSize)
{
    struct Case {
        const char* name;
        // The exact pointer type matters for stripHeight, which also has an overload taking a zone
        // count: this type selects the one without arguments.
        double (PanelMetrics::*measure)() const noexcept;
        double small, medium, large;
    };
    // Some rows depend on each other: contentWidth is panelWidth less sidePadding on both sides,
    // for medium 340 - 2 * 16 = 308. Changing one of them means changing the others.
    const Case cases[] = {
        {"panelWidth", &PanelMetrics::panelWidth, 300, 340, 400},
        {"contentWidth", &PanelMetrics::contentWidth, 268, 308, 368},
        {"sidePadding", &PanelMetrics::sidePadding, 16, 16, 16},
        {"topBarHeight", &PanelMetrics::topBarHeight, 40, 44, 48},
        {"hintRowHeight", &PanelMetrics::hintRowHeight, 26, 28, 30},
        {"monthHeaderHeight", &PanelMetrics::monthHeaderHeight, 28, 32, 36},
        {"monthTitleFont", &PanelMetrics::monthTitleFont, 12, 13, 15},
        {"chevronFont", &PanelMetrics::chevronFont, 12, 12, 13},
        {"weekdayHeaderHeight", &PanelMetrics::weekdayHeaderHeight, 16, 18, 20},
        {"weekColumnWidth", &PanelMetrics::weekColumnWidth, 22, 24, 28},
        {"cellHeight", &PanelMetrics::cellHeight, 28, 32, 38},
        {"ringDiameter", &PanelMetrics::ringDiameter, 18, 22, 26},
        {"dotDiameter", &PanelMetrics::dotDiameter, 4, 4, 5},
        {"dotPitch", &PanelMetrics::dotPitch, 6, 6, 7},
        {"selectionStroke", &PanelMetrics::selectionStroke, 1.5, 1.5, 1.5},
        {"dayHeadingHeight", &PanelMetrics::dayHeadingHeight, 22, 24, 28},
        {"overdueHeadingHeight", &PanelMetrics::overdueHeadingHeight, 24, 26, 30},
        {"timedRowHeight", &PanelMetrics::timedRowHeight, 36, 40, 44},
        {"oneLineRowHeight", &PanelMetrics::oneLineRowHeight, 26, 28, 32},
        {"emptyDayRowHeight", &PanelMetrics::emptyDayRowHeight, 22, 24, 28},
        {"nowLineHeight", &PanelMetrics::nowLineHeight, 8, 8, 8},
        {"nothingInRangeHeight", &PanelMetrics::nothingInRangeHeight, 44, 44, 44},
        {"stateBlockHeight", &PanelMetrics::stateBlockHeight, 168, 176, 188},
        {"bodyFont", &PanelMetrics::bodyFont, 11, 12, 14},
        {"stripHeight", &PanelMetrics::stripHeight, 76, 84, 92},
        {"stripCellRowHeight", &PanelMetrics::stripCellRowHeight, 52, 60, 68},
        {"zoneTimeFont", &PanelMetrics::zoneTimeFont, 11, 13, 14},
        {"zoneDeltaFont", &PanelMetrics::zoneDeltaFont, 9, 10, 11},
        {"popoverWidth", &PanelMetrics::popoverWidth, 280, 300, 340},
        {"popoverTitleFont", &PanelMetrics::popoverTitleFont, 14, 15, 17},
        {"popoverBodyFont", &PanelMetrics::popoverBodyFont, 11, 12, 13},
        {"tooltipMaximumWidth", &PanelMetrics::tooltipMaximumWidth, 240, 260, 300},
    };
    for (const auto& c : cases) {
        // The inner parentheses are required, because a call binds tighter than the .* operator.
        EXPECT_EQ((PanelMetrics::small.*c.measure)(), c.small) << c.name;
        EXPECT_EQ((PanelMetrics::medium.*c.measure)(), c.medium) << c.name;
        EXPECT_EQ((PanelMetrics::large.*c.measure)(), c.large) << c.name;
    }
    // These measures do not return double, so they cannot join the table. The parentheses around
    // Size keep the macro from splitting its arguments at the comma.
    EXPECT_EQ(PanelMetrics::large.handleSize(), (Size{36, 4}));
    EXPECT_EQ(PanelMetrics::small.joinPillSize(), (Size{52, 22}));
    EXPECT_EQ(PanelMetrics::medium.stripColumns(), 4);
    EXPECT_EQ(PanelMetrics::medium.tooltipRowLimit(), 6);
}

TEST(PanelMetricsTest, EqualityAndHashFollowTheSizeClass)
{
    EXPECT_EQ(PanelMetrics(PanelMetrics::SizeClass::large), PanelMetrics::large);
    EXPECT_NE(PanelMetrics::small, PanelMetrics::medium);
    // Medium is inserted twice, so a set of three shows that equal metrics also hash alike.
    std::unordered_set<PanelMetrics> set{PanelMetrics::small, PanelMetrics::medium, PanelMetrics::large,
                                         PanelMetrics::medium};
    EXPECT_EQ(set.size(), 3u);
}

TEST(PanelMetricsTest, GridColumnsInsetAndHeight)
{
    // A cell is a seventh of the content width, rounded down, and the inset is half of what
    // remains. Small without week numbers: 268 / 7 gives 38, leaving 2, so the inset is 1. With
    // week numbers the 22 wide week column comes off first: 246 / 7 gives 35, leaving 1, so the
    // inset is 0.5.
    const struct {
        PanelMetrics metrics;
        double cellWithout, cellWith, insetWithout, insetWith, gridHeight6;
    } cases[] = {
        {PanelMetrics::small, 38, 35, 1, 0.5, 196},
        {PanelMetrics::medium, 44, 40, 0, 2, 222},
        {PanelMetrics::large, 52, 48, 2, 2, 260},
    };
    for (const auto& c : cases) {
        const auto name = PanelMetrics::rawValue(c.metrics.size());
        EXPECT_EQ(c.metrics.cellWidth(false), c.cellWithout) << name;
        EXPECT_EQ(c.metrics.cellWidth(true), c.cellWith) << name;
        EXPECT_EQ(c.metrics.gridInset(false), c.insetWithout) << name;
        EXPECT_EQ(c.metrics.gridInset(true), c.insetWith) << name;
        EXPECT_EQ(c.metrics.gridHeight(6), c.gridHeight6) << name;
    }
    // The sum is weekday header, ten rows of 32 and a constant 12 that is the same for every size.
    // Row counts above six are not capped.
    EXPECT_EQ(PanelMetrics::medium.gridHeight(10), 18 + 320 + 12);
}

TEST(PanelMetricsTest, StripHeightGrowsByRowsOfFour)
{
    // Up to four zones, including zero and negative counts, take one row of 84; each further row
    // started adds 60, so 5 zones give 144 and 9 give 204. The largest count guards the rounding
    // up: adding 3 before dividing by 4 would overflow.
    const struct {
        std::int64_t zones;
        double height;
    } cases[] = {{-3, 84},
                 {0, 84},
                 {1, 84},
                 {4, 84},
                 {5, 144},
                 {8, 144},
                 {9, 204},
                 {std::numeric_limits<std::int64_t>::max(),
                  84 + 60.0 * static_cast<double>(std::numeric_limits<std::int64_t>::max() / 4)}};
    for (const auto& c : cases)
        EXPECT_EQ(PanelMetrics::medium.stripHeight(c.zones), c.height) << c.zones;
}

TEST(PanelMetricsTest, HeightPlans)
{
    using Plan = PanelMetrics::HeightPlan;
    const auto& m = PanelMetrics::medium;
    // With a limit, 16 points stay free: in "scrolls" 500 - 16 - 311 leaves 173 of the 300 points
    // of content, and 627 is the smallest limit at which 300 fits. The part outside the agenda
    // never shrinks, so "tiny screen" still totals 311 with 50 available.
    const struct {
        const char* name;
        std::int64_t rows;
        // An absent content height means no agenda at all, which differs from an empty one: the
        // fixed part is 306 without it and 311 with a content of 0.0.
        std::optional<double> content, strip;
        bool hint;
        std::optional<double> available;
        Plan plan;
    } cases[] = {
        {"fits", 6, 300.0, std::nullopt, false, 800.0, Plan{311, 300, 300, 611, false}},
        {"scrolls", 6, 300.0, std::nullopt, false, 500.0, Plan{311, 300, 173, 484, true}},
        {"no limit", 6, 3000.0, std::nullopt, false, std::nullopt, Plan{311, 3000, 3000, 3311, false}},
        {"exactly fits", 6, 300.0, std::nullopt, false, 627.0, Plan{311, 300, 300, 611, false}},
        {"hidden agenda", 6, std::nullopt, std::nullopt, false, 200.0, Plan{306, 0, 0, 306, false}},
        {"tiny screen", 6, 300.0, std::nullopt, false, 50.0, Plan{311, 300, 0, 311, true}},
        {"hint and strip", 6, 0.0, m.stripHeight(5), true, std::nullopt, Plan{484, 0, 0, 484, false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(m.heightPlan(c.rows, c.content, c.strip, c.hint, c.available), c.plan) << c.name;
    }
}

TEST(PanelMetricsTest, NonFiniteInputsStayDefined)
{
    // A NaN limit counts as no limit, so the content keeps its full height.
    const auto plan =
        PanelMetrics::small.heightPlan(6, 100.0, std::nullopt, false, std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(plan.agendaScrolls);
    EXPECT_EQ(plan.agendaHeight, 100);
    // Infinite content is cut to the available height, which keeps the total finite.
    const auto infinite = PanelMetrics::small.heightPlan(6, INFINITY, std::nullopt, false, 900.0);
    EXPECT_TRUE(infinite.agendaScrolls);
    EXPECT_TRUE(std::isfinite(infinite.totalHeight));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
