#pragma once
// The accent-filled capsule of the panel's prominent buttons: the Join pill
// of an agenda row and the Join button of the detail popover. One drawing
// for both: the fill is the accent darkened until white reads 4.5:1 on it
// (underWhiteText), the label white, semibold, with an optional symbol
// before it.
//
// ProminentButton is that capsule as a push button, for layouts. It takes
// no focus of its own; a press darkens the fill a little further.
// BorderedPillButton is its quiet companion beside it (the detail popover's
// Copy link): the same capsule and height, filled with the text colour
// faintly over the ground, the label in the text colour; where its owner
// lets it take the focus, the keyboard's ring is drawn inside it.
//
// Main thread only.

#include <QPushButton>

#include <optional>

class QPainter;

namespace vantrel {

struct ProminentPill {
    // Space between the symbol and the label.
    static constexpr double symbolGap = 4;
    static constexpr double symbolSize = 10;

    // The fill under the white label for an accent (pressed: a shade darker).
    static QColor fill(const QColor& accent, bool pressed = false);
    // Draws the capsule filling `rect` with the label (and the symbol,
    // when given) centred on it in white.
    static void paint(QPainter& painter, const QRectF& rect, const QColor& accent, const QString& label,
                      const QFont& font, const std::optional<QString>& symbol = std::nullopt, bool pressed = false);
    // The width the label (and symbol) take, without padding.
    static double contentWidth(const QString& label, const QFont& font, bool withSymbol);
};

class ProminentButton : public QPushButton {
    Q_OBJECT
public:
    ProminentButton(const QString& label, const QColor& accent, QWidget* parent = nullptr);

    void setAccent(const QColor& accent);
    const QColor& accent() const { return accent_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor accent_;
};

class BorderedPillButton : public QPushButton {
    Q_OBJECT
public:
    // `ground` is what the button stands on, `text` the label's colour.
    BorderedPillButton(const QString& label, const QColor& ground, const QColor& text, QWidget* parent = nullptr);

    // The fill for a ground and text colour (pressed: a shade deeper).
    static QColor fill(const QColor& ground, const QColor& text, bool pressed = false);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor ground_;
    QColor text_;
};

} // namespace vantrel
