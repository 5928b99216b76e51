/*
 * Paints the rows of the agenda list and tells which part of a row lies under a point. Painting,
 * hit testing and the Join tip take their geometry from itemLayout(), so a press lands on what was
 * drawn as long as they use the same content and rectangle. paint() reads the row, the content and
 * the hover, flash and chevron state from the AgendaListModel behind the index, then branches on
 * the row's kind. Item rows go on to paintItem(), which lays down the highlight first because
 * later colours are chosen against it. The one thing kept between calls is the cache of time
 * column widths.
 */
#include "Vantrel/Panel/Views/AgendaItemDelegate.h"
#include "Vantrel/Panel/Views/PlainText.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include "CalendarCore/Planning/AgendaBuilder.h"
#include "Vantrel/Panel/PanelKeyInput.h"
#include "Vantrel/Panel/Views/AgendaRowText.h"
#include "Vantrel/Panel/Views/PanelGlyphs.h"
#include "Vantrel/Panel/Views/ProminentButton.h"
#include "Vantrel/Shell/ColorMath.h"

namespace vantrel {

namespace {

// Horizontal measures of an item row. With the narrowest time column of 44, the text begins 16 +
// 14 + 4 + 44 + 8 = 86 from the row's left edge.
constexpr double contentInset = 16;
constexpr double leadingWidth = 14;
constexpr double leadingGap = 4;
constexpr double timeGap = 8;
constexpr double joinGap = 8;
constexpr double checkboxSide = 14;
// Larger than the drawn box so that it is easier to press. The square spans 11 to 35 from the
// row's left edge, so it reaches 1 into the time column, which begins at 34.
constexpr double checkboxHitSide = 24;
constexpr double joinWidth = 52;
constexpr double joinHeight = 22;
constexpr double videoSide = 14;

double primarySize(const PanelMetrics& m)
{
    return m.bodyFont();
}

double secondarySize(const PanelMetrics& m)
{
    return m.secondaryFont();
}

// Cuts the text with an ellipsis at the rectangle's width, so a caller that measured the text
// itself passes a slightly wider rectangle. The painter keeps the font and pen set here; callers
// rely on the restore() at the end of paint().
void drawText(QPainter& p, const QRectF& rect, int flags, const QString& text, const QFont& font, const QColor& colour)
{
    p.setFont(font);
    p.setPen(colour);
    const QFontMetricsF fm(font);
    p.drawText(rect, flags | Qt::TextSingleLine, fm.elidedText(text, Qt::ElideRight, rect.width()));
}

} // namespace

QSize AgendaItemDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // The model works out the height from the row's kind and the metrics, so the style option
    // plays no part.
    return index.data(Qt::SizeHintRole).toSize();
}

double AgendaItemDelegate::timeColumnWidth(const PanelMetrics& metrics, const DateRangeFormatting& formatting) const
{
    // Size class and locale together identify a cached width; a later call with the same pair
    // returns before anything is measured.
    const std::string key = std::string(PanelMetrics::rawValue(metrics.size())) + "-" + formatting.locale();
    if (const auto found = timeColumnWidths_.find(key); found != timeColumnWidths_.end())
        return found->second;
    // Digits of equal width let a few sample times stand for the others with the same number of
    // digits.
    const QFontMetricsF fm(PanelPalette::monospacedDigitFont(primarySize(metrics)));
    double widest = 0;
    // The date only carries the clock time. A sample the calendar can't turn into an instant is
    // left out.
    for (const auto& [h, m] : {std::pair{0, 0}, std::pair{12, 30}, std::pair{23, 59}}) {
        if (const auto at = formatting.calendar().instant(2026, 1, 1, h, m))
            widest = std::max(widest, fm.horizontalAdvance(PlainText::from(formatting.timeString(*at, false))));
    }
    // These words are measured in the same font as the times, so the column has room for them too.
    widest = std::max(
        {widest, fm.horizontalAdvance(QStringLiteral("until")), fm.horizontalAdvance(QStringLiteral("all-day"))});
    // Steps of 4 with a floor: 45.2 becomes 48, while 37 becomes 40 and is then raised to 44.
    const double width = std::max(44.0, std::ceil(widest / 4) * 4);
    timeColumnWidths_.emplace(key, width);
    return width;
}

