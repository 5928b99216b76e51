#pragma once

// The Calendars tab: which calendars and reminder lists are shown, the
// reminder and agenda options, and the defaults of new events (calendar,
// length, alerts), with an access row wherever calendar or reminders access
// is missing. It keeps no state: everything is drawn again from the
// calendars model (what the event service owns) and the defaults model (the
// panel's and the composer's keys) whenever either changes.

#include "CalendarCore/Items/CalendarInfo.h"
#include "CalendarCore/Items/EventSnapshot.h"
#include "Platform/Signal.h"
#include "Vantrel/Composer/ComposerFormControls.h"

#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vantrel {

class CalendarsSettingsModel;
class SettingsDefaultsModel;
class SettingsForm;
class SettingsSection;
class SettingLabel;

// A list of check boxes grouped by account, for event calendars or reminder
// lists: a header per account ("Other" without a title), a row per calendar
// with its colour dot, and a placeholder when there is nothing. It is as tall
// as its rows: the page around it scrolls, the list never does.
class CalendarCheckList final : public QWidget {
    Q_OBJECT
public:
    static constexpr int headerHeight = 20;
    static constexpr int rowHeight = 24;
    static constexpr int margins = 8;
    static constexpr int emptyHeight = 120;

    // Without an accessible name of its own, a list is named after its row's label.
    explicit CalendarCheckList(CalendarsSettingsModel& model, const QString& accessibleName = {},
                               QWidget* parent = nullptr);

    void set(const std::vector<CalendarInfo::Group>& groups, const QString& placeholder);
    // 20 per group + 24 per row + 8; 120 when empty.
    static int listHeight(const std::vector<CalendarInfo::Group>& groups);

    QCheckBox* checkBox(const std::string& calendarID) const;
    QLabel* placeholderLabel() const { return placeholder_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    CalendarsSettingsModel& model_;
    QWidget* content_;
    QLabel* placeholder_;
    std::vector<CalendarInfo::Group> shown_;
    std::vector<std::pair<CalendarInfo, QCheckBox*>> boxes_;
};

class CalendarsSettingsView final : public QWidget {
    Q_OBJECT
public:
    // Both models must outlive the view.
    CalendarsSettingsView(CalendarsSettingsModel& model, SettingsDefaultsModel& settings, QWidget* parent = nullptr);
    ~CalendarsSettingsView() override;

    // The list unchanged when it holds the value, else with the value added
    // in ascending order.
    static std::vector<int> choices(const std::vector<int>& list, int value);
    // The default-calendar pop-up's entries: a header per named account, a
    // separator between accounts.
    static std::vector<PopUpEntry> entries(const std::vector<CalendarInfo::Group>& groups);
    // "No agenda", "1 day", "7 days".
    static std::string agendaLabel(int days);
    // The alert menus' titles: minutes before a timed event, days before an
    // all-day one (09:00 on the day); below 0 "None".
    static std::string alertLabel(int minutes);
    static std::string allDayAlertLabel(int days);

    // The parts, for tests.
    QWidget* calendarAccessRow() const { return calendarAccessRow_; }
    QWidget* remindersAccessRow() const { return remindersAccessRow_; }
    SettingLabel* calendarAccessLabel() const { return calendarAccessLabel_; }
    SettingLabel* remindersAccessLabel() const { return remindersAccessLabel_; }
    QPushButton* calendarAccessButton() const { return calendarAccessButton_; }
    QPushButton* remindersAccessButton() const { return remindersAccessButton_; }
    CalendarCheckList* calendarList() const { return calendarList_; }
    CalendarCheckList* reminderLists() const { return reminderLists_; }
    QCheckBox* showRemindersBox() const { return showReminders_; }
    QCheckBox* showCompletedBox() const { return showCompleted_; }
    QCheckBox* showOverdueBox() const { return showOverdue_; }
    QComboBox* agendaPicker() const { return agenda_; }
    QCheckBox* showLocationsBox() const { return showLocations_; }
    QCheckBox* showEmptyDaysBox() const { return showEmptyDays_; }
    QCheckBox* showDeclinedBox() const { return showDeclined_; }
    QCheckBox* hideFinishedBox() const { return hideFinished_; }
    QCheckBox* mergeDuplicatesBox() const { return mergeDuplicates_; }
    PopUpButton* defaultCalendarPopUp() const { return defaultCalendar_; }
    QComboBox* lengthPicker() const { return length_; }
    QComboBox* alertPicker() const { return alert_; }
    QComboBox* allDayAlertPicker() const { return allDayAlert_; }

    // Starts the desktop's Online Accounts settings; false when there are none.
    static bool openOnlineAccounts();

private:
    // The tab, one section at a time; each stores the controls it makes.
    void addCalendarsSection();
    void addRemindersSection();
    void addAgendaSection();
    void addNewEventsSection();
    // An access row behind a warning glyph; its button asks for the access
    // while asking can help, else opens Online Accounts.
    QWidget* addAccessRow(SettingsSection& section, SettingLabel* label, QPushButton* button,
                          EventSnapshot::AccessState EventSnapshot::Authorization::*access,
                          void (CalendarsSettingsModel::*request)());
    // A check box of one of the model's flags; a click sets the flag.
    QCheckBox* flagBox(void (CalendarsSettingsModel::*set)(bool));
    // A menu of numbers; choosing one sets it (refresh() fills the menu).
    QComboBox* intPicker(void (SettingsDefaultsModel::*set)(int));

    void refresh();
    void fillPicker(QComboBox* combo, std::vector<int>* shown, const std::vector<int>& values, int current,
                    std::string (*label)(int));

    CalendarsSettingsModel& model_;
    SettingsDefaultsModel& settings_;
    SettingsForm* form_;
    QWidget* calendarAccessRow_ = nullptr;
    SettingLabel* calendarAccessLabel_ = nullptr;
    QPushButton* calendarAccessButton_ = nullptr;
    CalendarCheckList* calendarList_ = nullptr;
    QCheckBox* showReminders_ = nullptr;
    QWidget* reminderListsRow_ = nullptr;
    CalendarCheckList* reminderLists_ = nullptr;
    QWidget* remindersAccessRow_ = nullptr;
    SettingLabel* remindersAccessLabel_ = nullptr;
    QPushButton* remindersAccessButton_ = nullptr;
    QCheckBox* showCompleted_ = nullptr;
    QCheckBox* showOverdue_ = nullptr;
    QComboBox* agenda_ = nullptr;
    QCheckBox* showLocations_ = nullptr;
    QCheckBox* showEmptyDays_ = nullptr;
    QCheckBox* showDeclined_ = nullptr;
    QCheckBox* hideFinished_ = nullptr;
    QCheckBox* mergeDuplicates_ = nullptr;
    SettingLabel* defaultCalendarLabel_ = nullptr;
    PopUpButton* defaultCalendar_ = nullptr;
    QComboBox* length_ = nullptr;
    QComboBox* alert_ = nullptr;
    QComboBox* allDayAlert_ = nullptr;
    std::vector<int> shownAgenda_;
    std::vector<int> shownLengths_;
    std::vector<int> shownAlerts_;
    std::vector<int> shownAllDayAlerts_;
    Connection modelObserver_;
    Connection settingsObserver_;
};

} // namespace vantrel
