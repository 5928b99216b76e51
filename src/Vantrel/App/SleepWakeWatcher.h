#pragma once

// Turns logind's PrepareForSleep(false) on the system bus into wake events
// of a SystemEventMonitor. Without a system bus there are no wake events
// (one debug line says so).

#include "Platform/SystemEventMonitor.h"

#include <QObject>

namespace vantrel {

class SleepWakeWatcher final : public QObject {
    Q_OBJECT
public:
    // `monitor` must outlive the watcher.
    explicit SleepWakeWatcher(SystemEventMonitor& monitor);
    ~SleepWakeWatcher() override;

    bool isListening() const { return listening_; }

private Q_SLOTS:
    void prepareForSleep(bool starting);

private:
    SystemEventMonitor& monitor_;
    bool listening_ = false;
};

} // namespace vantrel