// Tries the full text first, then the shorter form, and cuts only as a last resort. Both attempts
// start from the font passed in, so the shorter form isn't held to the size the longer one was
// shrunk to.
AgendaItemDelegate::FittedLine AgendaItemDelegate::fittedTimeLine(const AgendaRowText::TimeLine& line,
                                                                  const QFont& font, double width)
{
    FittedLine fitted{PlainText::from(line.text), PanelPalette::shrunkToFit(font, PlainText::from(line.text), width)};
    // Shrinking has a limit, so the text is measured again in the font it was given. A line
    // without a shorter form goes straight on to the cut.
    if (QFontMetricsF(fitted.font).horizontalAdvance(fitted.text) > width && !line.shorter.empty()) {
        fitted.text = PlainText::from(line.shorter);
        fitted.font = PanelPalette::shrunkToFit(font, fitted.text, width);
    }
    // Text that already fits comes through this unchanged.
    fitted.text = QFontMetricsF(fitted.font).elidedText(fitted.text, Qt::ElideRight, width);
    return fitted;
}

// Places the fixed columns from the left and the join part from the right, and gives the title
// what remains. In a row 320 wide starting at 0, with a time column of 44, a joinable meeting has
// its button at 252 to 304 and its text at 86 to 244. The result depends on content.now, since a
// meeting that becomes joinable trades the small symbol for the wider button.
AgendaItemDelegate::ItemLayout AgendaItemDelegate::itemLayout(const AgendaContent& content, const DayItem& item,
                                                              const QRectF& rect) const
{
    ItemLayout l;
    const double left = rect.left() + contentInset;
    const double right = rect.right() - contentInset;
    l.leading = QRectF(left, rect.top(), leadingWidth, rect.height());
    l.checkboxHit = QRectF(l.leading.center().x() - checkboxHitSide / 2, rect.center().y() - checkboxHitSide / 2,
                           checkboxHitSide, checkboxHitSide);
    const double timeWidth = timeColumnWidth(content.metrics, content.formatting);
    l.time = QRectF(l.leading.right() + leadingGap, rect.top(), timeWidth, rect.height());
    double textRight = right;
    // For reminders and items without a link the join rectangle stays empty, which paintItem()
    // takes as nothing to draw, and the text runs to the right inset.
    if (item.meetingLink && !item.isReminder) {
        const bool joinable = AgendaRowText::isJoinable(item, content.now);
        const QSizeF size = joinable ? QSizeF(joinWidth, joinHeight) : QSizeF(videoSide, videoSide);
        l.join = QRectF(right - size.width(), rect.center().y() - size.height() / 2, size.width(), size.height());
        textRight = l.join.left() - joinGap;
    }
    // In a very narrow row the columns can pass the right edge; the width then stops at 0 instead
    // of going negative.
    l.text = QRectF(l.time.right() + timeGap, rect.top(), std::max(0.0, textRight - (l.time.right() + timeGap)),
                    rect.height());
    return l;
}

// Tests the small targets before the row that surrounds them, so a press on a control isn't taken
// as a press on the row.
AgendaItemDelegate::Hit AgendaItemDelegate::hitTest(const AgendaContent& content, const AgendaRow& row,
                                                    const QRectF& rect, QPointF point) const
{
    // Also cuts off the part of the 24-high checkbox square that would stick out of a lower row.
    if (!rect.contains(point))
        return Hit::none;
    if (row.kindCase() == AgendaRow::KindCase::overdueHeading)
        return Hit::overdueToggle;
    // Rows without an item, other than the overdue heading handled above, have nothing to press.
    const DayItem* item = row.item();
    if (!item)
        return Hit::none;
    // The checkbox of a projected occurrence is drawn but can't be ticked, so a press there falls
    // through to the row.
    const ItemLayout l = itemLayout(content, *item, rect);
    if (item->isReminder && !item->isFutureOccurrence && l.checkboxHit.contains(point))
        return Hit::checkbox;
    // The join rectangle is also filled in for the plain video symbol, hence the second look at
    // isJoinable(): a press on the symbol counts as the row.
    if (!item->isReminder && item->meetingLink && AgendaRowText::isJoinable(*item, content.now) &&
        l.join.contains(point))
        return Hit::join;
    return Hit::row;
}

