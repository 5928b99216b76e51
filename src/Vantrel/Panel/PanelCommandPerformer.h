#pragma once
// Runs the panel's commands. However a command is asked for (its key, the
// gear menu, a button of the month header), the asker hands the same
// command value to the one performer, the panel's key commands
// (PanelKeyCommands), so each command has one route: a new command is a
// kind in PanelKeyMap, its key in the map's table, and its branch in
// PanelKeyCommands::perform; a control that offers it performs that kind.
// Main thread only.

#include "CalendarCore/Planning/PanelKeyMap.h"

namespace vantrel {

class PanelCommandPerformer {
public:
    virtual ~PanelCommandPerformer() = default;
    // Runs `command` as its key would, with the panel's keyboard focus where it is.
    virtual void perform(const PanelKeyMap::Command& command) = 0;
};

} // namespace vantrel
