/*
 * Builds a settings page once, then keeps its controls in step with two models by running
 * refresh() after each change. A user's choice goes from the control to a model setter and then to
 * refresh(), which reads the models again and writes the controls with their signals blocked, so
 * that nothing is sent back. Helpers taking pointers to members let one function serve many flags,
 * numbers and access kinds. The check list rebuilds its rows only when its groups differ, and
 * otherwise just updates the ticks.
 */
#include "Vantrel/Settings/CalendarsSettingsView.h"
#include "Vantrel/Panel/Views/PlainText.h"

#include "CalendarCore/Drafts/EventDraft.h"
#include "CalendarCore/SettingsFile/SettingsExport.h"
#include "Platform/Log.h"
#include "Vantrel/Settings/CalendarColorDot.h"
#include "Vantrel/Settings/Model/CalendarsSettingsModel.h"
#include "Vantrel/Settings/Model/SettingsDefaultsModel.h"
#include "Vantrel/Settings/SettingLabel.h"
#include "Vantrel/Settings/SettingsForm.h"
#include "Vantrel/Shell/AccessibleControls.h"
#include "Vantrel/Shell/CalendarServiceText.h"
#include "Vantrel/Shell/SymbolGlyph.h"

#include <QCheckBox>
#include <QComboBox>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <functional>

#include <algorithm>
#include <functional>

namespace vantrel {

namespace {

using AccessState = EventSnapshot::AccessState;

// Shared by the account headers and the calendar rows, so that both start at the same left edge.
constexpr int horizontalMargin = 10;

const char* const calendarAccessInfo = "Vantrel needs full access to show and edit events.";
const char* const remindersAccessInfo =
    "Reminders need their own access, which the calendar service asks for separately from calendar access.";

// Access that reads as denied means the calendar service cannot be reached.
bool isUnreachable(AccessState state)
{
    // Both states get the same treatment: the service's wording, and a button that sends the
    // request again. notDetermined and writeOnly are not counted here and keep the permission's
    // own wording.
    return state == AccessState::denied || state == AccessState::restricted;
}

// An access row: the service's words while it cannot be reached (its button
// tries again), else the permission's.
void showAccess(SettingLabel* label, QPushButton* button, bool unreachable, const QString& title, const QString& info,
                const QString& action)
{
    // Only the words change here. What a click does is decided in addAccessRow from the state at
    // that moment, so the two conditions have to be kept in step.
    label->setTitle(unreachable ? CalendarServiceText::title() : title);
    label->infoButton()->setText(unreachable ? CalendarServiceText::cure() : info);
    button->setText(unreachable ? CalendarServiceText::tryAgain() : action);
}

// The orange warning triangle of the access rows.
class WarningGlyph final : public QWidget {
public:
    explicit WarningGlyph(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(14, 14); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        SymbolGlyph::paint(painter, rect(), "exclamationmark.triangle.fill", QColor(0xF0, 0x8A, 0x00));
    }
};

// Puts a warning glyph before the label and returns the pair as one widget. The label becomes a
// child of the new box, so whoever takes the box takes both; the box itself has no parent until a
// section adds it.
QWidget* warningLabel(SettingLabel* label)
{
    auto* box = new QWidget;
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(new WarningGlyph(box), 0, Qt::AlignVCenter);
    label->setParent(box);
    line->addWidget(label, 1, Qt::AlignVCenter);
    return box;
}

// A calendar's row: its dot and name are the check box's label, so a click
// on them toggles the box as a click on a check box's own text does (the
// box is down while the button is held, and a release outside the row
// toggles nothing).
class CalendarRow final : public QWidget {
public:
    CalendarRow(QCheckBox* box, QWidget* parent) : QWidget(parent), box_(box) {}

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // An ignored press goes on to the parent widget. A disabled box must be refused here,
        // since the row itself stays enabled and would otherwise give it the focus and draw it as
        // pressed.
        if (event->button() != Qt::LeftButton || !box_->isEnabled()) {
            event->ignore();
            return;
        }
        box_->setFocus(Qt::MouseFocusReason);
        // Down is only the pressed look; the tick does not change until the release. Accepting the
        // press also makes Qt send the following moves and the release to this row, even when the
        // pointer has left it.
        box_->setDown(true);
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Dragging off the row lifts the box and dragging back presses it again, so the look
        // always tells what a release would do.
        if (event->buttons() & Qt::LeftButton)
            box_->setDown(rect().contains(event->position().toPoint()));
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton) {
            event->ignore();
            return;
        }
        // Read before setDown(false) below, which would clear the very state this tests. A release
        // counts only when the box is still down and the pointer is within the row.
        const bool inside = box_->isDown() && rect().contains(event->position().toPoint());
        box_->setDown(false);
        // click() and not setChecked(), so the box toggles by its own rules and emits toggled,
        // which is the signal that stores the selection.
        if (inside)
            box_->click();
        event->accept();
    }

private:
    // The box is made before the row, and set() then makes it the row's child, so the two are
    // deleted together and this pointer lasts as long as the row.
    QCheckBox* box_;
};

