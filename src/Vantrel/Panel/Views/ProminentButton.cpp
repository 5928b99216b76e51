/*
 * Paints capsule buttons directly with QPainter. ProminentButton hands its label, font, accent and
 * pressed state to the static ProminentPill functions, which measure and draw; BorderedPillButton
 * draws itself from its ground and text colours. Size hints are measured with the button's current
 * font, the same one the painting uses.
 */
#include "Vantrel/Panel/Views/ProminentButton.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include "Vantrel/Panel/Views/PanelGlyphs.h"
#include "Vantrel/Shell/ColorMath.h"

namespace vantrel {
namespace {

// Small controls: 22 high, 10 of padding at each side of the label.
constexpr int buttonHeight = 22;
constexpr int buttonPadding = 10;

} // namespace

QColor ProminentPill::fill(const QColor& accent, bool pressed)
{
    // Black is mixed in after the darkening for white text, so a press cannot lower the label's
    // contrast.
    const QColor base = underWhiteText(accent);
    return pressed ? mixed(base, Qt::black, 0.18) : base;
}

double ProminentPill::contentWidth(const QString& label, const QFont& font, bool withSymbol)
{
    const double text = QFontMetricsF(font).horizontalAdvance(label);
    return withSymbol ? symbolSize + symbolGap + text : text;
}

void ProminentPill::paint(QPainter& p, const QRectF& rect, const QColor& accent, const QString& label,
                          const QFont& font, const std::optional<QString>& symbol, bool pressed)
{
    // The caller's pen, brush, font and render hints come back at restore().
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill(accent, pressed));
    p.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(label);
    // Symbol and label are centred as one group: with a 30-wide label the content is 10 + 4 + 30 =
    // 44, so in a 100-wide rect starting at 0 the symbol begins at 28 and the label at 42.
    double x = rect.center().x() - contentWidth(label, font, symbol.has_value()) / 2;
    if (symbol) {
        PanelGlyphs::draw(p, *symbol, QRectF(x, rect.center().y() - symbolSize / 2, symbolSize, symbolSize), Qt::white);
        x += symbolSize + symbolGap;
    }
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(x, rect.top(), textWidth + 1, rect.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    p.restore();
}

ProminentButton::ProminentButton(const QString& label, const QColor& accent, QWidget* parent)
    : QPushButton(label, parent), accent_(accent)
{
    // Tab reaches the button, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::ArrowCursor);
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    setFont(f);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ProminentButton::setAccent(const QColor& accent)
{
    if (accent_ == accent)
        return;
    accent_ = accent;
    update();
}

QSize ProminentButton::sizeHint() const
{
    const double width = ProminentPill::contentWidth(text(), font(), false);
    // Rounded up so the label is not cut: a width of 31.2 gives 32 + 20 = 52.
    return QSize(static_cast<int>(std::ceil(width)) + 2 * buttonPadding, buttonHeight);
}

void ProminentButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    ProminentPill::paint(p, QRectF(rect()), accent_, text(), font(), std::nullopt, isDown());
    // The keyboard's ring, as the style shows it: only after the keyboard
    // moved the focus. Inside the pill, in the label's white.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        // Needed again, because the pill's paint() restored the painter to its state before the
        // call.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 230), 1.5));
        p.setBrush(Qt::NoBrush);
        // Half of the 1.5 pen lies outside this path, so the ring's outer edge is 2.25 - 0.75 =
        // 1.5 inside the capsule.
        const QRectF inner = QRectF(rect()).adjusted(2.25, 2.25, -2.25, -2.25);
        p.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    }
}

BorderedPillButton::BorderedPillButton(const QString& label, const QColor& ground, const QColor& text, QWidget* parent)
    : QPushButton(label, parent), ground_(ground), text_(text)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor BorderedPillButton::fill(const QColor& ground, const QColor& text, bool pressed)
{
    // The text colour's share doubles from a tenth to a fifth while pressed.
    return mixed(ground, text, pressed ? 0.2 : 0.1);
}

QSize BorderedPillButton::sizeHint() const
{
    const double width = QFontMetricsF(font()).horizontalAdvance(text());
    return QSize(static_cast<int>(std::ceil(width)) + 2 * buttonPadding, buttonHeight);
}

void BorderedPillButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill(ground_, text_, isDown()));
    const QRectF r(rect());
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setFont(font());
    // A disabled label fades halfway into the ground; the fill stays as it is.
    p.setPen(isEnabled() ? text_ : mixed(ground_, text_, 0.5));
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text());
    // The keyboard's ring, as on Join: only after the keyboard moved the
    // focus, inside the capsule, in the label's colour.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        p.setPen(QPen(text_, 1.5));
        p.setBrush(Qt::NoBrush);
        const QRectF inner = r.adjusted(2.25, 2.25, -2.25, -2.25);
        p.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
    }
}

} // namespace vantrel
