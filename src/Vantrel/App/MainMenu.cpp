/*
 * Builds a menu bar whose actions carry both a shortcut and a callable, then lets windows share
 * those same actions. Edit actions name a slot as text and look it up at trigger time on whatever
 * widget has the focus, so the menu needs no knowledge of widget classes.
 */
#include "Vantrel/App/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWidget>

#include <functional>
#include <string>
#include <utility>

namespace vantrel {

namespace {

// Calls the slot on the focused widget, else (undo, redo) on its window.
void sendToFocus(const char* slot, bool windowFallback)
{
    QWidget* focus = QApplication::focusWidget();
    // indexOfSlot() matches full signatures, so "undo" is looked up as "undo()", while
    // invokeMethod() takes the bare name. Checking first lets a widget without the slot fall
    // through to the window.
    if (focus != nullptr &&
        focus->metaObject()->indexOfSlot(QMetaObject::normalizedSignature((std::string(slot) + "()").c_str())) >= 0) {
        QMetaObject::invokeMethod(focus, slot);
        return;
    }
    // With no focused widget, the active window is tried instead. For cut, copy, paste and select
    // all the fallback is off, so nothing happens.
    QWidget* window = focus != nullptr ? focus->window() : QApplication::activeWindow();
    if (windowFallback && window != nullptr &&
        window->metaObject()->indexOfSlot((std::string(slot) + "()").c_str()) >= 0)
        QMetaObject::invokeMethod(window, slot);
}

QAction* addCommand(QMenu& menu, const QString& title, const QKeySequence& keys, std::function<void()> run)
{
    QAction* action = menu.addAction(title);
    action->setShortcut(keys);
    // The action is shared by several windows; this context makes it answer only in the active
    // one.
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, action, [run = std::move(run)] { run(); });
    return action;
}

} // namespace

std::unique_ptr<QMenuBar> MainMenu::make(const QString& appName, ApplicationCommands& commands)
{
    auto bar = std::make_unique<QMenuBar>();
    bar->setObjectName(QStringLiteral("Main"));

    // The bar owns its menus and they own their actions, so destroying the bar also removes the
    // actions from the windows they were added to.
    QMenu* application = bar->addMenu(appName);
    addCommand(*application, QStringLiteral("Quit ") + appName, ApplicationCommands::quitKey,
               [&commands] { commands.quit(); });

    QMenu* file = bar->addMenu(QStringLiteral("File"));
    addCommand(*file, QStringLiteral("Close Window"), QKeySequence(Qt::CTRL | Qt::Key_W), [] {
        // An open popup comes first, otherwise the window beneath it would close.
        QWidget* window = QApplication::activePopupWidget();
        if (window == nullptr)
            window = QApplication::activeWindow();
        if (window != nullptr)
            window->close();
    });

    QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
    addCommand(*edit, QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z), [] { sendToFocus("undo", true); });
    addCommand(*edit, QStringLiteral("Redo"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
               [] { sendToFocus("redo", true); });
    edit->addSeparator();
    addCommand(*edit, QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), [] { sendToFocus("cut", false); });
    addCommand(*edit, QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), [] { sendToFocus("copy", false); });
    addCommand(*edit, QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), [] { sendToFocus("paste", false); });
    addCommand(*edit, QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A),
               [] { sendToFocus("selectAll", false); });
    return bar;
}

QList<QAction*> MainMenu::commands(const QMenuBar& menu)
{
    QList<QAction*> list;
    for (QAction* top : menu.actions()) {
        if (QMenu* submenu = top->menu()) {
            // Goes one level down only: entries of a nested submenu would be missed.
            for (QAction* action : submenu->actions()) {
                if (!action->isSeparator())
                    list.append(action);
            }
        }
    }
    return list;
}

void MainMenu::addTo(QWidget& window, const QMenuBar& menu)
{
    window.addActions(commands(menu));
}

} // namespace vantrel
