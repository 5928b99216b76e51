#pragma once

// The application's widget style: Qt's Fusion, with scroll bars drawn from
// the application's palette of the moment, so that every one follows the
// light or dark look: the track is the window's background (no lighter or
// darker stripe beside the page) and the handle is the window's text colour
// mixed into that background, far enough to stand 3:1 apart from it in
// either look.
//
// Main thread only (like every style).

#include <QColor>
#include <QPalette>
#include <QProxyStyle>

namespace vantrel {

class ThemeStyle final : public QProxyStyle {
    Q_OBJECT
public:
    ThemeStyle();

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

    // The handle's colour over a track of `palette`'s window colour;
    // `active` while the pointer is on it or drags it.
    static QColor handleColor(const QPalette& palette, bool active);
};

} // namespace vantrel
