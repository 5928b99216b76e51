#pragma once

// The application's main menu: the application menu with Quit, File with
// Close Window, Edit with the standard editing commands. Linux has no
// global menu bar, so the menu's actions are added to each Vantrel window
// (addTo) and their shortcuts act there: Command is Ctrl. Editing commands
// go to the focused widget (its undo, redo, cut, copy, paste and selectAll
// slots, as line and text edits have), undo and redo falling back to the
// window's own undo/redo slots when the focused widget has none.

#include <QMenuBar>

#include <memory>

class QWidget;

namespace vantrel {

class MainMenu {
public:
    MainMenu() = delete;

    // A new menu tree, built afresh on every call; the caller owns it.
    static std::unique_ptr<QMenuBar> make(const QString& appName);

    // Adds every command of the menu to the window, so its shortcuts work
    // while the window is active. The menu must outlive the window's use.
    static void addTo(QWidget& window, const QMenuBar& menu);
};

} // namespace vantrel
