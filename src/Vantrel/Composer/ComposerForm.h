#pragma once

// The content of the composer window: the editor for one new event, one new
// reminder or one stored event, a pure view over one ComposerFormModel. The
// event face has title and location, when (all day, starts, ends, time zone,
// repeat with its custom and end rows), calendar and alert, URL and notes;
// the reminder face has title, day and time, list and notes, or an
// explanation while reminder access is missing. While the calendar service
// cannot be reached, both faces say so in place of their calendar or list,
// with a button that tries again. The footer holds the validation line, the
// span questions and Delete / Cancel / Save.
//
// Main thread only; the model must outlive the form.

#include "Platform/Signal.h"
#include "Vantrel/Composer/ComposerFormControls.h"
#include "Vantrel/Composer/ComposerFormModel.h"
#include "Vantrel/Composer/DateTimeField.h"
#include "Vantrel/Shell/SegmentedControl.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <map>
#include <memory>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;

namespace vantrel {

class ComposerForm final : public QWidget {
    Q_OBJECT
public:
    explicit ComposerForm(std::shared_ptr<ComposerFormModel> model, QWidget* parent = nullptr);
    ~ComposerForm() override;

    static constexpr int formWidth = 380;

    ComposerFormModel& model() const { return *model_; }
    void refresh();
    // The form no longer follows its model: a composer that closes after a
    // save or delete shows what was saved until it leaves the screen.
    void freeze() { observer_.reset(); }
    void focusTitle();
    // Brings every layout of the form up to date with the rows shown now,
    // innermost first, so that its size hint is that of what it shows (left
    // to the event loop, a row shown or hidden reaches the outer layouts one
    // posted layout request per level later).
    void settleLayouts();

