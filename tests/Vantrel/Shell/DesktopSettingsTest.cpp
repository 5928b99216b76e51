/*
 * Checks how DesktopSettings learns the desktop's preferences over D-Bus, with a fake settings
 * portal on a private session bus. Portal and application use two separate named connections in
 * one process, so requests, answers and signals really travel over the bus, and the test runs the
 * event loop until they arrive. The first values come from the ReadAll answer, later ones from a
 * SettingChanged signal.
 */
#include "Vantrel/Shell/DesktopSettings.h"

#include "support/PrivateEdsSession.h"
#include "support/QtTestApplication.h"
#include "support/TestStatusNotifierWatcher.h"

#include <QDBusMetaType>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

using ColorScheme = DesktopSettings::ColorScheme;
using Settings = QMap<QString, QVariantMap>;

// A settings portal that answers ReadAll with what it is given.
class FakePortal final : public QDBusVirtualObject {
public:
    explicit FakePortal(Settings settings) : settings_(std::move(settings)) {}
    QString introspect(const QString&) const override { return {}; }
    // Returning false leaves the call unhandled, and Qt answers the caller with an error. Only
    // ReadAll gets the stored map.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QStringLiteral("ReadAll"))
            return false;
        connection.send(message.createReply(QVariant::fromValue(settings_)));
        return true;
    }

private:
    Settings settings_;
};

// The values arrive with the portal's answer and follow its SettingChanged
// signal afterwards.
TEST(DesktopSettingsTest, ReadsThePortalAndFollowsIt)
{
    PrivateEdsSession session("vantrel-scheme");
    ASSERT_TRUE(session.startBus());
    // Qt can put the nested map into a D-Bus message only once its type is registered, so this
    // comes before the first answer.
    qDBusRegisterMetaType<Settings>();
    const QString address = QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    {
        auto portalBus = QDBusConnection::connectToBus(address, QStringLiteral("portal"));
        FakePortal portal(
            {{QStringLiteral("org.freedesktop.appearance"), {{QStringLiteral("color-scheme"), 2u}}},
             {QStringLiteral("org.gnome.desktop.interface"), {{QStringLiteral("enable-animations"), false}}}});
        // The object is registered before the service name, so whoever finds the name also finds
        // the object behind it. Both precede DesktopSettings, which can then be answered from its
        // first call.
        ASSERT_TRUE(portalBus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal));
        ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        DesktopSettings desktop(QDBusConnection::connectToBus(address, QStringLiteral("app")));
        ASSERT_TRUE(test::processEventsUntil([&] { return desktop.values().colorScheme.has_value(); }));
        EXPECT_EQ(desktop.values().colorScheme, ColorScheme::light);
        EXPECT_EQ(desktop.values().animations, false);
        // The portal sent no contrast value, so it stays unset and does not turn into false.
        EXPECT_EQ(desktop.values().highContrast, std::nullopt);

        auto changed = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                  QStringLiteral("org.freedesktop.portal.Settings"),
                                                  QStringLiteral("SettingChanged"));
        // The signal carries the group, the key and the value. The value is wrapped in
        // QDBusVariant to travel as a D-Bus variant; a bare 1u would go out as a plain integer.
        // The scheme moves from 2, light, to 1, dark.
        changed << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
                << QVariant::fromValue(QDBusVariant(1u));
        portalBus.send(changed);
        ASSERT_TRUE(test::processEventsUntil([&] { return desktop.values().colorScheme == ColorScheme::dark; }));
        portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }
    // Qt keeps a named connection open until it is disconnected by name. This waits for the
    // block's end, when DesktopSettings and the portal no longer use the connections, and comes
    // before the session goes.
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    QDBusConnection::disconnectFromBus(QStringLiteral("app"));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
