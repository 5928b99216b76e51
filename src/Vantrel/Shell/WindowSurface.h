#pragma once

// What the X server shows of a window between a change of its size and the
// application's next drawing of it. Without a compositing manager it shows
// the window's own pixels at once: the part a resize uncovers is filled
// with the window's background pixel (none by default, so whatever was on
// the screen there stays), and the old contents keep their place against
// the window's bit gravity corner (top left by default). A window that
// grows or shrinks against another edge, or whose own background is not
// the default one, tells the X server so here; the frames before its next
// drawing then show its own background and its contents where they were.
//
// On other platforms (Wayland, the offscreen one) these do nothing: there the
// compositor shows only whole frames the application drew. Main thread only.

#include <QColor>
#include <QWidget>

namespace vantrel {

struct WindowSurface {
    // The colour the X server fills uncovered parts of the window with.
    // Creates the window's native window when it has none yet.
    static void setBackground(QWidget& window, const QColor& colour);
    // The edge the window's contents stay against while its size changes:
    // Qt::TopEdge or Qt::BottomEdge (the left edge stays in both).
    // Creates the window's native window when it has none yet.
    static void keepContentsAgainst(QWidget& window, Qt::Edge edge);
    // Asks for the shown window's new frame (x, y, width and height in one
    // request) without telling Qt first: Qt lays the window out and draws
    // it when the X server reports the new geometry, so that what it draws
    // always has the size the window has on the screen (told first, Qt
    // draws for the new size into the window of the old one until the
    // window manager has resized it). False where this is not done (not on
    // X11, or no native window yet): then set the geometry through Qt.
    static bool requestGeometry(QWidget& window, const QRect& frame);
};

} // namespace vantrel
