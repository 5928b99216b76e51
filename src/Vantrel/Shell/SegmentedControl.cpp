/*
 * Builds a row of exclusive checkable buttons that paint themselves, and picks the chosen one's
 * colour by measured contrast. A click goes through the button group, which then calls onSelect;
 * setSelectedIndex() changes the check directly and so stays silent. Painting reads the checked
 * state and works out the fill from the palette each time, so a new palette needs no stored colour
 * refreshed. The accessible interface takes the same path as a click.
 */
#include "Vantrel/Shell/SegmentedControl.h"

#include "Vantrel/Shell/ColorMath.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace vantrel {

namespace {

// The contrast each pair has to reach: title on fill, and chosen fill against the other segments.
// chosenFill() divides by these, so a score of 1.0 means just met.
constexpr double textContrast = 4.5;
constexpr double segmentContrast = 3.0;

// The chosen title's font: the button's own, semibold.
QFont chosenFont(QFont font)
{
    font.setWeight(QFont::DemiBold);
    return font;
}

// One segment: the chosen one filled with the highlight colour.
class SegmentButton final : public QToolButton {
public:
    int position = 0; // -1 first, 1 last, 0 between (2: the only one)

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& p = palette();
        const bool on = isChecked();
        QColor fill = on ? SegmentedControl::chosenFill(p) : SegmentedControl::otherFill(p);
        // Hover and press shade only the segments not chosen; the chosen fill was picked for its
        // contrast and must stay as it is.
        if (!on && (isDown() || underMouse()))
            fill = fill.lightnessF() < 0.5 ? fill.lighter(125) : fill.darker(108);
        const QColor border = on ? fill : p.color(QPalette::Mid);
        // Half a pixel in, so that the 1 pixel border, centred on this outline, stays inside the
        // widget.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        const qreal radius = 5;
        path.addRoundedRect(r, radius, radius);
        // Square the inner edges so the segments join.
        if (position != -1 && position != 2)
            path.addRect(QRectF(r.left(), r.top(), radius, r.height()));
        // A middle segment (0) gets both rectangles, the first (-1) only the right one, the last
        // (1) only the left one, and a lone one (2) neither.
        if (position != 1 && position != 2)
            path.addRect(QRectF(r.right() - radius, r.top(), radius, r.height()));
        // The default odd-even rule would leave holes where the rectangles overlap the rounded
        // shape. simplified() then merges them, so the border does not trace their inner edges.
        path.setFillRule(Qt::WindingFill);
        painter.fillPath(path.simplified(), fill);
        painter.setPen(QPen(border, 1));
        painter.drawPath(path.simplified());
        painter.setPen(on ? p.color(QPalette::HighlightedText) : p.color(QPalette::ButtonText));
        if (on)
            painter.setFont(chosenFont(font()));
        if (!icon().isNull() && text().isEmpty()) {
            const QPixmap picture =
                icon().pixmap(iconSize(), devicePixelRatioF(), on ? QIcon::Selected : QIcon::Normal);
            // The pixmap is made in device pixels, while centring works in logical ones: 32 pixels
            // at a ratio of 2 take up 16.
            const QSizeF size = QSizeF(picture.size()) / picture.devicePixelRatio();
            painter.drawPixmap(
                QPointF(std::round((width() - size.width()) / 2), std::round((height() - size.height()) / 2)), picture);
        } else {
            painter.drawText(rect(), Qt::AlignCenter, text());
        }
        if (hasFocus()) {
            QColor ring = p.color(QPalette::Highlight);
            ring.setAlphaF(0.6f);
            painter.setPen(QPen(ring, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(r.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1, radius - 1);
        }
    }
    QSize sizeHint() const override
    {
        // As wide as the semibold title, so that no segment changes width
        // when the choice moves.
        const QSize text = QFontMetrics(chosenFont(font())).size(Qt::TextSingleLine, this->text());
        if (!icon().isNull() && this->text().isEmpty())
            return {std::max(64, iconSize().width() + 20), std::max(text.height(), iconSize().height()) + 8};
        // A title 40 wide gives 40 + 20 = 60, below the minimum, so the hint is 64; from 45 on the
        // title decides.
        return {std::max(64, text.width() + 20), text.height() + 8};
    }
};

// A segment for assistive technology: a radio button (one of an exclusive
// choice), checked while chosen, named by its title (or the name given to a
// segment that shows a picture). Its actions do what a click does, so the
// choice and what it means change together.
class SegmentAccessible final : public QAccessibleWidget {
public:
    explicit SegmentAccessible(SegmentButton* button) : QAccessibleWidget(button, QAccessible::RadioButton) {}

