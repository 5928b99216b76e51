#pragma once

// The owner of the drop-down panel: a frameless tool window that stays on top,
// is skipped by the taskbar and pager, takes the keyboard when shown and hides
// when it stops being the active window (unless pinned, or while one of its
// popovers or menus is open). It places the window under the tray item (above
// it for a tray at the bottom of the screen), follows the content's planned
// height, routes keys through the panel's keyboard map and builds the day and
// row context menus.
//
// One file per concern: PanelController.cpp (the window and its life
// cycle), PanelControllerPlacement.cpp (placement and height),
// PanelControllerKeyCommands.cpp (keys) and PanelControllerMenus.cpp (menus
// and item actions); each begins with its part of the contract.
//
// Main thread only. Deferred work goes through the injected main executor and
// holds the controller weakly.

#include "CalendarCore/Planning/PanelKeyMap.h"
#include "CalendarCore/Planning/PanelPositioner.h"
#include "CalendarCore/Time/Instant.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/SettingsStore.h"
#include "Platform/Signal.h"
#include "Platform/UndoManager.h"
#include "Vantrel/Panel/Model/PanelModel.h"
#include "Vantrel/Panel/Model/PanelPlacement.h"
#include "Vantrel/Panel/PanelActions.h"
#include "Vantrel/Panel/PanelCommands.h"
#include "Vantrel/Panel/PanelQuickEntry.h"
#include "Vantrel/Panel/Views/AgendaContent.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QKeyEvent;

namespace vantrel {

class PanelController;

// The panel's window.
class CalendarPanel : public QWidget {
    Q_OBJECT
public:
    explicit CalendarPanel(PanelController& controller);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    PanelController& controller_;
};

class PanelController : public QObject, public AgendaInteraction {
    Q_OBJECT
public:
    struct Dependencies {
        PanelModel& model;
        SettingsStore& settings;
        Executor& main;
        // The application-wide undo stack (Undo/Redo in the Edit actions).
        UndoManager& undo;
        // A monotonic clock for the show/hide timing.
        std::function<Instant()> clock;
        // True when animations are to be skipped; empty: ReducedMotion::isOn.
        std::function<bool()> reduceMotion;
        // The screens in desktop order; empty: Qt's screen list.
        std::function<std::vector<PanelPlacement::Screen>()> screens;
        // The pointer; empty: QCursor::pos().
        std::function<std::optional<Point>()> pointer;
        // A debug run's key script (VANTREL_PANEL_KEYS), played once after
        // the panel first shows; empty: none.
        std::string debugKeys;
    };

    // What the panel's views answer for the controller: the detail and
    // go-to-date popovers, the day tooltip and the grid's cells. The panel's
    // view wiring (PanelViewWiring) answers in the application; while none is
    // set, no popover is open and nothing is shown.
    class Views {
    public:
        virtual ~Views() = default;
        virtual bool isDetailShown() const = 0;
        virtual bool isGoToDateShown() const = 0;
        // Keys for an open popover; true: consumed.
        virtual bool detailHandleKey(QKeyEvent& event) = 0;
        virtual bool goToDateHandleKey(QKeyEvent& event) = 0;
        virtual void closeDetail() = 0;
        virtual void closeGoToDate() = 0;
        virtual void hideTooltip() = 0;
        // Opens the detail popover at the row; `confirmDelete` opens it on its delete choice.
        virtual void showDetail(AgendaRow row, PanelEventDetail detail, bool confirmDelete) = 0;
        virtual void showGoToDate(DayDate initial) = 0;
        // Hovers the grid's cell of the day (the day tooltip follows); the
        // cell in screen coordinates, or none when the grid has no such cell.
        virtual std::optional<QRect> hoverDay(DayDate day) = 0;

    protected:
        Views() = default;
        Views(const Views&) = default;
        Views& operator=(const Views&) = default;
    };

    // Builds the root view over the model inside the panel.
    using RootViewFactory = std::function<QWidget*(PanelController&, QWidget* parent)>;

    explicit PanelController(Dependencies dependencies);
    ~PanelController() override;

    PanelModel& model() const { return model_; }
    // What the panel does to its items; PanelActionDefaults until set.
    PanelActions& actions() const { return *actions_; }
    // The application's commands; PanelCommandDefaults until set.
    PanelCommands& commands() const { return *commands_; }
    // The quick-entry field; none until set.
    PanelQuickEntry* quickEntry() const { return quickEntry_; }
    // Each outlives the controller.
    void setActions(PanelActions& actions) { actions_ = &actions; }
    void setCommands(PanelCommands& commands) { commands_ = &commands; }
    void setQuickEntry(PanelQuickEntry* quickEntry) { quickEntry_ = quickEntry; }
    CalendarPanel& panel() const { return *panel_; }
    // The views outlive the controller or unset themselves (null: none).
    void setViews(Views* views) { views_ = views; }

