/*
 * Builds the widgets for editing an event or a reminder once, then keeps them in step with a
 * shared model. An edit travels from a widget's signal to a setter of the model; when the model
 * reports a change, refresh() writes its whole state back into the widgets, visible or not.
 * Signals that also fire for changes made by code are blocked during that write, so that a refresh
 * is not taken for an edit. Rows, faces and notices are shown and hidden rather than created and
 * destroyed. The surrounding window learns of height changes through sizeChanged, once after the
 * refreshes of an event loop turn and again at each step of a question's animation.
 */
#include "Vantrel/Composer/ComposerForm.h"

#include "CalendarCore/Time/DateRangeFormatting.h"
#include "Vantrel/Composer/ComposerKeys.h"
#include "Vantrel/Shell/AccessibleControls.h"
#include "Vantrel/Shell/AccessibleRoles.h"
#include "Vantrel/Shell/CalendarServiceText.h"
#include "Vantrel/Shell/ReducedMotion.h"
#include "Vantrel/Shell/SymbolGlyph.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace vantrel {

namespace {

using Model = ComposerFormModel;

// The locale's templates of the date and time editors: a day with its
// weekday, that day with a time, a time.
constexpr std::string_view dayTemplate = "yMMMEd";
// The j in these two templates leaves the choice of a 12- or 24-hour clock to the locale.
constexpr std::string_view dayAndTimeTemplate = "yMMMEdjmm";
constexpr std::string_view timeTemplate = "jmm";

QLabel* rowLabel(const char* text, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    return label;
}

// Returns the frame and hands its form layout out through the reference, replacing whatever the
// caller's pointer held. The fixed vertical policy keeps a section at the height its rows ask for,
// so spare height goes to the stretch at the end of the form.
QFrame* section(QWidget* parent, QFormLayout*& form)
{
    AccessibleRoles::install(); // a grouping, not a window's frame
    auto* frame = new QFrame(parent);
    frame->setObjectName("composerSection");
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    form = new QFormLayout(frame);
    form->setContentsMargins(12, 8, 12, 8);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(6);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return frame;
}

// Selects the item that carries this data without telling the box's listeners. Data that no item
// carries gives index -1, which leaves the box without a selection.
void setCurrentData(QComboBox* box, const QVariant& data)
{
    const QSignalBlocker blocker(box);
    const int index = box->findData(data);
    if (index != box->currentIndex())
        box->setCurrentIndex(index);
}

// Writes the text only when it differs, because setText() moves the caret to the end and clears
// the field's undo history. While the user types, the model already holds the same text when the
// refresh comes, so the caret stays where it is.
void setTextIfDifferent(QLineEdit* field, const std::string& text)
{
    const QString value = QString::fromStdString(text);
    if (field->text() != value) {
        const QSignalBlocker blocker(field);
        field->setText(value);
        if (!field->hasFocus())
            field->setCursorPosition(0); // a long title shows its beginning
    }
}

// A one-line text field. Its caret is placed once now: a field whose caret
// was never placed reports it as moved the first time Tab reaches it, ahead
// of the focus, and a screen reader then takes the focus as already told and
// says nothing about the field.
QLineEdit* textField(const char* placeholder, const char* name)
{
    auto* field = new QLineEdit;
    field->setPlaceholderText(QString::fromUtf8(placeholder));
    field->setAccessibleName(QString::fromUtf8(name));
    field->setCursorPosition(0);
    return field;
}

// A typed text, none when empty.
std::optional<std::string> textOrNone(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional<std::string>(text.toStdString());
}

const char* presetLabel(EventDraft::RecurrencePreset preset)
{
    // There is no default case, so a compiler can warn when a new preset lacks a label; the return
    // after the switch covers a value outside the enumeration.
    switch (preset) {
    case EventDraft::RecurrencePreset::never:
        return "Never";
    case EventDraft::RecurrencePreset::daily:
        return "Every day";
    case EventDraft::RecurrencePreset::weekly:
        return "Every week";
    case EventDraft::RecurrencePreset::fortnightly:
        return "Every 2 weeks";
    case EventDraft::RecurrencePreset::monthly:
        return "Every month";
    case EventDraft::RecurrencePreset::yearly:
        return "Every year";
    case EventDraft::RecurrencePreset::custom:
        return "Custom\u2026";
    }
    return "Never";
}

// A button of the footer's questions: its title keeps 12 from the edges
// whatever the style's own margin, which fits "OK" and "Cancel" but leaves a
// longer title such as "Keep editing" touching them.
QPushButton* questionButton(const char* title, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(title), parent);
    // The style may change the font when it polishes the button, so that has to happen before the
    // title is measured. A title 80 wide gets a minimum width of 104.
    button->ensurePolished();
    button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 2 * 12);
    return button;
}

// A field followed by a small symbol in the tertiary colour, 6 apart; the
// symbol is drawn by the row, so it is no element of its own for assistive
// technology.
class SymbolRow final : public QWidget {
public:
    static constexpr int symbolSide = 12;
    static constexpr int gap = 6;

    // The right margin of 18, the gap of 6 plus the symbol's 12, keeps the field clear of the area
    // paintEvent() draws in. Only the pointer to the symbol's name is kept, so the name must
    // outlive the row, as a string literal does.
    SymbolRow(QWidget* field, const char* symbol) : field_(field), symbol_(symbol)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, gap + symbolSide, 0);
        row->setSpacing(0);
        row->addWidget(field);
    }
    QWidget* field() const { return field_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Flush with the right edge and centred vertically: in a row 30 high the symbol's top is
        // at 9.
        const QRectF box(width() - symbolSide, (height() - symbolSide) / 2.0, symbolSide, symbolSide);
        SymbolGlyph::paint(painter, box, symbol_, palette().color(QPalette::PlaceholderText));
    }

private:
    QWidget* field_;
    const char* symbol_;
};

} // namespace

// The order matters: refresh() uses the widgets without checking for null, so build() must be
// complete before the model can call back. The last call fills in the model's present state, which
// no change would otherwise bring to the form.
ComposerForm::ComposerForm(std::shared_ptr<ComposerFormModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model))
{
    AccessibleControls::install();
    build();
    observer_ = model_->observe([this] { refresh(); });
    refresh();
}

ComposerForm::~ComposerForm() = default;

