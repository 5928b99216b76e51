/*
 * Builds the panel's colours as a value and adapts them to the place where they are used. light()
 * and dark() fill in fixed colours and let setTones() derive the text levels from isDark;
 * matching() picks one of the two. The instance methods work from those fields: qtPalette()
 * spreads them over the roles of the standard controls, while readable() and redText() shift a
 * colour that is too close to its background. The static helpers convert colours, change alpha and
 * choose fonts without reading a palette.
 */
#include "Vantrel/Panel/Views/PanelPalette.h"

#include "Vantrel/Shell/ColorMath.h"
#include "Vantrel/Shell/PixelFont.h"
#include "Vantrel/Shell/TextTones.h"

#include <QFontMetricsF>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// The look's text levels (TextTones).
void setTones(PanelPalette& p)
{
    // Reads p.isDark, so the caller must set that first. The separator copies the quaternary tone,
    // so a change to one changes both.
    const TextTones tones = TextTones::of(p.isDark);
    p.label = TextTones::primary(p.isDark, tones.label);
    p.secondary = TextTones::primary(p.isDark, tones.secondary);
    p.tertiary = TextTones::primary(p.isDark, tones.tertiary);
    p.quaternary = TextTones::primary(p.isDark, tones.quaternary);
    p.separator = p.quaternary;
}

} // namespace

PanelPalette PanelPalette::light(const QColor& accent)
{
    PanelPalette p;
    p.isDark = false;
    p.windowBackground = QColor(0xEC, 0xEC, 0xEC);
    setTones(p);
    p.link = QColor(0x00, 0x68, 0xDA);
    p.red = QColor(0xE0, 0x32, 0x28);
    p.green = QColor(0x1E, 0xA4, 0x46);
    p.accent = accent;
    return p;
}

PanelPalette PanelPalette::dark(const QColor& accent)
{
    PanelPalette p;
    p.isDark = true;
    p.windowBackground = QColor(0x2B, 0x2B, 0x2D);
    // isDark must be true by now: with its default of false, setTones() would put the light set's
    // tones on this dark background.
    setTones(p);
    p.link = QColor(0x41, 0x9C, 0xFF);
    p.red = QColor(0xFF, 0x45, 0x3A);
    p.green = QColor(0x32, 0xD7, 0x4B);
    p.accent = accent;
    return p;
}

PanelPalette PanelPalette::matching(const QPalette& palette, const QColor& accent)
{
    return TextTones::isDark(palette) ? dark(accent) : light(accent);
}

QPalette PanelPalette::qtPalette() const
{
    QPalette p;
    // The tones are the primary colour at some opacity; they are laid over the window background
    // here so that the controls get the blended colour.
    const QColor text = over(label, windowBackground);
    // lighter() and darker() scale the HSV value by a percentage. In dark, a value of 45 gives
    // buttons of about 60 and fields of about 37; in light, 236 gives buttons of about 250, and
    // fields are plain white.
    const QColor button = isDark ? windowBackground.lighter(135) : windowBackground.lighter(106);
    const QColor base = isDark ? windowBackground.darker(120) : QColor(Qt::white);
    // Selected text and rows: the accent, darkened as far as white needs
    // to read on it (a yellow or green accent is too light for it).
    const QColor selection = underWhiteText(accent);
    // Both groups get the same colours, so these roles do not change when the window stops being
    // the active one.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, windowBackground);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, button);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        p.setColor(group, QPalette::Highlight, selection);
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, link);
        p.setColor(group, QPalette::PlaceholderText, over(secondary, windowBackground));
        p.setColor(group, QPalette::ToolTipBase, button);
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Light, button.lighter(120));
        p.setColor(group, QPalette::Midlight, button.lighter(110));
        p.setColor(group, QPalette::Mid, over(quaternary, windowBackground).darker(110));
        p.setColor(group, QPalette::Dark, over(tertiary, windowBackground));
        p.setColor(group, QPalette::Shadow, QColor(0, 0, 0, 80));
    }
    // Disabled text drops to the tertiary tone. Roles not set for this group keep what the
    // default-constructed QPalette holds.
    p.setColor(QPalette::Disabled, QPalette::WindowText, over(tertiary, windowBackground));
    p.setColor(QPalette::Disabled, QPalette::Text, over(tertiary, windowBackground));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, over(tertiary, windowBackground));
    p.setColor(QPalette::Disabled, QPalette::Window, windowBackground);
    p.setColor(QPalette::Disabled, QPalette::Button, button);
    p.setColor(QPalette::Disabled, QPalette::Base, base);
    return p;
}