// Shows a model's value in a box without reporting it as a user's change. With the signal let
// through, toggled would write the value back to the model and, for a flagBox, call refresh()
// again from within refresh().
void setChecked(QCheckBox* box, bool on)
{
    if (box->isChecked() != on) {
        const QSignalBlocker block(box);
        box->setChecked(on);
    }
}

} // namespace

// MARK: check list

CalendarCheckList::CalendarCheckList(CalendarsSettingsModel& model, const QString& accessibleName, QWidget* parent)
    : QWidget(parent), model_(model), content_(new QWidget(this)), placeholder_(new QLabel(this))
{
    setAccessibleName(accessibleName);
    content_->setAutoFillBackground(false);
    placeholder_->setTextFormat(Qt::PlainText);
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setWordWrap(true);
    placeholder_->setForegroundRole(QPalette::PlaceholderText);
    placeholder_->setContentsMargins(20, 0, 20, 0);
    // The placeholder lies over the whole list, so it must let the mouse through to whatever is
    // beneath it.
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height until the first set(), the same as that of a list without groups.
    setFixedHeight(emptyHeight);
}

// Works from the counts alone, before any row exists. Two accounts with three and two calendars
// give 20 * 2 + 24 * 5 + 8 = 168.
int CalendarCheckList::listHeight(const std::vector<CalendarInfo::Group>& groups)
{
    if (groups.empty())
        return emptyHeight;
    // Counts saturate: the height stays an int however many calendars come.
    const auto clamp = [](std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, 100000)); };
    // Summed as size_t and clamped only afterwards. At the cap of 100000 for both counts the
    // result is 4400008, well within an int.
    std::size_t rows = 0;
    for (const auto& g : groups)
        rows += g.calendars.size();
    return headerHeight * clamp(groups.size()) + rowHeight * clamp(rows) + margins;
}

