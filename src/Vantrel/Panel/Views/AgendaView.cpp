/*
 * Shows the agenda as a list and turns pointer and assistive input into signals or calls on
 * interaction_. New content enters through setContent(), which compares it with the old, hands it
 * to the model, scrolls, and then starts the flash and chevron animations. These write passing
 * values into the model, which override what the content says until they are cleared. Hover runs
 * through setHoveredRow(), which keeps the view, the model and the listeners in step. Rows are
 * remembered by id, since their indexes can change with each new content.
 */
#include "Vantrel/Panel/Views/AgendaView.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>

#include <cmath>

#include "Vantrel/Panel/Views/AgendaAccessible.h"
#include "Vantrel/Panel/Views/AgendaRowText.h"
#include "Vantrel/Shell/ReducedMotion.h"

namespace vantrel {

AgendaView::AgendaView(AgendaContent content, QWidget* parent)
    : QListView(parent), model_(new AgendaListModel(std::move(content), this)), delegate_(new AgendaItemDelegate(this))
{
    // Before anything that tells assistive technology about the view
    // (setAccessibleName does): Qt keeps the first interface it makes for a
    // widget, and without the factory that is the stock list of plain items.
    AgendaAccessible::install();
    setModel(model_);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows differ in height, so scrolling goes by pixels; the single step of 12 set below then
    // means 12 pixels, not 12 rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events come only while a button is held, and the hover would not
    // follow the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus); // keys come through the panel's key map
    setSpacing(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Agenda"));
    verticalScrollBar()->setSingleStep(12);
    styleScrollBar();
}

// A slim bar without arrows or trough, its handle in the text colour, so it
// reads on the panel's light and dark backgrounds alike.
void AgendaView::styleScrollBar()
{
    // The colour is written into the style sheet as numbers and does not follow a new palette, so
    // setContent() calls this again when the palette changes.
    const QColor handle = PanelPalette::withAlpha(model_->content().palette.label, 0.28);
    verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px 2px 1px; }"
                       "QScrollBar::handle:vertical { background: rgba(%1, %2, %3, %4); border-radius: 3px;"
                       " min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
            .arg(handle.red())
            .arg(handle.green())
            .arg(handle.blue())
            .arg(handle.alpha()));
}

void AgendaView::setContent(AgendaContent content)
{
    // A reference into the model: the comparisons and the drawn levels must be taken before
    // model_->setContent() replaces what it refers to.
    const AgendaContent& old = model_->content();
    const bool selectionChanged = content.selectedDate != old.selectedDate;
    const bool focusChanged = content.focusedRowID != old.focusedRowID;
    const bool flashChanged = content.flashRowID != old.flashRowID;
    const bool rowsChanged = content.rows != old.rows || content.metrics != old.metrics;
    const bool paletteChanged = !(content.palette == old.palette);
    // The flash fills as they are drawn now, for the fades below.
    const auto expanded = [](const AgendaContent& c) -> std::optional<bool> {
        for (const AgendaRow& row : c.rows)
            if (const auto* heading = std::get_if<AgendaRow::OverdueHeading>(&row.kind()))
                return heading->isExpanded;
        return std::nullopt;
    };
    const std::optional<bool> wasExpanded = expanded(old);
    const std::optional<bool> isExpanded = expanded(content);
    const double chevronAngle = model_->chevronAngle();
    std::vector<std::pair<std::string, double>> flashes;
    if (flashChanged) {
        // The two ids differ here, so no row gets two fades. If row A is at 0.4 when the flash
        // moves to an unlit row B, A fades from 0.4 to 0 and B from 0 to 1.
        for (const auto& id : {old.flashRowID, content.flashRowID})
            if (id)
                flashes.emplace_back(*id, model_->flashLevel(*id));
    }
    model_->setContent(std::move(content));
    if (paletteChanged)
        styleScrollBar();
    // Lay the new rows out now, so that the scrolling below sees their places.
    if (rowsChanged && isVisible())
        doItemsLayout();
    // The hovered row is gone, so its span and tooltip must not outlive it.
    if (hoveredID_ && !model_->indexOfRow(*hoveredID_))
        setHoveredRow(std::nullopt);
    const AgendaContent& now = model_->content();
    // Comes before the focused and flashed rows, so that they have the last word on the scroll
    // position.
    if (selectionChanged)
        scrollToTop();
    if (focusChanged && now.focusedRowID)
        if (const auto i = model_->indexOfRow(*now.focusedRowID))
            scrollTo(model_->index(*i), QAbstractItemView::EnsureVisible);
    if (flashChanged && now.flashRowID)
        if (const auto i = model_->indexOfRow(*now.flashRowID))
            scrollTo(model_->index(*i), QAbstractItemView::EnsureVisible);
    for (const auto& [id, level] : flashes)
        fadeFlash(id, level, now.flashRowID == id ? 1.0 : 0.0);
    // Turns only when a heading stood before and after and its state flipped. With no heading now,
    // the equal angles make turnChevron() stop a running turn and drop its angle.
    if (wasExpanded && isExpanded && *wasExpanded != *isExpanded)
        turnChevron(chevronAngle, *isExpanded ? 90 : 0);
    else if (!isExpanded)
        turnChevron(0, 0);
    emit contentChanged();
}

