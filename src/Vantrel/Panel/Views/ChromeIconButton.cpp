/*
 * Paints a flat symbol button by hand: the pointer state picks the background fill, the palette or
 * an optional tint picks the symbol's colour, and PanelGlyphs draws the symbol in the middle. The
 * setters and the enter and leave handlers store state and ask for a repaint, and paintEvent()
 * reads that state afresh. A setter given the value it already holds returns early, so a caller
 * may push the same state repeatedly without causing repaints.
 */
#include "Vantrel/Panel/Views/ChromeIconButton.h"

#include <QPainter>

#include "Vantrel/Panel/Views/PanelGlyphs.h"
#include "Vantrel/Panel/Views/PlainText.h"

namespace vantrel {

ChromeIconButton::ChromeIconButton(QString symbol, double pointSize, double lineWidth, QString help,
                                   QString accessibleName, QWidget* parent)
    : QAbstractButton(parent), symbol_(std::move(symbol)), pointSize_(pointSize), lineWidth_(lineWidth)
{
    setToolTip(help);
    setAccessibleName(accessibleName);
    setFixedSize(24, 24);
    // Neither a click nor Tab moves the keyboard here, so whatever had the focus keeps it.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
}

void ChromeIconButton::setSymbol(QString symbol)
{
    if (symbol == symbol_)
        return;
    symbol_ = std::move(symbol);
    update();
}

void ChromeIconButton::setPointSize(double pointSize)
{
    if (pointSize == pointSize_)
        return;
    pointSize_ = pointSize;
    update();
}

void ChromeIconButton::setTint(std::optional<QColor> tint)
{
    if (tint == tint_)
        return;
    tint_ = std::move(tint);
    update();
}

void ChromeIconButton::setPanelPalette(const PanelPalette& palette)
{
    if (palette == palette_)
        return;
    palette_ = palette;
    update();
}

void ChromeIconButton::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    update();
}

void ChromeIconButton::leaveEvent(QEvent*)
{
    hovered_ = false;
    update();
}

void ChromeIconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Pressed is tested before hover, since a button held down is usually hovered as well.
    const double fill = isDown() ? 0.14 : hovered_ ? 0.08 : 0;
    if (fill > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(palette_.primary(fill));
        p.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    // A tint wins over the enabled state: a tinted button keeps its colour when disabled.
    const QColor colour = tint_ ? *tint_ : isEnabled() ? palette_.secondary : palette_.tertiary;
    const double side = pointSize_;
    // Centres the symbol: at 12 points it starts (24 - 12) / 2 = 6 from the left and the top.
    PanelGlyphs::draw(p, symbol_, QRectF((width() - side) / 2, (height() - side) / 2, side, side), colour, lineWidth_);
}

} // namespace vantrel
