#include "Vantrel/MenuBar/DesktopColorScheme.h"

#include "support/PrivateEdsSession.h"
#include "support/TestStatusNotifierWatcher.h"

#include <QApplication>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// A settings portal that knows one value.
class FakePortal final : public QDBusVirtualObject {
public:
    explicit FakePortal(uint scheme) : scheme_(scheme) {}
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QStringLiteral("Read"))
            return false;
        // The number goes out inside two nested variants, as the portal's Read method replies: for
        // 2, a variant holding a variant holding the uint 2.
        const QVariant inner = QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme_)));
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
        return true;
    }

private:
    uint scheme_;
};

TEST(DesktopColorSchemeTest, ReadsThePortal)
{
    PrivateEdsSession session("vantrel-scheme");
    ASSERT_TRUE(session.startBus());
    // QApplication keeps references to argc and argv, so both are locals that outlive it.
    int argc = 1;
    char name[] = "DesktopColorSchemeTest";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const QString address = QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    {
        auto portalBus = QDBusConnection::connectToBus(address, QStringLiteral("portal"));
        FakePortal portal(2);
        ASSERT_TRUE(portalBus.registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal));
        ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        DesktopColorScheme scheme(QDBusConnection::connectToBus(address, QStringLiteral("app")));
        // Unknown doubles as "no answer yet", so the portal's value must be one that maps to
        // something else; 2 maps to light.
        ASSERT_TRUE(waitUntil([&] { return scheme.scheme() != DesktopColorScheme::Scheme::unknown; }));
        EXPECT_EQ(scheme.scheme(), DesktopColorScheme::Scheme::light);
        portalBus.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        portalBus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    }
    // Qt holds named connections until they are disconnected by name, which happens here after the
    // block has destroyed the objects using them.
    QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    QDBusConnection::disconnectFromBus(QStringLiteral("app"));
    EXPECT_EQ(DesktopColorScheme::fromPortalValue(1), DesktopColorScheme::Scheme::dark);
    EXPECT_EQ(DesktopColorScheme::fromPortalValue(0), DesktopColorScheme::Scheme::unknown);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
