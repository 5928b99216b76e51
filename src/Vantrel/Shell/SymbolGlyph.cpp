/*
 * Draws a fixed set of named symbols as vector shapes in one colour. paint() maps the caller's box
 * to a 24 by 24 grid once, so that each branch works in plain grid coordinates, and then picks the
 * branch by name; a name without a branch gets a filled disc. The names stand both in knownNames,
 * for isKnown(), and in the branches of paint(), so a new symbol has to be added to both.
 */
#include "Vantrel/Shell/SymbolGlyph.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>

namespace vantrel {

namespace {

// The size has to match the list: too small does not compile, and too large leaves empty names at
// the end, which would make isKnown() accept an empty name.
constexpr std::array<std::string_view, 9> knownNames{"checkmark.circle.fill",
                                                     "exclamationmark.circle.fill",
                                                     "exclamationmark.triangle.fill",
                                                     "arrow.down.circle.fill",
                                                     "checklist",
                                                     "calendar",
                                                     "pencil.and.list.clipboard",
                                                     "lock.shield",
                                                     "mappin"};

// Paths are drawn in a 24 by 24 box.
void filledCircleWithCutOut(QPainter& painter, const QColor& color, const QPainterPath& cutOut, qreal cutOutWidth)
{
    QPainterPath circle;
    circle.addEllipse(QRectF(1.5, 1.5, 21, 21));
    QPainterPathStroker stroker;
    stroker.setWidth(cutOutWidth);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    // The mark is cut out of the circle, not painted over it, so whatever lies behind shows
    // through. The stroker first turns the open line into an area of the given width, since only
    // areas can be subtracted.
    painter.fillPath(circle.subtracted(stroker.createStroke(cutOut)), color);
}

QPen outlinePen(const QColor& color, qreal width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

} // namespace

bool SymbolGlyph::isKnown(std::string_view name)
{
    return std::find(knownNames.begin(), knownNames.end(), name) != knownNames.end();
}

void SymbolGlyph::paint(QPainter& painter, const QRectF& box, std::string_view name, const QColor& color)
{
    const qreal side = std::min(box.width(), box.height());
    // Pairs with restore() at the end. The branches change the transform, pen and brush freely, so
    // a return in between would leave those changes on the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the square in the box: for a 40 by 20 box at the origin, side is 20, the drawing
    // moves 20 - 10 = 10 to the right and 0 down, and the scale is 20 / 24. Translating before
    // scaling keeps the offset in the box's own units.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / 24.0, side / 24.0);
    // The outlined shapes below rely on this; a brush left by the caller would fill them.
    painter.setBrush(Qt::NoBrush);

    if (name == "checkmark.circle.fill") {
        QPainterPath check;
        check.moveTo(7.2, 12.4);
        check.lineTo(10.6, 15.8);
        check.lineTo(16.8, 8.6);
        filledCircleWithCutOut(painter, color, check, 2.4);
    } else if (name == "exclamationmark.circle.fill") {
        QPainterPath mark;
        mark.moveTo(12, 6.6);
        mark.lineTo(12, 13.2);
        // A line only 0.1 long: its round caps make it a dot about as wide as the cut, 2.6.
        mark.moveTo(12, 17.2);
        mark.lineTo(12, 17.3);
        filledCircleWithCutOut(painter, color, mark, 2.6);
    } else if (name == "exclamationmark.triangle.fill") {
        QPainterPath triangle;
        triangle.moveTo(12, 2.5);
        triangle.lineTo(22.5, 21);
        triangle.lineTo(1.5, 21);
        triangle.closeSubpath();
        QPainterPath mark;
        mark.moveTo(12, 9);
        mark.lineTo(12, 14.4);
        mark.moveTo(12, 17.6);
        mark.lineTo(12, 17.7);
        QPainterPathStroker rounding;
        rounding.setWidth(2.4);
        rounding.setJoinStyle(Qt::RoundJoin);
        QPainterPathStroker cut;
        cut.setWidth(2.4);
        cut.setCapStyle(Qt::RoundCap);
        // Uniting the triangle with its own 2.4 wide outline rounds the corners and moves each
        // edge out by 1.2, so the base at 21 ends at 22.2.
        painter.fillPath(triangle.united(rounding.createStroke(triangle)).subtracted(cut.createStroke(mark)), color);
    } else if (name == "arrow.down.circle.fill") {
        QPainterPath arrow;
        arrow.moveTo(12, 6.5);
        arrow.lineTo(12, 16.8);
        arrow.moveTo(7.6, 12.6);
        arrow.lineTo(12, 17);
        arrow.lineTo(16.4, 12.6);
        filledCircleWithCutOut(painter, color, arrow, 2.4);
    } else if (name == "mappin") {
        // A round head with a hole, on a needle.
        QPainterPath head;
        head.addEllipse(QPointF(12, 7.5), 5.5, 5.5);
        QPainterPath hole;
        hole.addEllipse(QPointF(10.4, 6), 1.6, 1.6);
        painter.fillPath(head.subtracted(hole), color);
        // The needle starts at 13, where the head ends (7.5 + 5.5).
        painter.setPen(outlinePen(color, 2.0));
        painter.drawLine(QPointF(12, 13), QPointF(12, 21.5));
    } else if (name == "checklist") {
        painter.setPen(outlinePen(color, 2.0));
        // Each row is a tick around y with a line to its right: for y = 6 the tick runs from 6
        // down to 8 and up to 4.
        for (const qreal y : {6.0, 12.0, 18.0}) {
            QPainterPath check;
            check.moveTo(2.5, y);
            check.lineTo(4.5, y + 2);
            check.lineTo(8, y - 2);
            painter.drawPath(check);
            painter.drawLine(QPointF(11, y), QPointF(21.5, y));
        }
    } else if (name == "calendar") {
        painter.setPen(outlinePen(color, 1.8));
        painter.drawRoundedRect(QRectF(3, 4.5, 18, 16.5), 3.2, 3.2);
        QPainterPath header;
        header.addRoundedRect(QRectF(3, 4.5, 18, 5.5), 3.2, 3.2);
        header.addRect(QRectF(3, 7.5, 18, 2.5));
        painter.fillPath(header.simplified(), color);
        painter.drawLine(QPointF(8, 2.5), QPointF(8, 6));
        painter.drawLine(QPointF(16, 2.5), QPointF(16, 6));
        // The dots are fills only; with the 1.8 wide pen still set, their radius would grow from
        // 1.15 to 2.05.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (const qreal y : {13.0, 17.0})
            for (const qreal x : {7.5, 12.0, 16.5})
                painter.drawEllipse(QPointF(x, y), 1.15, 1.15);
    } else if (name == "pencil.and.list.clipboard") {
        painter.setPen(outlinePen(color, 1.8));
        painter.drawRoundedRect(QRectF(3.5, 4, 13, 17.5), 2.5, 2.5);
        painter.drawRoundedRect(QRectF(7, 2.5, 6, 3), 1.2, 1.2);
        // The lines stop at 11, though the board reaches 16.5, which keeps them clear of the
        // pencil, whose leftmost point is at 13.5.
        for (const qreal y : {10.0, 13.5, 17.0})
            painter.drawLine(QPointF(6.5, y), QPointF(11, y));
        QPainterPath pencil;
        pencil.moveTo(21, 9);
        pencil.lineTo(14.5, 19.5);
        pencil.lineTo(13.5, 22);
        pencil.lineTo(15.8, 20.6);
        pencil.lineTo(22.3, 10.1);
        pencil.closeSubpath();
        painter.setPen(outlinePen(color, 1.4));
        painter.drawPath(pencil);
    } else if (name == "lock.shield") {
        painter.setPen(outlinePen(color, 1.8));
        QPainterPath shield;
        shield.moveTo(12, 2.5);
        shield.lineTo(20, 5.5);
        // The two curves mirror each other about x = 12: the control points at 20 and 17.5 on the
        // right match 4 and 6.5 on the left.
        shield.cubicTo(20, 13.5, 17.5, 18.5, 12, 21.5);
        shield.cubicTo(6.5, 18.5, 4, 13.5, 4, 5.5);
        shield.closeSubpath();
        painter.drawPath(shield);
        painter.setPen(outlinePen(color, 1.6));
        // drawArc() counts in sixteenths of a degree, counter-clockwise from three o'clock, so
        // this is the upper half of the ellipse. Its ends lie at 7.8 + 2.6 = 10.4, where the two
        // uprights take over and run down to the body at 11.2.
        painter.drawArc(QRectF(9.6, 7.8, 4.8, 5.2), 0, 180 * 16);
        painter.drawLine(QPointF(9.6, 10.4), QPointF(9.6, 11.2));
        painter.drawLine(QPointF(14.4, 10.4), QPointF(14.4, 11.2));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(8.4, 11.2, 7.2, 5.6), 1.2, 1.2);
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(3, 3, 18, 18));
    }
    painter.restore();
}

} // namespace vantrel
