/*
 * Keeps a list widget and a picker popup in step with two sources: the zone list in the settings
 * store and the selection and picker state in state_. User actions go to the state or the store
 * and do not edit the rows themselves. The change comes back through an observer, which runs
 * reloadList and, for state changes, syncPicker. A drag is the exception: the widget moves its
 * rows first, so the handler redraws them from the store afterwards. Signals of the list are
 * blocked during a redraw, so showing the state never writes back into it.
 */
#include "Vantrel/Settings/TimeZoneListEditor.h"

#include "Vantrel/Settings/Model/TimeZoneEditorState.h"
#include "Vantrel/Settings/TimeZonePickerView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <chrono>

namespace vantrel {

namespace {

// The cast is needed because the system clock's tick may differ from Instant's. Anything finer
// than an Instant tick is dropped.
Instant wallClockInstant()
{
    return std::chrono::time_point_cast<Instant::duration>(std::chrono::system_clock::now());
}

// The accessible name is separate from the text because a screen reader gets little from a bare
// plus or minus sign. The parent owns the button.
QToolButton* smallButton(const QString& text, const QString& accessibleName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setAccessibleName(accessibleName);
    button->setFixedSize(24, 20);
    button->setAutoRaise(false);
    return button;
}

} // namespace

// The initialisers follow the order of the member declarations: list_ must exist before
// placeholder_, which is created as its child. The observers are connected before the first
// reloadList at the end.
TimeZoneListEditor::TimeZoneListEditor(SettingsStore& store, TimeZoneEditorState& state, Executor& main, bool debugRun,
                                       Environment environment, QWidget* parent)
    : QWidget(parent), store_(store), state_(state), main_(main), debugRun_(debugRun),
      environment_(std::move(environment)), list_(new QListWidget(this)),
      placeholder_(new QLabel("No time zones", list_)), add_(smallButton(QStringLiteral("+"), "Add a time zone", this)),
      remove_(smallButton(QStringLiteral("\u2212"), "Remove the selected time zone", this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    list_->setFixedHeight(120);
    list_->setAccessibleName("Time zones");
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setDefaultDropAction(Qt::MoveAction);
    list_->setAlternatingRowColors(false);
    list_->installEventFilter(this);
    placeholder_->setTextFormat(Qt::PlainText);
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setForegroundRole(QPalette::PlaceholderText);
    // The placeholder lies over the list, outside any layout, so clicks have to pass through it to
    // the list below. For the same reason its geometry is set by hand on reload, show and resize.
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(add_);
    buttons->addWidget(remove_);
    buttons->addStretch(1);
    column->addLayout(buttons);
    remove_->setToolTip("Remove");

    connect(add_, &QToolButton::clicked, this, [this] { state_.openPicker(store_, ""); });
    connect(remove_, &QToolButton::clicked, this, [this] { state_.removeSelected(store_); });
    // A null item is ignored, so a list that loses its current row does not clear the selection
    // held in the state.
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item, QListWidgetItem*) {
        if (item)
            state_.setSelection(item->data(Qt::UserRole).toString().toStdString());
    });
    // Covers selection changes made by the user. reloadList blocks this signal and therefore calls
    // paintRows itself.
    connect(list_, &QListWidget::itemSelectionChanged, this, [this] { paintRows(); });
    // The destination row counts positions before the move. Dragging the first of three rows to
    // the end gives start 0, end 0 and row 3, which is passed on unchanged as offsets {0} and
    // target 3.
    connect(list_->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int end, const QModelIndex&, int row) {
                std::vector<std::size_t> offsets;
                for (int i = start; i <= end; ++i)
                    offsets.push_back(static_cast<std::size_t>(i));
                // The rows are drawn again from the store after it changes.
                const auto moveRows = guard_.wrap([this, offsets, row] {
                    // By now the widget has already reordered its rows, while shown_ still holds
                    // the list as last drawn. Resetting shown_ forces a rebuild even if the stored
                    // list turns out equal to it, so the rows cannot stay in an order the store
                    // does not have.
                    state_.move(store_, offsets, static_cast<std::size_t>(row));
                    shown_.reset();
                    reloadList();
                });
                // Queued because reloadList clears the list, which must not happen while the view
                // is still finishing the drop that sent this signal. The guard ties the queued
                // call to the editor's lifetime.
                QMetaObject::invokeMethod(this, moveRows, Qt::QueuedConnection);
            });

    // Every state notification goes through both calls. reloadList is cheap when the zones are
    // unchanged, since it then refreshes only the selection, the colours and the buttons.
    stateObserver_ = state_.observe([this] {
        reloadList();
        syncPicker();
    });
    // Changes to other settings are ignored. Returning at the first match gives one reload per
    // change, however many keys it carries.
    const auto reloadOnZoneChange = guard_.wrap([this](SettingsChange change) {
        for (const auto& key : change.keys) {
            if (key == TimeZoneEditorState::timeZonesKey) {
                reloadList();
                return;
            }
        }
    });
    // Delivery may run on the store's watch thread: it only queues the
    // guarded observer to this editor (the destructor drops the subscription
    // first, which waits for a running delivery).
    storeChanges_ = store_.observe(reloadOnZoneChange, [this](std::function<void()> deliver) {
        QMetaObject::invokeMethod(this, std::move(deliver), Qt::QueuedConnection);
    });
    // The observers report only later changes, so the first fill is done here.
    reloadList();
}

