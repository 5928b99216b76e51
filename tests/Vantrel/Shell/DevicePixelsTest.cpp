// The desktop's device pixels and Qt's logical ones, through the screen a
// point falls on.

#include "Vantrel/Shell/DevicePixels.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Screens = std::vector<DevicePixels::Screen>;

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
