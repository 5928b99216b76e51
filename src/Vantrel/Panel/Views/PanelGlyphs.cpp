/*
 * Draws the panel's symbols as vector shapes picked by name, so no image files are needed. Shapes
 * are given as fractions of a square, which at() turns into painter coordinates, and so they scale
 * with the rectangle. draw() paints straight into a caller's painter and restores its state
 * afterwards; icon() runs the same code on a transparent pixmap. A name that matches no branch
 * draws nothing and reports no error.
 */
#include "Vantrel/Panel/Views/PanelGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace vantrel {

namespace {

// Maps fractions of the rectangle to a point: in a square of side 12 at (10, 8), (0.5, 0.25) gives
// (16, 11). Values above 1 are allowed and land outside.
QPointF at(const QRectF& r, double x, double y)
{
    return QPointF(r.left() + r.width() * x, r.top() + r.height() * y);
}

} // namespace

void PanelGlyphs::draw(QPainter& p, const QString& name, const QRectF& rectIn, const QColor& colour, double lineWidth,
                       double rotation)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A square centred in the rectangle.
    const double side = std::min(rectIn.width(), rectIn.height());
    // A rectangle of 20 by 12 at the origin gives a side of 12 and a square from x 4 to 16, so
    // symbols are not stretched.
    QRectF r(rectIn.center().x() - side / 2, rectIn.center().y() - side / 2, side, side);
    // Turns by degrees, clockwise when positive, about the square's centre. Without the two
    // translations it would turn about the painter's origin.
    if (rotation != 0) {
        p.translate(r.center());
        p.rotate(rotation);
        p.translate(-r.center());
    }
    QPen pen(colour, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A stroke lies half on each side of its path, so insetting by half the line width keeps outer
    // circles inside the square. With side 12 and width 1.1 the circle is 10.9 across.
    const QRectF inner = r.adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);

    if (name == "circle") {
        p.drawEllipse(inner);
    } else if (name == "checkmark.circle.fill") {
        // Without a pen nothing sticks out, so the disc fills the whole square instead of the
        // inset one.
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(r);
        // The tick is white whatever the colour, and a ninth of the side thick but at least 1.2:
        // side 18 gives 2, side 9 gives 1.2.
        QPen white(Qt::white, std::max(1.2, side / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(white);
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({at(r, 0.28, 0.52), at(r, 0.44, 0.68), at(r, 0.72, 0.36)}));
    } else if (name == "chevron.right") {
        p.drawPolyline(QPolygonF({at(r, 0.38, 0.2), at(r, 0.68, 0.5), at(r, 0.38, 0.8)}));
    } else if (name == "chevron.left") {
        // The right chevron mirrored, each x being 1 minus the other's; change both together.
        p.drawPolyline(QPolygonF({at(r, 0.62, 0.2), at(r, 0.32, 0.5), at(r, 0.62, 0.8)}));
    } else if (name == "video" || name == "video.fill") {
        QPainterPath body;
        body.addRoundedRect(QRectF(at(r, 0.06, 0.28), at(r, 0.66, 0.74)), side * 0.1, side * 0.1);
        QPolygonF lens({at(r, 0.7, 0.45), at(r, 0.95, 0.3), at(r, 0.95, 0.72), at(r, 0.7, 0.57)});
        if (name == "video.fill") {
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
        }
        p.drawPath(body);
        p.drawPolygon(lens);
    } else if (name == "plus") {
        p.drawLine(at(r, 0.5, 0.18), at(r, 0.5, 0.82));
        p.drawLine(at(r, 0.18, 0.5), at(r, 0.82, 0.5));
    } else if (name == "plus.circle") {
        p.drawEllipse(inner);
        p.drawLine(at(r, 0.5, 0.3), at(r, 0.5, 0.7));
        p.drawLine(at(r, 0.3, 0.5), at(r, 0.7, 0.5));
    } else if (name == "pin" || name == "pin.fill") {
        QPainterPath head;
        head.addEllipse(QRectF(at(r, 0.3, 0.1), at(r, 0.7, 0.5)));
        // Unlike the filled video symbol this keeps the pen, so the head stays the same size and
        // the needle below can still be drawn.
        if (name == "pin.fill") {
            p.setBrush(colour);
        }
        p.drawPath(head);
        p.drawLine(at(r, 0.5, 0.5), at(r, 0.5, 0.92));
    } else if (name == "gearshape") {
        const QPointF c = r.center();
        // With side 16 the teeth reach from radius 4.8 to 6.72 and the hole has radius 2.08.
        const double outer = side * 0.42, ring = side * 0.3, hole = side * 0.13;
        QPainterPath gear;
        // Eight separate strokes, 45 degrees apart. Each moveTo starts a new piece, so the teeth
        // are not joined to one another.
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            const QPointF d(std::cos(a), std::sin(a));
            gear.moveTo(c + d * ring);
            gear.lineTo(c + d * outer);
        }
        // Flat caps end the teeth exactly at the outer radius; round ones would add half the pen's
        // width.
        p.setPen(QPen(colour, side * 0.14, Qt::SolidLine, Qt::FlatCap));
        p.drawPath(gear);
        p.setPen(QPen(colour, lineWidth));
        p.drawEllipse(c, ring, ring);
        p.drawEllipse(c, hole, hole);
    } else if (name == "clock") {
        p.drawEllipse(inner);
        p.drawPolyline(QPolygonF({at(r, 0.5, 0.25), at(r, 0.5, 0.5), at(r, 0.68, 0.62)}));
    } else if (name == "repeat") {
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at 30 and spanning 300 leaves a gap of 60 degrees on the right, with the
        // arrowhead at its upper end.
        p.drawArc(inner.adjusted(side * 0.08, side * 0.08, -side * 0.08, -side * 0.08), 30 * 16, 300 * 16);
        p.drawPolyline(QPolygonF({at(r, 0.7, 0.12), at(r, 0.82, 0.3), at(r, 0.62, 0.36)}));
    } else if (name == "mappin.and.ellipse") {
        p.drawEllipse(QRectF(at(r, 0.32, 0.08), at(r, 0.68, 0.44)));
        p.drawLine(at(r, 0.5, 0.44), at(r, 0.5, 0.78));
        p.drawEllipse(QRectF(at(r, 0.15, 0.72), at(r, 0.85, 0.92)));
    } else if (name == "person.2") {
        p.drawEllipse(QRectF(at(r, 0.12, 0.18), at(r, 0.42, 0.48)));
        // The shoulders are the upper half of an ellipse. Its box runs to 1.05, but the arc stops
        // at the middle, 0.8.
        p.drawArc(QRectF(at(r, 0.02, 0.55), at(r, 0.52, 1.05)), 0, 180 * 16);
        p.drawEllipse(QRectF(at(r, 0.56, 0.18), at(r, 0.86, 0.48)));
        p.drawArc(QRectF(at(r, 0.46, 0.55), at(r, 0.96, 1.05)), 0, 180 * 16);
    } else if (name == "calendar" || name == "calendar.badge.exclamationmark") {
        p.drawRoundedRect(QRectF(at(r, 0.1, 0.16), at(r, 0.9, 0.9)), side * 0.1, side * 0.1);
        p.drawLine(at(r, 0.1, 0.36), at(r, 0.9, 0.36));
        p.drawLine(at(r, 0.32, 0.08), at(r, 0.32, 0.22));
        p.drawLine(at(r, 0.68, 0.08), at(r, 0.68, 0.22));
        if (name == "calendar.badge.exclamationmark") {
            p.drawLine(at(r, 0.5, 0.48), at(r, 0.5, 0.68));
            // The round cap turns the point into a dot as wide as the line.
            p.drawPoint(at(r, 0.5, 0.79));
        }
    } else if (name == "text.alignleft") {
        // Rows at 0.22, 0.40, 0.58 and 0.76; the second and fourth are the short ones.
        for (int i = 0; i < 4; ++i) {
            const double y = 0.22 + 0.18 * i;
            p.drawLine(at(r, 0.12, y), at(r, i % 2 ? 0.62 : 0.88, y));
        }
    } else if (name == "link") {
        p.drawRoundedRect(QRectF(at(r, 0.08, 0.34), at(r, 0.56, 0.66)), side * 0.16, side * 0.16);
        p.drawRoundedRect(QRectF(at(r, 0.44, 0.34), at(r, 0.92, 0.66)), side * 0.16, side * 0.16);
    } else if (name == "xmark.circle") {
        p.drawEllipse(inner);
        p.drawLine(at(r, 0.35, 0.35), at(r, 0.65, 0.65));
        p.drawLine(at(r, 0.65, 0.35), at(r, 0.35, 0.65));
    } else if (name == "questionmark.circle") {
        p.drawEllipse(inner);
        QPainterPath q;
        q.moveTo(at(r, 0.38, 0.4));
        q.cubicTo(at(r, 0.38, 0.22), at(r, 0.64, 0.22), at(r, 0.62, 0.42));
        q.cubicTo(at(r, 0.6, 0.52), at(r, 0.5, 0.52), at(r, 0.5, 0.62));
        p.drawPath(q);
        p.drawPoint(at(r, 0.5, 0.76));
    }
    // Undoes the pen, brush, render hint and rotation. No branch returns early, so every save() is
    // matched.
    p.restore();
}

QIcon PanelGlyphs::icon(const QString& name, int size, const QColor& colour, double lineWidth)
{
    // Size 16 gives 32 by 32 pixels with a ratio of 2, so drawing still uses 16 units and stays
    // sharp on high-density screens.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap's contents are undefined until filled.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    draw(p, name, QRectF(0, 0, size, size), colour, lineWidth);
    // Painting has to be finished before the pixmap is handed to the icon.
    p.end();
    return QIcon(pixmap);
}

} // namespace vantrel
