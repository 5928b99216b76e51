/*
 * Subscribes to logind's sleep signal on the system bus and forwards its resume half to the
 * monitor. listening_ records whether the subscription succeeded, and so whether the destructor
 * has one to remove.
 */
#include "Vantrel/App/SleepWakeWatcher.h"

#include "Platform/Log.h"

#include <QDBusConnection>

namespace vantrel {

namespace {
const QString service = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString interface = QStringLiteral("org.freedesktop.login1.Manager");
const QString signal = QStringLiteral("PrepareForSleep");
} // namespace

SleepWakeWatcher::SleepWakeWatcher(SystemEventMonitor& monitor) : monitor_(monitor)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        Log::debug([] { return "wake events: no system bus"; });
        return;
    }
    // The string-based SLOT form needs prepareForSleep to stay a slot taking one bool, matching
    // the signal's argument.
    listening_ = bus.connect(service, path, interface, signal, this, SLOT(prepareForSleep(bool)));
    if (!listening_)
        Log::debug([] { return "wake events: cannot listen to logind"; });
}

SleepWakeWatcher::~SleepWakeWatcher()
{
    if (listening_)
        QDBusConnection::systemBus().disconnect(service, path, interface, signal, this, SLOT(prepareForSleep(bool)));
}

void SleepWakeWatcher::prepareForSleep(bool starting)
{
    // logind sends true before the suspend and false after the resume.
    if (!starting)
        monitor_.notifyWake();
}

} // namespace vantrel
