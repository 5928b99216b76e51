#pragma once
// The roles assistive technology reads for Vantrel's plain windows and
// boxes. Qt names a window made of a plain QWidget a client area (AT-SPI's
// "filler") and every QFrame a border (AT-SPI's "frame", a top-level
// window's role): a screen reader then takes a section box for the window,
// finds it inactive and drops the focus events inside it. Here a window is
// a window (a popup, such as a popover, a dialog) and a box a grouping
// (AT-SPI's "panel"); a line drawn by a QFrame is a separator. Qt leaves
// popup windows out of the application's children: a shown popover (a
// dialog) is among them here, so a reader finds the window it is focused in. While
// it is shown, no other window is the active one (the popover is), so a
// reader does not announce the window under it over the popover.
//
// Install before the first query for a widget: Qt keeps the first interface
// it makes. Each window class calls install() in its constructor. Main
// thread only.

class QAccessibleInterface;
class QObject;
class QString;

namespace vantrel {

struct AccessibleRoles {
    // Installs the factory once per process.
    static void install();
    static QAccessibleInterface* factory(const QString& className, QObject* object);
};

} // namespace vantrel
