#pragma once
// The root view of the drop-down panel: stacks the top bar, the optional
// quick-entry hint, the month header, the month grid, the agenda region
// (agenda or state card) and the time-zone strip, at the panel's width and
// planned height, on a rounded background. It observes the panel model,
// turns it into the contents of its children, and hands what its controls
// reach (`Reach`, given once at construction) down to them: its controls'
// panel commands go to the reach's performer. It keeps no state of its own
// besides what it shows. The grid, the agenda and the strip draw their
// parts themselves, so the view tells assistive technology which of those
// parts has the keyboard focus whenever it moves.
//
// Main thread only.

#include <QWidget>

class QAccessibleInterface;

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Platform/Signal.h"
#include "Vantrel/Panel/Model/PanelModel.h"
#include "Vantrel/Panel/PanelCommandPerformer.h"
#include "Vantrel/Panel/PanelQuickEntry.h"
#include "Vantrel/Panel/Views/AgendaContent.h"
#include "Vantrel/Panel/Views/MonthGridView.h"
#include "Vantrel/Panel/Views/PanelPalette.h"
#include "Vantrel/Shell/ApplicationCommands.h"

namespace vantrel {

class AgendaView;
class MonthHeaderView;
class PanelStateView;
class TimeZoneStripView;
class TopBarView;

class PanelView : public QWidget, private PanelCommandPerformer {
    Q_OBJECT
public:
    // What the view's controls reach. Each outlives the view.
    struct Reach {
        // The application's commands (the gear menu, the state card's buttons).
        ApplicationCommands& commands;
        // Runs the panel's commands the controls ask for (null: nothing).
        PanelCommandPerformer* panelCommands = nullptr;
        // Answers the month grid's input (null: nothing).
        MonthGridDelegate* grid = nullptr;
        // Answers presses on agenda rows (null: nothing).
        AgendaInteraction* agenda = nullptr;
        // The quick-entry field (null: a placeholder).
        PanelQuickEntry* quickEntry = nullptr;
    };

    PanelView(PanelModel& model, Reach reach, QWidget* parent = nullptr);
    ~PanelView() override;

    void setPanelPalette(PanelPalette palette);
    const PanelPalette& panelPalette() const { return palette_; }
    // Whether the view draws its rounded background and outline (on by
    // default); off where its window draws them edge to edge.
    void setDrawsBackground(bool draws);

    // The month grid's drawing record and the agenda's content from the model.
    static MonthGridContent gridContent(const PanelModel& model, const PanelPalette& palette);
    static AgendaContent agendaContent(const PanelModel& model, const PanelPalette& palette);
    // "solid": the panel always draws the window background (no blur on this platform).
    static std::string backgroundDescription() { return "solid"; }

    MonthGridView* gridView() const { return grid_; }
    AgendaView* agendaView() const { return agenda_; }
    TopBarView* topBar() const { return topBar_; }
    MonthHeaderView* monthHeader() const { return header_; }
    PanelStateView* stateCard() const { return stateCard_; }
    TimeZoneStripView* strip() const { return strip_; }
    // The month title in global coordinates (the go-to-date popover's anchor).
    QRect monthTitleRect() const;
    // Scrolls the agenda to its first row (the panel was shown).
    void scrollAgendaToTop();
    // Redraws from the model (called by the model's observer).
    void refresh(PanelModel::Changes changes);

    QSize sizeHint() const override;

    // The element the keyboard is on, for assistive technology: the
    // selected day in the grid, the focused row in the agenda, the strip's
    // slider; none in quick entry (a widget of its own).
    QAccessibleInterface* accessibleKeyboardFocus() const;

    // Where the quick-entry hint row starts: its text then lines up with
    // the field's text (the top bar's 16, the field's 10, its 12-point glyph
    // and 6 of spacing).
    static constexpr int hintLeadingPadding = 34;

Q_SIGNALS:
    // After setPanelPalette() gave the view another look.
    void panelPaletteChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Tells assistive technology that the element the keyboard is on has
    // the focus (a QAccessible::Focus event) when it is another than the one
    // last told, while the panel's window holds the keyboard.
    void tellKeyboardFocus();
    std::string keyboardFocusKey() const;
    // The controls' commands, to the reach's performer.
    void perform(const PanelKeyMap::Command& command) override;
    void applyPlan();

    PanelModel& model_;
    const Reach reach_;
    PanelPalette palette_;
    TopBarView* topBar_ = nullptr;
    // The quick-entry hint view inside its row.
    QWidget* hintRow_ = nullptr;
    QWidget* hint_ = nullptr;
    MonthHeaderView* header_ = nullptr;
    MonthGridView* grid_ = nullptr;
    QWidget* agendaHairline_ = nullptr;
    QWidget* agendaGap_ = nullptr;
    AgendaView* agenda_ = nullptr;
    PanelStateView* stateCard_ = nullptr;
    QWidget* stripHairline_ = nullptr;
    TimeZoneStripView* strip_ = nullptr;
    std::optional<MonthGridContent> lastGrid_;
    bool loggedBackground_ = false;
    bool drawsBackground_ = true;
    // The element last told to have the focus; none after the window lost it.
    std::optional<std::string> toldFocus_;
    Connection observer_;
};

} // namespace vantrel
