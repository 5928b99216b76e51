#pragma once

// The small round "i" button beside a setting's title. A click opens a
// popover under the button with the explanation (and an optional link under
// it); a second click, or a click anywhere else, closes it again. Every
// button has its own popover. The explanation is also the button's tooltip,
// set as rich text so that the tooltip wraps it, however long (Qt shows a
// plain-text tooltip on one line as long as it fits the screen); assistive
// technology reads it as the button's description, in plain text.

#include "Platform/LifetimeGuard.h"

#include <QPointer>
#include <QString>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <optional>

class QFrame;

namespace vantrel {

struct SettingsLink {
    QString title;
    QUrl url;
};

class InfoButton final : public QToolButton {
    Q_OBJECT
public:
    static constexpr int popoverWidth = 260;
    static constexpr int popoverPadding = 14;

    explicit InfoButton(QString text, std::optional<SettingsLink> link = std::nullopt, QWidget* parent = nullptr);
    ~InfoButton() override;

    // The name of the button of the setting with that title.
    static QString nameFor(const QString& settingTitle);

    const QString& text() const { return text_; }
    // A new explanation, shown by the popover from now on.
    void setText(QString text);
    const std::optional<SettingsLink>& link() const { return link_; }

    // Whether the popover is open.
    bool isPopoverShown() const;
    // The popover while it exists (made on the first click), for tests.
    QFrame* popover() const { return popover_; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void popoverShownChanged(bool shown);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void toggle();
    void buildPopover();

    QString text_;
    std::optional<SettingsLink> link_;
    QPointer<QFrame> popover_;
    LifetimeGuard guard_;
};

} // namespace vantrel
