/*
 * Puts a tray icon and its menu on D-Bus and turns calls from the desktop's tray host into clicks
 * and menu choices for the presenter. Two adaptors, one for each object path, hold no state and
 * read what they answer from the DBusTrayItem that owns them. Its setters compare the new value
 * with the stored one, return when they are equal, and otherwise store it before emitting, because
 * a host reacts to the signal by reading the property back. The objects and the bus name have to
 * be exported before the item looks for a watcher to register with.
 */
#include "Vantrel/MenuBar/DBusTrayItem.h"

#include "Platform/Log.h"
#include "Vantrel/Shell/DevicePixels.h"
#include "Vantrel/Shell/WindowPlacer.h"

#include <QCursor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unistd.h>

namespace vantrel {

const QString DBusTrayItem::watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

namespace {

const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString menuPath = QStringLiteral("/MenuBar");

// An empty list asks for every property, so {} lets all names through while {"label"} lets only
// "label" through.
bool wants(const QStringList& names, const QString& name)
{
    return names.isEmpty() || names.contains(name);
}

} // namespace

// ---- org.kde.StatusNotifierItem

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(QObject* exported, DBusTrayItem& item)
    : QDBusAbstractAdaptor(exported), item_(item)
{}

DBusImageList StatusNotifierItemAdaptor::iconPixmap() const
{
    return item_.iconPixmaps();
}

DBusToolTip StatusNotifierItemAdaptor::toolTip() const
{
    return item_.toolTip();
}

QString StatusNotifierItemAdaptor::label() const
{
    return item_.label();
}

QString StatusNotifierItemAdaptor::labelGuide() const
{
    return item_.labelGuide();
}

QString StatusNotifierItemAdaptor::accessibleDescription() const
{
    return item_.accessibleDescription();
}

// x and y are in the host's pixels; anchorAt() makes them logical, or gives none when the host has
// no position.
void StatusNotifierItemAdaptor::Activate(int x, int y)
{
    item_.click(TrayPresenter::Click::primary, DBusTrayItem::anchorAt(x, y));
}

void StatusNotifierItemAdaptor::SecondaryActivate(int x, int y)
{
    item_.click(TrayPresenter::Click::secondary, DBusTrayItem::anchorAt(x, y));
}

void StatusNotifierItemAdaptor::ContextMenu(int x, int y)
{
    // Hosts that call this instead of reading the exported menu want us to
    // show it, there.
    item_.contextMenu(DBusTrayItem::anchorAt(x, y));
}

// Accepted and ignored. The slot has to exist so that a host's call gets a normal reply and not an
// unknown-method error.
void StatusNotifierItemAdaptor::Scroll(int, const QString&) {}

void StatusNotifierItemAdaptor::ProvideXdgActivationToken(const QString&) {}

// ---- com.canonical.dbusmenu

DBusMenuAdaptor::DBusMenuAdaptor(QObject* exported, DBusTrayItem& item) : QDBusAbstractAdaptor(exported), item_(item) {}

// Qt D-Bus sends the return value first and then the non-const reference, so the reply is the
// revision followed by the layout.
uint DBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                DBusMenuLayoutItem& layout)
{
    layout = item_.layout(parentId, recursionDepth, propertyNames);
    return item_.menuRevision();
}

// Walks the menu and not the ids, so the answer is in menu order, unknown ids are left out and a
// repeated id yields one item. An empty id list asks for all entries.
DBusMenuItemList DBusMenuAdaptor::GetGroupProperties(const QList<int>& ids, const QStringList& propertyNames)
{
    DBusMenuItemList out;
    for (const auto& entry : item_.menu().entries) {
        if (ids.isEmpty() || ids.contains(entry.id))
            out.append(DBusMenuItem{entry.id, item_.properties(entry, propertyNames)});
    }
    return out;
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString& name)
{
    if (const auto* entry = item_.menu().entry(id))
        return QDBusVariant(item_.properties(*entry, {name}).value(name));
    // D-Bus has no null value, so an unknown id is answered with an empty string inside the
    // variant.
    return QDBusVariant(QVariant(QString()));
}

void DBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint)
{
    item_.menuEvent(id, eventId);
}

// Handles the events in order and returns the ids the menu does not have. A disabled entry or a
// separator is not reported as an error; menuEvent() just drops it.
QList<int> DBusMenuAdaptor::EventGroup(const DBusMenuEventList& events)
{
    QList<int> errors;
    for (const auto& event : events) {
        if (item_.menu().entry(event.id))
            item_.menuEvent(event.id, event.eventId);
        else
            errors.append(event.id);
    }
    return errors;
}

// False tells the host that it need not fetch the layout again before showing the menu, since
// setMenu() signals each change when it happens.
bool DBusMenuAdaptor::AboutToShow(int)
{
    return false;
}

QList<int> DBusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors)
{
    for (const int id : ids) {
        // Id 0 is the root, which layout() serves without a menu entry behind it, so it is not an
        // error.
        if (id != 0 && !item_.menu().entry(id))
            idErrors.append(id);
    }
    return {};
}

// ---- the item

DBusTrayItem::DBusTrayItem(QDBusConnection connection, QObject* parent)
    : QObject(parent), connection_(std::move(connection)),
      itemAdaptor_(new StatusNotifierItemAdaptor(&itemObject_, *this)),
      menuAdaptor_(new DBusMenuAdaptor(&menuObject_, *this))
{
    // Has to come before registerObject(), so that Qt knows the signatures of the custom types
    // once a host can read the properties.
    registerDBusTrayTypes();
    // Numbers the items of this process: with pid 4242 the first is
    // org.kde.StatusNotifierItem-4242-1 and the next ends in -2.
    static std::atomic<int> counter{0};
    serviceName_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(getpid()).arg(++counter);
    // Assigned directly and not through setMenu(), so the revision stays at 1 and no signal is
    // sent.
    menu_ = TrayMenu::standard();
    // The && chain stops at the first failure and claims the name last, so whoever finds the name
    // on the bus also finds both objects.
    exported_ = connection_.isConnected() && connection_.registerObject(itemPath, &itemObject_) &&
                connection_.registerObject(menuPath, &menuObject_) && connection_.registerService(serviceName_);
    if (!exported_) {
        Log::write("tray: cannot export the status item on the session bus: " +
                   connection_.lastError().message().toStdString());
        return;
    }
    // Watching starts before the question in lookForWatcher(), so a watcher that appears between
    // the two is not missed.
    watcher_ = std::make_unique<QDBusServiceWatcher>(watcherService, connection_,
                                                     QDBusServiceWatcher::WatchForRegistration |
                                                         QDBusServiceWatcher::WatchForUnregistration);
    connect(watcher_.get(), &QDBusServiceWatcher::serviceRegistered, this, [this] { registerWithWatcher(); });
    connect(watcher_.get(), &QDBusServiceWatcher::serviceUnregistered, this, [this] { setRegistered(false); });
    lookForWatcher();
}

DBusTrayItem::~DBusTrayItem()
{
    // Undoes the export in reverse order: the name goes first, while both objects can still
    // answer.
    if (exported_) {
        connection_.unregisterService(serviceName_);
        connection_.unregisterObject(menuPath);
        connection_.unregisterObject(itemPath);
    }
}

void DBusTrayItem::lookForWatcher()
{
    // Asks the bus daemon, not the watcher, so the call does not start the service. interface()
    // needs an open connection, which the constructor has checked through exported_.
    const auto call = connection_.interface()->asyncCall(QStringLiteral("NameHasOwner"), watcherService);
    auto* pending = new QDBusPendingCallWatcher(call, this);
    // With this as context, the callback does not run if the item is destroyed while the call is
    // pending. An error reply counts as no watcher.
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        const QDBusPendingReply<bool> reply = *done;
        done->deleteLater();
        if (reply.isValid() && reply.value())
            registerWithWatcher();
        else
            setRegistered(false);
    });
}

