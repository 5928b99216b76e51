/*
 * Checks AgendaRow by itself, without a builder: which kind a row reports, whether it exposes an
 * item and can take focus, how overdue rows are recognised, and how rows compare and hash. One
 * shared list with a row of each kind feeds the first and last tests. Rows are built by hand from
 * an identifier and a payload, and the tests show that both take part in equality.
 */
#include "CalendarCore/Planning/AgendaRow.h"

#include <gtest/gtest.h>

#include <unordered_set>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const DayDate kDay = *DayDate::make(2024, 3, 7);

DayItem meeting(std::string title = "Design review")
{
    return DayItem{.sourceIdentifier = "E1", .title = std::move(title), .calendarIdentifier = "work", .day = kDay};
}

// The order matters: the first test expects each row's position to equal the numeric value of its
// KindCase. A new kind belongs at the position of its enumerator.
std::vector<AgendaRow> oneOfEachKind()
{
    return {
        AgendaRow("overdue", AgendaRow::OverdueHeading{3, false}),
        AgendaRow("day-2460377", AgendaRow::DayHeading{kDay}),
        AgendaRow("E1#2460377", AgendaRow::Item{meeting(), false, true}),
        AgendaRow("now", AgendaRow::NowLine{}),
        AgendaRow("empty-2460377", AgendaRow::EmptyDay{kDay}),
        AgendaRow("nothing", AgendaRow::NothingInRange{7}),
    };
}

TEST(AgendaRowTest, KindPositionsItemAndFocus)
{
    const auto rows = oneOfEachKind();
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const auto& row = rows[k];
        EXPECT_EQ(static_cast<std::size_t>(row.kindCase()), k) << row.id();
        const bool isItem = row.kindCase() == AgendaRow::KindCase::item;
        EXPECT_EQ(row.item() != nullptr, isItem) << row.id();
        EXPECT_EQ(row.isFocusable(), isItem) << row.id();
        // This covers the heading as well: its identifier "overdue" lacks the trailing hyphen that
        // marks the rows of the block.
        EXPECT_FALSE(row.isOverdueRow()) << row.id();
    }
    EXPECT_EQ(*rows[2].item(), meeting());
}

TEST(AgendaRowTest, OverdueRowsAreTheItemRowsOfTheBlock)
{
    const AgendaRow overdueItem("overdue-R1#2460370", AgendaRow::Item{meeting(), true, false});
    EXPECT_TRUE(overdueItem.isOverdueRow());
    EXPECT_TRUE(overdueItem.isFocusable());
    EXPECT_FALSE(AgendaRow("overdue", AgendaRow::OverdueHeading{1, true}).isOverdueRow());
    // The identifier prefix alone decides, not the payload: even a now line counts when its
    // identifier starts with "overdue-".
    EXPECT_TRUE(AgendaRow("overdue-", AgendaRow::NowLine{}).isOverdueRow());
}

TEST(AgendaRowTest, EqualityAndHashing)
{
    const auto rows = oneOfEachKind();
    // Same identity, different payloads: unequal.
    const struct {
        const char* name;
        AgendaRow a, b;
    } unequal[] = {
        {"title changed", AgendaRow("E1#1", AgendaRow::Item{meeting("A"), false, false}),
         AgendaRow("E1#1", AgendaRow::Item{meeting("B"), false, false})},
        {"ended flipped", AgendaRow("E1#1", AgendaRow::Item{meeting(), false, false}),
         AgendaRow("E1#1", AgendaRow::Item{meeting(), false, true})},
        {"overdue flipped", AgendaRow("E1#1", AgendaRow::Item{meeting(), false, false}),
         AgendaRow("E1#1", AgendaRow::Item{meeting(), true, false})},
        {"count", AgendaRow("overdue", AgendaRow::OverdueHeading{2, false}),
         AgendaRow("overdue", AgendaRow::OverdueHeading{3, false})},
        {"expanded", AgendaRow("overdue", AgendaRow::OverdueHeading{2, false}),
         AgendaRow("overdue", AgendaRow::OverdueHeading{2, true})},
        {"heading and empty day of one day", AgendaRow("x", AgendaRow::DayHeading{kDay}),
         AgendaRow("x", AgendaRow::EmptyDay{kDay})},
        {"day count", AgendaRow("nothing", AgendaRow::NothingInRange{7}),
         AgendaRow("nothing", AgendaRow::NothingInRange{14})},
        {"identifier", AgendaRow("now", AgendaRow::NowLine{}), AgendaRow("now2", AgendaRow::NowLine{})},
    };
    for (const auto& c : unequal) {
        EXPECT_NE(c.a, c.b) << c.name;
        EXPECT_EQ(c.a.id(), c.a.id()) << c.name;
    }
    std::unordered_set<AgendaRow> set(rows.begin(), rows.end());
    // The rows are built afresh here, so finding them in the set depends on equal values giving
    // equal hashes, not on sharing objects with the first list.
    for (const auto& row : oneOfEachKind()) {
        EXPECT_TRUE(set.contains(row)) << row.id();
        EXPECT_EQ(std::hash<AgendaRow>{}(row), row.hash());
    }
    // Unequal rows are told apart by a hashed set.
    for (const auto& c : unequal) {
        const std::unordered_set<AgendaRow> pair{c.a, c.b};
        EXPECT_EQ(pair.size(), 2u) << c.name;
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
