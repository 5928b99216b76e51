#pragma once

// The application's widget style: Qt's Fusion, with two things drawn from
// the application's palette of the moment, so that they follow the light or
// dark look:
//  - scroll bars: the track is the window's background (no lighter or
//    darker stripe beside the page) and the handle is the window's text
//    colour mixed into that background, far enough to stand 3:1 apart from
//    it in either look;
//  - the edges of controls (fields, check boxes and radio buttons, buttons,
//    combo boxes, date fields, framed lists and text boxes; not the frames
//    that group controls): Fusion draws them a shade
//    darker than the window, which a field or an unticked box barely shows
//    on a dark window; here they are edgeColor(), 3:1 apart from the window
//    around them and from their own fill.
//
// Main thread only (like every style).

#include <QColor>
#include <QPalette>
#include <QProxyStyle>

#include <functional>

namespace vantrel {

class ThemeStyle final : public QProxyStyle {
    Q_OBJECT
public:
    ThemeStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

    // The handle's colour over a track of `palette`'s window colour;
    // `active` while the pointer is on it or drags it.
    static QColor handleColor(const QPalette& palette, bool active);
    // The edge of a control in `palette` (its current colour group): the
    // text colour mixed into the window's, the least that stands 3:1 apart
    // from the window and from the fills of fields and buttons, also when
    // drawn a tenth lighter (Fusion's box of a check box); the text colour
    // itself where none does (a disabled control's grey).
    static QColor edgeColor(const QPalette& palette);

private:
    // Runs `draw` with a copy of the option whose palette makes Fusion
    // draw the control's edge in edgeColor(); an option of a kind it does
    // not know, and the parts Fusion draws inside such a call, as they are.
    void withEdges(const QStyleOption* option, const std::function<void(const QStyleOption*)>& draw) const;

    mutable bool drawingEdges_ = false;
};

} // namespace vantrel
