/*
 * Supplies the opacities for each look, tells the looks apart by a palette's window colour, and
 * builds black or white at a given opacity.
 */
#include "Vantrel/Shell/TextTones.h"

#include "Vantrel/Shell/ColorMath.h"

#include <QPalette>

namespace vantrel {

TextTones TextTones::of(bool dark)
{
    if (dark)
        return {.label = 0.88, .secondary = 0.60, .tertiary = 0.46, .quaternary = 0.14};
    return {.label = 0.85, .secondary = 0.60, .tertiary = 0.48, .quaternary = 0.12};
}

bool TextTones::isDark(const QPalette& palette)
{
    // A lightness of exactly 0.5 counts as light.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor TextTones::primary(bool dark, double opacity)
{
    return withAlpha(dark ? Qt::white : Qt::black, opacity);
}

} // namespace vantrel
