#pragma once

// The desktop's two kinds of pixels: the X server's device pixels, and Qt's
// logical pixels, which are device pixels divided by the screen's device
// pixel ratio (QT_SCALE_FACTOR and its kin). Qt keeps each screen's top-left
// corner where it is and divides its size, so a point maps through the
// screen that holds it.
//
// Also the point a tray host passes with a click (StatusNotifierItem's
// Activate(x, y)): hosts send it in their own pixels, which are device
// pixels for a host that is not scaled and device pixels divided by the
// host's scale for one that is (a GTK host under GDK_SCALE=2 sends half the
// device coordinates). The host's scale is not told; the pointer, which is
// on the item at the click, tells it.

#include "CalendarCore/Support/Geometry.h"

#include <optional>
#include <vector>

namespace vantrel {

struct DevicePixels {
    struct Screen {
        Rect device;  // the screen in device pixels
        Rect logical; // the same screen in logical pixels
        double ratio = 1;
        friend constexpr bool operator==(const Screen&, const Screen&) = default;
    };

    // Through the screen that holds the point (else the first one); the
    // point itself without screens.
    static Point toLogical(const Point& device, const std::vector<Screen>& screens);
    static Point toDevice(const Point& logical, const std::vector<Screen>& screens);
    // A rectangle through the screen that holds its top-left corner, or
    // through the one given.
    static Rect toLogical(const Rect& device, const std::vector<Screen>& screens);
    static Rect toLogical(const Rect& device, const Screen& screen);

    // A tray host's click point in logical pixels. Taken as device pixels,
    // unless one of the usual scales (1, 1.25, ... 4, and the screens'
    // ratios) puts it near the pointer's device position (within
    // `pointerReach` device pixels, the size of a large tray item): then the
    // nearest such scale is the host's.
    static constexpr double pointerReach = 64;
    static Point hostToLogical(const Point& host, const std::optional<Point>& pointerDevice,
                               const std::vector<Screen>& screens);
};

} // namespace vantrel
