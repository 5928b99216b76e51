#pragma once

// The application's main menu: the application menu with Quit, File with
// Close Window, Edit with the standard editing commands. Quit is the
// application's command (ApplicationCommands::quit, which the tray item and
// the panel give too; the application delegate's quit(), the one way to quit).
// Linux has no global menu bar, so the menu's commands are added to each
// Vantrel window (the composer, the settings window, the welcome panel) and
// their shortcuts act there: Command is Ctrl. Editing commands go to the
// focused widget (its undo, redo, cut, copy, paste and selectAll slots, as
// line and text edits have), undo and redo falling back to the window's own
// undo/redo slots when the focused widget has none. Close Window closes the
// open popup, else the active window (a window that ignores its close event
// stays).
//
// The panel is the exception: it answers its own keys (its grid and agenda
// take Ctrl+Z, Ctrl+C and more; its menu has Quit with Ctrl+Q, which reaches
// the same quit; it has no close command) and its text fields edit by
// themselves; its go-to-date popover, a window of its own, gets the menu's
// commands.
//
// Main thread only.

#include "Vantrel/Shell/ApplicationCommands.h"

#include <QList>
#include <QMenuBar>

#include <memory>

class QAction;
class QWidget;

namespace vantrel {

class MainMenu {
public:
    MainMenu() = delete;

    // A new menu tree, built afresh on every call; the caller owns it. Its
    // Quit reaches `commands`, which outlive the menu.
    static std::unique_ptr<QMenuBar> make(const QString& appName, ApplicationCommands& commands);

    // Every command of the menu, in menu order, separators left out: what a
    // window adds (QWidget::addActions) to answer the menu's shortcuts while
    // it is active. The menu must outlive the windows' use.
    static QList<QAction*> commands(const QMenuBar& menu);

    // Adds commands(menu) to the window.
    static void addTo(QWidget& window, const QMenuBar& menu);
};

} // namespace vantrel