// Shows the given groups and then takes every tick from the model. The ticks are not part of the
// comparison with shown_, so a change of selection alone keeps the existing rows, and with them
// the keyboard focus.
void CalendarCheckList::set(const std::vector<CalendarInfo::Group>& groups, const QString& placeholder)
{
    placeholder_->setText(placeholder);
    placeholder_->setVisible(groups.empty());
    // The layout test makes the first call build even when the groups are empty and so equal the
    // initial shown_; later calls rebuild only on a difference.
    if (groups != shown_ || !content_->layout()) {
        shown_ = groups;
        // The pairs hold plain pointers to boxes that are about to be deleted, so they go first.
        boxes_.clear();
        // A widget keeps its first layout and refuses a second one, so the old layout must be gone
        // before the new one is made. Deleting a layout does not delete the widgets in it; the
        // loop below does that.
        delete content_->layout();
        // Direct children only: each row deletes its own box, dot and title, and a recursive list
        // would still hold pointers to those after their row was gone.
        for (auto* child : content_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        auto* column = new QVBoxLayout(content_);
        column->setContentsMargins(0, margins / 2, 0, margins / 2);
        column->setSpacing(0);
        for (const auto& group : groups) {
            auto* header =
                new QLabel(QString::fromStdString(group.sourceTitle.empty() ? "Other" : group.sourceTitle), content_);
            header->setTextFormat(Qt::PlainText);
            QFont font = header->font();
            font.setPointSizeF(font.pointSizeF() * 11.0 / 13.0);
            font.setWeight(QFont::DemiBold);
            header->setFont(font);
            header->setForegroundRole(QPalette::PlaceholderText);
            header->setFixedHeight(headerHeight);
            header->setContentsMargins(horizontalMargin, 0, horizontalMargin, 0);
            AccessibleControls::markHeading(*header);
            column->addWidget(header);
            for (const auto& calendar : group.calendars) {
                // Made without a parent because the row's constructor needs the box first; the row
                // adopts it two lines down.
                auto* box = new QCheckBox;
                auto* row = new CalendarRow(box, content_);
                box->setParent(row);
                row->setFixedHeight(rowHeight);
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(horizontalMargin, 0, horizontalMargin, 0);
                line->setSpacing(7);
                // The visible title is a separate label, so the box has no text of its own to be
                // read out. The account is added to tell apart calendars of the same name, as in
                // "Home, Work account".
                box->setAccessibleName(QString::fromStdString(calendar.title + ", " + group.sourceTitle));
                auto* dot = new CalendarColorDot(calendar.color, row);
                auto* title = new QLabel(row);
                title->setTextFormat(Qt::PlainText);
                // Ignored lets the label become narrower than its text, so a long title cannot
                // widen the page; the tooltip still gives it in full.
                title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
                const QString text = QString::fromStdString(calendar.title);
                title->setText(text);
                PlainText::setToolTip(*title, text); // a calendar's title is not markup
                line->addWidget(box);
                line->addWidget(dot);
                line->addWidget(title, 1);
                column->addWidget(row);
                // The handler needs a copy of its own: the groups belong to the caller, and
                // refresh() passes a temporary that is gone before any click.
                const CalendarInfo info = calendar;
                // toggled, not clicked: a toggle through assistive technology
                // changes the selection as a click does (set() blocks it).
                connect(box, &QCheckBox::toggled, this, [this, info](bool on) { model_.setSelected(on, info); });
                boxes_.emplace_back(calendar, box);
            }
        }
        column->addStretch(1);
        setFixedHeight(listHeight(groups));
    }
    // Runs whether or not the rows were rebuilt, since the selection can change while the groups
    // stay the same. New boxes start unticked and get their real state here.
    for (const auto& [calendar, box] : boxes_)
        setChecked(box, model_.isSelected(calendar));
}

// Gives nullptr for an id that is not listed. The pointer holds only until a set() with different
// groups, which deletes every box.
QCheckBox* CalendarCheckList::checkBox(const std::string& calendarID) const
{
    for (const auto& [calendar, box] : boxes_) {
        if (calendar.id == calendarID)
            return box;
    }
    return nullptr;
}

void CalendarCheckList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // One point in on each side, so the rows do not cover the border drawn by paintEvent.
    content_->setGeometry(rect().adjusted(1, 1, -1, -1));
    placeholder_->setGeometry(rect());
}

void CalendarCheckList::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half the 0.5 pen width, so the whole stroke falls inside the widget and is not cut
    // off at its edges.
    path.addRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 5, 5);
    painter.fillPath(path, palette().color(QPalette::Base));
    QColor border = palette().color(QPalette::Text);
    border.setAlphaF(0.12f);
    painter.setPen(QPen(border, 0.5));
    painter.drawPath(path);
}

// MARK: tab

std::vector<int> CalendarsSettingsView::choices(const std::vector<int>& list, int value)
{
    // A stored value outside the standard choices still needs an entry, or the menu could not show
    // it. With 15, 30 and 60 on offer, a value of 45 gives 15, 30, 45, 60.
    if (std::find(list.begin(), list.end(), value) != list.end())
        return list;
    auto result = list;
    result.push_back(value);
    std::sort(result.begin(), result.end());
    return result;
}

std::vector<PopUpEntry> CalendarsSettingsView::entries(const std::vector<CalendarInfo::Group>& groups)
{
    std::vector<PopUpEntry> result;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // Put before each group but the first, so the menu neither begins nor ends with a
        // separator. A group without a title still gets its separator, but no header.
        if (i > 0)
            result.push_back(PopUpEntry::separator());
        if (!groups[i].sourceTitle.empty())
            result.push_back(PopUpEntry::header(groups[i].sourceTitle));
        for (const auto& c : groups[i].calendars)
            result.push_back(PopUpEntry::item(c.id, c.title, c.color));
    }
    return result;
}

