// The month grid's per-day summary: visible items, dots and tooltip content.
#include "CalendarCore/Planning/AgendaBuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Dot = AgendaBuilder::Dot;
using Options = AgendaBuilder::Options;
using TooltipContent = AgendaBuilder::TooltipContent;

const DayDate kDay = *DayDate::make(2024, 3, 7);
const RGBAColor kRed{1, 0, 0, 1};
const RGBAColor kGreen{0, 1, 0, 1};
const RGBAColor kBlue{0, 0, 1, 1};
const RGBAColor kGrey{0.5, 0.5, 0.5, 1};

// Builds an item on kDay that starts the given number of hours after UTC midnight, so hour 9 adds
// 32400 seconds. An event lasts half an hour; a reminder has no length and ends when it starts.
DayItem item(std::string id, double hour, RGBAColor color, bool isReminder = false)
{
    const Instant start = addingSeconds(kDay.utcMidnight(), hour * 3600);
    return DayItem{.sourceIdentifier = std::move(id),
                   .title = "Item",
                   .calendarIdentifier = "cal",
                   .calendarTitle = "Cal",
                   .calendarColor = color,
                   .day = kDay,
                   .start = start,
                   .end = isReminder ? start : addingSeconds(start, 1800.0),
                   .startsToday = true,
                   .endsToday = true,
                   .isReminder = isReminder};
}

// Varies only the two options these tests need. With hideFinished off, items are kept however
// early in the day they end.
AgendaBuilder builder(bool showDeclined = false, bool showCompletedReminders = false)
{
    return AgendaBuilder(PlatformCalendar::gregorian(), Options{.showOverdue = true,
                                                                .overdueExpanded = false,
                                                                .showEmptyDays = false,
                                                                .hideFinished = false,
                                                                .showDeclined = showDeclined,
                                                                .showCompletedReminders = showCompletedReminders});
}

// Reduces items to their identifiers, so one comparison checks both which items are present and
// their order.
std::vector<std::string> ids(const std::vector<DayItem>& items)
{
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.sourceIdentifier);
    return out;
}

TEST(DayDotsTest, Dots)
{
    // One merged item gives several dots: its own red first, then green and blue in the order
    // listed here.
    DayItem merged = item("Merged", 9, kRed);
    merged.mergedCalendarColors = {kGreen, kBlue};
    DayItem declined = item("Declined", 8, kGrey);
    declined.participationStatus = DayItem::ParticipationStatus::declined;
    DayItem done = item("Done", 7, kGrey, true);
    done.isCompleted = true;

    // The first two rows list the 10 o'clock item before the 9 o'clock one, so the expected
    // colours also prove that dots follow start time. With limit 3 the merged item uses up all the
    // room; with 5 its three dots leave space for the grey one. A negative limit acts like 0.
    const struct {
        const char* name;
        bool showDeclined;
        std::vector<DayItem> items;
        std::int64_t limit;
        std::vector<Dot> expected;
    } cases[] = {
        {"merged colours fill the limit",
         false,
         {item("Second", 10, kGrey), merged},
         3,
         {Dot{kRed, false}, Dot{kGreen, false}, Dot{kBlue, false}}},
        {"a larger limit reaches the next item",
         false,
         {item("Second", 10, kGrey), merged},
         5,
         {Dot{kRed, false}, Dot{kGreen, false}, Dot{kBlue, false}, Dot{kGrey, false}}},
        {"reminders are hollow",
         false,
         {item("R", 9, kBlue, true), item("E", 10, kRed)},
         3,
         {Dot{kBlue, true}, Dot{kRed, false}}},
        {"limit 0", false, {merged}, 0, {}},
        {"negative limit", false, {merged}, -2, {}},
        {"declined hidden", false, {declined, item("E", 10, kRed)}, 3, {Dot{kRed, false}}},
        {"declined shown", true, {declined, item("E", 10, kRed)}, 3, {Dot{kGrey, false}, Dot{kRed, false}}},
        {"completed reminders never count", true, {done}, 3, {}},
    };
    for (const auto& c : cases) {
        // Completed reminders are switched on for all rows, yet the last row expects no dots, so
        // dots must drop them whatever that option says.
        EXPECT_EQ(builder(c.showDeclined, true).dots(c.items, c.limit), c.expected) << c.name;
    }
}

