/*
 * Converts images to and from the pixel layout of the tray protocol, and streams the protocol's
 * structures into and out of QDBusArgument. The two operators of a type have to list the same
 * fields in the same order, because a D-Bus structure carries no field names and its signature
 * follows from that order. Structures nest by calling each other's operators: a tooltip streams
 * its pixmaps through the image operators, and a menu node streams its children through its own.
 * Qt D-Bus finds the operators through the registration at the end.
 */
#include "Vantrel/MenuBar/DBusTrayTypes.h"

#include <QDBusMetaType>
#include <QtEndian>

namespace vantrel {

DBusImage DBusImage::fromImage(const QImage& source)
{
    // One fixed format lets the loop read each pixel as a 32-bit word, whatever the source was. A
    // null image ends up with size 0 by 0 and no data.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    DBusImage out;
    out.width = image.width();
    out.height = image.height();
    // The cast comes before the multiplication so that the product is computed as qsizetype. A 22
    // by 22 icon takes 22 * 22 * 4 = 1936 bytes.
    out.data.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
    auto* target = reinterpret_cast<uchar*>(out.data.data());
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Writes alpha first on every machine: the pixel 0xFF102030 becomes the bytes FF 10 20
            // 30.
            qToBigEndian<quint32>(line[x], target);
            target += 4;
        }
    }
    return out;
}

QImage DBusImage::toImage() const
{
    // The loops below trust the size, so the data has to match it exactly: 2 by 2 pixels need 16
    // bytes, and 15 or 17 give a null image.
    if (width <= 0 || height <= 0 || data.size() != static_cast<qsizetype>(width) * height * 4)
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    const auto* source = reinterpret_cast<const uchar*>(data.constData());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = qFromBigEndian<quint32>(source);
            source += 4;
        }
    }
    return image;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusImage& image)
{
    argument.beginStructure();
    argument << image.width << image.height << image.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusImage& image)
{
    argument.beginStructure();
    argument >> image.width >> image.height >> image.data;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusToolTip& tip)
{
    argument.beginStructure();
    argument << tip.iconName << tip.iconPixmap << tip.title << tip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusToolTip& tip)
{
    argument.beginStructure();
    argument >> tip.iconName >> tip.iconPixmap >> tip.title >> tip.description;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuLayoutItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    // The elements are variants because a D-Bus signature cannot refer to itself; this way it
    // stays (ia{sv}av) at any depth. The element type is needed for an empty array too, as it is
    // part of the signature.
    argument.beginArray(qMetaTypeId<QDBusVariant>());
    // Marshalling the variant calls this operator again for the child, which writes the whole
    // subtree.
    for (const auto& child : item.children)
        argument << QDBusVariant(QVariant::fromValue(child));
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuLayoutItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    // Reading into a node that was used before replaces its children and does not add to them.
    item.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant variant;
        argument >> variant;
        DBusMenuLayoutItem child;
        // Qt hands over a structure inside a variant as a QDBusArgument that is still encoded, so
        // it is taken out and read by this same operator, one level down.
        qvariant_cast<QDBusArgument>(variant.variant()) >> child;
        item.children.append(child);
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItem& item)
{
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItem& item)
{
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuItemKeys& keys)
{
    argument.beginStructure();
    argument << keys.id << keys.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuItemKeys& keys)
{
    argument.beginStructure();
    argument >> keys.id >> keys.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const DBusMenuEvent& event)
{
    argument.beginStructure();
    argument << event.id << event.eventId << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}

// Reads the elements of the list that EventGroup receives; the order has to stay (isvu).
const QDBusArgument& operator>>(const QDBusArgument& argument, DBusMenuEvent& event)
{
    argument.beginStructure();
    argument >> event.id >> event.eventId >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

// The static's initializer runs on the first call only, and C++ guards it against concurrent
// calls, so each new tray item can call this.
void registerDBusTrayTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<DBusImage>();
        qDBusRegisterMetaType<DBusImageList>();
        qDBusRegisterMetaType<DBusToolTip>();
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItem>();
        qDBusRegisterMetaType<DBusMenuItemList>();
        qDBusRegisterMetaType<DBusMenuItemKeys>();
        qDBusRegisterMetaType<DBusMenuItemKeysList>();
        qDBusRegisterMetaType<DBusMenuEvent>();
        qDBusRegisterMetaType<DBusMenuEventList>();
        // The adaptors' signatures name the lists by their aliases; Qt D-Bus
        // looks the types up by those names when it relays a signal.
        qRegisterMetaType<DBusImageList>("vantrel::DBusImageList");
        qRegisterMetaType<DBusMenuItemList>("vantrel::DBusMenuItemList");
        qRegisterMetaType<DBusMenuItemKeysList>("vantrel::DBusMenuItemKeysList");
        qRegisterMetaType<DBusMenuEventList>("vantrel::DBusMenuEventList");
        return true;
    }();
    (void)registered;
}

} // namespace vantrel