std::string CalendarsSettingsView::agendaLabel(int days)
{
    if (days == 0)
        return "No agenda";
    if (days == 1)
        return "1 day";
    return std::to_string(days) + " days";
}

std::string CalendarsSettingsView::alertLabel(int minutes)
{
    if (minutes < 0)
        return EventDraft::alertLabel(std::nullopt, false);
    // The offset is in seconds from the start, negative for before it: 10 minutes becomes -600,
    // and 0 is the start itself.
    return EventDraft::alertLabel(-60.0 * minutes, false);
}

std::string CalendarsSettingsView::allDayAlertLabel(int days)
{
    if (days < 0)
        return EventDraft::alertLabel(std::nullopt, true);
    // Counted from midnight of the event's day, where 32400 seconds is 09:00. So 0 days gives
    // 32400, and 1 day gives -54000, which is 09:00 the day before.
    return EventDraft::alertLabel(32400.0 - 86400.0 * days, true);
}

bool CalendarsSettingsView::openOnlineAccounts()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    // startDetached leaves the settings program running on its own after this one quits. A program
    // that is not found and one that does not start both end in the log line and false.
    if (!program.isEmpty() && QProcess::startDetached(program, {QStringLiteral("online-accounts")}))
        return true;
    Log::debug([] { return std::string("calendars settings: no Online Accounts settings to open"); });
    return false;
}

// Brings a menu in line with its values and the current one. The shown vector belongs to this one
// menu and records what it was last filled with, so an ordinary refresh leaves the entries alone.
void CalendarsSettingsView::fillPicker(QComboBox* combo, std::vector<int>* shown, const std::vector<int>& values,
                                       int current, std::string (*label)(int))
{
    if (values != *shown) {
        *shown = values;
        const QSignalBlocker block(combo);
        combo->clear();
        // The number travels as the item's data, which is what intPicker reads back; the label is
        // only for display.
        for (const int v : values)
            combo->addItem(QString::fromStdString(label(v)), v);
    }
    // Looked up by number and not by position, since choices() may have put an extra entry in
    // between. A number that is not in the menu gives -1, which leaves nothing selected.
    const int index = combo->findData(current);
    if (combo->currentIndex() != index) {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(index);
    }
}

CalendarsSettingsView::CalendarsSettingsView(CalendarsSettingsModel& model, SettingsDefaultsModel& settings,
                                             QWidget* parent)
    : QWidget(parent), model_(model), settings_(settings), form_(SettingsForm::filling(*this))
{
    // The sections come before the observers and the first refresh(), because refresh() uses the
    // controls they create without testing for null.
    addCalendarsSection();
    addRemindersSection();
    addAgendaSection();
    addNewEventsSection();
    modelObserver_ = model_.observe([this] { refresh(); });
    settingsObserver_ = settings_.observe([this] { refresh(); });
    refresh();
}

// Access and the calendars.
void CalendarsSettingsView::addCalendarsSection()
{
    SettingsSection* section = form_->addSection();
    calendarAccessLabel_ = new SettingLabel("Calendar access is off", QString(calendarAccessInfo));
    calendarAccessButton_ = new QPushButton("Allow calendar access");
    // The two member pointers tie the row to one kind of access: which state the button looks at,
    // and which request it sends.
    calendarAccessRow_ =
        addAccessRow(*section, calendarAccessLabel_, calendarAccessButton_, &EventSnapshot::Authorization::events,
                     &CalendarsSettingsModel::requestCalendarAccess);
    calendarList_ = new CalendarCheckList(model_);
    section->addStackedRow(new SettingLabel("Calendars", QString("Events from unticked calendars are hidden "
                                                                 "everywhere, including the tray.")),
                           calendarList_);
}

