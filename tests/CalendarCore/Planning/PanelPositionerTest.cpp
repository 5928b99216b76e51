/*
 * Checks where the calendar panel is placed relative to its status item, and how a screen is
 * chosen for it. A placement first needs a screen, found from the anchor, then from the pointer,
 * and otherwise the first in the list; the frame is then computed within that screen's visible
 * area. In the placement tests y grows upwards, so "below" means a smaller y. The constants are
 * shared by the tests and stay unchanged, so each test stands alone.
 */
#include "CalendarCore/Planning/PanelPositioner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Placement = PanelPositioner::Placement;
using Policy = PanelPositioner::Policy;
using Screen = PanelPositioner::Screen;

// The first rectangle is the whole screen and the second its visible part, here 25 points shorter
// at the top. Status items lie in that strip, so the screen search has to use the whole rectangle.
const Screen kLaptop{Rect{0, 0, 1440, 900}, Rect{0, 0, 1440, 875}};
// Starts exactly where the laptop screen ends, so x = 1440 tests which side owns a shared edge.
const Screen kExternal{Rect{1440, 0, 1920, 1080}, Rect{1440, 0, 1920, 1055}};
// The panel keeps 8 points from the edges of the visible area and hangs 6 points under its item.
const PanelPositioner kPositioner{8, 6};
const Size kPanel{340, 600};

TEST(PanelPositionerTest, Placements)
{
    // Right edge 1440 - 8 - 340 = 1092, and top edge 875 - 8 - 600 = 267. Compared with a panel
    // under an item, the top margin is 8 and not 6.
    const Rect topRightFrame{1092, 267, 340, 600};
    // The panel is centred under the item, then pushed inside the margins: an item centred at 1015
    // gives x = 1015 - 170 = 845. The arrow is measured from the panel's left edge and still
    // points at the item, so near the right edge it is 1430 - 1092 = 338. Too tall a panel is cut
    // to 875 - 8 = 867, never below 0; too wide a panel keeps its width and starts at the visible
    // left edge.
    const struct {
        const char* name;
        std::optional<Rect> anchor;
        Size panel;
        std::vector<Screen> screens;
        std::optional<Point> pointer;
        // The fallback flag is expected when the panel should hang below the item but no usable
        // anchor exists. Under the topRight policy the same frame is the regular result, so the
        // flag stays false.
        Policy policy;
        Placement expected;
    } cases[] = {
        {"below the item",
         Rect{1000, 876, 30, 24},
         kPanel,
         {kLaptop},
         std::nullopt,
         Policy::belowStatusItem,
         Placement{Rect{845, 270, 340, 600}, 0, 170.0, false}},
        {"item near the right edge",
         Rect{1420, 876, 20, 24},
         kPanel,
         {kLaptop},
         std::nullopt,
         Policy::belowStatusItem,
         Placement{Rect{1092, 270, 340, 600}, 0, 338.0, false}},
        {"item near the left edge",
         Rect{0, 876, 20, 24},
         kPanel,
         {kLaptop},
         std::nullopt,
         Policy::belowStatusItem,
         Placement{Rect{8, 270, 340, 600}, 0, 2.0, false}},
        {"panel taller than the screen",
         Rect{1000, 876, 30, 24},
         Size{340, 1000},
         {kLaptop},
         std::nullopt,
         Policy::belowStatusItem,
         Placement{Rect{845, 3, 340, 867}, 0, 170.0, false}},
        {"panel wider than the screen",
         Rect{1000, 876, 30, 24},
         Size{1430, 600},
         {kLaptop},
         std::nullopt,
         Policy::belowStatusItem,
         Placement{Rect{0, 270, 1430, 600}, 0, 1015.0, false}},
        {"top right by policy",
         Rect{1000, 876, 30, 24},
         kPanel,
         {kLaptop},
         std::nullopt,
         Policy::topRight,
         Placement{topRightFrame, 0, std::nullopt, false}},
        {"no anchor below the item",
         std::nullopt,
         kPanel,
         {kLaptop},
         std::nullopt,
         Policy::belowStatusItem,
         Placement{topRightFrame, 0, std::nullopt, true}},
        {"no anchor top right",
         std::nullopt,
         kPanel,
         {kLaptop},
         std::nullopt,
         Policy::topRight,
         Placement{topRightFrame, 0, std::nullopt, false}},
        {"anchor on no screen",
         Rect{5000, 5000, 30, 24},
         kPanel,
         {kLaptop},
         std::nullopt,
         Policy::belowStatusItem,
         Placement{topRightFrame, 0, std::nullopt, true}},
        {"second screen",
         Rect{3000, 1056, 30, 24},
         kPanel,
         {kLaptop, kExternal},
         std::nullopt,
         Policy::belowStatusItem,
         Placement{Rect{2845, 450, 340, 600}, 1, 170.0, false}},
        {"fallback on the pointer's screen",
         std::nullopt,
         kPanel,
         {kLaptop, kExternal},
         Point{2000, 500},
         Policy::belowStatusItem,
         Placement{Rect{3012, 447, 340, 600}, 1, std::nullopt, true}},
        {"pointer off every screen",
         std::nullopt,
         kPanel,
         {kLaptop, kExternal},
         Point{-50, -50},
         Policy::topRight,
         Placement{topRightFrame, 0, std::nullopt, false}},
        {"anchor on no screen, pointer on the second",
         Rect{-900, -900, 30, 24},
         kPanel,
         {kLaptop, kExternal},
         Point{1440, 0},
         Policy::topRight,
         Placement{Rect{3012, 447, 340, 600}, 1, std::nullopt, false}},
        {"screen too short",
         Rect{1000, 0, 30, 2},
         kPanel,
         {Screen{Rect{0, -10, 1440, 12}, Rect{0, 0, 1440, 4}}},
         std::nullopt,
         Policy::belowStatusItem,
         Placement{Rect{845, 0, 340, 0}, 0, 170.0, false}},
    };
    for (const auto& c : cases) {
        const auto placement = kPositioner.place(c.anchor, c.panel, c.screens, c.pointer, c.policy);
        // ASSERT leaves the test at once, since the lines below dereference the optional.
        ASSERT_TRUE(placement) << c.name;
        EXPECT_EQ(placement->frame, c.expected.frame) << c.name;
        EXPECT_EQ(placement->screenIndex, c.expected.screenIndex) << c.name;
        EXPECT_EQ(placement->arrowX, c.expected.arrowX) << c.name;
        EXPECT_EQ(placement->usedFallback, c.expected.usedFallback) << c.name;
    }
}

