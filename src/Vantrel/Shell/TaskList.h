#pragma once

// Keeps a window of ours out of the desktop's task list and pager: the
// drop-down panel belongs to the tray item, not among the windows a person
// switches between. On X11 the window carries _NET_WM_STATE_SKIP_TASKBAR
// and _NET_WM_STATE_SKIP_PAGER from the moment the window manager first
// sees it mapped (Qt's xcb platform sets neither, whatever the window's
// flags; popups and tooltips bypass the window manager and need nothing).
// A window manager drops the state of a window that is withdrawn, so the
// call belongs before every show(). Elsewhere it does nothing.
//
// Main thread only.

class QWidget;

namespace vantrel {

// Before `window` (a top-level widget) is shown.
void keepOutOfTaskList(QWidget& window);

} // namespace vantrel
