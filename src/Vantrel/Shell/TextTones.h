#pragma once

// The levels of text and strokes that are drawn in the look's primary
// colour (black in the light look, white in the dark one) at an opacity:
// labels, secondary text, tertiary (dimmed) text and faint strokes.
// Secondary text reads 4.5:1 and tertiary text 3:1 on the panel's
// backgrounds, also under its hover (8 %) and accent (15 %) fills, with
// tertiary a step below secondary. The panel's palette and the quick-entry
// field draw with these.

#include <QColor>

class QPalette;

namespace vantrel {

struct TextTones {
    double label = 0;
    double secondary = 0;
    double tertiary = 0;
    double quaternary = 0;

    static TextTones of(bool dark);
    // Whether the palette is of the dark look (its window colour is dark).
    static bool isDark(const QPalette& palette);
    // The look's primary colour at an opacity.
    static QColor primary(bool dark, double opacity);
};

} // namespace vantrel