void DBusTrayItem::registerWithWatcher()
{
    auto message = QDBusMessage::createMethodCall(watcherService, QStringLiteral("/StatusNotifierWatcher"),
                                                  watcherService, QStringLiteral("RegisterStatusNotifierItem"));
    // Only the bus name is passed, so the host looks for the item at the protocol's default path;
    // itemPath has to keep that value.
    message << serviceName_;
    auto* pending = new QDBusPendingCallWatcher(connection_.asyncCall(message), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        const bool ok = !done->isError();
        if (!ok)
            Log::write("tray: the status notifier watcher refused the item: " + done->error().message().toStdString());
        done->deleteLater();
        setRegistered(ok);
    });
}

void DBusTrayItem::setRegistered(bool registered)
{
    // Every answer is reported, also a repeated one (a restarted watcher),
    // so the owner can hand over to or from its fallback each time.
    registered_ = registered;
    emit registrationChanged(registered);
}

// Compares the converted pixels, so images that differ only in their QImage format do not cause a
// new signal.
void DBusTrayItem::setIcons(const QList<QImage>& icons)
{
    DBusImageList pixmaps;
    for (const auto& icon : icons)
        pixmaps.append(DBusImage::fromImage(icon));
    const auto same = [](const DBusImageList& a, const DBusImageList& b) {
        // Unequal sizes return here, which lets the loop below index both lists with the same i.
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i)
            if (a[i].width != b[i].width || a[i].height != b[i].height || a[i].data != b[i].data)
                return false;
        return true;
    };
    if (same(pixmaps, icons_))
        return;
    icons_ = std::move(pixmaps);
    ++iconSignals_;
    emit itemAdaptor_->NewIcon();
}

void DBusTrayItem::setLabel(const QString& label, const QString& guide)
{
    if (label == label_ && guide == guide_)
        return;
    label_ = label;
    guide_ = guide;
    emit itemAdaptor_->XAyatanaNewLabel(label_, guide_);
}

void DBusTrayItem::setAccessibleDescription(const QString& text)
{
    if (text == description_)
        return;
    description_ = text;
    // Hosts read the description again with the icon.
    emit itemAdaptor_->NewIcon();
}

void DBusTrayItem::setToolTip(const QString& title, const QString& text, const QList<QImage>& icons)
{
    DBusImageList pixmaps;
    for (const auto& icon : icons)
        pixmaps.append(DBusImage::fromImage(icon));
    // The size test has to come first, because std::equal with three iterators reads as many
    // elements from the second list as the first one has.
    const bool samePixmaps = pixmaps.size() == toolTip_.iconPixmap.size() &&
                             std::equal(pixmaps.begin(), pixmaps.end(), toolTip_.iconPixmap.begin(),
                                        [](const DBusImage& a, const DBusImage& b) {
                                            return a.width == b.width && a.height == b.height && a.data == b.data;
                                        });
    if (title == toolTip_.title && text == toolTip_.description && samePixmaps)
        return;
    toolTip_.title = title;
    toolTip_.description = text;
    toolTip_.iconPixmap = std::move(pixmaps);
    emit itemAdaptor_->NewToolTip();
}

// Picks the smaller of two signals. If entries 1, 2, 3 keep their ids and order and only 2 gets a
// new label, ItemsPropertiesUpdated carries entry 2 alone. Adding an entry 4, or swapping 1 and 2,
// sends LayoutUpdated for the root, and the host reads the whole menu again.
void DBusTrayItem::setMenu(const TrayMenu& menu)
{
    if (menu == menu_)
        return;
    bool sameShape = menu.entries.size() == menu_.entries.size();
    for (std::size_t i = 0; sameShape && i < menu.entries.size(); ++i)
        sameShape = menu.entries[i].id == menu_.entries[i].id;
    DBusMenuItemList updated;
    // The differences have to be collected before menu_ is overwritten below.
    if (sameShape) {
        for (std::size_t i = 0; i < menu.entries.size(); ++i) {
            if (!(menu.entries[i] == menu_.entries[i]))
                updated.append(DBusMenuItem{menu.entries[i].id, properties(menu.entries[i], {})});
        }
    }
    menu_ = menu;
    // Raised for both kinds of change and before the signal, so a host that calls GetLayout in
    // response gets the new revision.
    ++revision_;
    if (sameShape)
        emit menuAdaptor_->ItemsPropertiesUpdated(updated, {});
    else
        emit menuAdaptor_->LayoutUpdated(revision_, 0);
}

