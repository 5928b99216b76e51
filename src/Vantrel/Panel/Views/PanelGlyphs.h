#pragma once
// The panel's small symbols, drawn with QPainter into a square: each fits
// its rectangle and takes one colour. Names follow the symbols they stand
// for ("chevron.right", "video.fill", "checkmark.circle.fill", ...).

#include <QColor>
#include <QIcon>
#include <QRectF>
#include <QString>

class QPainter;

namespace vantrel {

struct PanelGlyphs {
    // Draws the named symbol; an unknown name draws nothing. `rotation` in
    // degrees turns it about its centre.
    static void draw(QPainter& painter, const QString& name, const QRectF& rect, const QColor& colour,
                     double lineWidth = 1.3, double rotation = 0);
    // The symbol as an icon of the given pixel size, for buttons.
    static QIcon icon(const QString& name, int size, const QColor& colour, double lineWidth = 1.3);
};

} // namespace vantrel
