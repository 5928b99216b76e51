#pragma once

// Turns logind's PrepareForSleep(false) signal (the system has just resumed)
// into a wake event of a system-event source, so everything planned from
// "now" re-plans after a suspend. Listens on the connection it is given (the
// system bus in the application); without a bus or logind there are no wake
// events (one debug line says so). Main thread only.

#include "Platform/SystemEventSource.h"

#include <QDBusConnection>
#include <QObject>

namespace vantrel {

class LogindWakeWatcher final : public QObject {
    Q_OBJECT

public:
    // `events` must outlive the watcher.
    LogindWakeWatcher(QDBusConnection connection, SystemEventSource& events, QObject* parent = nullptr);
    ~LogindWakeWatcher() override;

    // False when there is no bus or it refused the match rule (no logind: no
    // wake events).
    bool isListening() const { return listening_; }

private Q_SLOTS:
    void prepareForSleep(bool starting);

private:
    QDBusConnection connection_;
    SystemEventSource& events_;
    bool listening_ = false;
};

} // namespace vantrel
