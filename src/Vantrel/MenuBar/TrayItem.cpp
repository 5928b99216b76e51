#include "Vantrel/MenuBar/TrayItem.h"

#include "Platform/Log.h"

#include <QIcon>
#include <QPixmap>

namespace vantrel {

QtTrayFallback::QtTrayFallback()
{
    icon_.setContextMenu(&menu_);
    QObject::connect(&icon_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        if (!onClick)
            return;
        std::optional<QRect> anchor;
        if (const QRect geometry = icon_.geometry(); geometry.isValid())
            anchor = geometry;
        if (reason == QSystemTrayIcon::Trigger)
            onClick(Click::primary, anchor);
        else if (reason == QSystemTrayIcon::MiddleClick)
            onClick(Click::secondary, anchor);
    });
    setMenu(TrayMenu::standard());
}

QtTrayFallback::~QtTrayFallback()
{
    icon_.setContextMenu(nullptr);
}

void QtTrayFallback::setIcons(const QList<QImage>& icons)
{
    QIcon icon;
    for (const auto& image : icons)
        icon.addPixmap(QPixmap::fromImage(image));
    icon_.setIcon(icon);
}

void QtTrayFallback::setLabel(const QString&, const QString&) {}

void QtTrayFallback::setToolTip(const QString& title, const QString& text, const QList<QImage>&)
{
    title_ = title;
    text_ = text;
    updateToolTip();
}

void QtTrayFallback::updateToolTip()
{
    icon_.setToolTip(text_.isEmpty() ? title_ : title_ + QLatin1Char('\n') + text_);
}

void QtTrayFallback::setMenu(const TrayMenu& model)
{
    menu_.clear();
    for (const auto& entry : model.entries) {
        if (entry.separator) {
            menu_.addSeparator()->setVisible(entry.visible);
            continue;
        }
        QAction* action = menu_.addAction(entry.label);
        action->setEnabled(entry.enabled);
        action->setVisible(entry.visible);
        const int id = entry.id;
        QObject::connect(action, &QAction::triggered, [this, id] {
            if (onMenuEntry)
                onMenuEntry(id);
        });
    }
}

TrayItem::TrayItem(QDBusConnection connection, std::function<bool()> systemTrayAvailable, QObject* parent)
    : QObject(parent), sni_(std::move(connection)), systemTrayAvailable_(std::move(systemTrayAvailable))
{
    sni_.onClick = [this](Click click, std::optional<QRect> anchor) {
        if (onClick)
            onClick(click, anchor);
    };
    sni_.onMenuEntry = [this](int id) {
        if (onMenuEntry)
            onMenuEntry(id);
    };
    connect(&sni_, &DBusTrayItem::registrationChanged, this,
            [this](bool registered) { registrationChanged(registered); });
    if (!sni_.isExported()) {
        answered_ = true;
        useFallback();
    }
}

TrayItem::~TrayItem() = default;

void TrayItem::registrationChanged(bool registered)
{
    answered_ = true;
    if (registered) {
        if (fallback_)
            fallback_->hide();
        setHost(Host::statusNotifier);
        return;
    }
    useFallback();
}

void TrayItem::useFallback()
{
    if (systemTrayAvailable_ && systemTrayAvailable_()) {
        if (!fallback_) {
            fallback_ = std::make_unique<QtTrayFallback>();
            fallback_->onClick = [this](Click click, std::optional<QRect> anchor) {
                if (onClick)
                    onClick(click, anchor);
            };
            fallback_->onMenuEntry = [this](int id) {
                if (onMenuEntry)
                    onMenuEntry(id);
            };
            fallback_->setIcons(icons_);
            fallback_->setToolTip(tipTitle_, tipText_);
            fallback_->setMenu(menu_);
        }
        fallback_->show();
        setHost(Host::fallback);
        return;
    }
    if (!warned_) {
        warned_ = true;
        Log::write("tray: no status notifier watcher and no system tray; the calendar opens with the shortcut");
    }
    setHost(Host::none);
}

void TrayItem::setHost(Host host)
{
    if (host == host_)
        return;
    host_ = host;
    emit hostChanged(host);
}

void TrayItem::setIcons(const QList<QImage>& icons)
{
    icons_ = icons;
    sni_.setIcons(icons);
    if (fallback_)
        fallback_->setIcons(icons);
}

void TrayItem::setLabel(const QString& label, const QString& guide)
{
    label_ = label;
    guide_ = guide;
    sni_.setLabel(label, guide);
}

void TrayItem::setToolTip(const QString& title, const QString& text, const QList<QImage>& icons)
{
    tipTitle_ = title;
    tipText_ = text;
    tipIcons_ = icons;
    sni_.setToolTip(title, text, icons);
    if (fallback_)
        fallback_->setToolTip(title, text);
}

void TrayItem::setMenu(const TrayMenu& menu)
{
    menu_ = menu;
    sni_.setMenu(menu);
    if (fallback_)
        fallback_->setMenu(menu);
}

} // namespace vantrel
