// Where windows go, as geometry without windows: a remembered place, a
// centred one, the whole frame inside its monitor's available area, and each
// monitor's available area from the desktop's reserved strips.

#include "Vantrel/Shell/WindowPlacement.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// Checks window placement as arithmetic on plain rectangles, so no display is needed. Monitors and
// reserved strips go in as literals, WindowPlacement computes areas and frames from them, and the
// results are compared as text, which makes a failure print readable coordinates. Two tests are
// tables whose row names appear on failure: one chains area() into restored(), as the chosen area
// is where a window without a usable place is centred, and the other feeds strips to
// availableAreas(). The remaining tests pin down centring, monitor lookup and the conversion
// between frame and client area.
std::string text(const Rect& r)
{
    std::ostringstream out;
    out << r.x << "," << r.y << " " << r.width << "x" << r.height;
    return out.str();
}

// Joins the list into one string, so a single comparison covers the values, their order and their
// number. An empty list gives an empty string.
std::string text(const std::vector<Rect>& rects)
{
    std::string all;
    for (const Rect& r : rects)
        all += (all.empty() ? "" : " | ") + text(r);
    return all;
}

// A monitor with nothing reserved: its available area equals its full frame.
WindowPlacement::Monitor whole(const Rect& frame)
{
    return {frame, frame};
}

// A laptop's 1366 x 768 with a 31-pixel panel along the top.
const WindowPlacement::Monitor laptop{Rect{0, 0, 1366, 768}, Rect{0, 31, 1366, 737}};
// Beside it on the left, a monitor without a panel.
const WindowPlacement::Monitor leftOfLaptop = whole(Rect{-1280, 0, 1280, 800});
// The laptop's size and panel shifted 1280 to the right, to stand beside a 1280-wide monitor at
// the origin. The available height is 768 - 31 = 737.
const WindowPlacement::Monitor rightOfLeft = {Rect{1280, 0, 1366, 768}, Rect{1280, 31, 1366, 737}};

struct RestoreRow {
    const char* name;
    std::vector<WindowPlacement::Monitor> monitors;
    // Top-left corner of the whole frame, title bar included; nullopt when nothing was remembered.
    std::optional<Point> saved;
    Size frame;
    // Index into monitors. It decides where a window is centred, but a remembered place that is
    // still usable wins over it, even on another monitor.
    std::optional<std::size_t> requested;
    Rect expected;
};

// Centring here sits 40 above the middle: on the laptop, x = (1366 - 382) / 2 = 492 and y = 31 +
// (737 - 537) / 2 - 40 = 91. A remembered corner must lie in some monitor's available area to
// count, so one at y 11 under the 31-pixel panel is dropped. A usable one is then shifted until
// the frame fits that monitor: (2600, 700) becomes x = 2646 - 382 = 2264 and y = 768 - 537 = 231.
TEST(WindowPlacementTest, ARememberedPlaceComesBackOrMovesInsideElseTheWindowIsCentred)
{
    const std::vector<WindowPlacement::Monitor> one{whole(Rect{0, 0, 1600, 1000})};
    const std::vector<WindowPlacement::Monitor> two{whole(Rect{0, 0, 1280, 800}), rightOfLeft};
    // A whole frame: the 380 x 516 client area plus the borders and title bar used in the client
    // area test below.
    const Size composer{382, 537};
    const std::vector<RestoreRow> rows{
        {"a place on a screen that is gone: centred, 40 above the middle", one, Point{2000, 100}, Size{380, 400},
         std::nullopt, Rect{610, 260, 380, 400}},
        {"a place on the screen: there", one, Point{100, 120}, Size{380, 400}, std::nullopt, Rect{100, 120, 380, 400}},
        {"near the bottom: moved up until the whole frame shows", one, Point{100, 900}, Size{380, 400}, std::nullopt,
         Rect{100, 600, 380, 400}},
        {"no screens: centred in 1200 x 800", {}, std::nullopt, Size{380, 400}, std::nullopt, Rect{410, 160, 380, 400}},
        {"a title bar saved under the top panel: centred below it",
         {laptop},
         Point{492, 11},
         composer,
         std::nullopt,
         Rect{492, 91, 382, 537}},
        {"the top edge of the available area is a place",
         {laptop},
         Point{492, 31},
         composer,
         std::nullopt,
         Rect{492, 31, 382, 537}},
        {"taller than the area: the title bar stays at the top",
         {laptop},
         std::nullopt,
         Size{382, 800},
         std::nullopt,
         Rect{492, 31, 382, 800}},
        {"wider than the area: the right edge and its close button stay",
         {laptop},
         Point{0, 100},
         Size{1400, 300},
         std::nullopt,
         Rect{-34, 100, 1400, 300}},
        {"no place: centred on the requested monitor", two, std::nullopt, composer, 1, Rect{1772, 91, 382, 537}},
        {"a place on the other monitor comes back there", two, Point{100, 50}, composer, 1, Rect{100, 50, 382, 537}},
        {"a place that would leave its monitor moves into it", two, Point{2600, 700}, composer, 0,
         Rect{2264, 231, 382, 537}},
        {"a place in the other monitor's panel: centred on the requested one", two, Point{1500, 10}, composer, 0,
         Rect{449, 91, 382, 537}},
    };
    for (const RestoreRow& row : rows) {
        // Computed for rows with a saved place too, since restored() needs somewhere to centre
        // when that place is unusable.
        const Rect area = WindowPlacement::area(row.requested, row.monitors);
        EXPECT_EQ(text(WindowPlacement::restored(row.saved, row.frame, row.monitors, area)), text(row.expected))
            << row.name;
    }
}

