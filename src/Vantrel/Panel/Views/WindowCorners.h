#pragma once

// How our frameless windows draw their outline. A window with rounded
// corners (or a soft shadow round it) has see-through pixels, and only a
// compositing manager blends those with what lies below: without one the X
// server shows them black. So a window is rounded, and its background may be
// slightly see-through, only while a compositing manager runs; otherwise it
// is a plain opaque rectangle, as the panel's own window always is.
//
// Main thread only.

#include <QtGlobal>

namespace vantrel {

struct WindowCorners {
    // The outline a window draws with.
    struct Shape {
        qreal radius = 0;         // of the corners; 0: square
        bool translucent = false; // may the background be see-through
        friend bool operator==(const Shape&, const Shape&) = default;
    };

    // Whether a compositing manager runs: on X11, whether the selection
    // _NET_WM_CM_S<screen> has an owner (asked of the X server each time:
    // one small round trip, made when a window is built). Other platforms
    // (Wayland, the offscreen one) always blend.
    static bool compositing();

    // The shape for a window whose corners are `radius` round.
    static Shape shape(qreal radius, bool compositing) { return compositing ? Shape{radius, true} : Shape{0, false}; }
};

} // namespace vantrel
