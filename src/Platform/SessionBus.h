#pragma once

namespace vantrel {

// Whether this process has a session bus set up for it.
//
// The D-Bus libraries in the process (libdbus, which Qt D-Bus uses, and GIO,
// which the calendar store uses) find the session bus where the session put
// it: the address in DBUS_SESSION_BUS_ADDRESS, else the socket
// $XDG_RUNTIME_DIR/bus. Where neither is there, asking them for the session
// bus makes them try to start a bus of their own (autolaunch: dbus-launch,
// which needs an X display and leaves a bus daemon behind, and whose failure
// leaks inside libdbus). Vantrel never wants such a bus: where none is set
// up, it does not ask for one, and does without (the calendar service is
// then not reachable, and the tray item is Qt's own).
class SessionBus {
public:
    // From this process's environment, read now.
    static bool isSetUp();
    // `address`: DBUS_SESSION_BUS_ADDRESS; `runtimeDirectory`:
    // XDG_RUNTIME_DIR (either may be null). Set up when the address is not
    // empty, or when the runtime directory is absolute and holds `bus`, a
    // socket of this user's (what libdbus accepts).
    static bool isSetUp(const char* address, const char* runtimeDirectory);
};

} // namespace vantrel
