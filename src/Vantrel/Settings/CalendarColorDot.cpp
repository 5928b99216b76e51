/*
 * Paints one solid circle in a calendar's colour and takes neither focus nor input of its own.
 * Both constructors end in the QColor one, the RGBAColor form going through toQColor, and setColor
 * asks for a repaint only when the colour really changes.
 */
#include "Vantrel/Settings/CalendarColorDot.h"

#include <QPainter>

namespace vantrel {

CalendarColorDot::CalendarColorDot(const QColor& color, QWidget* parent) : QWidget(parent), color_(color)
{
    setFixedSize(diameter, diameter);
    // Decoration only: the row's title says which calendar it is.
    setFocusPolicy(Qt::NoFocus);
}

CalendarColorDot::CalendarColorDot(const RGBAColor& color, QWidget* parent) : CalendarColorDot(toQColor(color), parent)
{}

QColor CalendarColorDot::toQColor(const RGBAColor& color)
{
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

void CalendarColorDot::setColor(const QColor& color)
{
    if (color == color_)
        return;
    color_ = color;
    update();
}

void CalendarColorDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    // The smaller side keeps the circle round and centred; as a qreal it keeps half points, so 9
    // by 8 would start at x 0.5.
    const qreal side = std::min(width(), height());
    painter.drawEllipse(QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

} // namespace vantrel
