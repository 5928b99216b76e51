#include "Vantrel/Shell/ThemeStyle.h"

#include "Vantrel/Shell/ColorMath.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionSlider>

#include <algorithm>
#include <utility>

namespace vantrel {

ThemeStyle::ThemeStyle() : QProxyStyle(QStringLiteral("Fusion")) {}

QColor ThemeStyle::handleColor(const QPalette& palette, bool active)
{
    // 0.55 of the text colour reaches 3:1 on both looks' windows; a handle
    // in use is a step stronger.
    return mixed(palette.color(QPalette::Window), palette.color(QPalette::WindowText), active ? 0.7 : 0.55);
}

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const
{
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || bar == nullptr) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The application's palette in the bar's state: a scroll bar that kept
    // an older palette (a list inside a pop-up, a page not shown while the
    // look changed) is still drawn in the look of the moment.
    QPalette palette = QApplication::palette();
    palette.setCurrentColorGroup(bar->palette.currentColorGroup());
    painter->fillRect(bar->rect, palette.color(QPalette::Window));
    // The arrows, in the text colour, where Fusion puts them.
    for (const auto& [part, arrow] :
         {std::pair{SC_ScrollBarSubLine,
                    bar->orientation == Qt::Vertical ? PE_IndicatorArrowUp : PE_IndicatorArrowLeft},
          std::pair{SC_ScrollBarAddLine,
                    bar->orientation == Qt::Vertical ? PE_IndicatorArrowDown : PE_IndicatorArrowRight}}) {
        QStyleOption arrowOption = *bar;
        arrowOption.rect = proxy()->subControlRect(CC_ScrollBar, bar, part, widget);
        if (arrowOption.rect.isEmpty())
            continue;
        arrowOption.palette.setColor(QPalette::ButtonText, palette.color(QPalette::WindowText));
        proxy()->drawPrimitive(arrow, &arrowOption, painter, widget);
    }
    const QRect slider = proxy()->subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
    if (bar->maximum > bar->minimum && !slider.isEmpty()) {
        const bool active = bar->activeSubControls.testFlag(SC_ScrollBarSlider) &&
                            (bar->state.testFlag(State_MouseOver) || bar->state.testFlag(State_Sunken));
        const QRectF handle = QRectF(slider).adjusted(2.5, 2.5, -2.5, -2.5);
        const qreal radius = std::min(handle.width(), handle.height()) / 2;
        painter->setPen(Qt::NoPen);
        painter->setBrush(handleColor(palette, active));
        painter->drawRoundedRect(handle, radius, radius);
    }
    painter->restore();
}

} // namespace vantrel
