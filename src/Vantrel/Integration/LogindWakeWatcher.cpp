#include "Vantrel/Integration/LogindWakeWatcher.h"

namespace vantrel {

LogindWakeWatcher::LogindWakeWatcher(QDBusConnection connection, SystemEventSource& events, QObject* parent)
    : QObject(parent), connection_(std::move(connection)), events_(events)
{
    listening_ =
        connection_.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                            SLOT(prepareForSleep(bool)));
}

void LogindWakeWatcher::prepareForSleep(bool starting)
{
    if (!starting)
        events_.notify(SystemEvent::wake);
}

} // namespace vantrel
