/*
 * Shows one tray item through either of two presenters, the D-Bus item or Qt's tray icon, and
 * switches between them as the bus reports registration. Content set on TrayItem is kept and
 * passed to the D-Bus item at once; icons, tooltip and menu also go to the fallback, which is
 * built from the kept copies when first needed. Clicks and chosen entries travel the other way,
 * from the presenter in use through TrayItem to its own host, and a click's anchor is remembered
 * on the way as the last known place.
 */
#include "Vantrel/MenuBar/TrayItem.h"

#include "Platform/Log.h"

#include <QCursor>
#include <QIcon>
#include <QPixmap>

namespace vantrel {

namespace {

// The tray menu's entries as actions of a Qt menu; a chosen entry goes to
// `chosen` with its id.
void fill(QMenu& menu, const TrayMenu& model, const std::function<void(int)>& chosen)
{
    // Clearing deletes the actions the menu owns, and their connections go with them, so a
    // refilled menu reports a choice once.
    menu.clear();
    for (const auto& entry : model.entries) {
        if (entry.separator) {
            menu.addSeparator()->setVisible(entry.visible);
            continue;
        }
        QAction* action = menu.addAction(entry.label);
        action->setEnabled(entry.enabled);
        action->setVisible(entry.visible);
        const int id = entry.id;
        QObject::connect(action, &QAction::triggered, &menu, [chosen, id] { chosen(id); });
    }
}

} // namespace

QtTrayFallback::QtTrayFallback()
{
    icon_.setContextMenu(&menu_);
    QObject::connect(&icon_, &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
        // Only a valid geometry becomes an anchor. A left click is reported as primary and a
        // middle click as secondary; other reasons are ignored here, the context menu being opened
        // by Qt itself.
        std::optional<QRect> anchor;
        if (const QRect geometry = icon_.geometry(); geometry.isValid())
            anchor = geometry;
        if (reason == QSystemTrayIcon::Trigger)
            reportClick(Click::primary, anchor);
        else if (reason == QSystemTrayIcon::MiddleClick)
            reportClick(Click::secondary, anchor);
    });
    setMenu(TrayMenu::standard());
}

QtTrayFallback::~QtTrayFallback()
{
    // menu_ is declared after icon_ and so is destroyed first; detaching it here keeps the icon
    // from referring to a menu that is gone.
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
    fill(menu_, model, [this](int id) { reportMenuEntry(id); });
}

std::optional<QRect> QtTrayFallback::geometry() const
{
    const QRect geometry = icon_.geometry();
    if (!geometry.isValid())
        return std::nullopt;
    return geometry;
}

TrayItem::TrayItem(QDBusConnection connection, std::function<bool()> systemTrayAvailable, QObject* parent)
    : QObject(parent), sni_(std::move(connection)), systemTrayAvailable_(std::move(systemTrayAvailable))
{
    sni_.setHost(this);
    connect(&sni_, &DBusTrayItem::contextMenuRequested, this, [this](std::optional<QRect> anchor) {
        seen(anchor);
        showContextMenu(anchor);
    });
    fill(contextMenu_, menu_, [this](int id) { reportMenuEntry(id); });
    connect(&sni_, &DBusTrayItem::registrationChanged, this,
            [this](bool registered) { registrationChanged(registered); });
    // An item that is not exported counts as answered, and the fallback is tried at once. Nobody
    // outside can be connected to hostChanged during construction, so an owner must read host()
    // and hasAnswer() afterwards.
    if (!sni_.isExported()) {
        answered_ = true;
        useFallback();
    }
}

TrayItem::~TrayItem() = default;

void TrayItem::onClick(Click click, std::optional<QRect> anchor)
{
    seen(anchor);
    reportClick(click, anchor);
}

void TrayItem::onMenuEntry(int entryId)
{
    reportMenuEntry(entryId);
}

void TrayItem::registrationChanged(bool registered)
{
    answered_ = true;
    if (registered) {
        // The fallback is hidden, not destroyed: the setters keep feeding it, so it can be shown
        // again with current content if the registration is lost.
        if (fallback_)
            fallback_->hide();
        moveTo(Host::statusNotifier);
        return;
    }
    useFallback();
}

void TrayItem::useFallback()
{
    // Availability is asked on each call, so a tray that appeared since the last one is found. An
    // empty callback counts as no tray.
    if (systemTrayAvailable_ && systemTrayAvailable_()) {
        if (!fallback_) {
            fallback_ = std::make_unique<QtTrayFallback>();
            fallback_->setHost(this);
            fallback_->setIcons(icons_);
            fallback_->setToolTip(tipTitle_, tipText_);
            fallback_->setMenu(menu_);
        }
        fallback_->show();
        moveTo(Host::fallback);
        return;
    }
    if (!warned_) {
        warned_ = true;
        Log::write("tray: no status notifier watcher and no system tray; the calendar opens with the shortcut");
    }
    moveTo(Host::none);
}

void TrayItem::setAccessibleDescription(const QString& text)
{
    sni_.setAccessibleDescription(text);
}

bool TrayItem::drawsLabels() const
{
    return host_ == Host::statusNotifier && labelsShownOn(QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP")));
}

bool TrayItem::labelsShownOn(const QString& currentDesktop)
{
    // "ubuntu:GNOME" gives two names and the second matches. An unset variable arrives as an empty
    // string, gives no names and answers false.
    for (const QString& name : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (name.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0 ||
            name.compare(QLatin1String("Unity"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

void TrayItem::seen(std::optional<QRect> anchor)
{
    // A click without a place keeps the earlier one.
    if (anchor)
        lastSeen_ = anchor;
}

std::optional<QRect> TrayItem::place() const
{
    if (host_ == Host::fallback && fallback_) {
        if (const auto geometry = fallback_->geometry())
            return geometry;
    }
    return lastSeen_;
}

void TrayItem::showContextMenu(std::optional<QRect> anchor)
{
    contextMenu_.popup(anchor ? anchor->topLeft() : QCursor::pos());
}

void TrayItem::moveTo(Host host)
{
    // announced_ lets the first answer through even when it is `none`, which host_ already holds
    // from the start; later repeats are dropped.
    if (host == host_ && announced_)
        return;
    host_ = host;
    announced_ = true;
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
    fill(contextMenu_, menu, [this](int id) { reportMenuEntry(id); });
    if (fallback_)
        fallback_->setMenu(menu);
}

} // namespace vantrel
