#pragma once

// Turns a Qt key press into the keyboard map's platform-neutral input.
// Modifiers: Ctrl is Command, Alt is Option, Super (Meta) is Control, Shift
// is Shift; the keypad modifier is ignored. Characters come from the key and
// Shift, never from the event text (Ctrl turns that into a control character).

#include "CalendarCore/Planning/PanelKeyMap.h"

#include <Qt>

class QKeyEvent;

namespace vantrel {

PanelKeyMap::Input panelKeyInput(int key, Qt::KeyboardModifiers modifiers);
PanelKeyMap::Input panelKeyInput(const QKeyEvent& event);

} // namespace vantrel
