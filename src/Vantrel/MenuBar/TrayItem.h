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
#include <optional>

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

    // The icon's place on the desktop; none when the tray does not say.
    std::optional<QRect> geometry() const;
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

// The presenters it shows through (the StatusNotifierItem, the fallback)
// tell it their clicks and chosen entries; it tells its own host.
class TrayItem final : public QObject, public TrayPresenter, private TrayPresenterHost {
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

    // Where the item was last seen on the desktop: the tray icon's geometry
    // on the fallback; else the place a host passed with the last click or
    // menu request; none while nothing is known. The panel opened by the
    // shortcut or a URL, and every toast, go there.
    std::optional<QRect> place() const;
    // The menu shown for hosts that ask for it with ContextMenu(x, y).
    QMenu& contextMenu() { return contextMenu_; }

    void setIcons(const QList<QImage>& icons) override;
    void setLabel(const QString& label, const QString& guide) override;
    void setToolTip(const QString& title, const QString& text, const QList<QImage>& icons = {}) override;
    void setMenu(const TrayMenu& menu) override;
    void setAccessibleDescription(const QString& text) override;
    // On a StatusNotifierItem host of a desktop known to show item labels;
    // never on the fallback (XEmbed trays show no labels).
    bool drawsLabels() const override;
    // Whether the desktop named by XDG_CURRENT_DESKTOP (a colon-separated
    // list) shows StatusNotifierItem labels: GNOME (with its AppIndicator
    // support) and Unity do; Plasma, Xfce and unknown desktops are taken not
    // to.
    static bool labelsShownOn(const QString& currentDesktop);

Q_SIGNALS:
    // The host changed, or the bus gave its first answer (also when that
    // answer is that there is no tray at all).
    void hostChanged(vantrel::TrayItem::Host host);

private:
    void onClick(Click click, std::optional<QRect> anchor) override;
    void onMenuEntry(int entryId) override;
    void registrationChanged(bool registered);
    void seen(std::optional<QRect> anchor);
    void showContextMenu(std::optional<QRect> anchor);
    void useFallback();
    void moveTo(Host host);

    DBusTrayItem sni_;
    std::function<bool()> systemTrayAvailable_;
    std::unique_ptr<QtTrayFallback> fallback_;
    Host host_ = Host::none;
    bool warned_ = false;
    bool answered_ = false;
    bool announced_ = false;
    // The last content, handed to a fallback made later.
    QList<QImage> icons_;
    QString label_;
    QString guide_;
    QString tipTitle_;
    QString tipText_;
    QList<QImage> tipIcons_;
    TrayMenu menu_ = TrayMenu::standard();
    std::optional<QRect> lastSeen_;
    QMenu contextMenu_;
};

} // namespace vantrel