// Reminders: whether they are shown, from which lists, and which of them.
void CalendarsSettingsView::addRemindersSection()
{
    SettingsSection* section = form_->addSection("Reminders");
    showReminders_ = flagBox(&CalendarsSettingsModel::setShowsReminders);
    section->addRow(
        new SettingLabel("Show reminders", QString("Reminders with a date appear in the agenda and can be ticked off. "
                                                   "Needs reminders access, which the calendar service asks for "
                                                   "separately.")),
        showReminders_);
    // This list takes a whole row without a label, so it needs an accessible name of its own,
    // unlike the calendar list above.
    reminderLists_ = new CalendarCheckList(model_, "Reminder lists");
    reminderListsRow_ = section->addRow(reminderLists_);
    remindersAccessLabel_ = new SettingLabel("Reminders access", QString(remindersAccessInfo));
    remindersAccessButton_ = new QPushButton("Allow reminders access");
    remindersAccessRow_ =
        addAccessRow(*section, remindersAccessLabel_, remindersAccessButton_, &EventSnapshot::Authorization::reminders,
                     &CalendarsSettingsModel::requestRemindersAccess);
    showCompleted_ = flagBox(&CalendarsSettingsModel::setShowsCompletedReminders);
    section->addRow(new SettingLabel("Show completed reminders",
                                     QString("Keeps ticked reminders in the agenda instead of dropping them after a "
                                             "second.")),
                    showCompleted_);
    showOverdue_ = flagBox(&CalendarsSettingsModel::setShowsOverdue);
    section->addRow(new SettingLabel("Show overdue reminders",
                                     QString("Lists reminders due before today in an Overdue section at the top of "
                                             "today.")),
                    showOverdue_);
}

// What the agenda under the month shows.
void CalendarsSettingsView::addAgendaSection()
{
    SettingsSection* section = form_->addSection("Agenda");
    agenda_ = intPicker(&SettingsDefaultsModel::setAgendaDays);
    section->addRow(new SettingLabel("Show", QString("The list under the month starts at the selected day.")), agenda_);
    // Bound to a settings key through the form. refresh() does not set this box itself, nor the
    // two others made by toggle(); it sets only those made by flagBox().
    showLocations_ = form_->toggle(switchBinding(settings_, SettingKey::showLocations));
    section->addRow(new SettingLabel("Show locations", QString("Shows each event's location under its title. Press "
                                                               ". in the panel to toggle.")),
                    showLocations_);
    showEmptyDays_ = form_->toggle(switchBinding(settings_, SettingKey::showEmptyDays));
    section->addRow(new SettingLabel("Show days with no events",
                                     QString("Adds a \u201CNothing scheduled\u201D row for empty days.")),
                    showEmptyDays_);
    showDeclined_ = flagBox(&CalendarsSettingsModel::setShowsDeclined);
    section->addRow(
        new SettingLabel("Show declined events", QString("Invitations you declined are hidden unless this is on.")),
        showDeclined_);
    hideFinished_ = form_->toggle(switchBinding(settings_, SettingKey::hideFinished));
    section->addRow(new SettingLabel("Hide finished events",
                                     QString("Drops today's events once they have ended instead of dimming them.")),
                    hideFinished_);
    mergeDuplicates_ = flagBox(&CalendarsSettingsModel::setMergesDuplicates);
    section->addRow(new SettingLabel("Merge duplicate events",
                                     QString("Shows an event once when it is on more than one of your calendars, "
                                             "such as a holiday subscribed in two accounts or an invitation copied "
                                             "to two calendars. Same title, same day and same times count as one; "
                                             "its colour bar shows each calendar's colour.")),
                    mergeDuplicates_);
}

