#include "Vantrel/App/QuitSignals.h"

#include "Vantrel/Shell/ApplicationQuit.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vantrel {

namespace {

// The write end of the pipe, for the signal handler (which can reach nothing
// else). -1 when no QuitSignals is installed.
std::atomic<int> quitPipeWriteEnd{-1};

extern "C" void onQuitSignal(int)
{
    int saved = errno;
    int fd = quitPipeWriteEnd.load();
    if (fd >= 0) {
        char byte = 1;
        [[maybe_unused]] auto written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QCoreApplication& application)
{
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    quitPipeWriteEnd.store(pipe_[1]);

    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    int readEnd = pipe_[0];
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, &application, [this, readEnd] {
        char buffer[64];
        while (::read(readEnd, buffer, sizeof buffer) > 0) {
        }
        // A signal asks nobody: not even a composer with changes holds it back.
        if (quit_)
            quit_();
        else
            ApplicationQuit::endEventLoop();
    });

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    bool interruptOk = ::sigaction(SIGINT, &action, &previousInterrupt_) == 0;
    bool terminateOk = ::sigaction(SIGTERM, &action, &previousTerminate_) == 0;
    // A program started to outlive its terminal (nohup) keeps ignoring it.
    bool hangUpOk = ::sigaction(SIGHUP, nullptr, &previousHangUp_) == 0;
    if (hangUpOk && previousHangUp_.sa_handler != SIG_IGN)
        hangUpOk = ::sigaction(SIGHUP, &action, nullptr) == 0;
    installed_ = interruptOk && terminateOk && hangUpOk;
}

QuitSignals::~QuitSignals()
{
    if (pipe_[1] >= 0) {
        ::sigaction(SIGINT, &previousInterrupt_, nullptr);
        ::sigaction(SIGTERM, &previousTerminate_, nullptr);
        ::sigaction(SIGHUP, &previousHangUp_, nullptr);
        quitPipeWriteEnd.store(-1);
    }
    notifier_.reset();
    for (int fd : pipe_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

} // namespace vantrel
