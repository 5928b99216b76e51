/*
 * Pins down a set of calendar days that have already been fetched. Each test marks ranges with
 * markFetched and then asks three kinds of question: which span is still missing, which days are
 * held, and whether two sets are equal. The missing part comes back as one range from the first to
 * the last missing day, so days already held between them are asked for again.
 */
#include "CalendarCore/Items/FetchWindow.h"
#include "support/TestDates.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {
namespace VANTREL_TEST_FILE {

using testsupport::day;
// Both ends count: marking march(1, 7) gives a count of 7, not 6.
DayRange march(int from, int to)
{
    return DayRange{day(2024, 3, from), day(2024, 3, to)};
}

TEST(FetchWindow, EmptyWindow)
{
    const FetchWindow w;
    EXPECT_TRUE(w.isEmpty());
    EXPECT_EQ(w.count(), 0u);
    EXPECT_EQ(w.unfetched(march(1, 7)), march(1, 7));
    EXPECT_FALSE(w.covers(march(1, 7)));
    EXPECT_FALSE(w.hull());
    EXPECT_TRUE(w.ranges().empty());
}

struct SpanCase {
    const char* what;
    DayRange asked;
    // No value means the asked days are all held, so nothing needs fetching.
    std::optional<DayRange> missing;
};

TEST(FetchWindow, UnfetchedSpans)
{
    FetchWindow w;
    w.markFetched(march(1, 7));
    // With 1 to 7 March marked, asking for 5 to 10 leaves 8 to 10. When days are missing on both
    // sides, the answer can't be split, so the whole asked range returns.
    const SpanCase cases[] = {
        {"inside", march(3, 5), std::nullopt},
        {"exactly", march(1, 7), std::nullopt},
        {"past the end", march(5, 10), march(8, 10)},
        {"before the start (leap year)", DayRange{day(2024, 2, 25), day(2024, 3, 3)},
         DayRange{day(2024, 2, 25), day(2024, 2, 29)}},
        {"both ends missing", DayRange{day(2024, 2, 28), day(2024, 3, 9)}, DayRange{day(2024, 2, 28), day(2024, 3, 9)}},
        {"marked one day", march(4, 4), std::nullopt},
        {"unmarked one day", march(9, 9), march(9, 9)},
    };
    for (const SpanCase& c : cases) {
        EXPECT_EQ(w.unfetched(c.asked), c.missing) << c.what;
        // covers must agree with unfetched: true exactly when no span is missing.
        EXPECT_EQ(w.covers(c.asked), !c.missing.has_value()) << c.what;
    }
}

TEST(FetchWindow, GapsInsideTheMissingSpanAreRefetched)
{
    FetchWindow w;
    w.markFetched(march(1, 3));
    w.markFetched(march(6, 7));
    EXPECT_EQ(w.unfetched(march(1, 10)), march(4, 10));
    // Here 2, 3, 6 and 7 are held, so the span shrinks from both ends to 4 and 5.
    EXPECT_EQ(w.unfetched(march(2, 7)), march(4, 5));
    EXPECT_EQ(w.ranges(), (std::vector<DayRange>{march(1, 3), march(6, 7)}));
    EXPECT_EQ(w.hull(), march(1, 7));
    EXPECT_TRUE(w.contains(day(2024, 3, 6)));
    EXPECT_FALSE(w.contains(day(2024, 3, 4)));
}

TEST(FetchWindow, MarkingTwiceCountsEachDayOnce)
{
    FetchWindow w;
    w.markFetched(march(1, 7));
    const FetchWindow once = w;
    w.markFetched(march(1, 7));
    EXPECT_EQ(w, once);
    EXPECT_EQ(w.count(), 7u);
    w.markFetched(march(5, 9));
    // The overlap 5 to 7 is not counted again; 8 and 9 alone are added.
    EXPECT_EQ(w.count(), 9u);
    EXPECT_EQ(w.ranges(), (std::vector<DayRange>{march(1, 9)}));
}

TEST(FetchWindow, RunAcrossTheYearBoundary)
{
    FetchWindow w;
    w.markFetched(DayRange{day(2023, 12, 31), day(2024, 1, 1)});
    EXPECT_EQ(w.ranges(), (std::vector<DayRange>{DayRange{day(2023, 12, 31), day(2024, 1, 1)}}));
}

TEST(FetchWindow, ClearEmpties)
{
    FetchWindow w;
    w.markFetched(march(1, 7));
    w.clear();
    EXPECT_TRUE(w.isEmpty());
    EXPECT_EQ(w, FetchWindow());
    EXPECT_EQ(w.unfetched(march(1, 1)), march(1, 1));
}

TEST(FetchWindow, EqualityIgnoresInsertionOrder)
{
    FetchWindow a, b;
    a.markFetched(march(1, 3));
    a.markFetched(march(10, 12));
    b.markFetched(march(10, 12));
    b.markFetched(march(1, 3));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
}

TEST(FetchWindow, EndsOfTheSupportedRange)
{
    FetchWindow w;
    w.markFetched(DayRange{DayDate::maximum.addingDays(-1), DayDate::maximum});
    EXPECT_FALSE(w.unfetched(DayRange{DayDate::maximum, DayDate::maximum}));
    // Decoded days outside the range never grow the set beyond real days.
    w.markFetched(DayRange{DayDate::unchecked(9999, 1, 1), DayDate::unchecked(9999, 1, 3)});
    EXPECT_EQ(w.count(), 2u);
    w.markFetched(DayRange{DayDate::minimum, DayDate::minimum});
    // The hull ignores the gap between its ends, while ranges still reports two separate runs.
    EXPECT_EQ(w.hull(), (DayRange{DayDate::minimum, DayDate::maximum}));
    EXPECT_EQ(w.ranges().size(), 2u);
}

} // namespace VANTREL_TEST_FILE
} // namespace
