#include "Vantrel/Settings/SegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace vantrel {

SegmentedControl::SegmentedControl(const std::vector<QString>& titles, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    group_ = new QButtonGroup(this);
    group_->setExclusive(true);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        auto* b = new QToolButton(this);
        b->setText(titles[i]);
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumWidth(64);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        group_->addButton(b, static_cast<int>(i));
        layout->addWidget(b);
        buttons_.push_back(b);
    }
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
        group_->setExclusive(false);
        for (auto* b : buttons_)
            b->setChecked(false);
        group_->setExclusive(true);
        return;
    }
    buttons_[static_cast<std::size_t>(index)]->setChecked(true);
}

QAbstractButton* SegmentedControl::button(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return buttons_[static_cast<std::size_t>(index)];
}

} // namespace vantrel