void AgendaView::fadeFlash(const std::string& id, double from, double to)
{
    if (const auto found = flashFades_.find(id); found != flashFades_.end()) {
        if (found->second)
            found->second->stop(); // deleted when stopped
        // Stopping a fade before its end does not emit finished(), so the entry has to be erased
        // here.
        flashFades_.erase(found);
    }
    // With nothing to animate, clearing the level lets the row jump straight to the state the
    // content gives it.
    if (from == to || ReducedMotion::isOn() || !isVisible()) {
        model_->setFlashLevel(id, std::nullopt);
        return;
    }
    // The content already holds the final state, so without this a row about to fade in could
    // first be drawn at full level.
    model_->setFlashLevel(id, from);
    auto* fade = new QVariantAnimation(this);
    fade->setStartValue(from);
    fade->setEndValue(to);
    fade->setDuration(flashFadeMilliseconds);
    fade->setEasingCurve(QEasingCurve::OutQuad);
    connect(fade, &QVariantAnimation::valueChanged, this,
            [this, id](const QVariant& level) { model_->setFlashLevel(id, level.toDouble()); });
    // Clears the level rather than leaving it at its last value, so that the content decides again
    // what the row shows.
    connect(fade, &QVariantAnimation::finished, this, [this, id] {
        flashFades_.erase(id);
        model_->setFlashLevel(id, std::nullopt);
    });
    flashFades_[id] = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Works as fadeFlash() does, but for the one chevron, and takes time in proportion to the angle: a
// turn stopped at 30 degrees on its way to 90 goes back to 0 in 30/90, a third, of the full time.
void AgendaView::turnChevron(double from, double to)
{
    if (chevronTurn_)
        chevronTurn_->stop(); // deleted when stopped
    if (from == to || ReducedMotion::isOn() || !isVisible()) {
        model_->setChevronAngle(std::nullopt);
        return;
    }
    model_->setChevronAngle(from);
    auto* turn = new QVariantAnimation(this);
    turn->setStartValue(from);
    turn->setEndValue(to);
    // A turn cut short by the next toggle goes back in the part of the time
    // it had covered.
    turn->setDuration(static_cast<int>(std::lround(chevronTurnMilliseconds * std::abs(to - from) / 90)));
    turn->setEasingCurve(QEasingCurve::InOutQuad);
    connect(turn, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& angle) { model_->setChevronAngle(angle.toDouble()); });
    connect(turn, &QVariantAnimation::finished, this, [this] { model_->setChevronAngle(std::nullopt); });
    chevronTurn_ = turn;
    turn->start(QAbstractAnimation::DeleteWhenStopped);
}

void AgendaView::scrollToTop()
{
    if (model_->rowCount() == 0)
        return;
    scrollTo(model_->index(0), QAbstractItemView::PositionAtTop);
}

// The row's rectangle in screen coordinates; none when the row is missing or its rectangle is
// empty.
std::optional<QRect> AgendaView::anchor(const std::string& rowID) const
{
    const auto i = model_->indexOfRow(rowID);
    if (!i)
        return std::nullopt;
    const QRect r = visualRect(model_->index(*i));
    if (r.isEmpty())
        return std::nullopt;
    return QRect(viewport()->mapToGlobal(r.topLeft()), r.size());
}

std::optional<QRect> AgendaView::accessibleRect(const std::string& rowID, AccessiblePart part) const
{
    const auto i = model_->indexOfRow(rowID);
    const AgendaRow* row = i ? model_->row(*i) : nullptr;
    if (!row)
        return std::nullopt;
    const QRect r = visualRect(model_->index(*i));
    if (r.isEmpty())
        return std::nullopt;
    // Rows without an item have no checkbox or Join button, so they give the whole row for either
    // part.
    if (part == AccessiblePart::row || !row->item())
        return r;
    const auto layout = delegate_->itemLayout(model_->content(), *row->item(), QRectF(r));
    // Taken from the delegate's layout and rounded outwards, so that no edge is cut off: 10.4 to
    // 20.2 becomes 10 to 21.
    return (part == AccessiblePart::checkbox ? layout.checkboxHit : layout.join).toAlignedRect();
}

// Does for assistive technology what mousePressEvent() does for the pointer. No hit test comes
// before it, so each part checks for itself that the item allows the action, and otherwise nothing
// happens.
void AgendaView::pressAccessible(const std::string& rowID, AccessiblePart part)
{
    const auto i = model_->indexOfRow(rowID);
    const AgendaRow* row = i ? model_->row(*i) : nullptr;
    if (!row)
        return;
    const AgendaRow pressed = *row; // the callbacks may replace the rows
    const DayItem* item = pressed.item();
    switch (part) {
    case AccessiblePart::row:
        if (pressed.kindCase() == AgendaRow::KindCase::overdueHeading)
            Q_EMIT overdueToggleRequested();
        else if (item && interaction_)
            interaction_->openDetail(pressed);
        return;
    case AccessiblePart::checkbox:
        if (item && item->isReminder && !item->isFutureOccurrence)
            Q_EMIT completionRequested(*item, !item->isCompleted);
        return;
    case AccessiblePart::join:
        // Judged by the time held in the content, not by the clock at the moment of the press.
        if (interaction_ && item && !item->isReminder && item->meetingLink &&
            AgendaRowText::isJoinable(*item, model_->content().now))
            interaction_->join(*item);
        return;
    }
}

