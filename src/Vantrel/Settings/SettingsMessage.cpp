#include "Vantrel/Settings/SettingsMessage.h"

#include <QEvent>

namespace vantrel {

SettingsMessage::SettingsMessage(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QFont callout = font();
    if (callout.pointSizeF() > 0)
        callout.setPointSizeF(callout.pointSizeF() * 0.92);
    setFont(callout);
    // Its height is the height for its width (it wraps): a vertical minimum
    // of its size hint, measured at a narrower width of the label's own,
    // would hold a line or two more than it needs under every message.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    applyColor();
}

SettingsMessage::SettingsMessage(const QString& text, Tone tone, QWidget* parent) : SettingsMessage(parent)
{
    setMessage(text, tone);
}

void SettingsMessage::setMessage(const QString& text, Tone tone)
{
    tone_ = tone;
    setText(text);
    applyColor();
}

QColor SettingsMessage::color(Tone tone, const QPalette& palette)
{
    const bool dark = palette.color(QPalette::Window).lightnessF() < 0.5;
    switch (tone) {
    case Tone::success:
        return dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x17, 0x79, 0x2F);
    case Tone::error:
        return dark ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xA3, 0x52, 0x00);
    case Tone::info:
        break;
    }
    return palette.color(QPalette::PlaceholderText);
}

void SettingsMessage::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColor();
}

void SettingsMessage::applyColor()
{
    QPalette p = palette();
    const QColor c = color(tone_, p);
    if (p.color(QPalette::WindowText) == c)
        return;
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    setPalette(p);
}

} // namespace vantrel
