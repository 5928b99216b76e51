#pragma once

// Where quitting ends: the application's event loop stops with status 0, and
// main() takes the way out below. Every Quit the user gives (the main menu's
// and the panel's Ctrl+Q, the panel's and the tray menu's "Quit Vantrel")
// reaches it through the application delegate's quit(), which first lets an
// open composer with changes ask whether to discard them, and waits for a
// save it has under way; SIGINT, SIGTERM and SIGHUP reach it through the
// delegate's quitOnSignal(), which asks nothing. Both wait for the user's
// changes under way first.
//
// It does not call QCoreApplication::quit(): in Qt 6 that first asks every
// visible window to close and gives up when one refuses, and the panel and
// the welcome panel refuse every close (only hiding takes them off screen).
// No window is asked here; they end with the process. Outside the event loop
// it does nothing.
//
// The way out, once the loop has ended (main): the delegate's
// willTerminate(), every window leaves the screen (hideWindows(): none
// stays on it, unanswering, while the process ends), then the event
// services' work gets `eventWorkGrace` to end (AppDelegate::finishEventWork):
// the operations already asked for, and the calendar store's closing. Only
// the user's own changes are worth waiting for, and nothing of them is in
// that work: every way out (a Quit, a signal) waited for the changes under
// way before the loop ended, until each was stored or had failed
// (AppDelegate::quit, quitOnSignal), and the settings are written on a
// thread of their own. When the work ended
// in time, main() returns and every destructor runs. When it did not (a
// call into the calendar service that does not answer), the process ends at
// once with endProcessNow(): so a Quit ends within about two seconds
// whatever the calendar service does. The call is abandoned, not cut: the
// service gets the whole of a write it was sent, or none of it.
//
// Main thread only.

#include "Platform/SettingsStore.h"

#include <chrono>

namespace vantrel {

class ApplicationQuit {
public:
    ApplicationQuit() = delete;

    static void endEventLoop();

    // Hides every window of the application that is on screen, at once.
    static void hideWindows();

    // How long the way out waits for the event services' work.
    static constexpr std::chrono::milliseconds eventWorkGrace{1500};

    // Ends the process at once with `status`. First the settings' changes
    // are written (a write under way on the settings' thread is completed,
    // and what it had not written yet is written, waiting for another
    // process's lock as the store's last save does) and standard output and
    // error are flushed. Then nothing is destroyed: neither what main owns,
    // which a thread still running may use, nor any object of static storage
    // duration, which it may read. Under LeakSanitizer the leak check that
    // the end of the process would run runs first.
    [[noreturn]] static void endProcessNow(int status, SettingsStore& settings);
};

} // namespace vantrel