// The defaults of new events: calendar, length and alerts.
void CalendarsSettingsView::addNewEventsSection()
{
    SettingsSection* section = form_->addSection("New events");
    defaultCalendar_ = new PopUpButton;
    defaultCalendar_->onSelect = [this](const std::string& id) {
        // While no calendar can be written to, the pop-up holds a single "No calendars" entry with
        // an empty id, which must never be stored as the default.
        if (!model_.writableCalendars().empty() && !id.empty())
            model_.setDefaultCalendar(id);
    };
    // Kept as a member because refresh() reads its title back as the pop-up's accessible name.
    defaultCalendarLabel_ =
        new SettingLabel("Calendar", QString("Where quick entry puts events unless you name a calendar with /."));
    section->addRow(defaultCalendarLabel_, defaultCalendar_);
    length_ = intPicker(&SettingsDefaultsModel::setDefaultDurationMinutes);
    section->addRow(new SettingLabel("Length", QString("Used when you do not type an end time or a duration.")),
                    length_);
    alert_ = intPicker(&SettingsDefaultsModel::setDefaultAlertMinutes);
    section->addRow(PlainText::label("Alert"), alert_);
    allDayAlert_ = intPicker(&SettingsDefaultsModel::setDefaultAllDayAlertDays);
    section->addRow(PlainText::label("Alert for all-day events"), allDayAlert_);
}

// The lambdas below call their member functions through std::invoke:
// GCC 12 with -fsanitize=undefined miscompiles `(member_.*pointer)(...)`
// inside a lambda that captured `this` (it reads a wrong `this`).
QWidget* CalendarsSettingsView::addAccessRow(SettingsSection& section, SettingLabel* label, QPushButton* button,
                                             AccessState EventSnapshot::Authorization::*access,
                                             void (CalendarsSettingsModel::*request)())
{
    // The state is read at the click and not when the row is built, so the button follows later
    // changes of access. A request is sent while access is undecided or the service cannot be
    // reached; otherwise, as with writeOnly, asking again would not help and the system's settings
    // are opened.
    connect(button, &QPushButton::clicked, this, [this, access, request] {
        const AccessState state = model_.authorization().*access;
        if (state == AccessState::notDetermined || isUnreachable(state))
            std::invoke(request, model_);
        else
            openOnlineAccounts();
    });
    return section.addRow(warningLabel(label), button);
}

QCheckBox* CalendarsSettingsView::flagBox(void (CalendarsSettingsModel::*set)(bool))
{
    auto* box = new QCheckBox;
    // toggled, not clicked: a toggle through assistive technology stores the
    // option as a click does (refresh() blocks the signal).
    connect(box, &QCheckBox::toggled, this, [this, set](bool on) {
        // The model is written first and then read again, so the box ends up showing what the
        // model holds, and whatever depends on the flag follows at once.
        std::invoke(set, model_, on);
        refresh();
    });
    return box;
}

// Makes an empty menu; refresh() fills it through fillPicker, each with its own list of shown
// values.
QComboBox* CalendarsSettingsView::intPicker(void (SettingsDefaultsModel::*set)(int))
{
    auto* combo = new QComboBox;
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated comes only from a choice by the user, not from setCurrentIndex or from filling the
    // menu, so a refresh cannot store a value.
    connect(combo, &QComboBox::activated, this, [this, combo, set](int index) {
        std::invoke(set, settings_, combo->itemData(index).toInt());
        refresh();
    });
    return combo;
}

CalendarsSettingsView::~CalendarsSettingsView() = default;

