#pragma once
// The panel's chrome: the top bar (the quick-entry field or its placeholder
// capsule, and the gear menu of the panel's commands) and the month header
// (previous and next month, the month title that goes to today, a Today
// button while another day is selected, the pin toggle and a new-event
// button). Both draw from small content values; their controls perform the
// panel's commands through the panel's performer, as the keys do, and the
// application's own (updates, Quit) through its commands.

#include <QWidget>

#include <functional>
#include <string>

#include "CalendarCore/Planning/PanelMetrics.h"
#include "CalendarCore/Time/DayDate.h"
#include "Vantrel/Panel/PanelCommandPerformer.h"
#include "Vantrel/Panel/PanelQuickEntry.h"
#include "Vantrel/Panel/Views/PanelPalette.h"
#include "Vantrel/Shell/ApplicationCommands.h"

class QAction;
class QMenu;
class QPushButton;
class QToolButton;

namespace vantrel {

class ChromeIconButton;

struct TopBarContent {
    PanelMetrics metrics = PanelMetrics::medium;
    bool accessGranted = true;
    DayDate selectedDate = DayDate::minimum;
    std::string openInCalendarTitle = "Open in Calendar";
    PanelPalette palette;
    friend bool operator==(const TopBarContent&, const TopBarContent&) = default;
};

class TopBarView : public QWidget {
    Q_OBJECT
public:
    // Without `quickEntry` the bar shows a placeholder capsule; each outlives the bar.
    TopBarView(TopBarContent content, PanelCommandPerformer& panelCommands, ApplicationCommands& commands,
               PanelQuickEntry* quickEntry, QWidget* parent = nullptr);
    void setContent(TopBarContent content);

    // "Access needed" without full access, else "Add an event".
    static QString placeholder(bool accessGranted);
    QToolButton* gearButton() const { return gear_; }
    QMenu* gearMenu() const { return menu_; }
    // Opens the gear menu under the gear, as a press on it does, and runs it
    // until it closes. The gear takes the keyboard focus from assistive
    // technology (not from Tab, which moves between the panel's areas) and
    // shows a ring while it has it; its Press and ShowMenu actions open the
    // menu.
    void openMenu();
    QWidget* quickEntry() const { return quickEntry_; }

Q_SIGNALS:
    // The quick-entry field was pressed (where its editor did not take the press).
    void quickEntryPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildQuickEntry();
    void drawGear();
    void buildMenu();

    TopBarContent content_;
    PanelCommandPerformer& panelCommands_;
    ApplicationCommands& commands_;
    PanelQuickEntry* field_ = nullptr;
    QWidget* quickEntry_ = nullptr;
    bool quickEntryIsField_ = false;
    QToolButton* gear_;
    QMenu* menu_;
    QAction* openInCalendar_ = nullptr;
};

struct MonthHeaderContent {
    PanelMetrics metrics = PanelMetrics::medium;
    std::string monthTitle;
    DayDate selectedDate = DayDate::minimum;
    DayDate today = DayDate::minimum;
    bool isPinned = false;
    PanelPalette palette;
    friend bool operator==(const MonthHeaderContent&, const MonthHeaderContent&) = default;
};

class MonthHeaderView : public QWidget {
    Q_OBJECT
public:
    // `commands` outlives the header.
    MonthHeaderView(MonthHeaderContent content, PanelCommandPerformer& commands, QWidget* parent = nullptr);
    void setContent(MonthHeaderContent content);

    ChromeIconButton* previousButton() const { return previous_; }
    ChromeIconButton* nextButton() const { return next_; }
    QPushButton* titleButton() const { return title_; }
    QPushButton* todayButton() const { return todayButton_; }
    ChromeIconButton* pinButton() const { return pin_; }
    ChromeIconButton* newEventButton() const { return newEvent_; }
    // The title's rectangle in global coordinates (the go-to-date popover opens under it).
    QRect titleRect() const;

private:
    void refresh();

    MonthHeaderContent content_;
    PanelCommandPerformer& commands_;
    ChromeIconButton* previous_;
    ChromeIconButton* next_;
    QPushButton* title_;
    QPushButton* todayButton_;
    ChromeIconButton* pin_;
    ChromeIconButton* newEvent_;
};

} // namespace vantrel
