/*
 * Builds the settings pages: a form stacks sections above a closing stretch, and a section stacks
 * rows and paints the box and the hairlines behind them. Rows made with both a label and a control
 * also pass through nameAfterLabel(), which records the pair and names the control. Each bound
 * control has one step that reads its property and shows it; that step runs at creation, after a
 * user's change and on every refresh().
 */
#include "Vantrel/Settings/SettingsForm.h"

#include "Vantrel/Settings/SettingLabel.h"
#include "Vantrel/Shell/AccessibleControls.h"
#include "Vantrel/Shell/AccessibleRoles.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Blends linearly per channel, 0 giving a and 1 giving b: white with 0.06 of black gives 0.94.
// Alpha is not carried over, so the result is opaque.
QColor mix(const QColor& a, const QColor& b, qreal amountOfB)
{
    return QColor::fromRgbF(static_cast<float>(a.redF() * (1 - amountOfB) + b.redF() * amountOfB),
                            static_cast<float>(a.greenF() * (1 - amountOfB) + b.greenF() * amountOfB),
                            static_cast<float>(a.blueF() * (1 - amountOfB) + b.blueF() * amountOfB));
}

constexpr int rowHorizontalMargin = 12;
constexpr int rowVerticalMargin = 7;
constexpr qreal sectionCornerRadius = 8;

} // namespace

SettingsSection::SettingsSection(QWidget* parent) : QFrame(parent)
{
    AccessibleRoles::install(); // a grouping, not a window's frame
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 2, 0, 2);
    rows_->setSpacing(0);
    // Its height is the height for its width (wrapped texts): a fixed one
    // would be its size hint, which measures those texts at a narrower
    // width of their own and holds a line or two more than they need. The
    // form's closing stretch keeps it from growing.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QWidget* SettingsSection::addRow(QWidget* label, QWidget* control)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(rowHorizontalMargin, rowVerticalMargin, rowHorizontalMargin, rowVerticalMargin);
    layout->setSpacing(12);
    if (label) {
        label->setParent(row);
        layout->addWidget(label, 1, Qt::AlignVCenter);
    }
    if (control) {
        control->setParent(row);
        // Without a label nothing else in the row stretches, so this pushes the control to the
        // right edge.
        if (!label)
            layout->addStretch(1);
        layout->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
    }
    rows_->addWidget(row);
    nameAfterLabel(label, control);
    return row;
}

QWidget* SettingsSection::addStackedRow(QWidget* label, QWidget* control)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (QWidget* part : {label, control}) {
        if (part)
            column->addWidget(part);
    }
    // The one-widget overload names nothing, so the pair is named separately below. It also gives
    // the box its parent.
    QWidget* row = addRow(box);
    nameAfterLabel(label, control);
    return row;
}

void SettingsSection::nameAfterLabel(QWidget* label, QWidget* control)
{
    if (!label || !control)
        return;
    // Recorded before the push button check, so rows with push buttons are listed too, although
    // those keep their own names.
    labelledRows_.push_back({label, control});
    if (qobject_cast<const QPushButton*>(control))
        return;
    // The control and, for one made of parts, the part that takes the focus
    // (the shortcut recorder's field), which is what a screen reader reads.
    const QString title = titleOf(*label);
    for (QWidget* part = control; part; part = part->focusProxy())
        part->setAccessibleName(title);
    if (QLabel* shown = titleLabelOf(*label))
        AccessibleControls::labelFor(*shown, *control);
}

// Tries the same cases in the same order as titleOf(), so that the label found here is the one
// whose text becomes the name. Keep the two in step.
QLabel* SettingsSection::titleLabelOf(QWidget& label)
{
    if (auto* setting = qobject_cast<SettingLabel*>(&label))
        return setting->titleLabel();
    if (auto* plain = qobject_cast<QLabel*>(&label))
        return plain;
    // Reached for a composite label: the search goes through all descendants, not only direct
    // children.
    if (auto* inner = label.findChild<SettingLabel*>())
        return inner->titleLabel();
    return nullptr;
}

QString SettingsSection::titleOf(const QWidget& label)
{
    if (const auto* setting = qobject_cast<const SettingLabel*>(&label))
        return setting->title();
    if (const auto* plain = qobject_cast<const QLabel*>(&label))
        return plain->text();
    if (const auto* inner = label.findChild<SettingLabel*>())
        return inner->title();
    return {};
}

