/*
 * Lays out a title and, only when an explanation is given, an info button after it; without an
 * explanation a link is dropped. The button's accessible name is built from the title, so both are
 * updated together.
 */
#include "Vantrel/Settings/SettingLabel.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vantrel {

SettingLabel::SettingLabel(const QString& title, std::optional<QString> info, std::optional<SettingsLink> link,
                           QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    title_ = new QLabel(title, this);
    title_->setTextFormat(Qt::PlainText);
    layout->addWidget(title_, 0, Qt::AlignVCenter);
    if (info) {
        info_ = new InfoButton(*info, std::move(link), this);
        layout->addWidget(info_, 0, Qt::AlignVCenter);
        info_->setAccessibleName(InfoButton::nameFor(title));
    }
    // Takes the spare width, so that the button stays beside the title.
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QString SettingLabel::title() const
{
    return title_->text();
}

void SettingLabel::setTitle(const QString& title)
{
    title_->setText(title);
    if (info_)
        info_->setAccessibleName(InfoButton::nameFor(title));
}

} // namespace vantrel