TEST(PanelPositionerTest, SecondScreenTopEdgeSitsUnderTheItem)
{
    const auto placement = kPositioner.place(Rect{3000, 1056, 30, 24}, kPanel, {kLaptop, kExternal}, std::nullopt,
                                             Policy::belowStatusItem);
    ASSERT_TRUE(placement);
    // The gap is taken from the item, 1056 - 6 = 1050. The 8 point margin below the visible top
    // would give 1047, so it must not be applied here.
    EXPECT_EQ(placement->frame.maxY(), 1050);
}

TEST(PanelPositionerTest, NoScreensNoPlacement)
{
    // Without screens neither an anchor nor a pointer helps; callers have to handle an empty
    // result.
    EXPECT_FALSE(kPositioner.place(Rect{0, 0, 10, 10}, kPanel, {}, Point{0, 0}, Policy::belowStatusItem));
    EXPECT_FALSE(kPositioner.place(std::nullopt, kPanel, {}, std::nullopt, Policy::topRight));
}

TEST(PanelPositionerTest, ScreenSearch)
{
    const std::vector<Screen> screens{kLaptop, kExternal};
    // Left and bottom edges are inside, right and top edges are not.
    EXPECT_EQ(PanelPositioner::screenIndex(Point{0, 0}, screens), 0);
    EXPECT_EQ(PanelPositioner::screenIndex(Point{1440, 0}, screens), 1);
    // y = 900 is the laptop's top edge and therefore already outside, although x is well within
    // range.
    EXPECT_EQ(PanelPositioner::screenIndex(Point{100, 900}, screens), std::nullopt);
    EXPECT_EQ(PanelPositioner::screenIndex(Point{3360, 10}, screens), std::nullopt);
    // The point just below the item decides before the item's centre.
    EXPECT_EQ(PanelPositioner::screenIndex(Rect{1420, 876, 30, 24}, screens), 0);
    EXPECT_EQ(PanelPositioner::screenIndex(Rect{1425, 876, 30, 24}, screens), 1); // centre on the shared edge
    EXPECT_EQ(PanelPositioner::screenIndex(Rect{100, 900, 30, 24}, screens), 0);  // just below is inside
    // One point higher than the case above, the point just below the item no longer falls under
    // 900, and the centre at 913 is outside as well.
    EXPECT_EQ(PanelPositioner::screenIndex(Rect{100, 901, 30, 24}, screens), std::nullopt);
    // The centre lies at y = 1080, on the excluded top edge, so it is the point just below the
    // item that finds the screen.
    EXPECT_EQ(PanelPositioner::screenIndex(Rect{1500, 1070, 30, 20}, screens), 1);
    // Only the centre is on a screen.
    const std::vector<Screen> tall{Screen{Rect{0, 100, 500, 500}, Rect{0, 100, 500, 480}}};
    // The point below the item is under the screen's bottom edge at 100, while the centre at y =
    // 110 is inside.
    EXPECT_EQ(PanelPositioner::screenIndex(Rect{10, 90, 20, 40}, tall), 0);
}