QColor PanelPalette::primary(double opacity) const
{
    return TextTones::primary(isDark, opacity);
}

QColor PanelPalette::toQColor(const RGBAColor& color)
{
    return QColor::fromRgbF(static_cast<float>(color.red), static_cast<float>(color.green),
                            static_cast<float>(color.blue), static_cast<float>(color.alpha));
}

RGBAColor PanelPalette::toRGBA(const QColor& color)
{
    // Brings a colour held in another model, such as HSV, to RGB once before its channels are
    // read.
    const QColor c = color.toRgb();
    return RGBAColor::make(c.redF(), c.greenF(), c.blueF(), c.alphaF());
}

// Alpha is dropped first, so the contrast is measured on the colour as it will be drawn. The blend
// is a single step per channel: 1.0 against a label channel of 0 becomes 0.7. The label's own
// alpha plays no part in it.
QColor PanelPalette::readable(const RGBAColor& color) const
{
    const RGBAColor opaque = RGBAColor::make(color.red, color.green, color.blue, 1);
    QColor result = toQColor(opaque);
    if (contrast(result, windowBackground) < 1.5) {
        const QColor l = label.toRgb();
        const auto mix = [](float x, float y) { return x + (y - x) * 0.3f; };
        result = QColor::fromRgbF(mix(result.redF(), l.redF()), mix(result.greenF(), l.greenF()),
                                  mix(result.blueF(), l.blueF()), 1.0f);
    }
    return result;
}

QColor PanelPalette::redText(const QColor& ground) const
{
    return readableOn(red, ground, 4.6);
}

QColor PanelPalette::symbolOn(const QColor& colour, const QColor& ground)
{
    return readableOn(colour, ground, 3.2);
}

QColor PanelPalette::withAlpha(QColor color, double alpha)
{
    // The namespace must be spelled out: a plain withAlpha would find this member first and call
    // itself without end.
    return vantrel::withAlpha(std::move(color), alpha);
}

QColor PanelPalette::scaled(QColor color, double factor)
{
    // The clamp keeps the product in the range setAlphaF takes: 0.5 times 3 gives 1.0, and a
    // negative factor gives 0.
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * factor, 0.0, 1.0)));
    return color;
}

QFont PanelPalette::font(double size, QFont::Weight weight)
{
    return pixelFont(size, weight);
}

QFont PanelPalette::monospacedDigitFont(double size, QFont::Weight weight)
{
    // The desktop's sans fonts (DejaVu, Cantarell, Noto) draw digits of
    // equal width by default; Qt offers no switch for tabular figures here.
    return font(size, weight);
}

QFont PanelPalette::shrunkToFit(const QFont& font, const QString& text, double width)
{
    QFont smaller = font;
    const int size = font.pixelSize();
    // The test is in whole numbers and means "at least four fifths of the size": from 13 it tries
    // 13, 12 and 11, and stops before 10 because 50 is less than 52. A font sized in points has a
    // pixelSize of -1, so the loop does not run and the font comes back unchanged.
    for (int pixels = size; pixels > 0 && pixels * 5 >= size * 4; --pixels) {
        smaller.setPixelSize(pixels);
        if (QFontMetricsF(smaller).horizontalAdvance(text) <= width)
            break;
    }
    return smaller;
}

} // namespace vantrel
