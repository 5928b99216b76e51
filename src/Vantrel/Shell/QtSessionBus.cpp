#include "Vantrel/Shell/QtSessionBus.h"

#include "Platform/SessionBus.h"

#include <QDBusConnection>

#include <cstdlib>

namespace vantrel {

void QtSessionBus::settleWhereNoneIsSetUp()
{
    if (SessionBus::isSetUp())
        return;
    // An address of a kind libdbus does not know, which it refuses before
    // trying anything, rather than none (or an empty one), for which it
    // would start a bus (autolaunch).
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    static_cast<void>(QDBusConnection::sessionBus());
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace vantrel
