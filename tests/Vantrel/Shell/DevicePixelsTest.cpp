// A tray host's click point in Qt's logical pixels, over screens of device
// pixel ratios 1, 1.5 and 2 and a pair of screens with different ratios: the
// host sends device pixels when it is not scaled, its own scaled pixels when
// it is, and the pointer at the click tells which.

#include "Vantrel/Shell/DevicePixels.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Screens = std::vector<DevicePixels::Screen>;

// One 2560 x 1600 screen at a ratio; Qt divides its size and keeps its corner.
Screens single(double ratio, double logicalWidth, double logicalHeight)
{
    return {{Rect{0, 0, 2560, 1600}, Rect{0, 0, logicalWidth, logicalHeight}, ratio}};
}

struct HostRow {
    const char* name;
    Screens screens;
    Point host;
    std::optional<Point> pointer; // device pixels
    Point expected;               // logical pixels
};

TEST(DevicePixelsTest, AHostsClickPointBecomesLogicalThroughItsScreen)
{
    const Screens one = single(1, 2560, 1600);
    const Screens oneAndAHalf = single(1.5, 1707, 1067);
    const Screens two = single(2, 1280, 800);
    const Screens mixed{{Rect{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1080}, 1},
                        {Rect{1920, 0, 2560, 1600}, Rect{1920, 0, 1280, 800}, 2}};
    const std::vector<HostRow> rows{
        {"ratio 1: as sent", one, Point{1907, 15}, Point{1907, 15}, Point{1907, 15}},
        {"ratio 1.5, a host at scale 1", oneAndAHalf, Point{1907, 15}, Point{1907, 15}, Point{1271.333, 10}},
        {"ratio 2, a host at scale 1", two, Point{1907, 15}, Point{1907, 15}, Point{953.5, 7.5}},
        {"ratio 1.5, a host at scale 2 (GDK_SCALE=2) sends half the device pixels", oneAndAHalf, Point{953, 15},
         Point{1907, 30}, Point{1270.667, 20}},
        {"ratio 2, a host at scale 2: the same pixels as ours", two, Point{953, 15}, Point{1907, 30}, Point{953, 15}},
        {"ratio 1, a host at scale 2", one, Point{953, 15}, Point{1907, 30}, Point{1906, 30}},
        {"no pointer: device pixels", two, Point{1907, 15}, std::nullopt, Point{953.5, 7.5}},
        {"the pointer elsewhere (a keyboard activation): device pixels", two, Point{1907, 15}, Point{100, 900},
         Point{953.5, 7.5}},
        {"the item's corner with the pointer inside the item", one, Point{1896, 0}, Point{1907, 15}, Point{1896, 0}},
        {"two screens: the second one's ratio", mixed, Point{3000, 20}, Point{3000, 20}, Point{2460, 10}},
        {"two screens: the first one's ratio", mixed, Point{1000, 20}, Point{1000, 20}, Point{1000, 20}},
        {"off every screen: the first one's ratio", two, Point{3000, 20}, std::nullopt, Point{1500, 10}},
    };
    for (const HostRow& row : rows) {
        const Point logical = DevicePixels::hostToLogical(row.host, row.pointer, row.screens);
        EXPECT_NEAR(logical.x, row.expected.x, 0.01) << row.name;
        EXPECT_NEAR(logical.y, row.expected.y, 0.01) << row.name;
    }
}

TEST(DevicePixelsTest, PointsAndRectanglesMapBothWaysThroughTheirScreen)
{
    const Screens mixed{{Rect{0, 0, 1920, 1080}, Rect{0, 0, 1920, 1080}, 1},
                        {Rect{1920, 0, 2560, 1600}, Rect{1920, 0, 1280, 800}, 2}};
    const Point logical = DevicePixels::toLogical(Point{2560, 62}, mixed);
    EXPECT_DOUBLE_EQ(logical.x, 2240);
    EXPECT_DOUBLE_EQ(logical.y, 31);
    const Point device = DevicePixels::toDevice(logical, mixed);
    EXPECT_DOUBLE_EQ(device.x, 2560);
    EXPECT_DOUBLE_EQ(device.y, 62);
    const Rect area = DevicePixels::toLogical(Rect{1920, 62, 2560, 1538}, mixed);
    EXPECT_EQ(area, (Rect{1920, 31, 1280, 769}));
    // Without screens nothing changes.
    const Point same = DevicePixels::toLogical(Point{5, 6}, {});
    EXPECT_DOUBLE_EQ(same.x, 5);
    EXPECT_DOUBLE_EQ(same.y, 6);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