TEST(DayDotsTest, Tooltip)
{
    std::vector<DayItem> seven;
    // Counts down so that the input is in reverse order: I7 starts at 15:00 and comes first, I1
    // starts at 9:00 and comes last. The tooltip has to sort before it cuts the list, or it would
    // keep the wrong six.
    for (int k = 7; k >= 1; --k)
        seven.push_back(item(std::string("I").append(std::to_string(k)), 8 + k, kRed));
    DayItem done = item("Done", 7, kGrey, true);
    done.isCompleted = true;

    const struct {
        const char* name;
        std::vector<DayItem> items;
        std::int64_t limit;
        std::vector<std::string> shown;
        std::int64_t more;
    } cases[] = {
        {"seven items, limit 6", seven, 6, {"I1", "I2", "I3", "I4", "I5", "I6"}, 1},
        {"limit 0", seven, 0, {}, 7},
        {"negative limit", seven, -3, {}, 7},
        {"room to spare", {seven[0]}, 6, {"I7"}, 0},
        {"only completed reminders", {done, done}, 6, {}, 0},
    };
    for (const auto& c : cases) {
        // The shown items and the remainder add up to the visible total: seven items with limit 6
        // leave 1, and a limit of 0 or below leaves all 7. Completed reminders are in neither
        // number, even with their option on.
        const TooltipContent tooltip = builder(false, true).tooltip(c.items, c.limit);
        EXPECT_EQ(ids(tooltip.items), c.shown) << c.name;
        EXPECT_EQ(tooltip.moreCount, c.more) << c.name;
    }
}

TEST(DayDotsTest, VisibleItemsAreSortedAndFiltered)
{
    DayItem declined = item("Declined", 8, kGrey);
    declined.participationStatus = DayItem::ParticipationStatus::declined;
    DayItem done = item("Done", 7, kGrey, true);
    done.isCompleted = true;
    // Ends at 1:30, before all the other items start, and must still be listed because the builder
    // does not hide finished items.
    DayItem ended = item("Ended", 1, kGrey);
    const std::vector<DayItem> items{item("Late", 20, kRed), done, declined, ended, item("Early", 6, kRed, true)};
    // The order follows the start hours 1, 6 and 20. Turning declined items on slots the one at
    // hour 8 between the last two and changes nothing else.
    EXPECT_EQ(ids(builder().visible(items)), (std::vector<std::string>{"Ended", "Early", "Late"}));
    EXPECT_EQ(ids(builder(true).visible(items)), (std::vector<std::string>{"Ended", "Early", "Declined", "Late"}));
    EXPECT_TRUE(builder().visible({}).empty());
}

TEST(DayDotsTest, ValuesCompareAndHash)
{
    EXPECT_NE((Dot{kRed, false}), (Dot{kRed, true}));
    // The repeated solid red dot collapses into one entry, which needs the hash to agree with
    // equality; the hollow one stays separate.
    const std::unordered_set<Dot> dots{Dot{kRed, false}, Dot{kRed, true}, Dot{kRed, false}};
    EXPECT_EQ(dots.size(), 2u);
    const TooltipContent a{{item("A", 9, kRed)}, 1};
    const TooltipContent b{{item("A", 9, kRed)}, 2};
    EXPECT_NE(a, b);
    // Two separately built equal values must hash alike. Nothing is asked of the hashes of unequal
    // values, since they may collide.
    EXPECT_EQ(std::hash<TooltipContent>{}(a), std::hash<TooltipContent>{}(TooltipContent{{item("A", 9, kRed)}, 1}));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
