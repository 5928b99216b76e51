#pragma once

// Where quitting ends: the application's event loop stops with status 0, and
// main() returns after the delegate's willTerminate(). Every Quit the user
// gives (the main menu's and the panel's Ctrl+Q, the panel's and the tray
// menu's "Quit Vantrel") reaches it through the application delegate's
// quit(), which first lets an open composer with changes ask whether to
// discard them; SIGINT and SIGTERM reach it directly.
//
// It does not call QCoreApplication::quit(): in Qt 6 that first asks every
// visible window to close and gives up when one refuses, and the panel and
// the welcome panel refuse every close (only hiding takes them off screen).
// No window is asked here; they end with the process. Outside the event loop
// it does nothing.
//
// Main thread only.

namespace vantrel {

class ApplicationQuit {
public:
    ApplicationQuit() = delete;

    static void endEventLoop();
};

} // namespace vantrel