    // For tests and the window.
    QLineEdit* titleField() const { return title_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* deleteButton() const { return delete_; }
    QLabel* messageLabel() const { return message_; }
    PopUpButton* calendarPopUp() const { return calendarPopUp_; }
    PopUpButton* timeZonePopUp() const { return timeZonePopUp_; }
    TimeZoneSearchView* timeZoneSearchView() const { return timeZoneSearch_; }
    DateTimeField* startsPicker() const { return starts_; }
    DateTimeField* endsPicker() const { return ends_; }
    QWidget* kindPicker() const { return kindPicker_; }
    QCheckBox* allDayBox() const { return allDay_; }
    QComboBox* repeatPicker() const { return repeat_; }
    QWidget* reminderFace() const { return reminderFace_; }
    QWidget* eventFace() const { return eventFace_; }
    // The event face's words while the calendar service cannot be reached.
    QWidget* serviceNotice() const { return serviceNotice_; }
    QPushButton* serviceButton() const { return serviceButton_; }
    QWidget* accessSection() const { return accessSection_; }
    QLabel* accessHeading() const { return accessHeading_; }
    QPushButton* accessButton() const { return accessButton_; }
    NotesEdit* notes() const { return notes_; }

    static std::vector<PopUpEntry> entries(const std::vector<ComposerCalendarGroup>& groups);
    static std::string intervalLabel(std::int64_t n, const std::optional<RecurrenceRule>& rule);

    // The footer's question rows come and go in 0.12 s, easing out (at once
    // under reduced motion); the motion of `row` while it runs, else null.
    static constexpr int questionMilliseconds = 120;
    QPropertyAnimation* questionMotion(const QWidget* row) const;
    QWidget* saveSpanRow() const { return saveSpanRow_; }
    QWidget* deleteSpanBlock() const { return deleteSpanBlock_; }
    QWidget* discardRow() const { return discardRow_; }
    QPushButton* keepEditingButton() const { return keepEditing_; }

signals:
    // The form asks for another size: after rows came or went (`animated`:
    // the window may move to it), or at each step of a row's own motion.
    void sizeChanged(bool animated);
    // "Try Again" while the calendar service is away or access is refused:
    // read the calendar access again, which connects to the service afresh.
    void serviceRetryRequested();
    // The reminder face's button once access was decided: the desktop's
    // settings where task-list access is given.
    void accessSettingsRequested();

private:
    // The form, one section at a time; each stores the controls it creates.
    void build();
    void alignFieldColumn();
    QWidget* buildKindPicker();
    QWidget* buildEventFace();
    QWidget* buildTitleSection();
    QWidget* buildWhenSection();
    void addDateRows(QFormLayout* form);
    void addTimeZoneRow(QFormLayout* form);
    void addRepeatRows(QFormLayout* form);
    void addRepeatEndRows(QFormLayout* form);
    QWidget* buildCalendarSection();
    QWidget* buildServiceNotice();
    // A heading, a wrapping message and one button under them.
    QWidget* noticeBlock(QWidget* parent, QLabel*& heading, QLabel*& message, QPushButton*& button);
    QWidget* buildLinkSection();
    QWidget* buildReminderFace();
    QWidget* buildReminderFields();
    void addReminderDueRows(QFormLayout* form);
    QWidget* buildAccessSection();
    QWidget* buildFooter();
    QWidget* buildSaveSpanRow(QWidget* footer);
    QWidget* buildDeleteSpanBlock(QWidget* footer);
    QWidget* buildDiscardRow(QWidget* footer);
    QLayout* buildButtonRow(QWidget* footer);
    // Shows the model, one section at a time.
    void refreshTitleSection();
    void refreshDates();
    void refreshTimeZone();
    void refreshRepeat();
    void refreshCalendarSection();
    void refreshServiceNotice();
    void refreshLinkSection();
    void refreshReminderFields();
    void refreshAccessSection();
    void refreshFooter();
    void scheduleSizeChange();
    // Shows or hides a question row of the footer, with its motion.
    void showQuestion(QWidget* row, bool shown);
    void setRow(QWidget* label, QWidget* field, bool visible);
    std::shared_ptr<ComposerFormModel> model_;
    bool sizeChangePending_ = false;

    SegmentedControl* kindPicker_ = nullptr;
    QWidget* eventFace_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLineEdit* location_ = nullptr;
    QCheckBox* allDay_ = nullptr;
    QLabel* startsLabel_ = nullptr;
    DateTimeField* starts_ = nullptr;
    QLabel* endsLabel_ = nullptr;
    DateTimeField* ends_ = nullptr;
    QLabel* timeZoneLabel_ = nullptr;
    PopUpButton* timeZonePopUp_ = nullptr;
    TimeZoneSearchView* timeZoneSearch_ = nullptr;
    QComboBox* repeat_ = nullptr;
    QLabel* frequencyLabel_ = nullptr;
    QComboBox* frequency_ = nullptr;
    QLabel* everyLabel_ = nullptr;
    QComboBox* every_ = nullptr;
    QLabel* weekdaysLabel_ = nullptr;
    WeekdayToggles* weekdays_ = nullptr;
    QLabel* endRepeatLabel_ = nullptr;
    QComboBox* endRepeat_ = nullptr;
    QLabel* untilLabel_ = nullptr;
    DateTimeField* until_ = nullptr;
    QLabel* afterLabel_ = nullptr;
    QComboBox* after_ = nullptr;
    QWidget* calendarSection_ = nullptr;
    PopUpButton* calendarPopUp_ = nullptr;
    QWidget* serviceNotice_ = nullptr;
    QPushButton* serviceButton_ = nullptr;
    QComboBox* alert_ = nullptr;
    QLineEdit* url_ = nullptr;
    NotesEdit* notes_ = nullptr;

    QWidget* reminderFace_ = nullptr;
    QLineEdit* reminderTitle_ = nullptr;
    QWidget* reminderFields_ = nullptr;
    QCheckBox* onADay_ = nullptr;
    QLabel* dayLabel_ = nullptr;
    DateTimeField* day_ = nullptr;
    QCheckBox* atATime_ = nullptr;
    QLabel* timeLabel_ = nullptr;
    DateTimeField* time_ = nullptr;
    PopUpButton* listPopUp_ = nullptr;
    NotesEdit* reminderNotes_ = nullptr;
    QWidget* accessSection_ = nullptr;
    QLabel* accessHeading_ = nullptr;
    QLabel* accessMessage_ = nullptr;
    QPushButton* accessButton_ = nullptr;

    QLabel* message_ = nullptr;
    QWidget* saveSpanRow_ = nullptr;
    QWidget* deleteSpanBlock_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* save_ = nullptr;
    QWidget* discardRow_ = nullptr;
    QPushButton* keepEditing_ = nullptr;
    std::map<const QWidget*, QPointer<QPropertyAnimation>> questionMotions_;
    Connection observer_;
};

} // namespace vantrel