QString AgendaItemDelegate::joinToolTip(const DayItem& item)
{
    const QString provider = item.meetingLink ? PlainText::from(item.meetingLink->providerName) : QString();
    const QString text = withPanelKey(QStringLiteral("Join ") + provider + QStringLiteral(" meeting"),
                                      PanelKeyMap::Command::Kind::joinNextMeeting);
    // Shown literally and on one line: escaped (and so wrapped as markup)
    // only when Qt would take it for markup.
    return Qt::mightBeRichText(text) ? PlainText::toolTip(text) : text;
}

// Handles only a tool tip request over a Join button. Everything else goes to the base class,
// which shows the tip the model gives for the row.
bool AgendaItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    const auto* model = qobject_cast<const AgendaListModel*>(index.model());
    const AgendaRow* row = model ? model->row(index.row()) : nullptr;
    // Hit::join is returned only for a row that has an item with a meeting link, so the
    // row->item() dereferences below need no check of their own.
    if (event && view && row && event->type() == QEvent::ToolTip &&
        hitTest(model->content(), *row, QRectF(option.rect), event->pos()) == Hit::join) {
        // Shown while the pointer stays on the button.
        const QRect button = itemLayout(model->content(), *row->item(), QRectF(option.rect)).join.toAlignedRect();
        QToolTip::showText(event->globalPos(), joinToolTip(*row->item()), view->viewport(), button);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// Hover and focus share one tint and don't add up when both hold. The returned colour may be
// translucent, so a caller that needs the real background has to lay it over the panel's ground.
QColor AgendaItemDelegate::paintRowFill(QPainter& p, const AgendaContent& content, const QRectF& rect, bool hovered,
                                        bool focused, double flash) const
{
    const PanelPalette& pal = content.palette;
    const QRectF r = rect.adjusted(content.metrics.rowHoverInset(), 0, -content.metrics.rowHoverInset(), 0);
    QColor fill = Qt::transparent;
    if (focused || hovered)
        fill = pal.primary(0.05);
    // The flash starts from the hover or focus tint instead of covering it, so a fading flash ends
    // at the colour the row keeps. Levels above 1 count as 1.
    if (flash > 0)
        fill = mixed(fill, PanelPalette::withAlpha(pal.accent, 0.15), std::min(flash, 1.0));
    p.setPen(Qt::NoPen);
    if (fill.alpha() > 0) {
        p.setBrush(fill);
        p.drawRoundedRect(r, 6, 6);
    }
    // The outline is 1 wide and centred on its path; moving the path in by half of that keeps the
    // stroke inside the filled shape.
    if (focused) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(PanelPalette::withAlpha(pal.accent, 0.8), 1));
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    return fill;
}

