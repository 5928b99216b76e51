#pragma once

// The width of a text in a font with every digit as wide as the font's
// widest digit, so that a changing number (the day on the badge, a clock in
// the title) keeps its width. Qt 6.4 has no switch for tabular figures.
// The whole text is measured as drawn too, so that kerning between other
// characters counts: the result is the larger of the two.
//
// A value: the widest digit is measured once, at construction. Main thread
// only (font metrics).

#include <QFont>
#include <QFontMetricsF>
#include <QString>

namespace vantrel {

class TabularWidth {
public:
    explicit TabularWidth(const QFont& font);

    qreal operator()(const QString& text) const;
    qreal widestDigit() const { return widestDigit_; }

private:
    QFontMetricsF metrics_;
    qreal widestDigit_ = 0;
};

} // namespace vantrel
