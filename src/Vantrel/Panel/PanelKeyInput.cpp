#include "Vantrel/Panel/PanelKeyInput.h"

#include <QKeyEvent>

namespace vantrel {

PanelKeyMap::Input panelKeyInput(int key, Qt::KeyboardModifiers modifiers)
{
    using KeyCode = PanelKeyMap::KeyCode;
    PanelKeyMap::Input input;
    int raw = 0;
    if (modifiers & Qt::ShiftModifier)
        raw |= PanelKeyMap::Modifiers::shift.rawValue;
    if (modifiers & Qt::MetaModifier)
        raw |= PanelKeyMap::Modifiers::control.rawValue;
    if (modifiers & Qt::AltModifier)
        raw |= PanelKeyMap::Modifiers::option.rawValue;
    if (modifiers & Qt::ControlModifier)
        raw |= PanelKeyMap::Modifiers::command.rawValue;
    input.modifiers = PanelKeyMap::Modifiers{raw};
    const bool shift = modifiers & Qt::ShiftModifier;

    switch (key) {
    case Qt::Key_Return:
        input.keyCode = KeyCode::returnKey;
        input.characters = "\r";
        return input;
    case Qt::Key_Enter:
        input.keyCode = KeyCode::keypadEnter;
        input.characters = "\x03";
        return input;
    case Qt::Key_Tab:
        input.keyCode = KeyCode::tab;
        input.characters = "\t";
        return input;
    case Qt::Key_Backtab: // Shift+Tab
        input.keyCode = KeyCode::tab;
        input.characters = "\t";
        input.modifiers = input.modifiers | PanelKeyMap::Modifiers::shift;
        return input;
    case Qt::Key_Space:
        input.keyCode = KeyCode::space;
        input.characters = " ";
        return input;
    case Qt::Key_Backspace:
        input.keyCode = KeyCode::deleteKey;
        input.characters = "\x7f";
        return input;
    case Qt::Key_Delete:
        input.keyCode = KeyCode::forwardDelete;
        return input;
    case Qt::Key_Escape:
        input.keyCode = KeyCode::escape;
        input.characters = "\x1b";
        return input;
    case Qt::Key_Left:
        input.keyCode = KeyCode::left;
        return input;
    case Qt::Key_Right:
        input.keyCode = KeyCode::right;
        return input;
    case Qt::Key_Down:
        input.keyCode = KeyCode::down;
        return input;
    case Qt::Key_Up:
        input.keyCode = KeyCode::up;
        return input;
    default:
        break;
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        const char base = static_cast<char>('a' + (key - Qt::Key_A));
        input.characters = std::string(1, shift ? static_cast<char>(base - 'a' + 'A') : base);
    } else if (key >= 0x20 && key < 0x7f) {
        input.characters = std::string(1, static_cast<char>(key));
    }
    return input;
}

PanelKeyMap::Input panelKeyInput(const QKeyEvent& event)
{
    return panelKeyInput(event.key(), event.modifiers());
}

} // namespace vantrel