TimeZoneListEditor::~TimeZoneListEditor()
{
    // Members are destroyed in reverse order of declaration, so guard_ would go before
    // storeChanges_. Dropping the subscription by hand ends deliveries, which use a plain pointer
    // to this editor, while all members still exist.
    storeChanges_.reset();
}

// Rows are matched by the identifier kept in the item's user data, not by the visible label, which
// the user can edit. The pointer is good only until the next rebuild, which deletes the row
// widgets.
QLineEdit* TimeZoneListEditor::labelField(const std::string& identifier) const
{
    for (int i = 0; i < list_->count(); ++i) {
        auto* item = list_->item(i);
        if (item->data(Qt::UserRole).toString().toStdString() == identifier)
            return list_->itemWidget(item)->findChild<QLineEdit*>();
    }
    return nullptr;
}

// Works in two parts. The rows are rebuilt only when the stored zones differ from shown_, because
// a rebuild destroys the label fields along with any cursor or unfinished text in them. The
// placeholder, selection, colours and buttons are brought up to date on every call.
void TimeZoneListEditor::reloadList()
{
    const auto zones = TimeZoneEditorState::zones(store_);
    if (!shown_ || !(*shown_ == zones)) {
        shown_ = zones;
        const QSignalBlocker block(list_);
        list_->clear();
        // Taken once per rebuild, so all the rows describe their zones at the same moment.
        const Instant now = wallClockInstant();
        for (const auto& entry : zones.entries()) {
            auto* item = new QListWidgetItem(list_);
            item->setData(Qt::UserRole, QString::fromStdString(entry.identifier));
            auto* row = new QWidget;
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(6, 1, 6, 1);
            line->setSpacing(8);
            const QString city = QString::fromStdString(TimeZoneEditorState::cityName(entry.identifier));
            auto* field = new QLineEdit(QString::fromStdString(entry.label.value_or("")), row);
            field->setPlaceholderText(city);
            field->setFrame(false);
            field->setMinimumWidth(80);
            field->setMaximumWidth(160);
            field->setAccessibleName("Label for " + city);
            // The handler outlives this loop and the local zone list, so it needs its own copy of
            // the identifier.
            const std::string id = entry.identifier;
            QPointer<QLineEdit> guard(field);
            connect(field, &QLineEdit::editingFinished, this, [this, guard, id] {
                if (!guard)
                    return;
                QLineEdit* edit = guard.data();
                TimeZoneEditorState::commitLabel(store_, id, edit->text().toStdString());
                // Shows the label as stored (trimmed; blank shows the prompt).
                const QString stored = QString::fromStdString(TimeZoneEditorState::label(store_, id));
                // Writes the text back only when storing changed it, which leaves the cursor alone
                // in the usual case.
                if (edit->text() != stored)
                    edit->setText(stored);
            });
            auto* description = new QLabel(QString::fromStdString(TimeZoneEditorState::describe(entry, now)), row);
            description->setTextFormat(Qt::PlainText);
            description->setForegroundRole(QPalette::PlaceholderText);
            description->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            description->setMinimumWidth(40);
            // The ignored width keeps a long description from asking for a wider row. It takes
            // whatever space the label field leaves, down to the minimum of 40 pixels.
            description->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            line->addWidget(field);
            line->addSpacing(8);
            line->addWidget(description, 1);
            // The width of 0 leaves the row's width to the view. The height is at least 26: a row
            // asking for 22 gets 26, one asking for 31 keeps 31.
            item->setSizeHint(QSize(0, std::max(row->sizeHint().height(), 26)));
            // The list takes ownership of the row widget, so the clear() at the next rebuild
            // deletes it with its field and description.
            list_->setItemWidget(item, row);
        }
    }
    placeholder_->setVisible(zones.isEmpty());
    placeholder_->setGeometry(list_->rect());
    {
        // Blocked so that setting the current item does not call setSelection and start another
        // round of notifications. If the state has no selection, or one that is no longer listed,
        // nothing is left selected in the widget.
        const QSignalBlocker block(list_);
        QListWidgetItem* selected = nullptr;
        for (int i = 0; i < list_->count(); ++i) {
            if (state_.selection() &&
                list_->item(i)->data(Qt::UserRole).toString().toStdString() == *state_.selection())
                selected = list_->item(i);
        }
        list_->setCurrentItem(selected);
        if (!selected)
            list_->clearSelection();
    }
    paintRows();
    refreshButtons();
}