TEST(PanelPositionerTest, PolicyFromSetting)
{
    EXPECT_EQ(PanelPositioner::policyFromSetting("topRight"), Policy::topRight);
    EXPECT_EQ(PanelPositioner::policyFromSetting("belowStatusItem"), Policy::belowStatusItem);
    // Reading a setting always yields a policy: unknown text, a different case or an empty string
    // becomes belowStatusItem. The raw value parser below reports such text as an empty result
    // instead.
    EXPECT_EQ(PanelPositioner::policyFromSetting("TopRight"), Policy::belowStatusItem);
    EXPECT_EQ(PanelPositioner::policyFromSetting(""), Policy::belowStatusItem);
    for (auto policy : {Policy::belowStatusItem, Policy::topRight}) {
        EXPECT_EQ(PanelPositioner::policyFromRawValue(PanelPositioner::rawValue(policy)), policy);
    }
    EXPECT_FALSE(PanelPositioner::policyFromRawValue("top"));
}

TEST(PanelPositionerTest, NonFiniteSizesGiveNoUndefinedFrames)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Only the height is NaN; NaN fails every ordered comparison, so a plain clamp could let it
    // through into the frame.
    const auto placement =
        kPositioner.place(Rect{1000, 876, 30, 24}, Size{340, nan}, {kLaptop}, std::nullopt, Policy::belowStatusItem);
    ASSERT_TRUE(placement);
    EXPECT_TRUE(std::isfinite(placement->frame.height));
    // 867 is the tallest panel this screen allows, 875 - 8.
    EXPECT_LE(placement->frame.height, 867);
}

// An item of a bar of the desktop follows the bar: moved, grown with its
// screen, shrunk, turned to a side of the screen.
TEST(PanelPositionerTest, AnItemFollowsItsBar)
{
    // Here y grows downwards: the bar at y = 0 is at the top and the one at 672 at the bottom.
    const Rect topBar{0, 0, 1024, 28};
    // Along the bar an item keeps its distance to the end it is nearer to: 1024 - 1000 = 24 from
    // the right end becomes 1280 - 24 = 1256 in a longer bar, while x = 30 stays. Across the bar
    // it keeps its offset of 2 where there is room. When the bar turns upright the two directions
    // swap, so the item sits at y = 768 - 24 = 744 and x = 996 + 2 = 998.
    const struct {
        const char* name;
        Rect item;
        Rect before;
        Rect now;
        Rect expected;
    } cases[] = {
        {"the bar stays", {1000, 2, 24, 24}, topBar, topBar, {1000, 2, 24, 24}},
        {"moved from the top to the bottom", {1000, 2, 24, 24}, topBar, {0, 672, 1024, 28}, {1000, 674, 24, 24}},
        {"grew with its screen, the item at its right end",
         {1000, 674, 1, 1},
         {0, 672, 1024, 28},
         {0, 772, 1280, 28},
         {1256, 774, 1, 1}},
        {"grew with its screen, the item at its left end", {30, 2, 24, 24}, topBar, {0, 0, 1280, 28}, {30, 2, 24, 24}},
        {"shrank, the item kept inside", {1000, 2, 24, 24}, topBar, {0, 0, 800, 28}, {776, 2, 24, 24}},
        {"a thinner bar keeps the item inside", {1000, 2, 24, 24}, topBar, {0, 0, 1024, 20}, {1000, 0, 24, 24}},
        {"turned to the right side of the screen", {1000, 2, 24, 24}, topBar, {996, 0, 28, 768}, {998, 744, 24, 24}},
        {"a bar along a side moved to the other side",
         {2, 700, 24, 24},
         {0, 0, 28, 768},
         {996, 0, 28, 768},
         {998, 700, 24, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PanelPositioner::followingBar(c.item, c.before, c.now), c.expected);
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
