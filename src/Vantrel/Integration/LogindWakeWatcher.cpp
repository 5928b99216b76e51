/*
 * Ties a subscription to logind's sleep signal to the lifetime of one object: the constructor
 * connects the slot by name, the destructor disconnects it, and the slot passes on the resume half
 * of the signal as a wake event.
 */
#include "Vantrel/Integration/LogindWakeWatcher.h"

#include "Platform/Log.h"

namespace vantrel {

namespace {
namespace logind {
const QString service = QStringLiteral("org.freedesktop.login1");
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString interface = QStringLiteral("org.freedesktop.login1.Manager");
const QString signal = QStringLiteral("PrepareForSleep");
} // namespace logind
} // namespace

LogindWakeWatcher::LogindWakeWatcher(QDBusConnection connection, SystemEventSource& events, QObject* parent)
    : QObject(parent), connection_(std::move(connection)), events_(events)
{
    if (!connection_.isConnected()) {
        Log::debug([] { return "wake events: no system bus"; });
        return;
    }
    listening_ = connection_.connect(logind::service, logind::path, logind::interface, logind::signal, this,
                                     SLOT(prepareForSleep(bool)));
    if (!listening_)
        Log::debug([] { return "wake events: cannot listen to logind"; });
}

LogindWakeWatcher::~LogindWakeWatcher()
{
    // Only a successful connect leaves a match to remove; the arguments must be the same as in the
    // constructor to find it.
    if (listening_)
        connection_.disconnect(logind::service, logind::path, logind::interface, logind::signal, this,
                               SLOT(prepareForSleep(bool)));
}

void LogindWakeWatcher::prepareForSleep(bool starting)
{
    // One suspend sends true before it and false after it, so it gives one wake event.
    if (!starting)
        events_.notify(SystemEvent::wake);
}

} // namespace vantrel
