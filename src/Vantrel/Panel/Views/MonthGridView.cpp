/*
 * Draws the month grid from one content value and turns pointer input into delegate calls.
 * Painting, hit testing and the accessible elements all take their places from geometry(), so they
 * agree even while the week column slides. setContent() swaps the content and starts the two
 * animations: the month cross-fade, stepped on the given executor, and the week column, run by Qt.
 * A click or drag does not change the selection or row count here; the delegate is told, and the
 * grid shows the change when new content arrives.
 */
#include "Vantrel/Panel/Views/MonthGridView.h"
#include "Vantrel/Panel/Views/PlainText.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <set>

#include "Vantrel/Panel/Views/MonthGridAccessible.h"
#include "Vantrel/Shell/ColorMath.h"
#include "Vantrel/Shell/ReducedMotion.h"

namespace vantrel {

namespace {

constexpr double handleWidth = 36;
constexpr double handleHeight = 4;
// The pointer can take the handle anywhere in this height, four times that of the bar drawn.
constexpr double handleZoneHeight = 16;
// The least contrast of the row-count handle against the panel at rest, with
// a little room over the 3:1 of a control's edge for rounding.
constexpr double handleContrast = 3.1;
constexpr double weekColumnSeconds = 0.12;

double headerFontSize(const PanelMetrics& m)
{
    return m.weekdayHeaderFont();
}

void drawCentred(QPainter& p, const QRectF& rect, const QString& text)
{
    p.drawText(rect.translated(0, -0.5), Qt::AlignCenter, text);
}

// Room kept free on each side of a weekday header text, so that neighbours
// never touch.
constexpr double headerTextMargin = 1;

// The header texts in a column this wide, from lists of seven names in the
// order to try them (a list of another length is passed over): see
// MonthGridView::weekdayHeaderTexts.
std::vector<QString> fittedWeekdayHeaders(const std::vector<const std::vector<std::string>*>& lists,
                                          const QFontMetricsF& metrics, double columnWidth)
{
    // A column 40 wide leaves 38 for the text; in one narrower than the margins the room is 0, not
    // negative.
    const double room = std::max(0.0, columnWidth - 2 * headerTextMargin);
    std::vector<QString> narrowest;
    double narrowestWidth = 0;
    for (const std::vector<std::string>* list : lists) {
        if (list->size() != 7)
            continue;
        std::vector<QString> texts;
        double widest = 0;
        for (const std::string& name : *list) {
            texts.push_back(PlainText::from(name));
            widest = std::max(widest, metrics.horizontalAdvance(texts.back()));
        }
        // The first list that fits wins whole, so the seven names stay in one style. With room for
        // 38 and widest names of 52, 30 and 12, the second list is taken.
        if (widest <= room)
            return texts;
        // Remembers the narrowest list in case none fits. On a tie the earlier one stays, as it
        // comes first in the order to try.
        if (narrowest.empty() || widest < narrowestWidth) {
            narrowest = std::move(texts);
            narrowestWidth = widest;
        }
    }
    // Nothing fitted, so the names that lose least are cut. Without a list of seven names this is
    // empty and no header is drawn.
    for (QString& text : narrowest)
        text = metrics.elidedText(text, Qt::ElideRight, room);
    return narrowest;
}

} // namespace

QRectF MonthGridView::Geometry::cellRect(std::int64_t row, std::int64_t column) const
{
    return QRectF(firstColumnX() + cellWidth * static_cast<double>(column),
                  headerHeight + rowHeight * static_cast<double>(row), cellWidth, rowHeight);
}

// The week column starts at its end position, so a grid created with week numbers does not slide
// them in.
MonthGridView::MonthGridView(MonthGridContent content, QWidget* parent)
    : QWidget(parent), content_(std::move(content)), weekColumnProgress_(content_.showsWeekNumbers ? 1 : 0)
{
    MonthGridAccessible::install();
    // Hovering needs move events while no button is down.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(accessibleName());
}

MonthGridView::~MonthGridView()
{
    // The step still waiting on the executor belongs to this grid and is taken back; a step of 0
    // means that none is waiting.
    if (monthFade_ && monthFade_->step != 0 && animationMain_)
        animationMain_->cancel(monthFade_->step);
}

// The executor is kept by address and has to outlive the grid, whose destructor may still use it.
// Until this is called, months change without a fade.
void MonthGridView::setAnimationDriver(Executor& main, std::function<double()> clockSeconds)
{
    animationMain_ = &main;
    clockSeconds_ = std::move(clockSeconds);
}

QSize MonthGridView::sizeHint() const
{
    const PanelMetrics& m = content_.metrics;
    return QSize(static_cast<int>(m.contentWidth()), static_cast<int>(m.gridHeight(content_.layout.rowCount())));
}

// At rest the cell width and inset come from the metrics. While the week column slides, the cells
// share what it leaves: with a width of 300 and a column of 20 half way in, each is (300 - 10) /
// 7, about 41.4.
MonthGridView::Geometry MonthGridView::geometry() const
{
    const PanelMetrics& m = content_.metrics;
    const double p = weekColumnProgress_;
    const double w = m.contentWidth();
    const double c = m.weekColumnWidth();
    Geometry g;
    g.weekColumnWidth = p * c;
    if (p <= 0 || p >= 1) {
        const bool shown = p >= 1;
        g.cellWidth = m.cellWidth(shown);
        g.inset = m.gridInset(shown);
    } else {
        g.cellWidth = (w - p * c) / 7;
        g.inset = 0;
    }
    g.rowHeight = m.cellHeight();
    g.headerHeight = m.weekdayHeaderHeight();
    g.rowCount = content_.layout.rowCount();
    return g;
}

std::optional<DayCell> MonthGridView::cellAt(QPointF point) const
{
    const Geometry g = geometry();
    const double x0 = g.firstColumnX();
    // The top and left edges belong to the grid, the bottom and right ones do not, so the row
    // below stays under the row count.
    if (point.y() < g.headerHeight || point.y() >= g.gridBottom() || point.x() < x0 ||
        point.x() >= x0 + 7 * g.cellWidth || g.cellWidth <= 0 || g.rowHeight <= 0) {
        return std::nullopt;
    }
    // Negative offsets are ruled out above, so the cast rounds down: with a header of 20 and rows
    // of 30, y = 85 gives 65 / 30, which is row 2, the third.
    const auto row = static_cast<std::int64_t>((point.y() - g.headerHeight) / g.rowHeight);
    const auto column = static_cast<std::int64_t>((point.x() - x0) / g.cellWidth);
    // Just inside the right edge the division can round up to 7, one column too many.
    return content_.layout.cell(row, std::min<std::int64_t>(column, 6));
}

QRectF MonthGridView::handleZone() const
{
    const Geometry g = geometry();
    // The zone reaches 2 into the last row. A left press tests it before the cells, so there it
    // drags instead of selecting a day.
    return QRectF(0, g.gridBottom() - 2, content_.metrics.contentWidth(), handleZoneHeight);
}

QRectF MonthGridView::handleRect() const
{
    const Geometry g = geometry();
    return QRectF((content_.metrics.contentWidth() - handleWidth) / 2, g.gridBottom() + 4, handleWidth, handleHeight);
}

void MonthGridView::setContent(MonthGridContent content)
{
    // Equal content causes no repaint and no signal to assistive technology, so callers may set it
    // as often as they like.
    if (content == content_)
        return;
    // A new month cross-fades from a picture of the old one.
    if (content.monthChangeCount != content_.monthChangeCount)
        startMonthFade();
    // The fade above has to come before this swap, because its picture is drawn from content_. The
    // old value is kept for contentDidChange() to compare with.
    MonthGridContent old = std::move(content_);
    content_ = std::move(content);
    contentDidChange(old);
}

void MonthGridView::contentDidChange(const MonthGridContent& old)
{
    if (old.showsWeekNumbers != content_.showsWeekNumbers)
        animateWeekColumn(content_.showsWeekNumbers ? 1 : 0);
    // The size is fixed, so a new row count or new metrics must set it again.
    if (old.layout.rowCount() != content_.layout.rowCount() || old.metrics != content_.metrics) {
        updateGeometry();
        setFixedSize(sizeHint());
    }
    // The hovered cell carries its row and column. A day still shown may have moved to another
    // row, so its cell is fetched anew from the new layout.
    if (hoveredCell_ && !content_.layout.contains(hoveredCell_->date))
        hoveredCell_.reset();
    else if (hoveredCell_)
        hoveredCell_ = content_.layout.cell(hoveredCell_->date);
    setAccessibleName(accessibleName());
    update();
    emit accessibleElementsChanged();
}

void MonthGridView::startMonthFade()
{
    // Without a clock, with reduced motion or while hidden, the month changes at once. A fade
    // already running is ended as well, and its waiting step cancelled.
    if (!animationMain_ || !clockSeconds_ || ReducedMotion::isOn() || !isVisible() || size().isEmpty()) {
        if (monthFade_ && monthFade_->step != 0 && animationMain_)
            animationMain_->cancel(monthFade_->step);
        monthFade_.reset();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels: a grid of 300 by 200 at a ratio of 1.5 makes a picture of 450 by
    // 300, which the ratio set below maps back to 300 by 200.
    QPixmap from(size() * ratio);
    from.setDevicePixelRatio(ratio);
    from.fill(Qt::transparent);
    if (monthFade_ && monthFade_->step != 0)
        animationMain_->cancel(monthFade_->step);
    monthFade_.reset(); // the picture shows the old month as it stands, without an older fade
    // The flags leave out the window background, so the picture stays transparent round what the
    // grid paints.
    render(&from, QPoint(), QRegion(), QWidget::DrawChildren);
    monthFade_ = MonthFade{std::move(from), clockSeconds_(), 0};
    stepMonthFade();
}

// Asks for a repaint, then posts itself for the next frame until the time is up. Starting a new
// fade must cancel the waiting step first, or two chains would run side by side.
void MonthGridView::stepMonthFade()
{
    if (!monthFade_)
        return;
    // This just schedules the paint. The last call clears the fade right after it, so that paint
    // shows the new month alone.
    update();
    const double remaining = monthFadeSeconds - (clockSeconds_() - monthFade_->start);
    if (remaining < 0.001) { // done (a step shorter than this would not move the clock)
        monthFade_.reset();
        return;
    }
    // The last step lands on the end of the fade.
    monthFade_->step = animationMain_->postAfter(std::min(monthFadeFrameSeconds, remaining), guard_.wrap([this] {
        // This step has run, so its number is cleared; a later cancel would otherwise name a step
        // that is over.
        if (monthFade_)
            monthFade_->step = 0;
        stepMonthFade();
    }));
}

std::optional<double> MonthGridView::monthFadeProgress() const
{
    if (!monthFade_ || !clockSeconds_)
        return std::nullopt;
    // Clamped, so a paint that comes late stays at 1. After the easing, a quarter of the time
    // gives 0.125, half gives 0.5 and three quarters 0.875.
    const double t = std::clamp((clockSeconds_() - monthFade_->start) / monthFadeSeconds, 0.0, 1.0);
    // Ease in and out (quadratic).
    return t < 0.5 ? 2 * t * t : 1 - (2 - 2 * t) * (2 - 2 * t) / 2;
}

void MonthGridView::animateWeekColumn(double target)
{
    // A run stopped before its end does not emit finished, so its old target is not written over
    // the new run.
    if (columnAnimation_) {
        columnAnimation_->stop();
        columnAnimation_->deleteLater();
    }
    if (ReducedMotion::isOn() || !isVisible()) {
        weekColumnProgress_ = target;
        update();
        return;
    }
    auto* animation = new QVariantAnimation(this); // parent-owned, deleted when finished
    // Starts from where the column stands, so switching back half way turns it round without a
    // jump.
    animation->setStartValue(weekColumnProgress_);
    animation->setEndValue(target);
    animation->setDuration(static_cast<int>(weekColumnSeconds * 1000));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        weekColumnProgress_ = value.toDouble();
        update();
    });
    connect(animation, &QVariantAnimation::finished, this, [this, target] {
        // Lands exactly on 0 or 1, which is how geometry() tells rest from sliding.
        weekColumnProgress_ = target;
        update();
        // The cells moved after the content change was announced, so their new places are
        // announced once they are at rest.
        emit accessibleElementsChanged();
    });
    columnAnimation_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void MonthGridView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const auto fade = monthFadeProgress();
    if (!fade) {
        paintGrid(p);
        return;
    }
    // The new month comes in as the picture of the old one goes: at a progress of 0.25 the grid is
    // drawn at 0.25 and the picture over it at 0.75.
    p.setOpacity(*fade);
    paintGrid(p);
    p.setOpacity(1 - *fade);
    p.drawPixmap(0, 0, monthFade_->from);
}