// Draws everything itself without calling the base class, so the style's own selection and hover
// drawing doesn't appear. Both early returns come before save(), which keeps it paired with the
// restore() at the end.
void AgendaItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const AgendaListModel*>(index.model());
    if (!model)
        return;
    const AgendaRow* row = model->row(index.row());
    if (!row)
        return;
    const AgendaContent& content = model->content();
    const PanelPalette& pal = content.palette;
    const PanelMetrics& m = content.metrics;
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF rect = QRectF(option.rect);
    const QRectF inner = rect.adjusted(contentInset, 0, -contentInset, 0);
    const bool hovered = model->hoveredRowID() == row->id();
    const QFont primary = PanelPalette::font(primarySize(m));
    const QFont primaryBold = PanelPalette::font(primarySize(m), QFont::DemiBold);
    const QFont secondary = PanelPalette::font(secondarySize(m));

    // Each kind compiles only its own branch. The last branch takes whatever kind isn't named
    // above it, so a new kind of row needs its own branch before that one.
    std::visit(
        [&](const auto& kind) {
            using K = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<K, AgendaRow::OverdueHeading>) {
                // The heading shows hover only: focus and flash are passed as off.
                paintRowFill(p, content, rect, hovered, false, 0);
                const QFontMetricsF fm(primaryBold);
                const QString title = QStringLiteral("Overdue");
                const double w = fm.horizontalAdvance(title);
                // The extra 1 keeps drawText() from cutting a title that exactly fills its
                // measured width.
                drawText(p, QRectF(inner.left(), rect.top(), w + 1, rect.height()), Qt::AlignVCenter, title,
                         primaryBold, pal.label);
                drawText(p, QRectF(inner.left() + w + 6, rect.top(), 60, rect.height()), Qt::AlignVCenter,
                         QString::number(kind.count), secondary, pal.secondary);
                const double s = secondarySize(m);
                // The angle is 0 when folded and 90 when expanded, unless one has been set through
                // setChevronAngle().
                PanelGlyphs::draw(p, QStringLiteral("chevron.right"),
                                  QRectF(inner.right() - s, rect.center().y() - s / 2, s, s), pal.secondary, 1.6,
                                  model->chevronAngle());
            } else if constexpr (std::is_same_v<K, AgendaRow::DayHeading>) {
                const auto name = AgendaRowText::relativeName(kind.day, content.today, content.formatting);
                const QString date = PlainText::from(content.formatting.shortDateString(kind.day, content.today));
                // A day with a relative name shows the name, a dot and the date, with 4 between
                // the parts: for a name 40 wide and a dot 4 wide, the dot starts at 44 and the
                // date at 52. Without a name the date takes the bold heading style.
                if (name) {
                    const QFontMetricsF fm(primaryBold);
                    const QString n = PlainText::from(*name);
                    const double w = fm.horizontalAdvance(n);
                    drawText(p, QRectF(inner.left(), rect.top(), w + 1, rect.height()), Qt::AlignVCenter, n,
                             primaryBold, pal.label);
                    const QFontMetricsF sm(secondary);
                    const double dot = sm.horizontalAdvance(QStringLiteral("·"));
                    drawText(p, QRectF(inner.left() + w + 4, rect.top(), dot + 1, rect.height()), Qt::AlignVCenter,
                             QStringLiteral("·"), secondary, pal.secondary);
                    drawText(p,
                             QRectF(inner.left() + w + 8 + dot, rect.top(), std::max(0.0, inner.width() - w - 8 - dot),
                                    rect.height()),
                             Qt::AlignVCenter, date, secondary, pal.secondary);
                } else {
                    drawText(p, inner, Qt::AlignVCenter, date, primaryBold, pal.label);
                }
            } else if constexpr (std::is_same_v<K, AgendaRow::Item>) {
                paintItem(p, content, *row, kind, rect, hovered, model->flashLevel(row->id()));
            } else if constexpr (std::is_same_v<K, AgendaRow::NowLine>) {
                p.setPen(Qt::NoPen);
                p.setBrush(pal.accent);
                // The dot is 6 wide and the line starts at 10, which leaves a gap of 4. Both are
                // centred on the row's middle.
                p.drawEllipse(QRectF(inner.left(), rect.center().y() - 3, 6, 6));
                p.drawRect(QRectF(inner.left() + 10, rect.center().y() - 0.5, inner.width() - 10, 1));
            } else if constexpr (std::is_same_v<K, AgendaRow::EmptyDay>) {
                drawText(p, inner, Qt::AlignVCenter | Qt::AlignLeft,
                         QString::fromStdString(AgendaRowText::emptyDay(kind)), primary, pal.tertiary);
            } else {
                drawText(p, inner, Qt::AlignCenter,
                         PlainText::from(
                             AgendaRowText::nothing(kind, content.selectedDate, content.today, content.formatting)),
                         primary, pal.tertiary);
            }
        },
        row->kind());
    p.restore();
}

