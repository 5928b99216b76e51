#pragma once

// The panel's key commands. While the panel shows, an application-wide event
// filter (the key monitor) hands every key press in the panel's window to
// handleKey, once (the first delivery; Qt passes unaccepted keys on to the
// parents). An open detail or go-to-date popover takes its keys first; the
// rest goes through the keyboard map with the focus area (the quick-entry
// field when a text field has the focus), and a command runs through
// perform. The panel's controls perform their commands here too
// (PanelCommandPerformer): one route per command, whoever asks for it. A repeat count typed as digits lapses three seconds after the
// last key.
//
// Focus moves between the areas that are available (the field with quick
// entry and calendar access, the agenda with focusable rows, the strip
// with time zones); Escape closes one thing at a time: the field's text,
// a popover, the field's focus, the strip's offset, then the panel.
//
// A debug run's key script (VANTREL_PANEL_KEYS) plays its tokens through the
// same map, once, after the panel first shows, and logs each result.
//
// Owned by the panel's controller, whose window, model, actions, views and
// item actions the commands use. Main thread only. Deferred work goes
// through the main executor and holds this object weakly.

#include "CalendarCore/Planning/PanelKeyMap.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/UndoManager.h"
#include "Vantrel/Panel/PanelCommandPerformer.h"

#include <QObject>

#include <cstddef>
#include <string>
#include <vector>

class QKeyEvent;

namespace vantrel {

class PanelActions;
class PanelController;
class PanelModel;
struct DayItem;

class PanelKeyCommands final : public QObject, public PanelCommandPerformer {
    Q_OBJECT
public:
    struct Dependencies {
        PanelController& controller;
        Executor& main;
        // The application-wide undo stack (Undo/Redo in the Edit actions).
        UndoManager& undo;
        // A debug run's key script, played once after the panel first shows; empty: none.
        std::string debugKeys;
    };

    explicit PanelKeyCommands(Dependencies dependencies);
    ~PanelKeyCommands() override;

    // The key monitor: from a show to the next hide. The show also drops a
    // pending repeat count.
    void panelShown();
    void panelHidden();

    // Keys: true when consumed.
    bool handleKey(QKeyEvent& event);
    void perform(const PanelKeyMap::Command& command, PanelKeyMap::Focus focus);
    // A command from a control of the panel: as from its key, in the focus area.
    void perform(const PanelKeyMap::Command& command) override;
    PanelKeyMap::Focus effectiveFocus() const;
    const PanelKeyMap& keyMap() const { return keyMap_; }

    // Plays the debug key script once (at the end of a show).
    void runDebugScriptIfNeeded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The focus area keys act in: the quick-entry field while a text field has the focus.
    PanelKeyMap::Focus keyFocus() const;
    // The desktop's menu keys, which the key map leaves to the focused
    // control: true when one opened a menu.
    bool openMenuForKey(const QKeyEvent& event, PanelKeyMap::Focus focus);
    void scheduleRepeatClear();
    // perform() by groups of commands.
    void moveSelection(const PanelKeyMap::Command& command);
    void changeView(const PanelKeyMap::Command& command);
    void moveKeyFocus(PanelKeyMap::Command::Kind kind, PanelKeyMap::Focus focus);
    void runPanelCommand(PanelKeyMap::Command::Kind kind);
    void actOnAgenda(const PanelKeyMap::Command& command);
    void activateFocusedRow();
    void undoOrRedo(PanelKeyMap::Command::Kind kind);
    void escape(PanelKeyMap::Focus focus);
    void moveFocus(bool forward, PanelKeyMap::Focus from);
    void setFocus(PanelKeyMap::Focus focus);
    bool isAvailable(PanelKeyMap::Focus focus) const;
    const DayItem* focusedItem() const;
    PanelModel& model() const;
    PanelActions& actions() const;
    void runDebugTokens(std::vector<std::string> tokens, std::size_t next);

    PanelController& controller_;
    Executor& main_;
    UndoManager& undo_;
    std::string debugKeys_;
    bool debugScriptRan_ = false;
    PanelKeyMap keyMap_;
    Executor::TaskId repeatClear_ = 0;
    bool monitorInstalled_ = false;
    LifetimeGuard guard_;
};

} // namespace vantrel