// Flattens groups into one list for a pop-up, each header followed by its items: groups of two and
// one calendars give five entries. A group without calendars still gives its header. The event's
// calendars and the reminder lists both go through here.
std::vector<PopUpEntry> ComposerForm::entries(const std::vector<ComposerCalendarGroup>& groups)
{
    std::vector<PopUpEntry> result;
    for (const auto& group : groups) {
        result.push_back(PopUpEntry::header(group.title));
        for (const auto& c : group.calendars)
            result.push_back(PopUpEntry::item(c.id, c.title, c.color));
    }
    return result;
}

// Gives "1 week" or "2 weeks", with the unit taken from the rule's frequency; without a rule the
// unit is the week. refreshRepeat() also compares this text with an item of the box to find out
// whether the unit has changed.
std::string ComposerForm::intervalLabel(std::int64_t n, const std::optional<RecurrenceRule>& rule)
{
    std::string unit = "week";
    if (rule) {
        switch (rule->frequency) {
        case RecurrenceRule::Frequency::daily:
            unit = "day";
            break;
        case RecurrenceRule::Frequency::weekly:
            unit = "week";
            break;
        case RecurrenceRule::Frequency::monthly:
            unit = "month";
            break;
        case RecurrenceRule::Frequency::yearly:
            unit = "year";
            break;
        }
    }
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

void ComposerForm::build()
{
    setFixedWidth(formWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 14, 0, 16);
    column->setSpacing(10);
    column->addWidget(buildKindPicker(), 0, Qt::AlignHCenter);
    column->addWidget(buildEventFace());
    column->addWidget(buildReminderFace());
    column->addWidget(buildFooter());
    column->addStretch();
    // Comes last because it searches the finished widget tree for form layouts; a section added
    // after this call would keep its own label width and have no names tied to its fields.
    alignFieldColumn();
}

// Every labelled field of both faces starts at one x: each section's label
// column is as wide as the widest row label of the form, shown or not, so
// that no field moves when a row appears or the face changes. Each row's
// label is its field's label for assistive technology ("Starts" names the
// date field beside it; a field in a row with a symbol is named so too).
void ComposerForm::alignFieldColumn()
{
    std::vector<QWidget*> labels;
    for (const QFormLayout* form : findChildren<QFormLayout*>()) {
        for (int row = 0; row < form->rowCount(); ++row) {
            const QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole);
            // A row added as a single widget, such as the title or a check box, spans both columns
            // and has no label item.
            if (!item || !item->widget())
                continue;
            labels.push_back(item->widget());
            const QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
            auto* label = qobject_cast<QLabel*>(item->widget());
            if (label && field && field->widget()) {
                QWidget* control = field->widget();
                if (const auto* symbolRow = dynamic_cast<const SymbolRow*>(control))
                    control = symbolRow->field();
                AccessibleControls::labelFor(*label, *control);
            }
        }
    }
    // The width is known only after every label has been measured, hence two passes. Hidden labels
    // count too, since a label's size hint does not depend on its visibility. Hints of 40, 72 and
    // 55 give all three labels a minimum of 72.
    int widest = 0;
    for (const QWidget* label : labels)
        widest = std::max(widest, label->sizeHint().width());
    for (QWidget* label : labels)
        label->setMinimumWidth(widest);
}

QWidget* ComposerForm::buildKindPicker()
{
    kindPicker_ = new SegmentedControl({QStringLiteral("Event"), QStringLiteral("Reminder")}, this);
    kindPicker_->setToolTip("Event or reminder (Super+Tab)");
    kindPicker_->setAccessibleName("Event or reminder");
    // Index 0 is the event and 1 the reminder, in the order of the titles above. refresh() uses
    // the same mapping in the other direction, so the two must change together.
    kindPicker_->onSelect = [this](int index) {
        model_->setKind(index == 0 ? Model::Kind::event : Model::Kind::reminder);
    };
    return kindPicker_;
}

// MARK: the event face

QWidget* ComposerForm::buildEventFace()
{
    eventFace_ = new QWidget(this);
    auto* eventColumn = new QVBoxLayout(eventFace_);
    eventColumn->setContentsMargins(20, 0, 20, 0);
    eventColumn->setSpacing(10);
    eventColumn->addWidget(buildTitleSection());
    eventColumn->addWidget(buildWhenSection());
    eventColumn->addWidget(buildCalendarSection());
    eventColumn->addWidget(buildServiceNotice());
    eventColumn->addWidget(buildLinkSection());
    // The loop needs all three fields, so it runs after the sections that create them. Return in
    // any of them asks the model to save, as a click on Save does.
    for (auto* field : {title_, location_, url_})
        connect(field, &QLineEdit::returnPressed, this, [this] { model_->save(); });
    return eventFace_;
}

QWidget* ComposerForm::buildTitleSection()
{
    QFormLayout* form = nullptr;
    QFrame* frame = section(eventFace_, form);
    title_ = textField("Title", "Title");
    form->addRow(title_);
    location_ = textField("Location", "Location");
    form->addRow(rowLabel("Location", this), new SymbolRow(location_, "mappin"));
    // textEdited comes from the user's typing and not from setText(), so a refresh cannot come
    // back through here. The handler copies the whole draft, replaces one member and hands the
    // copy back, which leaves the other members as they were.
    connect(title_, &QLineEdit::textEdited, this, [this](const QString& text) {
        EventDraft d = model_->draft();
        d.title = text.toStdString();
        model_->setDraft(d);
    });
    connect(location_, &QLineEdit::textEdited, this, [this](const QString& text) {
        EventDraft d = model_->draft();
        // An emptied location is stored as no location, not as an empty string;
        // refreshTitleSection() shows both as an empty field.
        d.location = textOrNone(text);
        model_->setDraft(d);
    });
    return frame;
}

QWidget* ComposerForm::buildWhenSection()
{
    QFormLayout* form = nullptr;
    QFrame* frame = section(eventFace_, form);
    // These calls append to the same form, so their order is the order of the rows on screen.
    addDateRows(form);
    addTimeZoneRow(form);
    addRepeatRows(form);
    addRepeatEndRows(form);
    return frame;
}