// Draws from the ground up: highlight, leading column, times, title, then the join part. The
// highlight must come first, both to lie beneath the rest and because the checkbox and red text
// are coloured to suit it.
void AgendaItemDelegate::paintItem(QPainter& p, const AgendaContent& content, const AgendaRow& row,
                                   const AgendaRow::Item& kind, const QRectF& rect, bool hovered, double flash) const
{
    const DayItem& item = kind.item;
    const PanelPalette& pal = content.palette;
    const PanelMetrics& m = content.metrics;
    // With no focused row the optional is empty and equals no id.
    const bool focused = content.focusedRowID == row.id();
    // What the row's texts are drawn on: the panel's ground, under the
    // highlight of a hovered, focused or flashing row.
    const QColor ground = over(paintRowFill(p, content, rect, hovered, focused, flash), pal.windowBackground);

    const ItemLayout l = itemLayout(content, item, rect);
    const bool dimmed = AgendaRowText::isDimmed(item, kind.hasEnded);
    const bool completedReminder = item.isReminder && item.isCompleted;
    // Dimming wins over completion: a completed reminder that is also dimmed gets the tertiary
    // colour.
    const QColor titleColour = dimmed ? pal.tertiary : completedReminder ? pal.secondary : pal.label;
    const QColor secondaryColour = dimmed ? pal.tertiary : pal.secondary;

    // Leading column.
    if (item.isReminder) {
        // Shares its centre with the hit square of itemLayout(), so the larger target surrounds
        // the box evenly.
        const QRectF box(l.leading.center().x() - checkboxSide / 2, rect.center().y() - checkboxSide / 2, checkboxSide,
                         checkboxSide);
        const QColor c =
            item.isFutureOccurrence ? pal.tertiary : PanelPalette::symbolOn(pal.readable(item.calendarColor), ground);
        PanelGlyphs::draw(p, item.isCompleted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"), box,
                          c, 1.3);
    } else {
        // The bar stops 6 short of the row at both ends, so a row 40 high has a bar of 28.
        QRectF bar(l.leading.left(), rect.top() + 6, m.colourBarWidth(), rect.height() - 12);
        // Keeps the opacity and the clip path set below from reaching the texts drawn after the
        // bar.
        p.save();
        p.setOpacity(kind.hasEnded ? 0.4 : 1);
        QPainterPath shape;
        shape.addRoundedRect(bar, 1.5, 1.5);
        const QColor c = pal.readable(item.calendarColor);
        using PS = DayItem::ParticipationStatus;
        // An unanswered or tentative invitation gets an outline, dashed when pending. This is
        // tested before merged colours, so such an item shows its own calendar's colour only.
        if (item.participationStatus == PS::pending || item.participationStatus == PS::tentative) {
            QPen pen(c, 1.5);
            // Qt counts dashes in pen widths, so 2 / 1.5 at a width of 1.5 makes dashes and gaps 2
            // long.
            if (item.participationStatus == PS::pending)
                pen.setDashPattern({2 / 1.5, 2 / 1.5});
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            QPainterPath insideShape;
            // Moved in by half the pen's width, so the outer edge of the stroke meets the edge of
            // the bar.
            insideShape.addRoundedRect(bar.adjusted(0.75, 0.75, -0.75, -0.75), 0.75, 0.75);
            p.drawPath(insideShape);
        } else if (!item.mergedCalendarColors.empty()) {
            // The colours are stacked as plain rectangles, and the clip gives the stack its
            // rounded ends. Two colours in a bar of 28 take 14 each.
            p.setClipPath(shape);
            const auto colours = item.allCalendarColors();
            const double h = bar.height() / static_cast<double>(colours.size());
            p.setPen(Qt::NoPen);
            for (std::size_t i = 0; i < colours.size(); ++i) {
                p.setBrush(pal.readable(colours[i]));
                p.drawRect(QRectF(bar.left(), bar.top() + h * static_cast<double>(i), bar.width(), h));
            }
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(c);
            p.drawPath(shape);
        }
        p.restore();
    }

    // Time column.
    const auto lines = AgendaRowText::timeLines(item, row.isOverdueRow(), kind.isOverdue, content.formatting);
    const QFont timePrimary = PanelPalette::monospacedDigitFont(m.bodyFont());
    const QFont timeSecondary = PanelPalette::monospacedDigitFont(m.secondaryFont());
    // Red is fitted to the row's actual ground, while the secondary and title tones follow the
    // dimming worked out above.
    auto toneColour = [&](AgendaRowText::TimeLine::Tone tone) {
        switch (tone) {
        case AgendaRowText::TimeLine::Tone::red:
            return pal.redText(ground);
        case AgendaRowText::TimeLine::Tone::secondary:
            return secondaryColour;
        case AgendaRowText::TimeLine::Tone::titleTone:
            return titleColour;
        case AgendaRowText::TimeLine::Tone::primary:
            break;
        }
        return pal.label;
    };
    // The lines are centred as one block. Heights of 16 and 14 with a gap of 1 make 31, so in a
    // row 40 high the first line starts at 4.5 and the second at 21.5.
    double blockHeight = 0;
    for (const auto& line : lines)
        blockHeight += QFontMetricsF(line.usesPrimaryFont ? timePrimary : timeSecondary).height();
    blockHeight += lines.size() > 1 ? 1 : 0;
    double y = rect.center().y() - blockHeight / 2;
    for (const auto& line : lines) {
        const QFont& f = line.usesPrimaryFont ? timePrimary : timeSecondary;
        const FittedLine fitted = fittedTimeLine(line, f, l.time.width());
        // Uses the unshrunk font, as the block height did, so a line set smaller to fit doesn't
        // shift the one below it.
        const double h = QFontMetricsF(f).height();
        drawText(p, QRectF(l.time.left(), y, l.time.width(), h), Qt::AlignRight | Qt::AlignVCenter, fitted.text,
                 fitted.font, toneColour(line.tone));
        y += h + 1;
    }

    // Title and subtitle.
    const QFont titleFont = PanelPalette::font(m.bodyFont(), QFont::Medium);
    const QFont subtitleFont = PanelPalette::font(m.secondaryFont());
    const auto subtitle = AgendaRowText::subtitle(item, content.showsLocations);
    const double th = QFontMetricsF(titleFont).height();
    // Includes the gap of 1 above the subtitle, which is why the subtitle is drawn 1 lower and sh
    // - 1 high. Without a subtitle it is 0 and the title sits in the middle alone.
    const double sh = subtitle ? QFontMetricsF(subtitleFont).height() + 1 : 0;
    const double top = rect.center().y() - (th + sh) / 2;
    drawText(p, QRectF(l.text.left(), top, l.text.width(), th), Qt::AlignLeft | Qt::AlignVCenter,
             PlainText::from(AgendaRowText::title(item)), titleFont, titleColour);
    if (subtitle)
        drawText(p, QRectF(l.text.left(), top + th + 1, l.text.width(), sh - 1), Qt::AlignLeft | Qt::AlignVCenter,
                 PlainText::from(*subtitle), subtitleFont, secondaryColour);

    // Join.
    if (!l.join.isEmpty()) {
        // The same test with the same now chose the rectangle's size in itemLayout(), so the
        // button gets 52 x 22 and the symbol 14 x 14.
        if (AgendaRowText::isJoinable(item, content.now)) {
            ProminentPill::paint(p, l.join, pal.accent, QStringLiteral("Join"), PanelPalette::font(11, QFont::DemiBold),
                                 QStringLiteral("video.fill"));
        } else {
            PanelGlyphs::draw(p, QStringLiteral("video"), l.join, secondaryColour, 1.1);
        }
    }
}

} // namespace vantrel