void MonthGridView::paintGrid(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    const PanelPalette& pal = content_.palette;
    const PanelMetrics& m = content_.metrics;
    const Geometry g = geometry();
    const double progress = weekColumnProgress_;

    // Shaded weekday columns, behind the header too.
    std::set<std::int64_t> bandColumns;
    // Collected in a set because several rows can mark the same column, and a translucent band
    // painted more than once would grow darker.
    for (const auto& row : content_.layout.rows())
        for (const auto& cell : row.cells)
            if (cell.isHighlighted)
                bandColumns.insert(cell.column);
    if (!bandColumns.empty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(PanelPalette::withAlpha(pal.label, pal.increasedContrast ? 0.12 : 0.05));
        for (const std::int64_t column : bandColumns) {
            const double x = g.firstColumnX() + g.cellWidth * static_cast<double>(column);
            p.drawRoundedRect(QRectF(x, 0, g.cellWidth, g.gridBottom()), 6, 6);
        }
    }

    // Weekday header.
    p.setFont(weekdayHeaderFont());
    p.setPen(pal.secondary);
    const std::vector<QString> headers = weekdayHeaderTexts();
    for (std::size_t i = 0; i < headers.size(); ++i) {
        const double x = g.firstColumnX() + g.cellWidth * static_cast<double>(i);
        drawCentred(p, QRectF(x, 0, g.cellWidth, g.headerHeight), headers[i]);
    }
    if (g.weekColumnWidth > 0) {
        // The letter fades in step with the column's width: half way in, its colour is scaled by
        // 0.5.
        p.setPen(PanelPalette::scaled(pal.secondary, progress < 1 ? progress : 1));
        drawCentred(p, QRectF(g.inset, 0, g.weekColumnWidth, g.headerHeight), QStringLiteral("W"));
    }

    // Rows.
    const QFont weekFont = PanelPalette::monospacedDigitFont(headerFontSize(m));
    for (const auto& row : content_.layout.rows()) {
        for (const auto& cell : row.cells)
            drawCell(p, cell, g.cellRect(row.index, cell.column));
        // The width is tested too, so no number is drawn in a column that is fully closed.
        if (row.weekNumber && g.weekColumnWidth > 0) {
            p.setFont(weekFont);
            p.setPen(PanelPalette::scaled(pal.tertiary, progress < 1 ? progress : 1));
            drawCentred(p,
                        QRectF(g.inset, g.headerHeight + g.rowHeight * static_cast<double>(row.index),
                               g.weekColumnWidth, g.rowHeight),
                        numberText(*row.weekNumber));
        }
    }

    // Row-count handle: a control, so its shape stands 3:1 apart from the
    // panel at rest, and more under the pointer and while dragged.
    p.setPen(Qt::NoPen);
    p.setBrush(handleHovered_ || dragStart_
                   ? over(pal.secondary, pal.windowBackground)
                   : readableOn(over(pal.quaternary, pal.windowBackground), pal.windowBackground, handleContrast));
    p.drawRoundedRect(handleRect(), 2, 2);
}

