/*
 * Plays the part of logind on a private bus and checks that the end of a sleep reaches subscribers
 * as one wake event. Two named connections share the bus: one owns the login1 name and emits the
 * signal, the other belongs to the watcher, which passes what it hears to a SystemEventSource.
 * Delivery needs the Qt event loop, so the test pumps events before it looks at the result.
 */
#include "Vantrel/Integration/LogindWakeWatcher.h"

#include "support/PrivateEdsSession.h"
#include "support/QtTestApplication.h"
#include "support/TestStatusNotifierWatcher.h"

#include <QDBusMessage>

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

TEST(LogindWakeWatcherTest, ResumeFromSleepIsAWakeEvent)
{
    PrivateEdsSession session("vantrel-logind");
    ASSERT_TRUE(session.startBus());
    const QString address = QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    {
        auto logind = QDBusConnection::connectToBus(address, QStringLiteral("logind"));
        ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
        SystemEventSource events;
        std::vector<SystemEvent> seen;
        auto subscription = events.subscribe([&](SystemEvent event) { seen.push_back(event); });
        LogindWakeWatcher watcher(QDBusConnection::connectToBus(address, QStringLiteral("app")), events);
        ASSERT_TRUE(watcher.isListening());
        // PrepareForSleep carries true before the machine sleeps and false once it has resumed, so
        // of the two signals only the second may be reported.
        for (const bool starting : {true, false}) {
            auto signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
            signal << starting;
            logind.send(signal);
        }
        ASSERT_TRUE(test::processEventsUntil([&] { return !seen.empty(); }));
        EXPECT_EQ(seen, std::vector<SystemEvent>{SystemEvent::wake});
    }
    // Qt closes a named connection only when its last QDBusConnection copy is gone, which is why
    // the block above ends first.
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("app"));
}

// A session without a system bus (a container, say) has no wake events, and
// says so instead of failing.
TEST(LogindWakeWatcherTest, WithoutABusThereAreNoWakeEvents)
{
    SystemEventSource events;
    // No connection was ever opened under this name, so Qt hands back a disconnected one.
    LogindWakeWatcher watcher(QDBusConnection(QStringLiteral("vantrel-no-bus")), events);
    EXPECT_FALSE(watcher.isListening());
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
