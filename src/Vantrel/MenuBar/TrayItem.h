#pragma once

// The menu-bar item on the desktop: our StatusNotifierItem while a watcher
// accepts it; otherwise Qt's tray icon (XEmbed trays: icon, tooltip and menu,
// no label) where a system tray exists; otherwise nothing but one warning
// line, and the process keeps running (the global shortcut and URL commands
// still open the panel). A watcher that appears later takes the item over
// from the fallback. Main thread only.

#include "Vantrel/MenuBar/DBusTrayItem.h"
#include "Vantrel/MenuBar/TrayPresenter.h"

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

namespace vantrel {

// Qt's tray icon with a menu, as a presenter. The label, which such trays
// cannot show, goes to the first line of the tooltip.
class QtTrayFallback final : public TrayPresenter {
public:
    QtTrayFallback();
    ~QtTrayFallback() override;

    void setIcons(const QList<QImage>& icons) override;
    void setLabel(const QString& label, const QString& guide) override;
    void setToolTip(const QString& title, const QString& text, const QList<QImage>& icons = {}) override;
    void setMenu(const TrayMenu& menu) override;

    void show() { icon_.show(); }
    void hide() { icon_.hide(); }
    bool isVisible() const { return icon_.isVisible(); }
    QMenu& menu() { return menu_; }

private:
    void updateToolTip();

    QSystemTrayIcon icon_;
    QMenu menu_;
    QString title_;
    QString text_;
};

class TrayItem final : public QObject, public TrayPresenter {
    Q_OBJECT

public:
    enum class Host { statusNotifier, fallback, none };

    // `systemTrayAvailable` tells whether an XEmbed tray exists (the app
    // passes QSystemTrayIcon::isSystemTrayAvailable).
    TrayItem(QDBusConnection connection, std::function<bool()> systemTrayAvailable, QObject* parent = nullptr);
    ~TrayItem() override;

    // Where the item shows now; `none` until the bus answered.
    Host host() const { return host_; }
    // True once the bus said whether a watcher is there.
    bool hasAnswer() const { return answered_; }
    DBusTrayItem& statusNotifier() { return sni_; }
    QtTrayFallback* fallback() { return fallback_.get(); }

    void setIcons(const QList<QImage>& icons) override;
    void setLabel(const QString& label, const QString& guide) override;
    void setToolTip(const QString& title, const QString& text, const QList<QImage>& icons = {}) override;
    void setMenu(const TrayMenu& menu) override;

Q_SIGNALS:
    void hostChanged(vantrel::TrayItem::Host host);

private:
    void registrationChanged(bool registered);
    void useFallback();
    void setHost(Host host);

    DBusTrayItem sni_;
    std::function<bool()> systemTrayAvailable_;
    std::unique_ptr<QtTrayFallback> fallback_;
    Host host_ = Host::none;
    bool warned_ = false;
    bool answered_ = false;
    // The last content, handed to a fallback made later.
    QList<QImage> icons_;
    QString label_;
    QString guide_;
    QString tipTitle_;
    QString tipText_;
    QList<QImage> tipIcons_;
    TrayMenu menu_ = TrayMenu::standard();
};

} // namespace vantrel