TEST(WindowPlacementTest, CentredWindowsStayInsideTheirArea)
{
    EXPECT_EQ(text(WindowPlacement::centred(Size{500, 480}, laptop.available)), text(Rect{433, 160, 500, 480}));
    // Taller than the 737 available, so the top is held at 31 and the overflow goes off the
    // bottom, keeping the title bar in view.
    EXPECT_EQ(text(WindowPlacement::centred(Size{500, 900}, laptop.available)), text(Rect{433, 31, 500, 900}));
    // The last argument lifts the window above the middle: 31 + (737 - 545) / 2 = 127, less 40 is
    // 87.
    EXPECT_EQ(text(WindowPlacement::centred(Size{440, 545}, laptop.available, 40)), text(Rect{463, 87, 440, 545}));
}

TEST(WindowPlacementTest, AreasComeFromTheMonitorAskedForElseTheFirst)
{
    // The laptop holds the origin but comes second, so the fallback checked below is the first in
    // the list, not the monitor at (0, 0).
    const std::vector<WindowPlacement::Monitor> two{leftOfLaptop, laptop};
    EXPECT_EQ(text(WindowPlacement::area(1, two)), text(laptop.available));
    EXPECT_EQ(text(WindowPlacement::area(std::nullopt, two)), text(leftOfLaptop.available));
    // An index past the end is treated like no request.
    EXPECT_EQ(text(WindowPlacement::area(5, two)), text(leftOfLaptop.available));
    EXPECT_EQ(text(WindowPlacement::area(std::nullopt, {})), text(Rect{0, 0, 1200, 800}));
    // Monitor bounds include the left and top edges and exclude the right and bottom ones: x = -1
    // is still the left monitor, 1365 is the laptop's last column and 1366 is outside.
    EXPECT_EQ(WindowPlacement::monitorAt(Point{-1, 10}, two), std::optional<std::size_t>(0));
    EXPECT_EQ(WindowPlacement::monitorAt(Point{1365, 767}, two), std::optional<std::size_t>(1));
    EXPECT_FALSE(WindowPlacement::monitorAt(Point{1366, 10}, two).has_value());
}

TEST(WindowPlacementTest, TheClientAreaSitsInsideItsFrame)
{
    // The third value is the top one, the title bar: y goes from 31 to 51, and the height loses 20
    // + 1, from 537 to 516.
    const WindowPlacement::Extents openbox{1, 1, 20, 1};
    const Rect frame{492, 31, 382, 537};
    EXPECT_EQ(text(WindowPlacement::client(frame, openbox)), text(Rect{493, 51, 380, 516}));
    // frame() must undo client() exactly, or a window saved and restored repeatedly would drift.
    EXPECT_EQ(text(WindowPlacement::frame(WindowPlacement::client(frame, openbox), openbox)), text(frame));
}

struct StrutRow {
    const char* name;
    std::vector<Rect> monitors;
    // The box around all the monitors; strips are measured from its edges, not from a monitor's.
    Size desktop;
    std::vector<WindowPlacement::Strut> struts;
    // One rectangle for the whole desktop. It narrows the result only when there is a single
    // monitor, as it cannot tell which of several a bar is on.
    std::optional<Rect> workArea;
    std::vector<Rect> expected;
};

