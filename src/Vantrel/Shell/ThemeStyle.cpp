/*
 * Draws scroll bars itself and lets Fusion draw the other controls, some of them with a doctored
 * palette so that their edges come out in a chosen colour. drawPrimitive and drawComplexControl
 * pick the controls concerned and hand the drawing to withEdges, which passes on a copy of the
 * option with its window colour altered. Parts that Fusion draws within such a call come back
 * through this style, and the shared flag drawingEdges_ keeps them from being altered twice.
 * Scroll bars take their colours from the application's palette, not the option's.
 */
#include "Vantrel/Shell/ThemeStyle.h"

#include "Vantrel/Shell/ColorMath.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionSlider>
#include <QWidget>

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

QColor ThemeStyle::edgeColor(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    const QColor grounds[] = {window, palette.color(QPalette::Base), palette.color(QPalette::Button)};
    const auto standsOut = [&](const QColor& edge) {
        return std::all_of(std::begin(grounds), std::end(grounds), [&](const QColor& ground) {
            return contrast(edge, ground) >= 3.0 && contrast(edge.lighter(110), ground) >= 3.0;
        });
    };
    // Steps from the window colour towards the text colour by one percent, so the first mix that
    // passes is the faintest. The last one tried is 99 %; the pure text colour is left to the
    // return below.
    for (int percent = 0; percent < 100; ++percent) {
        const QColor edge = mixed(window, text, percent / 100.0);
        if (standsOut(edge))
            return edge;
    }
    return text.toRgb();
}

void ThemeStyle::withEdges(const QStyleOption* option, const std::function<void(const QStyleOption*)>& draw) const
{
    // A nested option may already carry the altered window colour; working out an edge from that
    // would give a different, wrong colour.
    if (drawingEdges_) {
        draw(option);
        return;
    }
    // Fusion draws an edge in the palette's window colour made 40 % darker.
    QPalette palette = option->palette;
    // lighter(140) multiplies the colour's value by 1.4 and Fusion's darkening divides by the same
    // factor: 100 becomes 140 and is drawn as 100 again.
    palette.setColor(QPalette::Window, edgeColor(option->palette).lighter(140));
    // Taking the option by value keeps its concrete type. A copy made as a plain QStyleOption
    // would lose the fields and type that Fusion casts for.
    const auto drawCopy = [&](auto copy) {
        copy.palette = palette;
        drawingEdges_ = true;
        draw(&copy);
        drawingEdges_ = false;
    };
    if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option))
        drawCopy(*frame);
    else if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
        drawCopy(*button);
    else if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(option))
        drawCopy(*combo);
    else if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option))
        drawCopy(*spin);
    else if (const auto* item = qstyleoption_cast<const QStyleOptionViewItem*>(option))
        drawCopy(*item);
    else if (option->type == QStyleOption::SO_Default)
        drawCopy(*option);
    else
        draw(option);
}

void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    // A frame is a control's where it holds a list or text (a scroll
    // area); a plain frame groups controls and keeps Fusion's fainter line.
    const bool framesControl = element == PE_Frame && widget != nullptr && widget->inherits("QAbstractScrollArea");
    switch (element) {
    case PE_Frame:
        if (!framesControl)
            break;
        [[fallthrough]];
    case PE_FrameLineEdit:
    case PE_PanelLineEdit:
    case PE_IndicatorCheckBox:
    case PE_IndicatorRadioButton:
    case PE_PanelButtonCommand:
        withEdges(option,
                  [&](const QStyleOption* edged) { QProxyStyle::drawPrimitive(element, edged, painter, widget); });
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ThemeStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                    const QWidget* widget) const
{
    if (control == CC_ComboBox || control == CC_SpinBox) {
        withEdges(option, [&](const QStyleOption* edged) {
            // The cast holds because withEdges copies combo and spin box options as their own
            // types, both derived from QStyleOptionComplex.
            QProxyStyle::drawComplexControl(control, static_cast<const QStyleOptionComplex*>(edged), painter, widget);
        });
        return;
    }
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
    // Without the bar's colour group, a disabled bar would not get the disabled colours.
    palette.setCurrentColorGroup(bar->palette.currentColorGroup());
    painter->fillRect(bar->rect, palette.color(QPalette::Window));
    // The arrows, in the text colour, where Fusion puts them.
    for (const auto& [part, arrow] :
         {std::pair{SC_ScrollBarSubLine,
                    bar->orientation == Qt::Vertical ? PE_IndicatorArrowUp : PE_IndicatorArrowLeft},
          std::pair{SC_ScrollBarAddLine,
                    bar->orientation == Qt::Vertical ? PE_IndicatorArrowDown : PE_IndicatorArrowRight}}) {
        // Copying into the base type is intended here: an arrow needs only the common fields, such
        // as state, rectangle and palette.
        QStyleOption arrowOption = *bar;
        arrowOption.rect = proxy()->subControlRect(CC_ScrollBar, bar, part, widget);
        if (arrowOption.rect.isEmpty())
            continue;
        arrowOption.palette.setColor(QPalette::ButtonText, palette.color(QPalette::WindowText));
        proxy()->drawPrimitive(arrow, &arrowOption, painter, widget);
    }
    const QRect slider = proxy()->subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget);
    // With maximum equal to minimum there is nothing to scroll, and only the track and arrows are
    // drawn.
    if (bar->maximum > bar->minimum && !slider.isEmpty()) {
        const bool active = bar->activeSubControls.testFlag(SC_ScrollBarSlider) &&
                            (bar->state.testFlag(State_MouseOver) || bar->state.testFlag(State_Sunken));
        // The inset turns a slider 15 wide and 40 long into a handle 10 by 35, and half its
        // shorter side, 5, rounds the ends fully.
        const QRectF handle = QRectF(slider).adjusted(2.5, 2.5, -2.5, -2.5);
        const qreal radius = std::min(handle.width(), handle.height()) / 2;
        painter->setPen(Qt::NoPen);
        painter->setBrush(handleColor(palette, active));
        painter->drawRoundedRect(handle, radius, radius);
    }
    painter->restore();
}

} // namespace vantrel