QVariantMap DBusTrayItem::properties(const TrayMenuEntry& entry, const QStringList& names) const
{
    QVariantMap out;
    if (entry.separator) {
        if (wants(names, QStringLiteral("type")))
            out.insert(QStringLiteral("type"), QStringLiteral("separator"));
    } else if (wants(names, QStringLiteral("label"))) {
        // Underscores mark access keys in dbusmenu labels; ours has none.
        QString label = entry.label;
        // "my_file" is sent as "my__file", which the host shows with one underscore.
        label.replace(u'_', QStringLiteral("__"));
        out.insert(QStringLiteral("label"), label);
    }
    // Sent even when true, the protocol's default: setMenu() passes no removed properties, so a
    // return to true has to be stated.
    if (wants(names, QStringLiteral("enabled")))
        out.insert(QStringLiteral("enabled"), entry.enabled);
    if (wants(names, QStringLiteral("visible")))
        out.insert(QStringLiteral("visible"), entry.visible);
    return out;
}

// The menu is flat: a root with id 0 and one level of entries. Depth 0 gives the root alone, and
// every other depth, also -1 for no limit, gives all entries. Another parent gets no children, and
// an unknown one comes back with its id and no properties.
DBusMenuLayoutItem DBusTrayItem::layout(int parentId, int depth, const QStringList& names) const
{
    DBusMenuLayoutItem root;
    root.id = parentId;
    if (parentId != 0) {
        if (const auto* entry = menu_.entry(parentId))
            root.properties = properties(*entry, names);
        return root;
    }
    root.properties.insert(QStringLiteral("children-display"), QStringLiteral("submenu"));
    if (depth == 0)
        return root;
    for (const auto& entry : menu_.entries)
        root.children.append(DBusMenuLayoutItem{entry.id, properties(entry, names), {}});
    return root;
}

void DBusTrayItem::menuEvent(int id, const QString& eventId)
{
    if (eventId != QStringLiteral("clicked") || !menu_.entry(id))
        return;
    const auto* entry = menu_.entry(id);
    // Checked here as well because a click can cross a menu change on the bus, when the host still
    // shows an entry that has just been disabled.
    if (entry->separator || !entry->enabled)
        return;
    reportMenuEntry(id);
}

std::optional<QRect> DBusTrayItem::anchorAt(int x, int y)
{
    // Hosts that do not know where the item is send (0, 0).
    if (x == 0 && y == 0)
        return std::nullopt;
    const auto screens = WindowPlacer::screens();
    // QCursor gives logical coordinates, so the pointer is converted to device pixels before it is
    // passed on beside the host's point.
    const QPoint pointer = QCursor::pos();
    const Point pointerDevice =
        DevicePixels::toDevice(Point{static_cast<double>(pointer.x()), static_cast<double>(pointer.y())}, screens);
    const Point logical =
        DevicePixels::hostToLogical(Point{static_cast<double>(x), static_cast<double>(y)}, pointerDevice, screens);
    // lround rounds halves away from zero, so 100.5 becomes 101. The size of 1 by 1 keeps the
    // rectangle from being empty.
    return QRect(static_cast<int>(std::lround(logical.x)), static_cast<int>(std::lround(logical.y)), 1, 1);
}

void DBusTrayItem::click(Click kind, std::optional<QRect> anchor)
{
    reportClick(kind, anchor);
}

void DBusTrayItem::contextMenu(std::optional<QRect> anchor)
{
    emit contextMenuRequested(anchor);
}

} // namespace vantrel
