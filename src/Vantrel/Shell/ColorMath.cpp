/*
 * Does its arithmetic on RGB channels and steps through HSL lightness where a colour has to become
 * readable. contrast() rests on luminance(), and both searches call it after each step, so they
 * stop at the first lightness that passes.
 */
#include "Vantrel/Shell/ColorMath.h"

#include "CalendarCore/Items/RGBAColor.h"

#include <algorithm>

namespace vantrel {

namespace {

double luminance(const QColor& color)
{
    const QColor c = color.toRgb();
    return RGBAColor::make(c.redF(), c.greenF(), c.blueF()).luminance();
}

} // namespace

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QColor over(const QColor& top, const QColor& bottom)
{
    // Half-opaque black over white gives 0 * 0.5 + 1 * 0.5, a middle grey. The alpha of `bottom`
    // is ignored.
    const QColor t = top.toRgb();
    const QColor b = bottom.toRgb();
    const float a = t.alphaF();
    return QColor::fromRgbF(t.redF() * a + b.redF() * (1 - a), t.greenF() * a + b.greenF() * (1 - a),
                            t.blueF() * a + b.blueF() * (1 - a), 1.0f);
}

QColor mixed(const QColor& from, const QColor& to, double part)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    // Mixed with their alpha, so a fill fading in from none keeps its hue.
    const double alpha = a.alphaF() + (b.alphaF() - a.alphaF()) * part;
    // Nothing visible is left, and the division below needs an alpha above 0.
    if (alpha <= 0)
        return Qt::transparent;
    // Weights each channel by its alpha, mixes, then divides by the mixed alpha. Opaque red
    // halfway to transparent black: (1 + (0 - 1) * 0.5) / 0.5 = 1, still full red at alpha 0.5.
    const auto channel = [&](float x, float y) {
        return static_cast<float>((x * a.alphaF() + (y * b.alphaF() - x * a.alphaF()) * part) / alpha);
    };
    return QColor::fromRgbF(channel(a.redF(), b.redF()), channel(a.greenF(), b.greenF()), channel(a.blueF(), b.blueF()),
                            static_cast<float>(alpha));
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. White and
    // black give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor darkenedUnder(const QColor& fill, const QColor& text, double ratio)
{
    QColor result = fill.toRgb();
    if (contrast(result, text) >= ratio)
        return result;
    const QColor hsl = fill.toHsl();
    // When no step reaches the ratio, the last one tried, lightness 0, is the result.
    for (int lightness = hsl.lightness(); lightness >= 0; --lightness) {
        result = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness).toRgb();
        if (contrast(result, text) >= ratio)
            break;
    }
    return result;
}

QColor underWhiteText(const QColor& fill)
{
    return darkenedUnder(fill, Qt::white, 4.5);
}

QColor readableOn(const QColor& color, const QColor& ground, double ratio)
{
    QColor result = color.toRgb();
    if (contrast(result, ground) >= ratio)
        return result;
    // At a ground luminance near 0.179 white and black contrast equally (1.05 / 0.229 and 0.229 /
    // 0.05, both about 4.58), so a darker ground leaves more room upwards.
    const bool lighten = luminance(ground) < 0.18;
    const QColor hsl = color.toHsl();
    for (int lightness = hsl.lightness(); lightness >= 0 && lightness <= 255; lightness += lighten ? 1 : -1) {
        result = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness).toRgb();
        if (contrast(result, ground) >= ratio)
            break;
    }
    return result;
}

} // namespace vantrel
