/*
 * Filters the application's key presses and decides, for those aimed at one window, whether to run
 * the action, swallow the press or let it on.
 */
#include "Vantrel/Shell/ReturnKey.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace vantrel {

ReturnKey::ReturnKey(QWidget& window, std::function<void()> action)
    : QObject(&window), window_(&window), action_(std::move(action))
{
    qApp->installEventFilter(this);
}

ReturnKey::~ReturnKey()
{
    qApp->removeEventFilter(this);
}

bool ReturnKey::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !window_)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
        return false;
    // The keypad's Enter carries KeypadModifier, so it is masked out along with Shift; Ctrl, Alt
    // or Meta still lets the press through.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    // The filter also sees the press on its way to the QWindow, which is no QWidget; failing the
    // cast there keeps the action from running twice.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (modifiers != Qt::NoModifier || !widget || widget->window() != window_)
        return false;
    if (action_) {
        action_();
        return true;
    }
    const auto* button = qobject_cast<QAbstractButton*>(widget);
    return button && button->isCheckable();
}

} // namespace vantrel
