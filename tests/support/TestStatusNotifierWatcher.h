/*
 * Plays the two outside parties a tray item talks to: the watcher it registers with and the
 * desktop that reads and operates it. The watcher claims its object path and bus name in start(),
 * then notes each registration's argument and sender as the message arrives. A test can take the
 * service name from there, build a client for it and query the item or its menu. Client calls turn
 * error replies into empty values when reading properties or the layout, while the method calls
 * return the raw reply for the test to check.
 */
#pragma once

// A small org.kde.StatusNotifierWatcher of the test's own, on a connection of
// the test's own, with helpers that read an item's properties and call its
// methods over the bus. Calls block with a local event loop, so an item that
// lives in the same thread still answers.

#include "Vantrel/MenuBar/DBusTrayTypes.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include <functional>
#include <memory>

namespace vantrel {

class TestStatusNotifierWatcher final : public QDBusVirtualObject {
public:
    explicit TestStatusNotifierWatcher(QDBusConnection connection) : connection_(std::move(connection)) {}

    bool start()
    {
        // The object is registered before the name, so whoever sees the name appear finds the
        // object already there. If the path cannot be registered, the name is not requested.
        return connection_.registerVirtualObject(QStringLiteral("/StatusNotifierWatcher"), this) &&
               connection_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() == QStringLiteral("org.kde.StatusNotifierWatcher") &&
            message.member() == QStringLiteral("RegisterStatusNotifierItem") && !message.arguments().isEmpty()) {
            // Both lists grow together, so the same index in each belongs to one registration; an
            // item that registers twice appears twice.
            items.append(message.arguments().first().toString());
            senders.append(message.service());
            // A virtual object has to send its own reply; without it a caller waiting for the
            // answer would block until its timeout.
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

    QStringList items;
    QStringList senders;

private:
    QDBusConnection connection_;
};

// Reads and calls an item over the bus from the test's connection.
class TrayClient {
public:
    TrayClient(QDBusConnection connection, QString service) : connection_(std::move(connection)), service_(service) {}

    QVariant property(const QString& path, const QString& interface, const QString& name) const
    {
        auto call = QDBusMessage::createMethodCall(service_, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                   QStringLiteral("Get"));
        call << interface << name;
        const QDBusMessage reply = connection_.call(call, QDBus::BlockWithGui);
        // A failed call gives an invalid variant, which label() and guide() turn into an empty
        // string. They therefore cannot tell a missing property from an empty one.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    }

    QVariant item(const QString& name) const
    {
        return property(QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"), name);
    }

    QString label() const { return item(QStringLiteral("XAyatanaLabel")).toString(); }
    QString guide() const { return item(QStringLiteral("XAyatanaLabelGuide")).toString(); }

    DBusImageList pixmaps() const
    {
        DBusImageList out;
        // Structured values arrive still marshalled as a QDBusArgument, and the stream operator
        // unpacks them into the tray type.
        qvariant_cast<QDBusArgument>(item(QStringLiteral("IconPixmap"))) >> out;
        return out;
    }

    DBusToolTip toolTip() const
    {
        DBusToolTip out;
        qvariant_cast<QDBusArgument>(item(QStringLiteral("ToolTip"))) >> out;
        return out;
    }

    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments) const
    {
        auto message = QDBusMessage::createMethodCall(service_, path, interface, method);
        message.setArguments(arguments);
        return connection_.call(message, QDBus::BlockWithGui);
    }

    // The default arguments are the two integer coordinates that methods such as Activate take; a
    // method with another signature, such as Scroll, needs its own list.
    QDBusMessage itemCall(const QString& method, const QVariantList& arguments = {0, 0}) const
    {
        return call(QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"), method,
                    arguments);
    }

    DBusMenuLayoutItem layout() const
    {
        // Parent 0 is the menu's root, depth -1 asks for all levels, and the empty name list asks
        // for all properties.
        const auto reply = call(QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                                QStringLiteral("GetLayout"), {0, -1, QStringList()});
        DBusMenuLayoutItem out;
        // A good reply holds the revision and then the layout, hence index 1. Any other argument
        // count leaves a default item.
        if (reply.arguments().size() == 2)
            qvariant_cast<QDBusArgument>(reply.arguments().at(1)) >> out;
        return out;
    }

    QDBusMessage menuEvent(int id) const
    {
        // The argument types must match the signature isvu: the data is wrapped in QDBusVariant to
        // travel as a variant, and 0u keeps the timestamp unsigned.
        return call(QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("Event"),
                    {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QVariant(QString()))),
                     QVariant::fromValue(0u)});
    }

private:
    QDBusConnection connection_;
    QString service_;
};

} // namespace vantrel
