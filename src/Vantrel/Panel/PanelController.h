#pragma once

// The owner of the drop-down panel: a frameless tool window that stays on top,
// is skipped by the taskbar and pager, takes the keyboard when shown and hides
// when it stops being the active window (unless pinned, or while one of its
// popovers or menus is open). It builds the day and row context menus and
// runs the item actions. Two parts own their concerns: PanelWindowPlacement
// places the window under the tray item (above it for a tray at the bottom
// of the screen) and follows the content's planned height; PanelKeyCommands
// routes keys through the panel's keyboard map. The window hangs its content
// from its top edge, where the month grid is: while the window moves to a new
// height, the grid keeps its place under a tray at the top and moves with the
// far edge over a tray at the bottom, and no plain block opens beside the
// content.
//
// PanelController.cpp holds the window and its life cycle,
// PanelControllerMenus.cpp the menus and item actions; each begins with its
// part of the contract.
//
// Main thread only. Deferred work goes through the injected main executor and
// holds the controller weakly.

#include "CalendarCore/Time/Instant.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/SettingsStore.h"
#include "Platform/Signal.h"
#include "Platform/UndoManager.h"
#include "Vantrel/Panel/Model/PanelModel.h"
#include "Vantrel/Panel/Model/PanelPlacement.h"
#include "Vantrel/Panel/PanelActions.h"
#include "Vantrel/Panel/PanelKeyCommands.h"
#include "Vantrel/Panel/PanelQuickEntry.h"
#include "Vantrel/Panel/PanelWindowPlacement.h"
#include "Vantrel/Panel/Views/AgendaContent.h"
#include "Vantrel/Shell/ApplicationCommands.h"
#include "Vantrel/Shell/ShownPart.h"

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

    // The panel's own background, which the window draws edge to edge
    // (its rounded outline along its edge), and which the X server shows
    // where a change of size uncovers the window before it is drawn again.
    // The root view draws none of its own: while the window moves to a new
    // height, whatever the content does not cover is this background.
    void setBackground(const QColor& fill, const QColor& outline);
    const QColor& background() const { return fill_; }

    // The window and the part of it the panel shows. Where the window system
    // can, the window stays as it is while the panel changes its height, and
    // only this part changes: the content hangs from its top edge, the
    // outline is drawn along its edge, and the rest of the window is not
    // shown and lets the pointer through.
    ShownPart& shown() { return shown_; }
    // That part in the window's coordinates.
    QRect shownPart() const { return shown_.local(); }

    // The height along the shown part's top and bottom edges that holds the
    // rounded corners of its outline.
    static constexpr int cornerHeight = 17;

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The rows of the shown part below the root view, above the corners of
    // its bottom edge: not painted again while the part is on its way to the
    // root's height; none once the window's surface is new.
    QRegion keptPart() const;

    // Before a part whose top edge moves down shows: moves the content down
    // with that edge on the X server at once, while all of it is still
    // visible where it comes from, so that the new shape never cuts off its
    // top before it is drawn again. (Moving up, what the shape uncovers
    // cannot be copied before it shows; it is drawn right behind the shape.)
    void moveContentDown(const QRect& before, const QRect& after);
    // Lays the content out and draws anew for the part shown now.
    void partChanged(const QRect& before);

    PanelController& controller_;
    QColor fill_;
    QColor outline_;
    ShownPart shown_{*this, [this](const QRect& before, const QRect& after) { moveContentDown(before, after); },
                     [this](const QRect& before, const QRect&) { partChanged(before); }};
    // Everything of the window has been painted since it got its size.
    bool paintedWhole_ = false;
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
        // For PanelWindowPlacement: the screens and the pointer (empty: Qt's).
        std::function<std::vector<PanelPlacement::Screen>()> screens;
        std::function<std::optional<Point>()> pointer;
        // The desktop's bars (empty: WindowPlacer's).
        std::function<std::vector<WindowPlacer::Bar>()> bars;
        // For PanelKeyCommands: a debug run's key script (VANTREL_PANEL_KEYS).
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
        // The gear menu ("More actions") opened from the keyboard, run until
        // it closes; false when there is none.
        virtual bool openMoreActions() { return false; }
        // Whether the gear has the keyboard focus.
        virtual bool moreActionsHasFocus() const { return false; }
        // The agenda row's place on the screen (for its menu opened from
        // the keyboard); none when it is not shown.
        virtual std::optional<QRect> agendaRowRect(const std::string& rowID) const
        {
            (void)rowID;
            return std::nullopt;
        }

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
    // The application's commands; ApplicationCommandDefaults until set.
    ApplicationCommands& commands() const { return *commands_; }
    // The quick-entry field; none until set.
    PanelQuickEntry* quickEntry() const { return quickEntry_; }
    // Each outlives the controller.
    void setActions(PanelActions& actions) { actions_ = &actions; }
    void setCommands(ApplicationCommands& commands) { commands_ = &commands; }
    void setQuickEntry(PanelQuickEntry* quickEntry) { quickEntry_ = quickEntry; }
    CalendarPanel& panel() const { return *panel_; }
    // The views outlive the controller or unset themselves (null: none).
    void setViews(Views* views) { views_ = views; }
    Views* views() const { return views_; }
    // Where the window goes and how tall it is.
    PanelWindowPlacement& placement() const { return *placement_; }
    // The keyboard commands.
    PanelKeyCommands& keys() const { return *keys_; }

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

    // Menus (built anew on each request; the caller owns them).
    std::unique_ptr<QMenu> dayMenu(DayDate day);
    std::unique_ptr<QMenu> rowMenu(AgendaRow row); // none for rows that are not items
    // The focused agenda row's menu, at the row, opened from the keyboard;
    // false when no item row has the focus.
    bool showFocusedRowMenu();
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
    void copyMeetingLink(const DayItem& item);
    void joinNextMeeting();
    void showGoToDate();
    void selectFromGrid(DayDate day);
    void openInCalendar(DayDate day);
    // Refresh, from the key and from the gear menu alike: the application
    // refetches the calendars, and the model reads access and calendars
    // again at once.
    void refresh();

    // Makes the visible panel the active window again (after a popover closed).
    void takeKey();
    // Whether a text field of the panel (the quick-entry field) has the keyboard focus.
    bool textFieldHasFocus() const;
    // Takes the keyboard focus from that field back to the window.
    void resignTextField();

    // Called by the window when its activation changed.
    void activationChanged();

signals:
    void didShow();
    void didHide();

private:
    bool reduceMotion() const;
    bool popoverShown() const;
    void resignedKey();
    void beep() const { PanelActions::beep(); }
    void activatePanel();

    PanelModel& model_;
    Executor& main_;
    std::function<Instant()> clock_;
    std::function<bool()> reduceMotion_;

    PanelActionDefaults defaultActions_;
    PanelActions* actions_ = &defaultActions_;
    ApplicationCommandDefaults defaultCommands_;
    ApplicationCommands* commands_ = &defaultCommands_;
    PanelQuickEntry* quickEntry_ = nullptr;
    Views* views_ = nullptr;
    std::unique_ptr<CalendarPanel> panel_;
    QPointer<QWidget> root_;
    std::unique_ptr<PanelWindowPlacement> placement_;
    std::unique_ptr<PanelKeyCommands> keys_;
    std::optional<Instant> hiddenAt_;
    std::optional<Instant> shownAt_;
    bool isShown_ = false;
    int visibilityGeneration_ = 0;
    int menusOpen_ = 0;
    Connection modelObserver_;
    LifetimeGuard guard_;
};

} // namespace vantrel