std::optional<int> AgendaView::rowAt(QPoint viewportPoint) const
{
    const QModelIndex index = indexAt(viewportPoint);
    if (!index.isValid())
        return std::nullopt;
    return index.row();
}

// Each press is measured from the one before: with an interval of 400 ms, presses at 1000, 1300
// and 1600 count 1, 2 and 3. One that lands 3 across and 2 down from the last is 5 away, more than
// 4, and starts again at 1.
int AgendaView::clickCount(const QMouseEvent* event)
{
    const auto interval = static_cast<std::uint64_t>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    const std::uint64_t now = event->timestamp();
    int count = 1;
    // The times are unsigned, so an earlier timestamp must be ruled out before subtracting, or the
    // difference would wrap round to a huge number.
    if (lastPress_ && now >= lastPress_->timestamp && now - lastPress_->timestamp <= interval &&
        (event->position() - lastPress_->position).manhattanLength() <= 4) {
        count = lastPress_->count + 1;
    }
    lastPress_ = LastPress{now, event->position(), count};
    return count;
}

void AgendaView::mousePressEvent(QMouseEvent* event)
{
    // Accepted even where no row is hit, so that the press does not go on to the parent widget.
    event->accept();
    const QPoint point = event->position().toPoint();
    const auto index = rowAt(point);
    if (!index)
        return;
    const AgendaRow* row = model_->row(*index);
    if (!row)
        return;
    if (event->button() == Qt::RightButton) {
        // A right press breaks the series, so the next left press counts as 1.
        lastPress_.reset();
        if (!row->item() || !interaction_)
            return;
        if (std::unique_ptr<QMenu> menu = interaction_->contextMenu(*row))
            menu->exec(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const int count = clickCount(event);
    const QRectF rect = QRectF(visualRect(model_->index(*index)));
    // The item is used below without a check, which relies on hitTest() answering checkbox, join
    // and row only for rows that carry one.
    switch (delegate_->hitTest(model_->content(), *row, rect, event->position())) {
    case AgendaItemDelegate::Hit::overdueToggle:
        Q_EMIT overdueToggleRequested();
        return;
    case AgendaItemDelegate::Hit::checkbox:
        Q_EMIT completionRequested(*row->item(), !row->item()->isCompleted);
        return;
    case AgendaItemDelegate::Hit::join:
        if (interaction_)
            interaction_->join(*row->item());
        return;
    case AgendaItemDelegate::Hit::row:
        if (!interaction_)
            return;
        // The first press of a double click has already opened the detail when the second asks for
        // editing, so interaction_ gets both calls in that order.
        if (count < 2)
            interaction_->openDetail(*row);
        else
            interaction_->edit(*row->item());
        return;
    case AgendaItemDelegate::Hit::none:
        return;
    }
}

void AgendaView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void AgendaView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Presses are counted in mousePressEvent.
    event->accept();
}

void AgendaView::mouseMoveEvent(QMouseEvent* event)
{
    setHoveredRow(rowAt(event->position().toPoint()));
}

void AgendaView::leaveEvent(QEvent* event)
{
    setHoveredRow(std::nullopt);
    QListView::leaveEvent(event);
}

void AgendaView::keyPressEvent(QKeyEvent* event)
{
    // The panel's key map moves the focus; the list takes no keys of its own.
    event->ignore();
}

// Moves within one row return early, so the signals go out only when the hovered id changes. Rows
// that show no hover count as none, which clears the previous row.
void AgendaView::setHoveredRow(std::optional<int> index)
{
    const AgendaRow* row = index ? model_->row(*index) : nullptr;
    // Only the overdue heading and item rows show hover.
    if (row && !row->item() && row->kindCase() != AgendaRow::KindCase::overdueHeading)
        row = nullptr;
    std::optional<std::string> id = row ? std::optional<std::string>(row->id()) : std::nullopt;
    if (id == hoveredID_)
        return;
    hoveredID_ = id;
    model_->setHoveredRowID(id);
    Q_EMIT hoveredRowChanged(id);
    // Entering a row sets its span; leaving clears only a span that is still its own.
    if (row && row->item()) {
        const DayRange span = AgendaRowText::span(*row->item(), model_->content().formatting.calendar());
        hoveredSpan_ = span;
        Q_EMIT hoveredSpanChanged(span);
    } else if (hoveredSpan_) {
        hoveredSpan_.reset();
        Q_EMIT hoveredSpanChanged(std::nullopt);
    }
    // The tooltip belongs to the whole view, so it has to be emptied when the pointer is not on an
    // item.
    if (row && row->item())
        setToolTip(model_->data(model_->index(*index), Qt::ToolTipRole).toString());
    else
        setToolTip(QString());
}

} // namespace vantrel
