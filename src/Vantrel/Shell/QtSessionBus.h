#pragma once

namespace vantrel {

// Qt D-Bus keeps one connection to the session bus for the whole process,
// made the first time anything asks for it: the tray item and the desktop
// settings, and Qt's own parts (the accessibility bridge, its look for a
// desktop menu bar and for a tray). Where the session set up no bus
// (SessionBus), that first request would make libdbus try to start one.
class QtSessionBus {
public:
    // Where no session bus is set up, makes Qt's one connection now from an
    // address that libdbus refuses at once without starting anything; every later request gets that unconnected connection. The
    // environment is as before when it returns (programs Vantrel starts find
    // a bus as they would have). Call it on the main thread right after the
    // application object is made, before anything asks for the bus and
    // while no other thread reads the environment.
    static void settleWhereNoneIsSetUp();
};

} // namespace vantrel