// width is the strip's thickness down from the desktop's top; from and to are its first and last
// columns, both included, so 0 to 1365 covers 1366 pixels.
WindowPlacement::Strut top(double width, double from, double to)
{
    WindowPlacement::Strut strut;
    strut.top = width;
    strut.topStartX = from;
    strut.topEndX = to;
    return strut;
}

// The thickness counts up from the desktop's bottom edge. On the 800-high desktop a 62-pixel dock
// starts at y 738, so the 768-high monitor loses only 30.
WindowPlacement::Strut bottom(double width, double from, double to)
{
    WindowPlacement::Strut strut;
    strut.bottom = width;
    strut.bottomStartX = from;
    strut.bottomEndX = to;
    return strut;
}

// A strip must overlap a monitor both across and down to shrink it. One ending at column 1279
// misses the monitor starting at 1280, and a 30-pixel top panel never reaches the stacked monitor
// at y 1080. A 50-pixel right dock starts at 2646 - 50 = 2596, leaving the right monitor 2596 -
// 1280 = 1316 wide.
TEST(WindowPlacementTest, EachMonitorLosesOnlyTheStripsThatReachIntoIt)
{
    const std::vector<Rect> laptopOnly{Rect{0, 0, 1366, 768}};
    const std::vector<Rect> sideBySide{Rect{0, 0, 1280, 800}, Rect{1280, 0, 1366, 768}};
    // The widths add up, 1280 + 1366, while the height is the taller monitor's, which leaves 32
    // rows of desktop below the shorter one.
    const Size wide{2646, 800};
    const std::vector<Rect> stacked{Rect{0, 0, 1920, 1080}, Rect{0, 1080, 1920, 1080}};
    const std::vector<StrutRow> rows{
        {"one monitor, a panel along the top",
         laptopOnly,
         Size{1366, 768},
         {top(31, 0, 1365)},
         Rect{0, 31, 1366, 737},
         {Rect{0, 31, 1366, 737}}},
        {"one monitor: the work area counts too",
         laptopOnly,
         Size{1366, 768},
         {},
         Rect{0, 40, 1366, 700},
         {Rect{0, 40, 1366, 700}}},
        {"one monitor, no work area",
         laptopOnly,
         Size{1366, 768},
         {bottom(40, 0, 1365)},
         std::nullopt,
         {Rect{0, 0, 1366, 728}}},
        {"a bar on the right monitor only; the desktop's work area says nothing of the left one",
         sideBySide,
         wide,
         {top(31, 1280, 2645)},
         Rect{0, 31, 2646, 769},
         {Rect{0, 0, 1280, 800}, Rect{1280, 31, 1366, 737}}},
        {"bars of their own on each monitor",
         sideBySide,
         wide,
         {top(21, 0, 1279), top(31, 1280, 2645)},
         Rect{0, 31, 2646, 769},
         {Rect{0, 21, 1280, 779}, Rect{1280, 31, 1366, 737}}},
        {"a bottom dock on the shorter monitor reaches up from the desktop's edge",
         sideBySide,
         wide,
         {bottom(62, 1280, 2645)},
         std::nullopt,
         {Rect{0, 0, 1280, 800}, Rect{1280, 0, 1366, 738}}},
        {"a dock along the whole left edge",
         sideBySide,
         wide,
         {WindowPlacement::Strut::alongWholeEdges(48, 0, 0, 0, wide)},
         std::nullopt,
         {Rect{48, 0, 1232, 800}, Rect{1280, 0, 1366, 768}}},
        {"a dock along the right edge",
         sideBySide,
         wide,
         {WindowPlacement::Strut::alongWholeEdges(0, 50, 0, 0, wide)},
         std::nullopt,
         {Rect{0, 0, 1280, 800}, Rect{1280, 0, 1316, 768}}},
        {"stacked: a top panel does not reach the lower monitor",
         stacked,
         Size{1920, 2160},
         {top(30, 0, 1919)},
         Rect{0, 30, 1920, 2130},
         {Rect{0, 30, 1920, 1050}, Rect{0, 1080, 1920, 1080}}},
        {"a strip ending where a monitor starts misses it",
         sideBySide,
         wide,
         {top(31, 0, 1279)},
         std::nullopt,
         {Rect{0, 31, 1280, 769}, Rect{1280, 0, 1366, 768}}},
    };
    for (const StrutRow& row : rows)
        EXPECT_EQ(text(WindowPlacement::availableAreas(row.monitors, row.desktop, row.struts, row.workArea)),
                  text(row.expected))
            << row.name;
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