QString MonthGridView::numberText(std::int64_t number) const
{
    // Numbers are shown with the content's own texts where it has them. With 32 entries, 31 comes
    // from the list and 45 is written in plain digits.
    if (number >= 0 && static_cast<std::uint64_t>(number) < content_.numbers.size())
        return PlainText::from(content_.numbers[static_cast<std::size_t>(number)]);
    return QString::number(number);
}

// Paints from the back to the front: hover disc, today's disc or the selection ring, keyboard
// square, number, dots. The order matters, since today's disc would cover a number drawn before
// it.
void MonthGridView::drawCell(QPainter& p, const DayCell& cell, const QRectF& rect) const
{
    const PanelPalette& pal = content_.palette;
    const PanelMetrics& m = content_.metrics;
    const double d = m.ringDiameter();
    const QRectF ring(rect.center().x() - d / 2, rect.top() + 2, d, d);
    const bool hovered = (hoveredCell_ && hoveredCell_->date == cell.date) ||
                         (content_.hoveredSpan && content_.hoveredSpan->contains(cell.date));
    if (hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(PanelPalette::withAlpha(pal.label, 0.08));
        p.drawEllipse(ring);
    }
    const double lineWidth = pal.increasedContrast ? 2 : 1.5;
    const bool selected = cell.date == content_.selectedDate;
    if (cell.isToday) {
        // Today's white number needs the accent darkened as far as it
        // reads on it; the ring of a selected today goes with the disc.
        const QColor disc = underWhiteText(pal.accent);
        p.setPen(Qt::NoPen);
        p.setBrush(disc);
        p.drawEllipse(ring);
        if (selected) {
            // Today's ring lies outside the disc. With a line of 1.5 it grows by 2.75, and as half
            // the line reaches inwards, a gap of 2 stays between them.
            const double grow = lineWidth / 2 + 2;
            p.setPen(QPen(disc, lineWidth));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(ring.adjusted(-grow, -grow, grow, grow));
        }
    } else if (selected) {
        p.setPen(QPen(pal.accent, lineWidth));
        p.setBrush(Qt::NoBrush);
        // The stroke runs half on each side of its path, so moving in by half the line keeps the
        // ring inside its diameter.
        const double shrink = lineWidth / 2;
        p.drawEllipse(ring.adjusted(shrink, shrink, -shrink, -shrink));
    }
    if (selected && content_.hasKeyboardFocus) {
        // The keyboard's place, as the strip and the agenda draw theirs: a
        // rounded square round the day, inside its cell.
        p.setPen(QPen(PanelPalette::withAlpha(pal.accent, 0.8), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(rect.adjusted(1.5, 0.5, -1.5, -0.5), 5, 5);
    }

    QColor numberColour;
    // The first match decides: today stays white on its disc even outside the month, and a pale
    // day of another month darkens under the pointer.
    if (cell.isToday)
        numberColour = Qt::white;
    else if (selected || cell.isInMonth)
        numberColour = pal.label;
    else if (hovered)
        numberColour = pal.secondary;
    else
        numberColour = PanelPalette::withAlpha(pal.label, 0.33);
    p.setFont(PanelPalette::font(m.dayNumberFont(), cell.isToday ? QFont::DemiBold : QFont::Normal));
    p.setPen(numberColour);
    drawCentred(p, ring, numberText(cell.date.day()));

    // A day without dots ends here, so whatever each cell needs has to be painted above.
    const auto found = content_.dots.find(cell.date);
    if (found == content_.dots.end() || found->second.empty())
        return;
    const auto& dots = found->second;
    const double pitch = m.dotPitch();
    const double diameter = m.dotDiameter();
    const double alpha = cell.isInMonth ? 1.0 : 0.5;
    const double top = rect.top() + 2 + d + 2;
    const double n = static_cast<double>(dots.size());
    for (std::size_t i = 0; i < dots.size(); ++i) {
        // Centres the row of dots under the number: three dots with a pitch of 6 have their
        // centres at -6, 0 and +6 from the middle, a single one at 0.
        const double left = rect.center().x() - pitch * (n - 1) / 2 + pitch * static_cast<double>(i) - diameter / 2;
        const QRectF square(left, top, diameter, diameter);
        const QColor colour = PanelPalette::scaled(pal.readable(dots[i].color), alpha);
        if (dots[i].isHollow) {
            p.setPen(QPen(colour, 1));
            p.setBrush(Qt::NoBrush);
            // Moved in by half its line, so a hollow dot is as large outside as a filled one.
            p.drawEllipse(square.adjusted(0.5, 0.5, -0.5, -0.5));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(square);
        }
    }
}

// Entering sets the hover at once, without waiting for the pointer to move inside the grid.
void MonthGridView::enterEvent(QEnterEvent* event)
{
    updateHover(event->position());
}

void MonthGridView::mouseMoveEvent(QMouseEvent* event)
{
    // Measured from where the drag began, not from the last event, so row changes on the way do
    // not add up. With cells 30 high, 50 down is 1.67, rounded to two rows more, and the clamp
    // then keeps the limits. Hovering rests during the drag.
    if (dragStart_) {
        const double delta = (event->position().y() - dragStart_->y) / content_.metrics.cellHeight();
        const auto rows = std::clamp<std::int64_t>(dragStart_->rows + static_cast<std::int64_t>(std::round(delta)),
                                                   MonthGridLayout::minimumRowCount, MonthGridLayout::maximumRowCount);
        // Moves that stay within the row count shown do not call the delegate.
        if (rows != content_.layout.rowCount())
            delegate().changeRowCount(rows);
        return;
    }
    updateHover(event->position());
}

void MonthGridView::leaveEvent(QEvent*)
{
    // The delegate hears of the end of a hover just when there was one.
    if (hoveredCell_) {
        hoveredCell_.reset();
        update();
        delegate().hoverCell(std::nullopt, QRect());
    }
    if (handleHovered_) {
        handleHovered_ = false;
        unsetCursor();
        update();
    }
}

void MonthGridView::updateHover(QPointF point)
{
    setHovered(cellAt(point));
    const bool inHandle = handleZone().contains(point);
    // The cursor and the handle's colour change on crossing the zone's edge, not on each move
    // inside it.
    if (inHandle != handleHovered_) {
        handleHovered_ = inHandle;
        if (inHandle)
            setCursor(Qt::SizeVerCursor);
        else
            unsetCursor();
        update();
    }
}

void MonthGridView::setHovered(std::optional<DayCell> cell)
{
    if (!cell) {
        if (!hoveredCell_)
            return;
        hoveredCell_.reset();
        update();
        delegate().hoverCell(std::nullopt, QRect());
        return;
    }
    // Moves inside one cell end here, so the delegate is called once per cell entered.
    if (hoveredCell_ == cell)
        return;
    hoveredCell_ = cell;
    update();
    const Geometry g = geometry();
    const QRectF local = g.cellRect(cell->row, cell->column);
    // The delegate gets the cell's rectangle in screen coordinates, not in the grid's.
    const QPoint topLeft = mapToGlobal(local.topLeft().toPoint());
    delegate().hoverCell(cell, QRect(topLeft, local.size().toSize()));
}

int MonthGridView::clickCount(const QMouseEvent* event)
{
    const auto interval = static_cast<std::uint64_t>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    const std::uint64_t now = event->timestamp();
    int count = 1;
    // Each press is measured from the one before it: with an interval of 400 ms, presses at 0, 300
    // and 600 count 1, 2 and 3. The order of the timestamps is tested first, because subtracting a
    // later one from an earlier would wrap round to a huge number.
    if (lastPress_ && now >= lastPress_->timestamp && now - lastPress_->timestamp <= interval &&
        (event->position() - lastPress_->position).manhattanLength() <= clickSlop) {
        count = lastPress_->count + 1;
    }
    lastPress_ = LastPress{now, event->position(), count};
    return count;
}

void MonthGridView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // Told of each press before the button or the place is looked at, so a press on the header or
    // the handle counts too.
    delegate().pressGrid();
    const QPointF point = event->position();
    if (event->button() == Qt::RightButton) {
        // Ends the series of clicks, so a left press right after the menu counts as a first one.
        lastPress_.reset();
        const auto cell = cellAt(point);
        if (!cell)
            return;
        delegate().selectDay(cell->date);
        // exec() runs its own event loop until the menu closes, and the content may change in it.
        // Nothing of the grid is used afterwards, and the menu is destroyed here.
        if (std::unique_ptr<QMenu> menu = delegate().dayMenu(cell->date))
            menu->exec(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // The drag remembers the row count at the press, from which mouseMoveEvent works out the new
    // one.
    if (handleZone().contains(point)) {
        lastPress_.reset();
        dragStart_ = DragStart{point.y(), content_.layout.rowCount()};
        update();
        return;
    }
    const int count = clickCount(event);
    const auto cell = cellAt(point);
    if (!cell)
        return;
    // The first press of a double click has already selected the day. A third press counts 3 and
    // selects again, so fast clicking opens the day once.
    if (count == 2)
        delegate().doubleClickDay(cell->date);
    else
        delegate().selectDay(cell->date);
}

// The base class would pass this event on to mousePressEvent, where the press would be counted
// again.
void MonthGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Presses are counted in mousePressEvent from their own timestamps.
    event->accept();
}

void MonthGridView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (dragStart_) {
        dragStart_.reset();
        update();
    }
}

// Turns sideways scrolling into at most one month change per gesture.
void MonthGridView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const std::uint64_t now = event->timestamp();
    // Devices that report no phases start a new gesture after a pause. A timestamp older than the
    // last one counts as a pause too, which keeps the subtraction from wrapping round.
    const bool gap = !lastWheelTimestamp_ || now < *lastWheelTimestamp_ ||
                     now - *lastWheelTimestamp_ > static_cast<std::uint64_t>(swipeGapMilliseconds);
    lastWheelTimestamp_ = now;
    if (event->phase() == Qt::ScrollBegin || gap) {
        swipeAccumulated_ = 0;
        swipeFired_ = false;
    }
    if (event->phase() == Qt::ScrollEnd) {
        swipeAccumulated_ = 0;
        swipeFired_ = false;
        return;
    }
    // Trackpads give pixel deltas; a plain wheel only angles (1/8 degree, 120 a notch).
    const QPointF delta =
        event->pixelDelta().isNull() ? QPointF(event->angleDelta()) / 3.0 : QPointF(event->pixelDelta());
    // Movement that is mainly vertical, or equal both ways, adds nothing. A wheel notch of 120 has
    // become 40 by now, which brings it nearer to pixel deltas.
    if (std::abs(delta.x()) <= std::abs(delta.y()))
        return;
    // The sign is kept, so moving back takes away from what was gathered before.
    swipeAccumulated_ += delta.x();
    if (!swipeFired_ && std::abs(swipeAccumulated_) >= swipeThreshold) {
        // Stays set until the next gesture, so a long swipe does not run through several months. A
        // negative sum goes to the next month, a positive one to the previous.
        swipeFired_ = true;
        delegate().swipeMonth(swipeAccumulated_ < 0 ? +1 : -1);
    }
}

