#pragma once

// Contrast measured on pixels as they were drawn: the fill a text sits on,
// read at a point the text does not touch, and the text's own colour, the
// pixel of the text's box that stands furthest apart from that fill (the
// core of a glyph, past its anti-aliased edge). Ratios are WCAG's.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>

namespace vantrel::test {

inline double wcagChannel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

inline double wcagLuminance(const QColor& color)
{
    const QColor c = color.toRgb();
    return 0.2126 * wcagChannel(c.redF()) + 0.7152 * wcagChannel(c.greenF()) + 0.0722 * wcagChannel(c.blueF());
}

inline double wcagRatio(const QColor& a, const QColor& b)
{
    const double la = wcagLuminance(a);
    const double lb = wcagLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct DrawnContrast {
    QColor fill;
    QColor text;
    double ratio = 1;

    // "#FFFFFF on #007AFF 4.02:1"
    std::string describe() const
    {
        std::ostringstream out;
        out << text.name().toUpper().toStdString() << " on " << fill.name().toUpper().toStdString() << " " << std::fixed
            << std::setprecision(2) << ratio << ":1";
        return out.str();
    }
};

// The text in `textBox` of `picture` against the fill at `fillPoint`.
inline DrawnContrast drawnContrast(const QImage& picture, const QRect& textBox, QPoint fillPoint)
{
    DrawnContrast result;
    result.fill = picture.pixelColor(fillPoint);
    result.text = result.fill;
    const QRect box = textBox.intersected(picture.rect());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor pixel = picture.pixelColor(x, y);
            const double ratio = wcagRatio(pixel, result.fill);
            if (ratio > result.ratio) {
                result.ratio = ratio;
                result.text = pixel;
            }
        }
    }
    return result;
}

} // namespace vantrel::test
