#pragma once

// The label of a settings row: its title as plain text and, when the setting
// has an explanation, an InfoButton 5 points after it (the link, if any, is
// shown only inside the button's popover). The button is named after the
// title ("More about Show reminders"), so that the 32 of them tell apart.

#include "Vantrel/Settings/InfoButton.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace vantrel {

class SettingLabel final : public QWidget {
    Q_OBJECT
public:
    explicit SettingLabel(const QString& title, std::optional<QString> info = std::nullopt,
                          std::optional<SettingsLink> link = std::nullopt, QWidget* parent = nullptr);

    QString title() const;
    // A new title, also in the info button's name.
    void setTitle(const QString& title);
    QLabel* titleLabel() const { return title_; }
    // None without an explanation.
    InfoButton* infoButton() const { return info_; }

private:
    QLabel* title_ = nullptr;
    InfoButton* info_ = nullptr;
};

} // namespace vantrel
