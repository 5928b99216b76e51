/*
 * Builds a font from the application's default, its size rounded to whole pixels, at least 1.
 */
#include "Vantrel/Shell/PixelFont.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

QFont pixelFont(double pixels, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
    font.setWeight(weight);
    return font;
}

} // namespace vantrel
