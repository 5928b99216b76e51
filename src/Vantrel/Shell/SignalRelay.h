#pragma once

// Hands POSIX signals to the main thread: while the relay lives, each of its
// signals no longer has its default action (ending the process for SIGUSR1
// and SIGUSR2); the handler only writes the signal's number to a
// non-blocking pipe, and a socket notifier on the main thread reads it and
// calls `onSignal` with the number. Nothing else runs in the handler.
//
// One relay at a time per process (the handler can reach only one pipe); a
// second one made while the first lives installs nothing (installed() is
// false). When the relay goes, its signals are left ignored, so a late
// signal cannot end the process.
//
// Main thread only; needs a QCoreApplication.

#include <QSocketNotifier>

#include <functional>
#include <memory>
#include <vector>

namespace vantrel {

class SignalRelay {
public:
    SignalRelay(std::vector<int> signalNumbers, std::function<void(int signalNumber)> onSignal);
    ~SignalRelay();
    SignalRelay(const SignalRelay&) = delete;
    SignalRelay& operator=(const SignalRelay&) = delete;

    bool installed() const { return installed_; }

private:
    std::vector<int> signals_;
    std::function<void(int)> onSignal_;
    int pipe_[2] = {-1, -1};
    bool installed_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace vantrel