void ComposerForm::addDateRows(QFormLayout* form)
{
    allDay_ = new QCheckBox("All day");
    form->addRow(allDay_);
    // toggled also fires when code changes the box, unlike clicked, so refreshDates() blocks the
    // box's signals while it sets the state.
    connect(allDay_, &QCheckBox::toggled, this, [this](bool on) { model_->setAllDay(on); });
    startsLabel_ = rowLabel("Starts", this);
    starts_ = new DateTimeField;
    form->addRow(startsLabel_, starts_);
    endsLabel_ = rowLabel("Ends", this);
    ends_ = new DateTimeField;
    form->addRow(endsLabel_, ends_);
    // Days in the calendar's zone; times in the zone shown beside them.
    connect(starts_, &QDateTimeEdit::dateTimeChanged, this, [this] {
        // An editor holds a date and time without saying in which zone, so it must be read with
        // the same calendar refreshDates() filled it with. Read in a zone two hours ahead of UTC,
        // 09:00 is 07:00 UTC; read with another calendar, the same digits would be another
        // instant.
        if (model_->draft().isAllDay)
            model_->setStartDay(starts_->instant(model_->calendar()));
        else
            model_->setStart(starts_->instant(model_->timeZoneCalendar()));
    });
    connect(ends_, &QDateTimeEdit::dateTimeChanged, this, [this] {
        // For an all-day event this editor shows the last day the event covers, so its value goes
        // to setLastDay(); for a timed event it is the end itself.
        if (model_->draft().isAllDay)
            model_->setLastDay(ends_->instant(model_->calendar()));
        else
            model_->setEnd(ends_->instant(model_->timeZoneCalendar()));
    });
}

void ComposerForm::addTimeZoneRow(QFormLayout* form)
{
    timeZoneLabel_ = rowLabel("Time zone", this);
    timeZonePopUp_ = new PopUpButton;
    timeZonePopUp_->setAccessibleName("Time zone");
    timeZonePopUp_->onSelect = [this](const std::string& id) {
        // This id marks the "Other…" entry that refreshTimeZone() appends and is not a zone, so it
        // must not reach the model's identifier. The choice sets the search's flag, and the
        // refresh() that follows turns the flag into a visible popup.
        if (id == "__other__") {
            model_->zoneSearch().setShowing(true);
            refresh();
        } else {
            model_->setTimeZoneIdentifier(id);
        }
    };
    form->addRow(timeZoneLabel_, timeZonePopUp_);
    timeZoneSearch_ = new TimeZoneSearchView(*model_, this);
    // The popup flag makes the search a window of its own, which can extend beyond the form, while
    // the form stays its parent and owner. It is also why settleLayouts() passes over it as a
    // window.
    timeZoneSearch_->setWindowFlags(Qt::Popup);
}

// The repeat picker and its custom rows: frequency, interval and weekdays.
void ComposerForm::addRepeatRows(QFormLayout* form)
{
    repeat_ = new QComboBox;
    // Each item carries its preset as data, and both the handler and refreshRepeat() go by that
    // data. The items can therefore be reordered without touching either.
    for (auto preset : EventDraft::allRecurrencePresets)
        repeat_->addItem(presetLabel(preset), static_cast<int>(preset));
    form->addRow(rowLabel("Repeat", this), repeat_);
    // activated is sent for a user's choice and not for setCurrentIndex(), so showing the model's
    // preset does not set it again.
    connect(repeat_, &QComboBox::activated, this, [this](int index) {
        model_->repeat().setPreset(static_cast<EventDraft::RecurrencePreset>(repeat_->itemData(index).toInt()));
    });
    frequencyLabel_ = rowLabel("Frequency", this);
    frequency_ = new QComboBox;
    frequency_->addItem("Daily", static_cast<int>(RecurrenceRule::Frequency::daily));
    frequency_->addItem("Weekly", static_cast<int>(RecurrenceRule::Frequency::weekly));
    frequency_->addItem("Monthly", static_cast<int>(RecurrenceRule::Frequency::monthly));
    frequency_->addItem("Yearly", static_cast<int>(RecurrenceRule::Frequency::yearly));
    form->addRow(frequencyLabel_, frequency_);
    connect(frequency_, &QComboBox::activated, this, [this](int index) {
        model_->repeat().setCustomFrequency(
            static_cast<RecurrenceRule::Frequency>(frequency_->itemData(index).toInt()));
    });
    everyLabel_ = rowLabel("Every", this);
    every_ = new QComboBox;
    form->addRow(everyLabel_, every_);
    // The items refreshRepeat() adds are the numbers from 1 in order, so the index plus one is the
    // interval: index 1 is every 2 units.
    connect(every_, &QComboBox::activated, this, [this](int index) { model_->repeat().setCustomInterval(index + 1); });
    weekdaysLabel_ = rowLabel("On", this);
    {
        const PlatformCalendar& calendar = model_->calendar();
        DateRangeFormatting formatting(calendar.localeId(), calendar.timeZone(), calendar);
        const auto first = static_cast<Weekday>(calendar.firstWeekday());
        // Two lists with different starting days go to the toggles: this one starts at Sunday
        // whatever the calendar says, the other at the calendar's first weekday. With weeks that
        // begin on Monday, the second list starts with Monday's symbol and this one still with
        // Sunday's name.
        std::vector<std::string> names = formatting.weekdaySymbols(Weekday::sunday, false);
        weekdays_ = new WeekdayToggles(first, formatting.weekdaySymbols(first, true), names);
    }
    weekdays_->onToggle = [this](Weekday day) { model_->repeat().toggleWeekday(day); };
    form->addRow(weekdaysLabel_, weekdays_);
}

// End repeat: never, on a date or after a number of times.
void ComposerForm::addRepeatEndRows(QFormLayout* form)
{
    endRepeatLabel_ = rowLabel("End repeat", this);
    endRepeat_ = new QComboBox;
    endRepeat_->addItem("Never", static_cast<int>(RepeatEditModel::EndChoice::never));
    endRepeat_->addItem("On date", static_cast<int>(RepeatEditModel::EndChoice::onDate));
    endRepeat_->addItem("After", static_cast<int>(RepeatEditModel::EndChoice::after));
    form->addRow(endRepeatLabel_, endRepeat_);
    connect(endRepeat_, &QComboBox::activated, this, [this](int index) {
        model_->repeat().setEndChoice(static_cast<RepeatEditModel::EndChoice>(endRepeat_->itemData(index).toInt()));
    });
    untilLabel_ = rowLabel("On", this);
    until_ = new DateTimeField;
    form->addRow(untilLabel_, until_);
    // The day is read with the calendar that refreshRepeat() shows it with, not with the event's
    // time zone.
    connect(until_, &QDateTimeEdit::dateTimeChanged, this,
            [this] { model_->repeat().setUntil(until_->instant(model_->calendar())); });
    afterLabel_ = rowLabel("After", this);
    after_ = new QComboBox;
    // The items are 1 to 99 without gaps, which is what lets the handler below use the index plus
    // one as the count. refreshRepeat() clamps to the same range, so the three places must change
    // together.
    for (int n = 1; n <= 99; ++n)
        after_->addItem(n == 1 ? QStringLiteral("1 time") : QStringLiteral("%1 times").arg(n), n);
    form->addRow(afterLabel_, after_);
    connect(after_, &QComboBox::activated, this, [this](int index) { model_->repeat().setCount(index + 1); });
}

