/*
 * Carries signals from a handler into the event loop through a pipe. The constructor makes the
 * pipe, claims the global write end and starts the notifier before it installs the handlers, so
 * the first signal already finds a reader; the destructor takes these down in reverse.
 */
#include "Vantrel/Shell/SignalRelay.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace vantrel {

namespace {

// The write end of the live relay's pipe, for the handler; -1 without one.
std::atomic<int> relayWriteEnd{-1};

extern "C" void onRelayedSignal(int signalNumber)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const int fd = relayWriteEnd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const auto written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

SignalRelay::SignalRelay(std::vector<int> signalNumbers, std::function<void(int)> onSignal)
    : signals_(std::move(signalNumbers)), onSignal_(std::move(onSignal))
{
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    int expected = -1;
    // Fails while another relay holds the slot; the -1 left in pipe_ then keeps the destructor
    // away from that relay's handlers.
    if (!relayWriteEnd.compare_exchange_strong(expected, pipe_[1])) {
        ::close(pipe_[0]);
        ::close(pipe_[1]);
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        unsigned char buffer[64];
        // Drains the pipe; once it is empty the non-blocking read returns -1 and ends the loop.
        for (;;) {
            const auto count = ::read(pipe_[0], buffer, sizeof buffer);
            if (count <= 0)
                break;
            for (ssize_t index = 0; index < count; ++index) {
                if (onSignal_)
                    onSignal_(buffer[index]);
            }
        }
    });
    struct sigaction action {};
    action.sa_handler = onRelayedSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = true;
    // sigaction() stands before the &&, so each signal is tried even after one has failed.
    for (const int number : signals_)
        installed_ = ::sigaction(number, &action, nullptr) == 0 && installed_;
}

SignalRelay::~SignalRelay()
{
    if (pipe_[1] < 0)
        return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // Comes first, so that no new handler run starts while the pipe is closed.
    for (const int number : signals_)
        ::sigaction(number, &ignore, nullptr);
    relayWriteEnd.store(-1);
    notifier_.reset();
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

} // namespace vantrel