QWidget* SettingsSection::addRow(QWidget* content)
{
    auto* row = new QWidget(this);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(rowHorizontalMargin, rowVerticalMargin, rowHorizontalMargin, rowVerticalMargin);
    content->setParent(row);
    layout->addWidget(content);
    rows_->addWidget(row);
    return row;
}

int SettingsSection::rowCount() const
{
    return rows_->count();
}

void SettingsSection::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& p = palette();
    const QColor window = p.color(QPalette::Window);
    const QColor text = p.color(QPalette::WindowText);
    const bool dark = window.lightnessF() < 0.5;
    // On a light window of 0.94 the box becomes 0.94 * 0.3 + 0.7 = 0.982, slightly brighter than
    // the page; on a dark one it moves a little towards the text colour instead.
    const QColor box = dark ? mix(window, text, 0.06) : mix(window, QColor(Qt::white), 0.7);
    const QColor line = mix(box, text, dark ? 0.14 : 0.12);
    // Inset by half a pixel so that the 1-wide pen, centred on the path, covers whole pixels and
    // is not cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, sectionCornerRadius, sectionCornerRadius);
    painter.fillPath(path, box);
    painter.setPen(QPen(line, 1));
    painter.drawPath(path);
    // A hairline between visible rows.
    bool first = true;
    for (int i = 0; i < rows_->count(); ++i) {
        QWidget* row = rows_->itemAt(i)->widget();
        if (!row || row->isHidden())
            continue;
        // The first visible row gets no line, whichever its index: with row 0 hidden and rows 1
        // and 2 shown, only row 2 has one. Hiding a row therefore leaves no stray line at the top.
        if (!first) {
            const qreal y = row->geometry().top() + 0.5;
            painter.drawLine(QPointF(rowHorizontalMargin, y), QPointF(width() - rowHorizontalMargin, y));
        }
        first = false;
    }
}

SettingsForm::SettingsForm(QWidget* parent) : QWidget(parent)
{
    AccessibleControls::install();
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(20, 20, 20, 20);
    layout_->setSpacing(0);
    // Stays the last item: addSection() counts on it and inserts before it.
    layout_->addStretch(1);
}

SettingsForm* SettingsForm::filling(QWidget& page)
{
    // The page must not have a layout yet, since a widget takes only one.
    auto* outer = new QVBoxLayout(&page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(&page);
    outer->addWidget(form);
    return form;
}

SettingsSection* SettingsForm::addSection(const QString& header)
{
    // With only the stretch present this is 0, so the first section gets no spacing above it.
    // After a first section with a header the items are title, section, stretch, and the next one
    // starts at 2: spacing at 2, then its section at 3.
    const int at = layout_->count() - 1; // before the stretch
    int index = at;
    if (at > 0)
        layout_->insertSpacing(index++, sectionSpacing);
    if (!header.isEmpty()) {
        auto* title = new QLabel(header, this);
        title->setTextFormat(Qt::PlainText);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        title->setContentsMargins(rowHorizontalMargin - 2, 0, 0, 6);
        AccessibleControls::markHeading(*title);
        layout_->insertWidget(index++, title);
    }
    auto* section = new SettingsSection(this);
    layout_->insertWidget(index, section);
    return section;
}

void SettingsForm::refresh()
{
    // Runs the steps in the order they were added. A step must not call onRefresh(), which could
    // reallocate the list during this loop.
    for (const auto& step : refreshers_)
        step();
}

void SettingsForm::onRefresh(std::function<void()> step)
{
    // Steps are never removed, and those of bound controls hold bare pointers, so such a control
    // has to live as long as the form is refreshed.
    refreshers_.push_back(std::move(step));
}

QCheckBox* SettingsForm::toggle(SettingsBinding<bool> binding, const QString& title)
{
    auto* box = new QCheckBox(title, this);
    const auto show = [box, binding] {
        const bool on = binding.get();
        if (box->isChecked() != on) {
            // Without the blocker setChecked() would emit toggled, and merely showing a value
            // would write it back through the setter.
            const QSignalBlocker blocker(box);
            box->setChecked(on);
        }
    };
    // toggled, not clicked: a toggle through assistive technology stores
    // the setting as a click does (show() blocks the signal).
    connect(box, &QCheckBox::toggled, box, [binding, show](bool on) {
        binding.set(on);
        // Reads back what the setter made of the value: if it keeps the flag off, the box the user
        // just checked is unchecked again.
        show();
    });
    show();
    onRefresh(show);
    return box;
}

} // namespace vantrel