// Reads both models afresh and sets every part of the page from them. The box and picker helpers
// write only on a difference and with signals blocked, so this can be called from those controls'
// own handlers.
void CalendarsSettingsView::refresh()
{
    form_->refresh();
    const auto& access = model_.authorization();
    const auto& flags = model_.flags();

    // Calendar access and the calendars.
    const bool eventsOn = access.events == AccessState::fullAccess;
    const bool unreachable = isUnreachable(access.events);
    calendarAccessRow_->setVisible(!eventsOn);
    if (!eventsOn) {
        // Picks the button's words by the same state that the click handler tests: undecided
        // access can be asked for, while writeOnly can only be changed in the system's settings.
        const bool ask = access.events == AccessState::notDetermined;
        showAccess(calendarAccessLabel_, calendarAccessButton_, unreachable,
                   access.events == AccessState::writeOnly ? "Full calendar access is off" : "Calendar access is off",
                   calendarAccessInfo, ask ? "Allow calendar access" : "Open Online Accounts");
    }
    // The order matters: an unreachable service also means that access is not full, so it has to
    // be tested first to get its own message. The text is seen only while the list has no groups.
    const QString calendarPlaceholder = unreachable         ? CalendarServiceText::title()
                                        : !eventsOn         ? "Allow calendar access to choose calendars"
                                        : model_.isLoaded() ? "No calendars"
                                                            : "Loading";
    calendarList_->set(CalendarInfo::groups(model_.eventCalendars()), calendarPlaceholder);

    // Reminders.
    setChecked(showReminders_, flags.showsReminders);
    const bool remindersOn = access.reminders == AccessState::fullAccess;
    // The lists need both the option and the access. With the option on but access missing, the
    // access row takes their place.
    reminderListsRow_->setVisible(flags.showsReminders && remindersOn);
    // An unreachable service is said once, in the calendar row.
    remindersAccessRow_->setVisible(flags.showsReminders && !remindersOn && !unreachable);
    // Skipped while the row is hidden; the list then keeps its old rows and is brought up to date
    // when it is shown again.
    if (flags.showsReminders && remindersOn)
        reminderLists_->set(CalendarInfo::groups(model_.reminderLists()),
                            model_.isLoaded() ? "No reminder lists" : "Loading");
    if (!remindersOn) {
        const bool ask = access.reminders == AccessState::notDetermined;
        showAccess(remindersAccessLabel_, remindersAccessButton_, isUnreachable(access.reminders),
                   ask ? "Reminders access" : "Reminders are off in Online Accounts", remindersAccessInfo,
                   ask ? "Allow reminders access" : "Open Online Accounts");
    }
    setChecked(showCompleted_, flags.showsCompletedReminders);
    setChecked(showOverdue_, flags.showsOverdue);
    // These two stay visible but cannot be changed while reminders are off, and they keep their
    // ticks.
    showCompleted_->setEnabled(flags.showsReminders);
    showOverdue_->setEnabled(flags.showsReminders);

    // Agenda.
    std::vector<int> agendaChoices;
    for (const auto days : SettingsExport::agendaDayChoices)
        agendaChoices.push_back(static_cast<int>(days));
    // This menu offers just the fixed choices, without the extra entry that choices() gives the
    // menus below.
    fillPicker(agenda_, &shownAgenda_, agendaChoices, settings_.agendaDays(), &agendaLabel);
    setChecked(showDeclined_, flags.showsDeclined);
    setChecked(mergeDuplicates_, flags.mergesDuplicates);

    // New events.
    const auto writable = model_.writableCalendars();
    if (writable.empty()) {
        // A single entry with an empty id stands in for the calendars, and the pop-up is disabled
        // below, so it shows why there is nothing to choose.
        defaultCalendar_->set({PopUpEntry::item("", "No calendars")}, "");
        defaultCalendar_->setAccessibleName(defaultCalendarLabel_->title());
        defaultCalendar_->setEnabled(false);
    } else {
        defaultCalendar_->set(entries(CalendarInfo::groups(writable)), model_.defaultCalendarID().value_or(""));
        // While it offers calendars, the pop-up says what they are for.
        defaultCalendar_->setAccessibleName("Calendar for new events");
        // Undoes the disabling above once a writable calendar turns up.
        defaultCalendar_->setEnabled(true);
    }
    // The choice lists are turned into vectors, the form that choices() and fillPicker() compare
    // and extend.
    const auto list = [](const auto& array) { return std::vector<int>(array.begin(), array.end()); };
    fillPicker(length_, &shownLengths_,
               choices(list(SettingsDefaultsModel::durationChoices), settings_.defaultDurationMinutes()),
               settings_.defaultDurationMinutes(), &SettingsDefaultsModel::durationLabel);
    // A negative value stands for no alert and is labelled so by alertLabel. Since choices() sorts
    // only when it adds a value, the standard list otherwise keeps its own order.
    fillPicker(alert_, &shownAlerts_,
               choices(list(SettingsDefaultsModel::alertChoices), settings_.defaultAlertMinutes()),
               settings_.defaultAlertMinutes(), &alertLabel);
    fillPicker(allDayAlert_, &shownAllDayAlerts_,
               choices(list(SettingsDefaultsModel::allDayAlertChoices), settings_.defaultAllDayAlertDays()),
               settings_.defaultAllDayAlertDays(), &allDayAlertLabel);
}

} // namespace vantrel
