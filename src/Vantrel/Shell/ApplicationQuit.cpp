/*
 * Stops the event loop, hides the windows, or ends the process without running destructors.
 */
#include "Vantrel/Shell/ApplicationQuit.h"

#include "Platform/Log.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <string>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VANTREL_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTREL_LEAK_CHECK 1
#endif
#endif

#ifdef VANTREL_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace vantrel {

void ApplicationQuit::endEventLoop()
{
    QCoreApplication::exit(0);
}

void ApplicationQuit::hideWindows()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->hide();
}

void ApplicationQuit::endProcessNow(int status, SettingsStore& settings)
{
    Log::debug([] { return std::string("the calendar service is busy; ending without waiting for it"); });
    // A failed save is only logged: the process ends either way.
    if (auto written = settings.synchronize(); !written.ok())
        Log::write("settings: " + written.error + "; the last change was not saved");
    // _exit() leaves stdio buffers unwritten, so they are flushed here, after the last log line.
    std::fflush(nullptr);
#ifdef VANTREL_LEAK_CHECK
    // _exit() also skips the exit handlers, so the check is called by hand.
    __lsan_do_leak_check();
#endif
    ::_exit(status);
}

} // namespace vantrel
