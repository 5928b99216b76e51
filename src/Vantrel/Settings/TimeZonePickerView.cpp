/*
 * Shows a picker model as a search field, a result list and two buttons, and passes the user's
 * choice to the two callbacks. Typing, arrow keys and row changes go into the model; its
 * notification runs refresh, which copies the query, results and highlight back into the widgets.
 * The highlight belongs to the model, and the list's current row only mirrors it. Signals are
 * blocked or chosen so that this copying does not feed back into the model.
 */
#include "Vantrel/Settings/TimeZonePickerView.h"

#include "Vantrel/Settings/Model/TimeZonePickerModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

TimeZonePickerView::TimeZonePickerView(std::shared_ptr<TimeZonePickerModel> model,
                                       std::function<void(TimeZoneOption)> onAdd, std::function<void()> onCancel,
                                       QWidget* parent)
    : QWidget(parent), model_(std::move(model)), onAdd_(std::move(onAdd)), onCancel_(std::move(onCancel)),
      field_(new QLineEdit(this)), list_(new QListWidget(this)), empty_(new QLabel("No time zone matches", this)),
      cancel_(new QPushButton("Cancel", this)), add_(new QPushButton("Add", this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    field_->setPlaceholderText("Search cities and regions");
    field_->setAccessibleName("Search time zones");
    field_->setClearButtonEnabled(true);
    // The filter sees arrow keys and Escape before the field does, so the highlight can be moved
    // while the keyboard focus stays in the search text.
    field_->installEventFilter(this);
    list_->setFixedHeight(240);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setTextElideMode(Qt::ElideRight);
    list_->setUniformItemSizes(true);
    list_->setAccessibleName("Time zones");
    empty_->setTextFormat(Qt::PlainText);
    QFont callout = empty_->font();
    // Scales the inherited size instead of fixing one, so the note follows the user's font: 10
    // points become 9.2.
    callout.setPointSizeF(callout.pointSizeF() * 0.92);
    empty_->setFont(callout);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    add_->setDefault(true);
    add_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(empty_);
    buttons->addStretch(1);
    buttons->addWidget(cancel_);
    buttons->addWidget(add_);
    column->addWidget(field_);
    column->addWidget(list_);
    column->addLayout(buttons);
    setFixedWidth(340);

    // textEdited is not sent for setText, so the text that refresh writes into the field does not
    // come back as a new query.
    connect(field_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->setQuery(text.toStdString()); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { addHighlighted(); });
    // An empty current row is ignored, so the model keeps its highlight when the list has none.
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item, QListWidgetItem*) {
        if (item)
            model_->setHighlighted(item->data(Qt::UserRole).toString().toStdString());
    });
    // The item stores only the zone's id, so the full option is looked up in the model's current
    // results. If the id is no longer among them, nothing is added.
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        for (const auto& o : model_->results()) {
            if (QString::fromStdString(o.id) == item->data(Qt::UserRole).toString()) {
                if (onAdd_)
                    onAdd_(o);
                return;
            }
        }
    });
    connect(add_, &QPushButton::clicked, this, [this] { addHighlighted(); });
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (onCancel_)
            onCancel_();
    });
    observer_ = model_->observe([this] { refresh(); });
    // Fills the widgets once by hand, since the observer serves later changes of the model.
    refresh();
}

TimeZonePickerView::~TimeZonePickerView() = default;

void TimeZonePickerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs on every show, so the user can type at once and the key handling in eventFilter has a
    // focused field to work on.
    field_->setFocus(Qt::PopupFocusReason);
}

// The common path of Return and the Add button. It does nothing without a highlighted option or a
// callback. The option is held in a local copy, so it stays valid even if the callback changes the
// model.
void TimeZonePickerView::addHighlighted()
{
    if (const auto option = model_->highlightedOption(); option && onAdd_)
        onAdd_(*option);
}

bool TimeZonePickerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == field_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
            // Down moves by +1 and Up by -1. What happens at the ends of the list is left to the
            // model.
            model_->moveHighlight(key->key() == Qt::Key_Down ? 1 : -1);
            return true;
        }
        // Escape is consumed even when no cancel callback is set, so it does not travel on to the
        // surrounding popup.
        if (key->key() == Qt::Key_Escape) {
            if (onCancel_)
                onCancel_();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Called for every model notification, including mere highlight moves, so each part is written
// only as far as needed. The rows must be rebuilt before the highlighted id is searched for among
// them.
void TimeZonePickerView::refresh()
{
    const QString query = QString::fromStdString(model_->query());
    // setText puts the cursor at the end, so writing back the same text on each keystroke would
    // disturb editing in the middle of the query.
    if (field_->text() != query)
        field_->setText(query);
    const auto& results = model_->results();
    // Rows are rebuilt when the query or the number of results changes. Pressing Down in an
    // unchanged search alters neither, so only the current row moves.
    const bool listChanged = shownQuery_ != model_->query() || shownCount_ != results.size();
    if (listChanged) {
        shownQuery_ = model_->query();
        shownCount_ = results.size();
        // Without the block, clearing and refilling could change the current item and send a
        // highlight to the model in the middle of a refresh.
        const QSignalBlocker block(list_);
        list_->clear();
        for (const auto& option : results) {
            auto* item = new QListWidgetItem(QString::fromStdString(option.title), list_);
            item->setData(Qt::UserRole, QString::fromStdString(option.id));
        }
    }
    empty_->setVisible(results.empty());
    add_->setEnabled(model_->highlightedOption().has_value());
    const auto& highlighted = model_->highlighted();
    QListWidgetItem* current = nullptr;
    if (highlighted) {
        for (int i = 0; i < list_->count(); ++i) {
            if (list_->item(i)->data(Qt::UserRole).toString() == QString::fromStdString(*highlighted)) {
                current = list_->item(i);
                break;
            }
        }
    }
    {
        // The highlight comes from the model here, so reporting it back would be a needless round
        // trip. A highlight missing from the rows leaves the list without a selection.
        const QSignalBlocker block(list_);
        list_->setCurrentItem(current);
        if (!current)
            list_->clearSelection();
    }
    // After a rebuild the highlighted row goes to the top of the view. For a plain highlight move
    // the list scrolls only as far as it must to show the row.
    if (current)
        list_->scrollToItem(current, listChanged ? QAbstractItemView::PositionAtTop : QAbstractItemView::EnsureVisible);
}

} // namespace vantrel