// Reads the selection from the list items rather than from state_, so it must run after the
// selection has been applied. It is called for selection changes, reloads and palette changes.
void TimeZoneListEditor::paintRows()
{
    const QColor selectedText = palette().color(QPalette::HighlightedText);
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        QWidget* row = list_->itemWidget(item);
        if (row == nullptr)
            continue;
        const bool selected = item->isSelected();
        // The field shows the row's fill; its text is the selection's text
        // colour on a selected row and follows the theme on the others (set
        // again when the theme changes: a style sheet would freeze it).
        if (auto* field = row->findChild<QLineEdit*>()) {
            // A fresh palette sets no roles of its own, so only the roles given here override what
            // the field inherits. Assigning it to a row that was just deselected therefore also
            // removes the earlier selection colours.
            QPalette colours;
            colours.setColor(QPalette::Base, Qt::transparent);
            if (selected) {
                colours.setColor(QPalette::Text, selectedText);
                colours.setColor(QPalette::PlaceholderText, selectedText);
            }
            field->setPalette(colours);
        }
        if (auto* description = row->findChild<QLabel*>())
            description->setForegroundRole(selected ? QPalette::HighlightedText : QPalette::PlaceholderText);
    }
}

// The selection colour is copied into each field as a fixed value, so it has to be copied again
// when the palette changes. The palettes set by paintRows belong to the row fields, so they do not
// bring this event back to the editor.
void TimeZoneListEditor::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        paintRows();
}

void TimeZoneListEditor::refreshButtons()
{
    const bool canAdd = state_.canAdd(store_);
    add_->setEnabled(canAdd);
    add_->setToolTip(canAdd ? QStringLiteral("Add a time zone")
                            : QStringLiteral("The strip shows up to %1 time zones")
                                  .arg(static_cast<int>(TimeZoneEditorState::maximumZones)));
    remove_->setEnabled(state_.canRemove(store_));
}

// Makes the popup match the state and is safe to repeat: an open popup is neither moved nor
// rebuilt while the picker model stays the same. A state that says shown but has no picker yet
// leaves everything as it is.
void TimeZoneListEditor::syncPicker()
{
    if (!state_.pickerShown()) {
        if (popup_ && popup_->isVisible())
            popup_->hide();
        return;
    }
    const auto& picker = state_.picker();
    if (!picker)
        return;
    if (!popup_) {
        popup_ = new QFrame(this, Qt::Popup);
        popup_->setFrameShape(QFrame::StyledPanel);
        popup_->installEventFilter(this);
        auto* layout = new QVBoxLayout(popup_);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // The address only tells whether the model is a different one and is never dereferenced. The
    // current view shares ownership of its model, so a new model cannot turn up at the same
    // address while that view exists.
    if (shownPicker_ != picker.get()) {
        shownPicker_ = picker.get();
        delete pickerView_;
        pickerView_ =
            new TimeZonePickerView(picker, guard_.wrap([this](TimeZoneOption option) { state_.add(store_, option); }),
                                   guard_.wrap([this] { state_.setPickerShown(false); }), popup_);
        popup_->layout()->addWidget(pickerView_);
    }
    if (!popup_->isVisible()) {
        popup_->adjustSize();
        // The popup opens 2 pixels below the button with left edges aligned, then is kept on the
        // screen. With an area from 0 to 1919 and a popup 340 wide, a button at 1700 gives x =
        // 1579. The inner max keeps the clamp's bounds in order when the popup is wider than the
        // area.
        QPoint at = add_->mapToGlobal(QPoint(0, add_->height() + 2));
        if (const QScreen* screen = add_->screen()) {
            const QRect area = screen->availableGeometry();
            at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - popup_->width())));
            // Flips the popup above the button when it does not fit below. With the area's bottom
            // at 1039, a button 20 high at y = 900 and a popup 320 high, 922 + 320 passes the
            // bottom, so y becomes 900 - 320 - 2 = 578.
            if (at.y() + popup_->height() > area.bottom())
                at.setY(add_->mapToGlobal(QPoint(0, 0)).y() - popup_->height() - 2);
        }
        popup_->move(at);
        popup_->show();
    }
}

void TimeZoneListEditor::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeholder_->setGeometry(list_->rect());
    state_.openPickerForCapture(store_, main_, debugRun_, environment_);
}

bool TimeZoneListEditor::eventFilter(QObject* watched, QEvent* event)
{
    // A popup window also closes by itself, for example on a click outside it. Reporting the hide
    // keeps the state from believing that the picker is still open.
    if (watched == popup_ && event->type() == QEvent::Hide)
        state_.setPickerShown(false);
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Returning true consumes the key, so the list does not handle it as well.
        if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
            state_.removeSelected(store_);
            return true;
        }
    }
    if (watched == list_ && event->type() == QEvent::Resize)
        placeholder_->setGeometry(list_->rect());
    return QWidget::eventFilter(watched, event);
}

} // namespace vantrel
