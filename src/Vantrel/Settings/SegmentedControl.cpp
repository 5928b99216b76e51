/*
 * Provides a row of joined buttons that acts as a single-choice control. The constructor makes one
 * SegmentButton per title, with its index as the id in an exclusive button group, so the group
 * holds the selection and selectedIndex() only asks it. A click goes from the group to onSelect,
 * while setSelectedIndex() changes the checked button without calling it. Each button paints
 * itself from the palette, and its position decides which corners are round.
 */
#include "Vantrel/Settings/SegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <cmath>

namespace vantrel {

namespace {

// The relative luminance of WCAG: each sRGB channel is made linear and then weighted, giving 0 for
// black and 1 for white.
double luminance(const QColor& c)
{
    const auto channel = [](float v) { return v <= 0.03928f ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The fill darkened (or lightened, for dark text) until its text reaches
// 4.5:1, so that the chosen segment's title stays readable on any accent.
QColor readableFill(QColor fill, const QColor& text)
{
    const double lt = luminance(text);
    const bool lightText = lt > 0.5;
    // White text has luminance 1, so the loop ends once the fill is at or below 1.05 / 4.5 - 0.05,
    // about 0.183. The cap of 20 steps limits the change in brightness to a factor of about 3.2
    // (1.06 to the 20th power).
    for (int step = 0; step < 20; ++step) {
        const double lf = luminance(fill);
        const double ratio = (std::max(lt, lf) + 0.05) / (std::min(lt, lf) + 0.05);
        if (ratio >= 4.5)
            break;
        fill = lightText ? fill.darker(106) : fill.lighter(106);
    }
    return fill;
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
        QColor fill = on ? readableFill(p.color(QPalette::Highlight), p.color(QPalette::HighlightedText))
                         : p.color(QPalette::Button);
        if (!on && (isDown() || underMouse()))
            fill = fill.lightnessF() < 0.5 ? fill.lighter(125) : fill.darker(108);
        const QColor border = on ? fill : p.color(QPalette::Mid);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        const qreal radius = 5;
        path.addRoundedRect(r, radius, radius);
        // Square the inner edges so the segments join.
        if (position != -1 && position != 2)
            path.addRect(QRectF(r.left(), r.top(), radius, r.height()));
        if (position != 1 && position != 2)
            path.addRect(QRectF(r.right() - radius, r.top(), radius, r.height()));
        // The added rectangles overlap the rounded one. The default odd-even rule would leave the
        // overlaps unfilled; winding fills them, and simplified() then drops the inner edges so
        // the border follows only the outline.
        path.setFillRule(Qt::WindingFill);
        painter.fillPath(path.simplified(), fill);
        painter.setPen(QPen(border, 1));
        painter.drawPath(path.simplified());
        painter.setPen(on ? p.color(QPalette::HighlightedText) : p.color(QPalette::ButtonText));
        if (!icon().isNull() && text().isEmpty()) {
            const QPixmap picture =
                icon().pixmap(iconSize(), devicePixelRatioF(), on ? QIcon::Selected : QIcon::Normal);
            // The pixmap is measured in device pixels; dividing by its ratio gives the logical
            // size to centre, such as 20 for 40 pixels at ratio 2.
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
        // A text 30 wide gets the minimum of 64, one 50 wide gets 50 + 20 = 70.
        const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
        if (!icon().isNull() && this->text().isEmpty())
            return {std::max(64, iconSize().width() + 20), std::max(text.height(), iconSize().height()) + 8};
        return {std::max(64, text.width() + 20), text.height() + 8};
    }
};

} // namespace

SegmentedControl::SegmentedControl(const std::vector<QString>& titles, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto* b = new SegmentButton;
        b->setParent(this);
        // Three titles get -1, 0, 1; two get -1, 1.
        b->position = titles.size() == 1 ? 2 : i == 0 ? -1 : i + 1 == titles.size() ? 1 : 0;
        b->setAttribute(Qt::WA_Hover);
        b->setText(titles[i]);
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        group_->addButton(b, static_cast<int>(i));
        layout->addWidget(b);
        buttons_.push_back(b);
    }
    // idClicked comes from clicks, including one on the segment already chosen, and not from
    // setChecked(). onSelect is read at click time, so it may be empty or set later.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
        if (onSelect)
            onSelect(id);
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// The result is -1 when no segment is checked.
int SegmentedControl::selectedIndex() const
{
    return group_->checkedId();
}

void SegmentedControl::setSelectedIndex(int index)
{
    if (index == selectedIndex())
        return;
    if (index < 0 || index >= count()) {
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted while
        // all are cleared; selectedIndex() is -1 afterwards.
        group_->setExclusive(false);
        for (auto* b : buttons_)
            b->setChecked(false);
        group_->setExclusive(true);
        return;
    }
    buttons_[static_cast<std::size_t>(index)]->setChecked(true);
}

// An index out of range gives null; the control keeps ownership of the button.
QAbstractButton* SegmentedControl::button(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return buttons_[static_cast<std::size_t>(index)];
}

} // namespace vantrel
