#pragma once

// Turns a Qt key press into the keyboard map's platform-neutral input.
// Modifiers: Ctrl is Command, Alt is Option, Super (Meta) is Control, Shift
// is Shift; the keypad modifier is ignored. Characters come from the key and
// Shift, never from the event text (Ctrl turns that into a control character).

#include "CalendarCore/Planning/PanelKeyMap.h"

#include <QKeySequence>
#include <QString>
#include <Qt>

#include <optional>
#include <string>
#include <string_view>

class QKeyEvent;

namespace vantrel {

PanelKeyMap::Input panelKeyInput(int key, Qt::KeyboardModifiers modifiers);
PanelKeyMap::Input panelKeyInput(const QKeyEvent& event);

// The shortcut that shows a key of the keyboard map in a menu, with the same
// modifiers mapped back (Command is Ctrl); empty for a key Qt has no code of.
QKeySequence panelKeySequence(const PanelKeyMap::Key& key);

// A key of the keyboard map as the panel writes it in a tooltip or a menu
// item's title: the desktop's text of its shortcut ("Ctrl+Shift+T",
// "Space", "Backspace"), arrows drawn as arrows ("Alt+←").
QString panelKeyText(const PanelKeyMap::Key& key);

// What a control does, followed by the key of the panel's command that does
// the same ("Next month (Alt+→)"); the words alone when no key gives it.
QString withPanelKey(const QString& words, const PanelKeyMap::Command& command);
QString withPanelKey(const QString& words, PanelKeyMap::Command::Kind kind);

// One token of the debug key script: modifier words ("cmd", "opt", "ctrl",
// "shift") joined to a key by "-" ("cmd-shift-t"), the key a named one
// ("tab", "left", "right", "up", "down", "space", "return", "esc", "delete")
// or a single character; "-" alone is the minus key. An upper-case letter
// adds Shift. None for anything else.
std::optional<PanelKeyMap::Input> debugKeyInput(std::string_view token);

// The keyboard map's answer in the debug log's words: "unhandled",
// "consumed", or the command's name with its amount ("moveDays(3)").
std::string debugResultText(const PanelKeyMap::Result& result);

} // namespace vantrel
