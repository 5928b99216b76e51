#pragma once

// The tray item as a StatusNotifierItem of our own on the session bus
// (org.kde.StatusNotifierItem at /StatusNotifierItem, registered with
// org.kde.StatusNotifierWatcher), with its menu exported over
// com.canonical.dbusmenu at /MenuBar. The title goes into the XAyatanaLabel
// property (with XAyatanaLabelGuide, the widest text it will take), which
// hosts that show labels put beside the icon; the tooltip carries it too.
//
// It registers with the watcher as soon as one is on the bus, also when the
// watcher appears later or restarts. Every call to the bus is asynchronous.
// Main thread only.

#include "Vantrel/MenuBar/DBusTrayTypes.h"
#include "Vantrel/MenuBar/TrayPresenter.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QObject>

#include <memory>

namespace vantrel {

class DBusTrayItem;

class StatusNotifierItemAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(QString IconName READ empty)
    Q_PROPERTY(vantrel::DBusImageList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(vantrel::DBusImageList OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(vantrel::DBusImageList AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(vantrel::DBusToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)
    // The spoken title, where hosts read an accessible description of the
    // icon (the Ayatana extension's name for it).
    Q_PROPERTY(QString IconAccessibleDesc READ accessibleDescription)

public:
    StatusNotifierItemAdaptor(QObject* exported, DBusTrayItem& item);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("vantrel"); }
    QString title() const { return QStringLiteral("Vantrel"); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString empty() const { return {}; }
    DBusImageList iconPixmap() const;
    DBusImageList noPixmaps() const { return {}; }
    DBusToolTip toolTip() const;
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/MenuBar")); }
    QString label() const;
    QString labelGuide() const;
    uint orderingIndex() const { return 0; }
    QString accessibleDescription() const;

public Q_SLOTS:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);
    void ProvideXdgActivationToken(const QString& token);

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    DBusTrayItem& item_;
};

class DBusMenuAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)

public:
    DBusMenuAdaptor(QObject* exported, DBusTrayItem& item);

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

public Q_SLOTS:
    uint GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                   vantrel::DBusMenuLayoutItem& layout);
    vantrel::DBusMenuItemList GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames);
    QDBusVariant GetProperty(int id, const QString& name);
    void Event(int id, const QString& eventId, const QDBusVariant& data, uint timestamp);
    QList<int> EventGroup(const vantrel::DBusMenuEventList& events);
    bool AboutToShow(int id);
    QList<int> AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors);

Q_SIGNALS:
    void ItemsPropertiesUpdated(const vantrel::DBusMenuItemList& updated, const vantrel::DBusMenuItemKeysList& removed);
    void LayoutUpdated(uint revision, int parent);
    void ItemActivationRequested(int id, uint timestamp);

private:
    DBusTrayItem& item_;
};

class DBusTrayItem final : public QObject, public TrayPresenter {
    Q_OBJECT

public:
    static const QString watcherService;

    // Exports the item on the connection under a name of its own
    // ("org.kde.StatusNotifierItem-<pid>-<n>") and starts looking for a
    // watcher.
    explicit DBusTrayItem(QDBusConnection connection, QObject* parent = nullptr);
    ~DBusTrayItem() override;

    const QString& serviceName() const { return serviceName_; }
    // True once a watcher has accepted the item (false again when it leaves).
    bool isRegistered() const { return registered_; }
    // False when the item could not be exported on the bus.
    bool isExported() const { return exported_; }

    void setIcons(const QList<QImage>& icons) override;
    void setLabel(const QString& label, const QString& guide) override;
    void setToolTip(const QString& title, const QString& text, const QList<QImage>& icons = {}) override;
    void setMenu(const TrayMenu& menu) override;
    void setAccessibleDescription(const QString& text) override;

    const DBusImageList& iconPixmaps() const { return icons_; }
    const QString& accessibleDescription() const { return description_; }
    const QString& label() const { return label_; }
    const QString& labelGuide() const { return guide_; }
    const DBusToolTip& toolTip() const { return toolTip_; }
    const TrayMenu& menu() const { return menu_; }
    uint menuRevision() const { return revision_; }

    // How often each signal went out (tests check that nothing is re-sent).
    int iconSignals() const { return iconSignals_; }

    DBusMenuLayoutItem layout(int parentId, int depth, const QStringList& names) const;
    QVariantMap properties(const TrayMenuEntry& entry, const QStringList& names) const;
    void menuEvent(int id, const QString& eventId);
    void click(Click click, std::optional<QRect> anchor);
    // A host asked for the menu at this place (ContextMenu(x, y)): told by
    // contextMenuRequested.
    void contextMenu(std::optional<QRect> anchor);
    // The place of a click as Activate(x, y) gives it: hosts differ (the
    // pointer, or the corner of the item), so it is taken as a point; (0, 0)
    // is what hosts send when they do not know. The host's pixels become
    // logical ones through the screen they fall on (see DevicePixels).
    static std::optional<QRect> anchorAt(int x, int y);

Q_SIGNALS:
    // The watcher accepted the item, or went away.
    void registrationChanged(bool registered);
    // The desktop's tray asked for the item's menu at this place (none when
    // it gave none); the owner shows it.
    void contextMenuRequested(std::optional<QRect> anchor);

private:
    void lookForWatcher();
    void registerWithWatcher();
    void setRegistered(bool registered);

    QDBusConnection connection_;
    QString serviceName_;
    bool exported_ = false;
    bool registered_ = false;
    QObject itemObject_;
    QObject menuObject_;
    StatusNotifierItemAdaptor* itemAdaptor_;
    DBusMenuAdaptor* menuAdaptor_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;

    DBusImageList icons_;
    QString label_;
    QString guide_;
    QString description_;
    DBusToolTip toolTip_;
    TrayMenu menu_;
    uint revision_ = 1;
    int iconSignals_ = 0;
};

} // namespace vantrel