    // Opens a meeting link; the application hands it to the desktop
    // (MeetingJoiner::join). Until then nothing opens.
    std::function<bool(MeetingLink)> openMeeting;
    // Shows a day in the calendar application; the application hands it to
    // the desktop (CalendarAppOpener::open). Until then nothing opens.
    std::function<bool(DayDate)> openDay;
    // The title of the command that shows a day in the calendar application.
    static constexpr const char* openInCalendarTitle = "Open in Calendar";

    // Replaces the panel's content with the factory's view.
    void setRootView(const RootViewFactory& factory);

    // Shows the panel under the anchor (the tray item's geometry in desktop
    // coordinates), else near the pointer, else at the top-right fallback.
    void show(std::optional<QRect> anchor = std::nullopt);
    void hide();
    void toggle(std::optional<QRect> anchor = std::nullopt);
    bool isShown() const { return isShown_; }

    // The frame show() would give the panel now.
    QRect targetFrame(const std::optional<QRect>& anchor);

    // Keys: true when consumed.
    bool handleKey(QKeyEvent& event);
    void perform(const PanelKeyMap::Command& command, PanelKeyMap::Focus focus);
    PanelKeyMap::Focus effectiveFocus() const;
    const PanelKeyMap& keyMap() const { return keyMap_; }

    // Menus (built anew on each request; the caller owns them).
    std::unique_ptr<QMenu> dayMenu(DayDate day);
    std::unique_ptr<QMenu> rowMenu(AgendaRow row); // none for rows that are not items
    // Runs a context menu at a global position; the panel stays open meanwhile.
    void execMenu(QMenu& menu, const QPoint& globalPosition);

    // Item actions.
    //
    // Each takes its row or item by value: the copy is made before the call
    // changes the model (focus, selection), which rebuilds the rows a caller
    // may have read the argument from.
    // The first four also answer presses on agenda rows (AgendaInteraction).
    void openDetail(AgendaRow row) override;
    std::unique_ptr<QMenu> contextMenu(AgendaRow row) override; // shows rowMenu(); returns none
    void join(DayItem item) override;
    void edit(DayItem item) override;
    void deleteItem(DayItem item, AgendaRow row);
    void copyText(const DayItem& item);
    void joinNextMeeting();
    void showGoToDate();
    void selectFromGrid(DayDate day);
    void openInCalendar(DayDate day);

    // Re-places the visible panel (screens changed, tray moved).
    void replace();
    // Applies the planned height to the visible panel.
    void applyHeight();
    // While held, the window keeps its height as the content changes; the
    // release applies the height the content has then, in one step. A save
    // changes the panel in steps (its row arrives, then the selection moves
    // to its day), and the window should move once, to where they end.
    void holdHeight(bool held);
    bool isHeightHeld() const { return heightHeld_; }

    // Makes the visible panel the active window again (after a popover closed).
    void takeKey();

    // Called by the window when its activation changed.
    void activationChanged();

signals:
    void didShow();
    void didHide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool reduceMotion() const;
    // Places the open panel again when a screen is added or removed or
    // changes its geometry or available area.
    void watchScreens();
    void setFrame(const QRect& frame);
    void scheduleHeightUpdate();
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
    bool textFieldHasFocus() const;
    void resignTextField();
    const DayItem* focusedItem() const;
    bool popoverShown() const;
    void resignedKey();
    void beep() const { PanelActions::beep(); }
    void copyMeetingLink(const DayItem& item);
    void activatePanel();
    void runDebugScriptIfNeeded();
    void runDebugTokens(std::vector<std::string> tokens, std::size_t next);

    PanelModel& model_;
    SettingsStore& settings_;
    Executor& main_;
    UndoManager& undo_;
    std::function<Instant()> clock_;
    std::function<bool()> reduceMotion_;
    std::function<std::vector<PanelPlacement::Screen>()> screens_;
    std::function<std::optional<Point>()> pointer_;
    std::string debugKeys_;
    bool debugScriptRan_ = false;

    PanelActionDefaults defaultActions_;
    PanelActions* actions_ = &defaultActions_;
    PanelCommandDefaults defaultCommands_;
    PanelCommands* commands_ = &defaultCommands_;
    PanelQuickEntry* quickEntry_ = nullptr;
    Views* views_ = nullptr;
    PanelPositioner positioner_{8, 6};
    std::unique_ptr<CalendarPanel> panel_;
    QPointer<QWidget> root_;
    PanelKeyMap keyMap_;
    Executor::TaskId repeatClear_ = 0;
    bool monitorInstalled_ = false;
    std::optional<QRect> anchor_;
    std::optional<Instant> hiddenAt_;
    std::optional<Instant> shownAt_;
    bool isShown_ = false;
    int visibilityGeneration_ = 0;
    bool heightUpdateScheduled_ = false;
    bool heightHeld_ = false;
    std::optional<QRect> frameTarget_;
    int menusOpen_ = 0;
    Connection modelObserver_;
    LifetimeGuard guard_;
};

} // namespace vantrel