QFont MonthGridView::weekdayHeaderFont() const
{
    return PanelPalette::font(headerFontSize(content_.metrics), QFont::Medium);
}

std::vector<QString> MonthGridView::weekdayHeaderTexts() const
{
    if (content_.weekdaySymbols.size() != 7)
        return {};
    // The usual names are tried first, then the narrower lists in the content's order. The
    // pointers lead into content_ and must not be kept beyond this call.
    std::vector<const std::vector<std::string>*> lists{&content_.weekdaySymbols};
    for (const std::vector<std::string>& narrower : content_.narrowerWeekdaySymbols)
        lists.push_back(&narrower);
    // Uses the width of the moment, so the names can change to a narrower list while the week
    // column slides in.
    return fittedWeekdayHeaders(lists, QFontMetricsF(weekdayHeaderFont(), this), geometry().cellWidth);
}

// Made from the date alone, so a day keeps its key, and with it its accessible element, when it
// moves to another row.
std::string MonthGridView::dayKey(DayDate date)
{
    return "cell-" + std::to_string(date.julianDay());
}

QString MonthGridView::accessibleName() const
{
    return QStringLiteral("Month grid, ") + PlainText::from(content_.monthTitle);
}

// The order here is the order of the accessible children: headers, then row by row the week number
// and the days, the handle last. Six rows with week numbers and seven headers give 7 + 6 * 8 + 1 =
// 56.
std::vector<MonthGridView::AccessibleElement> MonthGridView::accessibleElements() const
{
    std::vector<AccessibleElement> out;
    const Geometry g = geometry();
    for (std::size_t i = 0; i < content_.weekdaySymbols.size() && i < 7; ++i) {
        const double x = g.firstColumnX() + g.cellWidth * static_cast<double>(i);
        // The full weekday name is read out where the content has one, otherwise the symbol.
        const std::string& name =
            i < content_.weekdayNames.size() ? content_.weekdayNames[i] : content_.weekdaySymbols[i];
        out.push_back({AccessibleElement::Kind::header, "header-" + std::to_string(i), name,
                       QRectF(x, 0, g.cellWidth, g.headerHeight).toRect(), std::nullopt});
    }
    for (const auto& row : content_.layout.rows()) {
        // Follows the setting, not the sliding column, so the week elements leave as soon as the
        // numbers are switched off.
        if (content_.showsWeekNumbers && row.weekNumber) {
            out.push_back({AccessibleElement::Kind::week, "week-" + std::to_string(row.index),
                           "Week " + std::to_string(*row.weekNumber),
                           QRectF(g.inset, g.headerHeight + g.rowHeight * static_cast<double>(row.index),
                                  g.weekColumnWidth, g.rowHeight)
                               .toRect(),
                           std::nullopt});
        }
        for (const auto& cell : row.cells) {
            // A day without a label of its own is named by its number in the month.
            const auto label = content_.cellLabels.find(cell.date);
            out.push_back({AccessibleElement::Kind::day, dayKey(cell.date),
                           label != content_.cellLabels.end() ? label->second : std::to_string(cell.date.day()),
                           g.cellRect(row.index, cell.column).toRect(), cell.date});
        }
    }
    out.push_back({AccessibleElement::Kind::handle, "handle", "Rows shown", handleZone().toRect(), std::nullopt});
    return out;
}

MonthGridDelegate& MonthGridView::delegate() const
{
    // Without a delegate the grid's input goes nowhere.
    class Nobody final : public MonthGridDelegate {
        void selectDay(DayDate) override {}
        void doubleClickDay(DayDate) override {}
        std::unique_ptr<QMenu> dayMenu(DayDate) override { return nullptr; }
        void changeRowCount(std::int64_t) override {}
        void swipeMonth(int) override {}
        void hoverCell(std::optional<DayCell>, QRect) override {}
        void pressGrid() override {}
    };
    // Keeps no state, so one object can serve all grids, and callers need not test for a delegate.
    static Nobody nobody;
    return delegate_ ? *delegate_ : nobody;
}

void MonthGridView::pressAccessibleDay(DayDate date)
{
    // Goes the way of a single left click on the day, but without pressGrid(), as no pointer was
    // pressed.
    delegate().selectDay(date);
}

} // namespace vantrel
