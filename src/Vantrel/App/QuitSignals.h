#pragma once

// Ends the Qt event loop cleanly (status 0) on SIGINT, SIGTERM and SIGHUP
// (the terminal the program was started from closed), unless SIGHUP was
// ignored when it started (nohup).
//
// The signal handler only writes a byte to a non-blocking pipe; a socket
// notifier on the main thread reads it and runs the quit given by
// setQuit(): until then, ending the application's event loop at once (also
// while a window that refuses to close is open), so the loop returns
// normally and every destructor runs.

#include <QCoreApplication>
#include <QSocketNotifier>

#include <functional>
#include <memory>
#include <signal.h>

namespace vantrel {

class QuitSignals {
public:
    explicit QuitSignals(QCoreApplication& application);
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    bool installed() const { return installed_; }
    // What a signal runs from now on, on the main thread (the application's
    // delegate waits for the user's changes under way, then ends the loop).
    void setQuit(std::function<void()> quit) { quit_ = std::move(quit); }

private:
    int pipe_[2] = {-1, -1};
    bool installed_ = false;
    struct sigaction previousInterrupt_ {};
    struct sigaction previousTerminate_ {};
    struct sigaction previousHangUp_ {};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> quit_;
};

} // namespace vantrel
