#pragma once

// What a window of ours asks of the desktop's window manager beyond Qt's
// window flags.
//
// A window with a title bar and a close button only (the composer, the
// settings window) has Qt's flags Qt::Window | Qt::CustomizeWindowHint |
// Qt::WindowTitleHint | Qt::WindowCloseButtonHint, which Qt's xcb platform
// turns into Motif hints without the minimise and maximise functions and
// decorations. Most window managers take them (xfwm4 draws a title and a
// close button). Openbox reads only the title, border and handle from
// them and keeps its minimise and maximise buttons for every normal,
// dialog and utility window; it drops both for a toolbar. Under Openbox
// such a window therefore says it is a toolbar first and a normal window
// second (_NET_WM_WINDOW_TYPE), which every other window manager would read
// differently, so it says so under Openbox only.
//
// Where a window is minimised all the same (a window manager's key, a
// pager, a client's request), or was left on another workspace, the next
// request for it brings it back: bringToUser().
//
// Main thread only. Off X11 both do only what Qt does.

class QWidget;

namespace vantrel {

// Before `window` (a top-level widget with the flags above) is first shown.
void askForTitleAndCloseOnly(QWidget& window);

// Brings `window` (shown) to the user: out of its minimised state, onto the
// workspace the user is on (a window on every workspace stays there),
// raised and active.
void bringToUser(QWidget& window);

} // namespace vantrel
