#pragma once
// The colours and fonts of the panel's views: one light and one dark set of
// label, background, separator and system colours, the accent, and the
// rule that makes a calendar colour legible against the window background.
// A value; views keep one and repaint when it changes.

#include <QColor>
#include <QFont>

#include "CalendarCore/Items/RGBAColor.h"

class QPalette;

namespace vantrel {

struct PanelPalette {
    bool isDark = false;
    bool increasedContrast = false;
    QColor windowBackground;
    QColor label; // primary text
    // Secondary text and symbols (and the placeholders of the panel's
    // fields); at least 4.5:1 against the background, also under the
    // panel's hover (8 %) and accent (15 %) fills.
    QColor secondary;
    QColor tertiary;   // dimmed text
    QColor quaternary; // faint strokes
    QColor separator;
    QColor link;
    QColor red;
    QColor green;
    QColor accent;

    static PanelPalette light(const QColor& accent = QColor(0, 122, 255));
    static PanelPalette dark(const QColor& accent = QColor(10, 132, 255));
    // Light or dark by the lightness of the palette's window colour.
    static PanelPalette matching(const QPalette& palette, const QColor& accent);

    // A Qt palette of these colours for the standard controls inside the
    // panel (buttons, fields, scroll bars, menus).
    QPalette qtPalette() const;

    // The primary colour (black in light, white in dark) at an opacity.
    QColor primary(double opacity) const;
    // A calendar colour at full alpha, blended 30 % toward the label colour
    // when its contrast with the window background is below 1.5.
    QColor readable(const RGBAColor& color) const;
    // The red as text on the opaque `ground`: moved away from it as far as
    // it needs to read 4.5:1 there, with a little to spare, so that a fill
    // blended to whole pixel values cannot take it under. Every red text
    // of the panel (the delete buttons, overdue due days) is drawn in it.
    QColor redText(const QColor& ground) const;
    // A symbol in a colour of its own (a calendar's, an answer's green or
    // red) on the opaque `ground`: moved away from it as far as it needs to
    // read 3:1 there, with a little to spare. The reminders' circles and
    // ticks and the attendees' answers are drawn in it.
    static QColor symbolOn(const QColor& colour, const QColor& ground);
    // The colour with its alpha replaced.
    static QColor withAlpha(QColor color, double alpha);
    // The colour with its alpha multiplied by the factor.
    static QColor scaled(QColor color, double factor);
    static QColor toQColor(const RGBAColor& color);
    static RGBAColor toRGBA(const QColor& color);

    // The system font at a pixel size (the panel's measures are device-independent pixels).
    static QFont font(double size, QFont::Weight weight = QFont::Normal);
    // The same with digits of equal width.
    static QFont monospacedDigitFont(double size, QFont::Weight weight = QFont::Normal);
    // The font, or the same set up to a fifth smaller, a pixel at a time,
    // until the text is at most `width` wide; the smallest when it is wider.
    static QFont shrunkToFit(const QFont& font, const QString& text, double width);

    friend bool operator==(const PanelPalette&, const PanelPalette&) = default;
};

} // namespace vantrel