QWidget* ComposerForm::buildCalendarSection()
{
    QFormLayout* form = nullptr;
    QFrame* frame = section(eventFace_, form);
    calendarPopUp_ = new PopUpButton;
    calendarPopUp_->setAccessibleName("Calendar");
    calendarPopUp_->onSelect = [this](const std::string& id) { model_->setCalendarIdentifier(id); };
    form->addRow(rowLabel("Calendar", this), calendarPopUp_);
    alert_ = new QComboBox;
    form->addRow(rowLabel("Alert", this), alert_);
    // The item's data is the model's key for an alert, not the offset itself.
    // refreshCalendarSection() derives the label and the key from the same offset, so the choice
    // does not depend on the label's wording.
    connect(alert_, &QComboBox::activated, this,
            [this](int index) { model_->setAlertKey(alert_->itemData(index).toString().toStdString()); });
    // Kept so that refreshServiceNotice() can hide the whole section at once, frame and labels
    // included.
    calendarSection_ = frame;
    return frame;
}

// Takes the calendar section's place while the calendar service cannot be
// reached: there is no calendar to choose, nor any to save to.
QWidget* ComposerForm::buildServiceNotice()
{
    QLabel* heading = nullptr;
    QLabel* message = nullptr;
    // noticeBlock() fills in all three pointers. The heading and the message keep the texts set
    // here, so locals are enough for them; they belong to the block.
    serviceNotice_ = noticeBlock(eventFace_, heading, message, serviceButton_);
    heading->setText(CalendarServiceText::title());
    message->setText(CalendarServiceText::cure());
    serviceButton_->setText(CalendarServiceText::tryAgain());
    // The form does not reconnect by itself: it passes the wish on as a signal, and the notice
    // goes when a later refresh finds the service available.
    connect(serviceButton_, &QPushButton::clicked, this, &ComposerForm::serviceRetryRequested);
    return serviceNotice_;
}

QWidget* ComposerForm::buildLinkSection()
{
    QFormLayout* form = nullptr;
    QFrame* frame = section(eventFace_, form);
    url_ = textField("https://", "URL");
    form->addRow(rowLabel("URL", this), url_);
    // The address goes to the model as typed text through a setter of its own, not through a copy
    // of the draft, so a half-typed address can be held and shown again unchanged.
    connect(url_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->setURLText(text.toStdString()); });
    notes_ = new NotesEdit;
    form->addRow(rowLabel("Notes", this), notes_);
    // textChanged, unlike a line edit's textEdited, also fires when code sets the text.
    // refreshLinkSection() blocks the signals of the notes for that reason; otherwise showing the
    // model's notes would write them back as an edit.
    connect(notes_, &QPlainTextEdit::textChanged, this, [this] {
        EventDraft d = model_->draft();
        d.notes = textOrNone(notes_->toPlainText());
        model_->setDraft(d);
    });
    return frame;
}

// MARK: the reminder face

QWidget* ComposerForm::buildReminderFace()
{
    reminderFace_ = new QWidget(this);
    auto* reminderColumn = new QVBoxLayout(reminderFace_);
    reminderColumn->setContentsMargins(20, 0, 20, 0);
    reminderColumn->setSpacing(10);
    QFormLayout* form = nullptr;
    // The title has a section of its own outside reminderFields_, so it stays visible and keeps
    // its text while the access explanation takes the place of the other fields.
    reminderColumn->addWidget(section(reminderFace_, form));
    reminderTitle_ = textField("Title", "Title");
    form->addRow(reminderTitle_);
    connect(reminderTitle_, &QLineEdit::textEdited, this, [this](const QString& text) {
        ReminderDraft r = model_->reminder();
        r.title = text.toStdString();
        model_->setReminder(r);
    });
    connect(reminderTitle_, &QLineEdit::returnPressed, this, [this] { model_->save(); });
    reminderColumn->addWidget(buildReminderFields());
    reminderColumn->addWidget(buildAccessSection());
    return reminderFace_;
}

// Day and time, list and notes: shown while reminders can be read.
QWidget* ComposerForm::buildReminderFields()
{
    reminderFields_ = new QWidget(reminderFace_);
    auto* fieldsColumn = new QVBoxLayout(reminderFields_);
    fieldsColumn->setContentsMargins(0, 0, 0, 0);
    fieldsColumn->setSpacing(10);
    QFormLayout* form = nullptr;
    // Each call of section() points form at a new layout, so the rows of one section must be added
    // before the next section is made.
    fieldsColumn->addWidget(section(reminderFields_, form));
    addReminderDueRows(form);
    fieldsColumn->addWidget(section(reminderFields_, form));
    listPopUp_ = new PopUpButton;
    listPopUp_->setAccessibleName("Reminder list");
    listPopUp_->onSelect = [this](const std::string& id) { model_->setReminderListIdentifier(id); };
    form->addRow(rowLabel("List", this), listPopUp_);
    fieldsColumn->addWidget(section(reminderFields_, form));
    reminderNotes_ = new NotesEdit;
    form->addRow(rowLabel("Notes", this), reminderNotes_);
    connect(reminderNotes_, &QPlainTextEdit::textChanged, this, [this] {
        ReminderDraft r = model_->reminder();
        r.notes = textOrNone(reminderNotes_->toPlainText());
        model_->setReminder(r);
    });
    return reminderFields_;
}

void ComposerForm::addReminderDueRows(QFormLayout* form)
{
    onADay_ = new QCheckBox("On a day");
    form->addRow(onADay_);
    // The box changes only the model. The rows that depend on it, "At a time" included, appear or
    // go when refreshReminderFields() runs.
    connect(onADay_, &QCheckBox::toggled, this, [this](bool on) { model_->setReminderHasDay(on); });
    dayLabel_ = rowLabel("Day", this);
    day_ = new DateTimeField;
    form->addRow(dayLabel_, day_);
    // Day and time have separate editors and setters, and both are read with the calendar they are
    // shown with; a reminder has no time zone row.
    connect(day_, &QDateTimeEdit::dateTimeChanged, this,
            [this] { model_->setReminderDayDate(day_->instant(model_->calendar())); });
    atATime_ = new QCheckBox("At a time");
    form->addRow(atATime_);
    connect(atATime_, &QCheckBox::toggled, this, [this](bool on) { model_->setReminderHasTime(on); });
    timeLabel_ = rowLabel("Time", this);
    time_ = new DateTimeField;
    form->addRow(timeLabel_, time_);
    connect(time_, &QDateTimeEdit::dateTimeChanged, this,
            [this] { model_->setReminderTimeDate(time_->instant(model_->calendar())); });
}

