/*
 * Keeps the composer's bindings in one constant table and answers lookups in both directions by
 * scanning it from the top. A pressed key is first stripped of its keypad modifier, then compared
 * exactly, and a row can also be ruled out by the focused field. Because the reverse lookup stops
 * at a command's first row, reordering rows changes the text shown but not which keys work.
 */
#include "Vantrel/Composer/ComposerKeys.h"

#include <QKeySequence>

#include <algorithm>
#include <array>

namespace vantrel {

namespace {

using C = ComposerKeys::Command;
constexpr auto ctrl = Qt::ControlModifier;
constexpr auto shift = Qt::ShiftModifier;
constexpr auto meta = Qt::MetaModifier;
constexpr auto none = Qt::NoModifier;

// Return and Escape work alone or with Shift; Super+Tab with or without
// Shift (which some keyboards report as Backtab).
const std::array<ComposerKeys::Binding, 18> table{{
    {C::save, QKeyCombination(ctrl, Qt::Key_S)},
    {C::save, QKeyCombination(ctrl, Qt::Key_Return)},
    {C::save, QKeyCombination(ctrl, Qt::Key_Enter)},
    {C::save, QKeyCombination(none, Qt::Key_Return), true},
    {C::save, QKeyCombination(shift, Qt::Key_Return), true},
    {C::save, QKeyCombination(none, Qt::Key_Enter), true},
    {C::save, QKeyCombination(shift, Qt::Key_Enter), true},
    {C::cancel, QKeyCombination(ctrl, Qt::Key_Period)},
    {C::cancel, QKeyCombination(ctrl, Qt::Key_W)},
    {C::cancel, QKeyCombination(none, Qt::Key_Escape)},
    {C::cancel, QKeyCombination(shift, Qt::Key_Escape)},
    {C::deleteEvent, QKeyCombination(ctrl, Qt::Key_Delete)},
    {C::undo, QKeyCombination(ctrl, Qt::Key_Z)},
    {C::redo, QKeyCombination(ctrl | shift, Qt::Key_Z)},
    {C::toggleKind, QKeyCombination(meta, Qt::Key_Tab)},
    {C::toggleKind, QKeyCombination(meta | shift, Qt::Key_Tab)},
    {C::toggleKind, QKeyCombination(meta, Qt::Key_Backtab)},
    {C::toggleKind, QKeyCombination(meta | shift, Qt::Key_Backtab)},
}};

} // namespace

std::span<const ComposerKeys::Binding> ComposerKeys::keyTable()
{
    // The span views the table itself, which lives until the program ends, so callers may keep it.
    return table;
}

std::optional<ComposerKeys::Command> ComposerKeys::commandFor(QKeyCombination pressed, bool inTextArea)
{
    // Keypad Enter arrives with the keypad modifier, which no row carries; with it removed, Ctrl
    // and keypad Enter match the Ctrl+Enter row.
    const QKeyCombination key(pressed.keyboardModifiers() & ~Qt::KeypadModifier, pressed.key());
    const auto found = std::find_if(table.begin(), table.end(), [&](const Binding& binding) {
        // In a text area plain Return finds no row, while Ctrl+Return still saves.
        return binding.key == key && !(binding.outsideTextArea && inTextArea);
    });
    if (found == table.end())
        return std::nullopt;
    return found->command;
}

QString ComposerKeys::shownKey(Command command)
{
    const auto found =
        std::find_if(table.begin(), table.end(), [&](const Binding& binding) { return binding.command == command; });
    // Redo gives "Ctrl+Shift+Z"; a command without a row gives an empty string.
    return found == table.end() ? QString() : QKeySequence(found->key).toString(QKeySequence::PortableText);
}

} // namespace vantrel
