#pragma once

// The desktop's two kinds of pixels: the X server's device pixels, and Qt's
// logical pixels, which are device pixels divided by the screen's device
// pixel ratio (QT_SCALE_FACTOR and its kin). Qt keeps each screen's top-left
// corner where it is and divides its size, so a point maps through the
// screen that holds it.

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
};

} // namespace vantrel