// Builds a heading, a wrapping message and a button in one column and hands them out through the
// references. The block is the parent of all three and deletes them with itself. The texts are
// left to the caller, because the service notice sets them once and the access section at each
// refresh.
QWidget* ComposerForm::noticeBlock(QWidget* parent, QLabel*& heading, QLabel*& message, QPushButton*& button)
{
    auto* block = new QWidget(parent);
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(8);
    heading = new QLabel(block);
    QFont headingFont = heading->font();
    headingFont.setPixelSize(13);
    headingFont.setWeight(QFont::DemiBold);
    heading->setFont(headingFont);
    message = new QLabel(block);
    message->setWordWrap(true);
    // Plain text keeps a label from guessing that its text is markup.
    message->setTextFormat(Qt::PlainText);
    button = new QPushButton(block);
    column->addWidget(heading);
    column->addWidget(message);
    // The alignment keeps the button at its own width; without it the column would stretch it
    // across the form.
    column->addWidget(button, 0, Qt::AlignLeft);
    return block;
}

// The explanation shown while reminders cannot be read, with its one button.
QWidget* ComposerForm::buildAccessSection()
{
    accessSection_ = noticeBlock(reminderFace_, accessHeading_, accessMessage_, accessButton_);
    connect(accessButton_, &QPushButton::clicked, this, [this] {
        // What the button does is decided at the click from the model's state, not from its title.
        // The cases must match those of refreshAccessSection(): no service or denied access
        // retries, access not yet determined asks for it, and the rest opens the settings.
        const ComposerReminderAccess access = model_->store().reminderAccess();
        if (!model_->serviceAvailable() || access == ComposerReminderAccess::denied)
            emit serviceRetryRequested();
        else if (access == ComposerReminderAccess::notDetermined)
            model_->requestReminderAccess();
        else
            emit accessSettingsRequested();
    });
    return accessSection_;
}

// MARK: the footer

QWidget* ComposerForm::buildFooter()
{
    auto* footer = new QWidget(this);
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(20, 4, 20, 0);
    footerColumn->setSpacing(10);
    message_ = new QLabel(footer);
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText);
    // This label and the rows of questions share the column with the buttons. A hidden one takes
    // no height, so the buttons move up when there is nothing to say or ask.
    footerColumn->addWidget(message_);
    footerColumn->addWidget(buildSaveSpanRow(footer));
    footerColumn->addWidget(buildDeleteSpanBlock(footer));
    footerColumn->addLayout(buildButtonRow(footer));
    // Under the buttons: "Discard changes?" comes without a click asking for
    // it (a Quit), and must not move Save from under a click already on its
    // way there (a window manager that takes a click before passing it on
    // lets a key pressed after the click arrive first), nor put its own
    // Discard in Save's place.
    footerColumn->addWidget(buildDiscardRow(footer));
    return footer;
}

QWidget* ComposerForm::buildSaveSpanRow(QWidget* footer)
{
    saveSpanRow_ = new QWidget(footer);
    auto* saveSpan = new QHBoxLayout(saveSpanRow_);
    saveSpan->setContentsMargins(0, 0, 0, 0);
    saveSpan->setSpacing(8);
    saveSpan->addWidget(new QLabel("Save for", saveSpanRow_));
    saveSpan->addStretch();
    auto* saveThis = questionButton("This event only", saveSpanRow_);
    auto* saveFuture = questionButton("All future events", saveSpanRow_);
    saveSpan->addWidget(saveThis);
    saveSpan->addWidget(saveFuture);
    // The question comes up while a save waits for its span; each button carries that save out
    // with its answer, without going through save() again.
    connect(saveThis, &QPushButton::clicked, this, [this] { model_->performSave(ComposerSpan::thisEvent); });
    connect(saveFuture, &QPushButton::clicked, this, [this] { model_->performSave(ComposerSpan::futureEvents); });
    return saveSpanRow_;
}

QWidget* ComposerForm::buildDeleteSpanBlock(QWidget* footer)
{
    deleteSpanBlock_ = new QWidget(footer);
    auto* deleteColumn = new QVBoxLayout(deleteSpanBlock_);
    deleteColumn->setContentsMargins(0, 0, 0, 0);
    deleteColumn->setSpacing(8);
    deleteColumn->addWidget(new QLabel("Delete", deleteSpanBlock_));
    auto* deleteRow = new QHBoxLayout;
    deleteRow->setSpacing(8);
    deleteRow->addStretch();
    auto* deleteThis = questionButton("This event only", deleteSpanBlock_);
    auto* deleteFuture = questionButton("All future events", deleteSpanBlock_);
    auto* deleteCancel = questionButton("Cancel", deleteSpanBlock_);
    deleteRow->addWidget(deleteThis);
    deleteRow->addWidget(deleteFuture);
    deleteRow->addWidget(deleteCancel);
    deleteColumn->addLayout(deleteRow);
    connect(deleteThis, &QPushButton::clicked, this, [this] { model_->performDelete(ComposerSpan::thisEvent); });
    connect(deleteFuture, &QPushButton::clicked, this, [this] { model_->performDelete(ComposerSpan::futureEvents); });
    // Clears only the pending question. The block is folded away by refreshFooter() once the model
    // reports the change, and that also enables Delete again if the model is not busy.
    connect(deleteCancel, &QPushButton::clicked, this, [this] { model_->setPending(Model::Pending::none); });
    return deleteSpanBlock_;
}

QWidget* ComposerForm::buildDiscardRow(QWidget* footer)
{
    discardRow_ = new QWidget(footer);
    auto* discard = new QHBoxLayout(discardRow_);
    discard->setContentsMargins(0, 0, 0, 0);
    discard->setSpacing(8);
    discard->addWidget(new QLabel("Discard changes?", discardRow_));
    discard->addStretch();
    auto* discardButton = questionButton("Discard", discardRow_);
    auto* keepButton = questionButton("Keep editing", discardRow_);
    keepEditing_ = keepButton;
    discard->addWidget(keepButton);
    discard->addWidget(discardButton);
    connect(discardButton, &QPushButton::clicked, this, [this] { model_->discard(); });
    // Withdraws the question and leaves the draft alone; the row folds away at the next refresh.
    connect(keepButton, &QPushButton::clicked, this, [this] { model_->setConfirmingDiscard(false); });
    return discardRow_;
}

