#pragma once

// What the X server shows of a window between a change of it and the
// application's next drawing of it. Without a compositing manager it shows
// the window's own pixels at once: the part a change uncovers is filled
// with the window's background pixel (none by default, so whatever was on
// the screen there stays). A window whose own background is not the default
// one tells the X server so here; the frames before its next drawing then
// show its own background.
//
// A window can also show only a part of itself (the X shape extension): the
// rest of it is neither drawn on the screen nor takes the pointer, which
// goes to whatever lies below. A window that changes the part it shows,
// rather than its size, is never resized by the window manager, so nothing
// of it is moved, cut off or left to the window manager's frame meanwhile.
//
// On other platforms (Wayland, the offscreen one) these do nothing: there the
// compositor shows only whole frames the application drew. Main thread only.

#include <QColor>
#include <QWidget>

#include <optional>

namespace vantrel {

struct WindowSurface {
    // The colour the X server fills uncovered parts of the window with.
    // Creates the window's native window when it has none yet.
    static void setBackground(QWidget& window, const QColor& colour);
    // Whether the window can show a part of itself (on X11 with the shape
    // extension: one round trip to ask the X server). Creates the window's
    // native window there when it has none yet.
    static bool canShowPart(QWidget& window);
    // Shows only `part` of the window (in its own coordinates) and lets the
    // pointer through elsewhere; none: the whole window. Does nothing where
    // canShowPart is false.
    static void showPart(QWidget& window, const std::optional<QRect>& part);
    // Moves what the window shows in `rect` (its own coordinates) by `dy`
    // on the X server itself, at once: a window whose content is about to
    // move shows it in its new place before the application has drawn it
    // there. Only what shows is copied: where `rect` is not shown, the X
    // server fills the destination with the window's background. Does
    // nothing elsewhere than on X11.
    static void moveShown(QWidget& window, const QRect& rect, int dy);
};

} // namespace vantrel
