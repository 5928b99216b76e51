/*
 * Paints one named symbol centred in the widget, at a fixed side length and in one colour; setting
 * the same symbol or colour again does not repaint.
 */
#include "Vantrel/Panel/Views/GlyphLabel.h"

#include <QPainter>

#include <cmath>

#include "Vantrel/Panel/Views/PanelGlyphs.h"

namespace vantrel {

GlyphLabel::GlyphLabel(QString symbol, double side, QColor colour, QWidget* parent)
    : QWidget(parent), symbol_(std::move(symbol)), side_(side), colour_(std::move(colour))
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Rounded up, so a side of 12.5 asks for 13 pixels and the symbol is not cut at its edge.
    const int s = static_cast<int>(std::ceil(side_));
    setMinimumSize(s, s);
}

void GlyphLabel::setSymbol(QString symbol)
{
    if (symbol == symbol_)
        return;
    symbol_ = std::move(symbol);
    update();
}

void GlyphLabel::setColour(QColor colour)
{
    if (colour == colour_)
        return;
    colour_ = std::move(colour);
    update();
}

QSize GlyphLabel::sizeHint() const
{
    const int s = static_cast<int>(std::ceil(side_));
    return QSize(s, s);
}

void GlyphLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF r((width() - side_) / 2, (height() - side_) / 2, side_, side_);
    // The last argument is a twelfth of the side but at least 1.1: a side of 12 gives 1.1, a side
    // of 24 gives 2.
    PanelGlyphs::draw(p, symbol_, r, colour_, std::max(1.1, side_ / 12));
}

} // namespace vantrel