// Delete on the left; Cancel and Save on the right.
QLayout* ComposerForm::buildButtonRow(QWidget* footer)
{
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    delete_ = new QPushButton("Delete", footer);
    // The key's name is taken from ComposerKeys and not written out here, so the description uses
    // the same name as other places that ask for it.
    delete_->setAccessibleDescription("Removes the event; " + ComposerKeys::shownKey(ComposerKeys::Command::undo) +
                                      " puts it back");
    cancel_ = new QPushButton("Cancel", footer);
    save_ = new QPushButton("Save", footer);
    save_->setDefault(true);
    buttons->addWidget(delete_);
    buttons->addStretch();
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    connect(delete_, &QPushButton::clicked, this, [this] { model_->requestDelete(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { model_->cancel(); });
    connect(save_, &QPushButton::clicked, this, [this] { model_->save(); });
    return buttons;
}

// Shows or hides a label and its field together, since hiding the field alone would leave its name
// standing in the form. The label may be null; the field must not be.
void ComposerForm::setRow(QWidget* label, QWidget* field, bool visible)
{
    if (label)
        label->setVisible(visible);
    field->setVisible(visible);
}

void ComposerForm::focusTitle()
{
    // Both title fields exist at all times, and only the one on the visible face is of use to the
    // user, so the kind decides.
    if (model_->kind() == Model::Kind::reminder)
        reminderTitle_->setFocus();
    else
        title_->setFocus();
}

// The one place where the model's state reaches the widgets. It runs after any change and rewrites
// everything, so each part must tolerate being called again with nothing new. The faces are
// switched first, and the size is reported last, after every part has set its visibility.
void ComposerForm::refresh()
{
    const Model& m = *model_;
    const bool isEvent = m.kind() == Model::Kind::event;
    // The kind can be chosen only for a new item; while an existing one is edited the picker is
    // hidden.
    kindPicker_->setVisible(!m.mode().isEdit());
    kindPicker_->setEnabled(!m.isBusy());
    kindPicker_->setSelectedIndex(isEvent ? 0 : 1);
    eventFace_->setVisible(isEvent);
    reminderFace_->setVisible(!isEvent);

    refreshTitleSection();
    refreshDates();
    refreshTimeZone();
    refreshRepeat();
    refreshCalendarSection();
    refreshServiceNotice();
    refreshLinkSection();
    refreshReminderFields();
    refreshAccessSection();
    refreshFooter();
    scheduleSizeChange();
}

void ComposerForm::refreshTitleSection()
{
    const EventDraft& d = model_->draft();
    setTextIfDifferent(title_, d.title);
    setTextIfDifferent(location_, d.location.value_or(""));
}

void ComposerForm::refreshDates()
{
    const Model& m = *model_;
    const EventDraft& d = m.draft();
    {
        // setChecked() would otherwise fire toggled and send the value back to the model through
        // setAllDay().
        const QSignalBlocker blocker(allDay_);
        allDay_->setChecked(d.isAllDay);
    }
    if (d.isAllDay) {
        for (DateTimeField* field : {starts_, ends_})
            field->setTemplate(m.calendar(), dayTemplate);
        starts_->showInstant(m.startDayDate(), m.calendar());
        // Noon stands for the day as a whole: it is far from midnight, where a clock change could
        // place an instant on a neighbouring date.
        ends_->showInstant(d.lastDay(m.calendar()).noon(m.calendar()), m.calendar());
    } else {
        for (DateTimeField* field : {starts_, ends_})
            field->setTemplate(m.calendar(), dayAndTimeTemplate);
        // The times of the zone shown beside them.
        const PlatformCalendar inZone = m.timeZoneCalendar();
        // Start and end stay the same instants when another zone is chosen for display; only the
        // digits follow. An instant of 07:00 UTC reads 09:00 in a zone two hours ahead.
        starts_->showInstant(d.start, inZone);
        ends_->showInstant(d.end, inZone);
    }
}

// The zone picker of a timed event, and the search popup while it is open.
void ComposerForm::refreshTimeZone()
{
    const Model& m = *model_;
    const bool timed = !m.draft().isAllDay;
    setRow(timeZoneLabel_, timeZonePopUp_, timed);
    std::vector<PopUpEntry> zones;
    for (const auto& option : m.timeZoneOptions())
        zones.push_back(PopUpEntry::item(option.id, option.label));
    // The entry for other zones closes the list at each refresh, because the list is rebuilt as a
    // whole. Its id must be the one the handler in addTimeZoneRow() looks for.
    zones.push_back(PopUpEntry::separator());
    zones.push_back(PopUpEntry::item("__other__", "Other\u2026"));
    timeZonePopUp_->set(zones, m.timeZoneIdentifier());
    // The popup needs more than its flag: the event must have times and the form must be on
    // screen. Turning on "All day" while the search is open therefore closes it through the branch
    // below.
    if (m.zoneSearch().isShowing() && timed && isVisible()) {
        timeZoneSearch_->refresh();
        // Placing, showing and focusing happen only when the popup opens. Later refreshes update
        // its contents and leave its position and the focus alone.
        if (!timeZoneSearch_->isVisible()) {
            // The point below the button's left edge, in screen coordinates because the popup is a
            // window: for a button 24 high, the button's own point (0, 24).
            timeZoneSearch_->move(timeZonePopUp_->mapToGlobal(QPoint(0, timeZonePopUp_->height())));
            timeZoneSearch_->show();
            timeZoneSearch_->field()->setFocus();
        }
    } else if (timeZoneSearch_->isVisible()) {
        timeZoneSearch_->hide();
    }
}

void ComposerForm::refreshRepeat()
{
    const RepeatEditModel& repeat = model_->repeat();
    const EventDraft& d = model_->draft();
    setCurrentData(repeat_, static_cast<int>(repeat.preset()));
    const bool custom = repeat.showsCustomRows();
    setRow(frequencyLabel_, frequency_, custom);
    setRow(everyLabel_, every_, custom);
    // A draft without a rule counts as weekly, in agreement with intervalLabel(), which then
    // speaks of weeks.
    const bool weekly = !d.recurrence || d.recurrence->frequency == RecurrenceRule::Frequency::weekly;
    setRow(weekdaysLabel_, weekdays_, custom && weekly);
    if (custom) {
        setCurrentData(frequency_, static_cast<int>(repeat.customFrequency()));
        const QSignalBlocker blocker(every_);
        // The thirty items are rebuilt only when they are not there yet or their unit has changed.
        // Item 1, the label for 2, tells the unit: after a change from weekly to monthly, "2
        // weeks" no longer equals "2 months". On an empty box the count settles the question
        // before the text is read.
        if (every_->count() != 30 || every_->itemText(1).toStdString() != intervalLabel(2, d.recurrence)) {
            every_->clear();
            for (int n = 1; n <= 30; ++n)
                every_->addItem(QString::fromStdString(intervalLabel(n, d.recurrence)), n);
        }
        // The inverse of the handler's index plus one: an interval of 2 selects index 1.
        every_->setCurrentIndex(static_cast<int>(repeat.customInterval()) - 1);
        weekdays_->setSelected(repeat.customWeekdays());
    }
    const bool repeats = repeat.showsEndRows();
    using EndChoice = RepeatEditModel::EndChoice;
    setRow(endRepeatLabel_, endRepeat_, repeats);
    setCurrentData(endRepeat_, static_cast<int>(repeat.endChoice()));
    // The date row needs both a repeating event and the choice of an end on a date. Its editor is
    // filled below even while hidden, so it already shows the model's date when it appears.
    setRow(untilLabel_, until_, repeats && repeat.endChoice() == EndChoice::onDate);
    until_->setTemplate(model_->calendar(), dayTemplate);
    until_->showInstant(repeat.untilDate(), model_->calendar());
    setRow(afterLabel_, after_, repeats && repeat.endChoice() == EndChoice::after);
    const QSignalBlocker blocker(after_);
    // Brings the count into the range of the items, then to an index: 10 selects index 9, and 150
    // shows the last item, "99 times". Only the display is limited; the model keeps its count.
    after_->setCurrentIndex(static_cast<int>(std::clamp<std::int64_t>(repeat.count(), 1, 99)) - 1);
}

void ComposerForm::refreshCalendarSection()
{
    const Model& m = *model_;
    calendarPopUp_->set(entries(m.store().calendarGroups()), m.calendarIdentifier());
    // Clearing and refilling the box moves its current index several times, and none of those
    // moves is a choice of the user.
    const QSignalBlocker blocker(alert_);
    // The list is rebuilt each time because its labels depend on whether the event is all-day,
    // which may have changed since the last refresh.
    alert_->clear();
    for (const auto& offset : m.alertOptions())
        alert_->addItem(QString::fromStdString(EventDraft::alertLabel(offset, m.draft().isAllDay)),
                        QString::fromStdString(Model::alertKey(offset)));
    // The selection is found again by key, since clear() has dropped the old index. A key that is
    // not among the options gives -1 and leaves the box without a selection.
    alert_->setCurrentIndex(alert_->findData(QString::fromStdString(m.alertKey())));
}

void ComposerForm::refreshServiceNotice()
{
    // One value drives both widgets in opposite directions, so exactly one of them is set to show.
    const bool available = model_->serviceAvailable();
    calendarSection_->setVisible(available);
    serviceNotice_->setVisible(!available);
}

void ComposerForm::refreshLinkSection()
{
    setTextIfDifferent(url_, model_->urlText());
    const QSignalBlocker blocker(notes_);
    // The notes box compares before it writes, as the line fields do, and a draft without notes is
    // shown as an empty box.
    notes_->setTextIfDifferent(QString::fromStdString(model_->draft().notes.value_or("")));
}

void ComposerForm::refreshReminderFields()
{
    const Model& m = *model_;
    const ReminderDraft& r = m.reminder();
    // The fields need a reachable service as well as granted access; in every other case the
    // explanation stands in their place.
    const bool granted = m.serviceAvailable() && m.store().reminderAccess() == ComposerReminderAccess::granted;
    setTextIfDifferent(reminderTitle_, r.title);
    reminderFields_->setVisible(granted);
    accessSection_->setVisible(!granted);
    {
        // Both boxes are blocked before either is set: their toggled handlers would otherwise
        // write to the model in the middle of the refresh.
        const QSignalBlocker a(onADay_), b(atATime_);
        onADay_->setChecked(m.reminderHasDay());
        atATime_->setChecked(m.reminderHasTime());
    }
    // The rows are nested: the day row and the "At a time" box need a day, and the time row needs
    // a day and a time. With the day turned off, the time row is hidden even if the model still
    // has a time.
    setRow(dayLabel_, day_, m.reminderHasDay());
    atATime_->setVisible(m.reminderHasDay());
    setRow(timeLabel_, time_, m.reminderHasDay() && m.reminderHasTime());
    day_->setTemplate(m.calendar(), dayTemplate);
    day_->showInstant(m.reminderDayDate(), m.calendar());
    time_->setTemplate(m.calendar(), timeTemplate);
    time_->showInstant(m.reminderTimeDate(), m.calendar());
    listPopUp_->set(entries(m.store().reminderListGroups()), m.reminderListIdentifier());
    const QSignalBlocker blocker(reminderNotes_);
    reminderNotes_->setTextIfDifferent(QString::fromStdString(r.notes.value_or("")));
}

void ComposerForm::refreshAccessSection()
{
    // Denied access means the calendar service cannot be reached.
    if (!model_->serviceAvailable() || model_->store().reminderAccess() == ComposerReminderAccess::denied) {
        accessHeading_->setText(CalendarServiceText::title());
        accessMessage_->setText(CalendarServiceText::cure());
        accessButton_->setText(CalendarServiceText::tryAgain());
        // An earlier refresh may have left the button disabled during a request for access, and
        // the return below skips the line that would enable it again.
        accessButton_->setEnabled(true);
        return;
    }
    // Reached only with the service available and access not denied. Each title set here describes
    // what the click handler in buildAccessSection() does in that state.
    switch (model_->store().reminderAccess()) {
    case ComposerReminderAccess::notDetermined:
        accessHeading_->setText("Reminders access needed");
        accessMessage_->setText("Vantrel needs access to Reminders to add a reminder. The calendar service asks once.");
        accessButton_->setText("Allow reminders access");
        break;
    case ComposerReminderAccess::writeOnly:
        accessHeading_->setText("Full reminders access is off");
        accessMessage_->setText("Vantrel needs full access to list your reminder lists. Change it in the desktop's "
                                "Online Accounts settings.");
        accessButton_->setText("Open Online Accounts");
        break;
    case ComposerReminderAccess::denied:
    case ComposerReminderAccess::granted:
        accessHeading_->setText("Reminders access is off");
        accessMessage_->setText("Turn on your task lists in the desktop's Online Accounts settings, and make sure "
                                "the calendar service is running.");
        accessButton_->setText("Open Online Accounts");
        break;
    }
    // Disabled while a request is under way, so a second click cannot start another one.
    accessButton_->setEnabled(!model_->isRequestingReminderAccess());
}

// The validation line, the span questions and the buttons.
void ComposerForm::refreshFooter()
{
    const Model& m = *model_;
    const auto message = m.validationMessage();
    message_->setVisible(message.has_value());
    if (message) {
        message_->setText(QString::fromStdString(*message));
        QPalette p = message_->palette();
        // The base colour comes from the form's palette, not from the label's, which still holds
        // what the last refresh put there. An error is orange; a hint is the normal text colour at
        // 60 percent.
        QColor color = m.validationIsError() ? QColor(230, 126, 34) : palette().color(QPalette::WindowText);
        if (!m.validationIsError())
            color.setAlphaF(0.6f);
        p.setColor(QPalette::WindowText, color);
        message_->setPalette(p);
    }
    // The questions go through showQuestion(), which does nothing when a row is already where it
    // should be or on its way there. Repeated refreshes therefore do not restart an animation.
    showQuestion(saveSpanRow_, m.pending() == Model::Pending::saveSpan);
    showQuestion(deleteSpanBlock_, m.pending() == Model::Pending::deleteSpan);
    showQuestion(discardRow_, m.confirmingDiscard());
    delete_->setVisible(m.mode().isEdit());
    // Delete waits while either span question is open, so a second question cannot be raised over
    // the first.
    delete_->setEnabled(!m.isBusy() && m.pending() == Model::Pending::none);
    cancel_->setEnabled(!m.isBusy());
    save_->setEnabled(m.canSave());
}

// Brings all nested layouts up to date at once, instead of when Qt next handles its events, so
// that the form can be measured right away. An outer layout can only be right after the ones
// inside it, hence the sorting by depth.
void ComposerForm::settleLayouts()
{
    std::vector<std::pair<int, QWidget*>> nested;
    for (QWidget* child : findChildren<QWidget*>()) {
        // Widgets without a layout have nothing to activate, and a window such as the time zone
        // popup takes no room in the form.
        if (!child->layout() || child->isWindow())
            continue;
        // Counts the steps up to the form: a direct child has depth 1, a child of that child 2.
        int depth = 0;
        for (const QWidget* w = child; w && w != this; w = w->parentWidget())
            ++depth;
        nested.emplace_back(depth, child);
    }
    // Deepest first, so depths 1, 3, 2 are handled as 3, 2, 1. Widgets of equal depth keep the
    // order in which they were found.
    std::stable_sort(nested.begin(), nested.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Each activation ends with its widget's updateGeometry(), which makes
    // the layout around it measure it again.
    for (const auto& [depth, child] : nested)
        child->layout()->activate();
    layout()->activate();
}

void ComposerForm::scheduleSizeChange()
{
    // A report is already on its way and will cover this change too: three refreshes in one turn
    // of the event loop give one sizeChanged.
    if (sizeChangePending_)
        return;
    // Layouts settle after the visibility changes of a refresh; measure then.
    sizeChangePending_ = true;
    // Passing the form as the context drops the call if the form is destroyed before the timer
    // fires.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal, so that a refresh set off by a receiver can schedule a report
        // of its own.
        sizeChangePending_ = false;
        emit sizeChanged(true);
    });
}

// Gives the row's animation while it runs, otherwise null. The row may have no entry yet, or its
// entry may have become null when the animation deleted itself. The lookup uses find(), which adds
// no entry.
QPropertyAnimation* ComposerForm::questionMotion(const QWidget* row) const
{
    const auto found = questionMotions_.find(row);
    if (found == questionMotions_.end() || !found->second || found->second->state() != QAbstractAnimation::Running)
        return nullptr;
    return found->second.data();
}

// A row unfolds from no height to its own, or folds away, by its maximum
// height; the window follows it step by step.
void ComposerForm::showQuestion(QWidget* row, bool shown)
{
    // A reference into the map, with an empty entry made on the row's first use, so the
    // assignments below change what questionMotion() finds.
    QPointer<QPropertyAnimation>& running = questionMotions_[row];
    if (running && running->state() != QAbstractAnimation::Running)
        running = nullptr;
    // Asks where the row is heading, not what it looks like now. A row that is folding away is
    // still visible, but its end value of 0 makes it count as hidden, so a request to show it
    // turns the motion around. Without a motion, visibility is taken relative to the form, so the
    // answer holds even while the form itself is hidden.
    const bool target = running ? running->endValue().toInt() > 0 : row->isVisibleTo(this);
    if (target == shown)
        return;
    // An animation stopped before its end does not send finished, so the old handler cannot hide
    // the row or lift its limit during the new motion.
    if (running)
        running->stop(); // deleted when stopped
    // A motion that is turned around continues from the height reached: a row at 20 of 44 starts
    // at 20, not at 0 or 44. A hidden row starts from 0, whatever height it last had.
    const int from = row->isVisibleTo(this) ? std::min(row->height(), row->maximumHeight()) : 0;
    // Without animation the row takes its final state at once. The limit is lifted here as well,
    // because a motion stopped above may have left the row with a small maximum height.
    if (ReducedMotion::isOn() || !isVisible()) {
        row->setMaximumHeight(QWIDGETSIZE_MAX);
        row->setVisible(shown);
        return;
    }
    auto* motion = new QPropertyAnimation(row, "maximumHeight", this);
    motion->setDuration(questionMilliseconds);
    motion->setEasingCurve(QEasingCurve::OutQuad);
    motion->setStartValue(from);
    // The end value also records the direction: above 0 means unfolding, and a later call reads it
    // that way to find the target.
    motion->setEndValue(shown ? row->sizeHint().height() : 0);
    // The limit is set before the row is shown, so the row does not appear at full height for a
    // moment. A row that folds away also stays visible until the motion has finished.
    row->setMaximumHeight(from);
    row->setVisible(true);
    connect(motion, &QPropertyAnimation::valueChanged, this, [this] { emit sizeChanged(false); });
    connect(motion, &QPropertyAnimation::finished, this, [this, row, shown] {
        // Hiding comes before lifting the limit, so a folded row cannot spring back to full
        // height. For an unfolded row, lifting it lets the row grow later if its contents need
        // more room.
        row->setVisible(shown);
        row->setMaximumHeight(QWIDGETSIZE_MAX);
        emit sizeChanged(false);
    });
    // Stored before the start, so a receiver of sizeChanged can already find the motion through
    // questionMotion(). The animation deletes itself when it stops, and the QPointer in the map
    // then becomes null instead of dangling.
    running = motion;
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace vantrel