    QString text(QAccessible::Text t) const override
    {
        const QString text = QAccessibleWidget::text(t);
        // The base class does not know a button's title, so the title stands in when it finds no
        // name.
        if (t == QAccessible::Name && text.isEmpty())
            return button()->text();
        return text;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        s.pressed = button()->isDown();
        return s;
    }
    QStringList actionNames() const override
    {
        if (!widget()->isEnabled())
            return {};
        return {toggleAction(), pressAction()};
    }
    void doAction(const QString& actionName) override
    {
        // click() reaches the group's idClicked and so onSelect; setChecked() would move the
        // choice without telling the owner.
        if (widget()->isEnabled() && (actionName == toggleAction() || actionName == pressAction()))
            button()->click();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    SegmentButton* button() const { return static_cast<SegmentButton*>(widget()); }
};

// Qt offers the factory objects of other classes too; null leaves those to the other factories.
// SegmentButton has no Q_OBJECT, which qobject_cast would need, hence the dynamic_cast.
QAccessibleInterface* segmentFactory(const QString&, QObject* object)
{
    if (auto* button = dynamic_cast<SegmentButton*>(object))
        return new SegmentAccessible(button);
    return nullptr;
}

} // namespace

SegmentedControl::SegmentedControl(const std::vector<QString>& titles, QWidget* parent) : QWidget(parent)
{
    static std::once_flag installed;
    // Factories are registered for the whole process, so one installation serves every control.
    std::call_once(installed, [] { QAccessible::installFactory(&segmentFactory); });
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto* b = new SegmentButton;
        b->setParent(this);
        // Three titles give -1, 0, 1; two give -1, 1; a single one gives 2.
        b->position = titles.size() == 1 ? 2 : i == 0 ? -1 : i + 1 == titles.size() ? 1 : 0;
        b->setAttribute(Qt::WA_Hover);
        b->setText(titles[i]);
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The id equals the index in buttons_, so checkedId() can serve as the selected index,
        // with -1 for no choice.
        group_->addButton(b, static_cast<int>(i));
        layout->addWidget(b);
        buttons_.push_back(b);
    }
    // idClicked comes from clicks, not from setChecked(). Clicking the segment already chosen
    // sends it too, so onSelect can get the same index again.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (onSelect)
            onSelect(id);
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

int SegmentedControl::selectedIndex() const
{
    return group_->checkedId();
}

void SegmentedControl::setSelectedIndex(int index)
{
    if (index == selectedIndex())
        return;
    if (index < 0 || index >= count()) {
        // An exclusive group does not let its checked button be unchecked, so the rule is lifted
        // while all are cleared. Any index out of range ends here, not just -1.
        group_->setExclusive(false);
        for (auto* b : buttons_)
            b->setChecked(false);
        group_->setExclusive(true);
        return;
    }
    buttons_[static_cast<std::size_t>(index)]->setChecked(true);
}

QColor SegmentedControl::otherFill(const QPalette& palette)
{
    return palette.color(QPalette::Base);
}

QColor SegmentedControl::chosenFill(const QPalette& palette)
{
    const QColor highlight = palette.color(QPalette::Highlight).toHsl();
    const QColor text = palette.color(QPalette::HighlightedText);
    const QColor other = otherFill(palette);
    // The weaker of the two contrasts decides: a fill at 6:1 to the title and 2.4:1 to the other
    // segments scores min(1.33, 0.8) = 0.8, which falls short.
    const auto score = [&](const QColor& fill) {
        return std::min(contrast(fill, text) / textContrast, contrast(fill, other) / segmentContrast);
    };
    // The lightness nearest the highlight's own that meets both; where
    // none does, the one that comes closest.
    QColor best = highlight;
    double bestScore = score(highlight);
    int bestDistance = 0;
    for (int lightness = 0; lightness <= 255; ++lightness) {
        const QColor fill = QColor::fromHsl(highlight.hslHue(), highlight.hslSaturation(), lightness);
        // Capped at 1, or a passing lightness with more contrast would beat a nearer one. Say the
        // highlight has lightness 120 and scores 0.8, and 90 to 100 pass: 90 is taken first at
        // distance 30, then each nearer one replaces it, up to 100 at distance 20. A highlight
        // that passes itself stays, as no distance is below 0.
        const double s = std::min(score(fill), 1.0);
        const int distance = std::abs(lightness - highlight.lightness());
        if (s > std::min(bestScore, 1.0) || (s >= 1.0 && bestScore >= 1.0 && distance < bestDistance)) {
            best = fill;
            bestScore = s;
            bestDistance = distance;
        }
    }
    return best.toRgb();
}

QAbstractButton* SegmentedControl::button(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return buttons_[static_cast<std::size_t>(index)];
}

} // namespace vantrel
