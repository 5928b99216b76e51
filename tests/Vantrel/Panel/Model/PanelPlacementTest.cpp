#include "Vantrel/Panel/Model/PanelPlacement.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// Two 1920x1080 screens side by side; the first has a 28-high top bar, the
// second a 40-high bottom panel.
const std::vector<PanelPlacement::Screen> screens{
    {{0, 0, 1920, 1080}, {0, 28, 1920, 1052}},
    {{1920, 0, 1920, 1080}, {1920, 0, 1920, 1040}},
};
const PanelPositioner positioner{8, 6};
const Size panel{340, 500};

TEST(PanelPlacementTest, FramesForTrayPositions)
{
    struct Row {
        const char* name;
        std::optional<Rect> anchor;
        std::optional<Point> pointer;
        Rect expected;
        std::int64_t screen;
        bool fallback;
        bool above;
    };
    const Row rows[] = {
        // A tray item in the top bar: under the bar, centred on the item.
        {"top", Rect{1000, 2, 24, 24}, std::nullopt, {842, 34, 340, 500}, 0, false, false},
        // Near the right edge: pushed 8 inside the work area.
        {"right edge", Rect{1890, 2, 24, 24}, std::nullopt, {1572, 34, 340, 500}, 0, false, false},
        // A tray at the bottom of the second screen: above the panel bar.
        {"bottom", Rect{3000, 1048, 24, 24}, std::nullopt, {2842, 534, 340, 500}, 1, false, true},
        // No geometry: the pointer's screen, top-right fallback.
        {"pointer", std::nullopt, Point{2500, 500}, {3492, 8, 340, 500}, 1, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto result = PanelPlacement::place(positioner, row.anchor, panel, screens, row.pointer,
                                                  PanelPositioner::Policy::belowStatusItem);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->screenIndex, row.screen);
        EXPECT_EQ(result->usedFallback, row.fallback);
        EXPECT_EQ(result->above, row.above);
        EXPECT_EQ(result->frame, row.expected)
            << result->frame.x << "," << result->frame.y << " " << result->frame.width << "x" << result->frame.height;
    }
}

TEST(PanelPlacementTest, NoScreensNoPlacement)
{
    EXPECT_FALSE(PanelPlacement::place(positioner, Rect{0, 0, 10, 10}, panel, {}, std::nullopt,
                                       PanelPositioner::Policy::belowStatusItem));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
