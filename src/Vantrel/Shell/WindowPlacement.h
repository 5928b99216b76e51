#pragma once

// Where Vantrel puts its windows on the desktop, as plain geometry. The rule
// lives here, for every window that Vantrel places (the composer, the
// settings window, the welcome panel, toasts):
// - a placed window keeps its whole frame, title bar included, inside the
//   available area of its monitor (the monitor less the desktop's panels);
// - a window that comes back to a saved place comes back exactly there; a
//   saved place that would not fit moves inside;
// - a window opened from the panel opens on the panel's monitor.
// And the desktop's part of it: each monitor's available area from the
// docks' reserved strips (on X11 the work area is one rectangle for the whole
// desktop, which says nothing about a second monitor).
//
// Rectangles are y-down, in the desktop's logical pixels (Qt's), except the
// strips and monitors of availableAreas(), which are in the X server's device
// pixels. WindowPlacer reads the desktop and applies the frames.

#include "CalendarCore/Support/Geometry.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace vantrel {

struct WindowPlacement {
    // One monitor: its whole rectangle and the part windows may use.
    struct Monitor {
        Rect frame;
        Rect available;
        friend constexpr bool operator==(const Monitor&, const Monitor&) = default;
    };

    // The frame the window manager draws around a window's client area
    // (_NET_FRAME_EXTENTS): its width on each side.
    struct Extents {
        double left = 0;
        double right = 0;
        double top = 0;
        double bottom = 0;
        friend constexpr bool operator==(const Extents&, const Extents&) = default;
    };

    // The client area inside a frame, and the frame around a client area.
    static Rect client(const Rect& frame, const Extents& extents);
    static Rect frame(const Rect& client, const Extents& extents);

    // The frame moved, not resized, so that it lies inside the area. A frame
    // larger than the area keeps its top-left corner inside: the title bar
    // and the window's start stay reachable.
    static Rect inside(const Rect& frame, const Rect& area);

    // The first monitor whose whole rectangle holds the point.
    static std::optional<std::size_t> monitorAt(const Point& point, const std::vector<Monitor>& monitors);

    // The available area a window opens in: that of the monitor asked for
    // (the panel's, for windows opened from it), else of the first monitor;
    // 1200 x 800 at the origin when there is no monitor.
    static Rect area(std::optional<std::size_t> monitor, const std::vector<Monitor>& monitors);

    // A frame of the size centred in the area (to whole pixels, as Qt
    // centres rectangles), `raise` above the middle, then inside it.
    static Rect centred(Size frameSize, const Rect& area, double raise = 0);

    // A window that remembers its place (the frame's top-left corner): there
    // when the corner lies in a monitor's available area, else centred 40
    // above the middle of `area`; then inside the available area of the
    // monitor under its top-left corner (`area` when none is).
    static Rect restored(const std::optional<Point>& savedTopLeft, Size frameSize, const std::vector<Monitor>& monitors,
                         const Rect& area);

    // A dock's reserved strips along the edges of the whole desktop
    // (_NET_WM_STRUT_PARTIAL: the width of each strip and the span it covers
    // along its edge, ends included), in device pixels.
    struct Strut {
        double left = 0;
        double right = 0;
        double top = 0;
        double bottom = 0;
        double leftStartY = 0;
        double leftEndY = 0;
        double rightStartY = 0;
        double rightEndY = 0;
        double topStartX = 0;
        double topEndX = 0;
        double bottomStartX = 0;
        double bottomEndX = 0;
        // The older _NET_WM_STRUT: strips along the whole edges.
        static Strut alongWholeEdges(double left, double right, double top, double bottom, Size desktop);
    };

    // Each monitor's available area: the monitor less the strips that reach
    // into it (a strip reserves its width from the desktop's edge, over its
    // span). With one monitor, also within the desktop's work area when one
    // is given. All in device pixels; `desktop` is the whole desktop's size.
    static std::vector<Rect> availableAreas(const std::vector<Rect>& monitors, Size desktop,
                                            const std::vector<Strut>& struts,
                                            const std::optional<Rect>& workArea = std::nullopt);
};

} // namespace vantrel
