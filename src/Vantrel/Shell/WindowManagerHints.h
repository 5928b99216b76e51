#pragma once

// Bringing a window of ours back to the user.
//
// A window with a title bar and a close button only (the composer, the
// settings window) has Qt's flags Qt::Window | Qt::CustomizeWindowHint |
// Qt::WindowTitleHint | Qt::WindowCloseButtonHint, which Qt's xcb platform
// turns into Motif hints without the minimise and maximise functions and
// decorations: that is how a client asks for exactly a title and a close
// button. Most window managers take them (xfwm4 draws a title and a close
// button). Openbox reads only the title, border and handle from them and
// keeps its minimise and maximise buttons for every normal window. (It
// drops both for a toolbar, but it neither focuses a toolbar it maps nor
// keeps the keyboard in one clicked into: no window to type in may say it
// is one.)
//
// So where a window is minimised all the same (Openbox's button, a
// window manager's key, a pager, a client's request), or was left on
// another workspace, the next request for it brings it back:
// bringToUser().
//
// Main thread only. Off X11 it does only what Qt does.

class QWidget;

namespace vantrel {

// Brings `window` (shown) to the user: out of its minimised state, onto the
// workspace the user is on (a window on every workspace stays there),
// raised and active.
void bringToUser(QWidget& window);

} // namespace vantrel
