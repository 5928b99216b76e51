#pragma once

// How the pictures of the menu-bar item are inked for the tray they sit on.
//
// Trays draw our pixmaps as they are (a StatusNotifierItem host recolours
// only named symbolic icons, not pixmaps), so the ink has to suit the tray's
// shade. When the shade is known, one ink draws everything and the tray shows
// through the cut-out letters and the inside of an outline: white on a dark
// tray, near-black on a light one. When nothing tells the shade (no settings
// portal, or a portal with no preference), the pictures bring their own
// ground: dark ink on a white backing, with a white rim round a filled badge,
// so that they read on a light tray and on a dark one alike.
//
// A plain value; the rule lives in forScheme().

#include "Vantrel/Shell/DesktopSettings.h"

#include <QColor>

#include <optional>

namespace vantrel {

struct BadgeInk {
    QColor ink = Qt::white;
    // Painted where the tray would show through; transparent: nothing is.
    QColor ground = Qt::transparent;

    BadgeInk() = default;
    // One ink on a see-through ground. Implicit: a colour is a one-ink BadgeInk.
    BadgeInk(QColor ink_, QColor ground_ = Qt::transparent) : ink(std::move(ink_)), ground(std::move(ground_)) {}
    BadgeInk(Qt::GlobalColor ink_) : ink(ink_) {}

    bool hasGround() const { return ground.alpha() > 0; }
    // Whether the ink is the light one (a dark surround shows it best).
    bool isLight() const { return ink.lightness() > 127; }

    // The ink for the desktop's colour scheme (none: the desktop does not say).
    static BadgeInk forScheme(std::optional<DesktopSettings::ColorScheme> scheme);

    friend bool operator==(const BadgeInk& a, const BadgeInk& b) { return a.ink == b.ink && a.ground == b.ground; }
};

} // namespace vantrel
