#pragma once

// The colour arithmetic every window's drawing shares: a colour at another
// opacity, a translucent colour as it shows over an opaque one, a mix of
// two colours, WCAG's contrast ratio of two opaque colours (what the
// themes' text and edges are measured by), a fill darkened for text, and a
// colour moved away from its ground until it reads.

#include <QColor>

namespace vantrel {

// The colour with its alpha replaced (clamped to 0...1).
QColor withAlpha(QColor color, double alpha);
// `top` as it shows over the opaque `bottom`, without transparency.
QColor over(const QColor& top, const QColor& bottom);
// `part` of the way from `from` to `to`, their alpha included (a colour
// mixed with a transparent one keeps its hue).
QColor mixed(const QColor& from, const QColor& to, double part);
// WCAG's contrast ratio of two opaque colours: 1 (the same) to 21.
double contrast(const QColor& a, const QColor& b);
// `fill` with its lightness lowered (hue and saturation kept) just as far
// as `text` needs to read `ratio`:1 on it; the fill itself when it does
// already, black's neighbour when nothing does.
QColor darkenedUnder(const QColor& fill, const QColor& text, double ratio);
// What a fill in the accent (or any colour) becomes under white text and
// symbols: darkened until white reads 4.5:1 on it, in either look. Every
// white text on the accent (selected rows, today's disc, the Join pill,
// prominent buttons) sits on this.
QColor underWhiteText(const QColor& fill);
// `color` with its lightness moved away from the opaque `ground` (darker on
// a light ground, lighter on a dark one; hue and saturation kept) just as
// far as it needs to read `ratio`:1 on it; the colour itself when it does
// already.
QColor readableOn(const QColor& color, const QColor& ground, double ratio);

} // namespace vantrel
