#pragma once

#include <functional>
#include <memory>

namespace vantrel {

// Stops a worker thread before the process's static objects are destroyed,
// on every way out of the program.
//
// A worker thread reads objects of static storage duration (time zones kept
// for the process, caches, the log sink, the libraries' own). Returning from
// main destroys main's objects first, and with them the owners of the
// workers, which join their threads. But std::exit() called while main still
// runs (Qt's xcb plugin does so when the X connection breaks) destroys no
// object of main: without this, the owners' threads would run on while the
// static objects they read are destroyed under them.
//
// Every way out of the process destroys the objects of thread storage
// duration of the thread that leaves it before any object of static storage
// duration. armOnThisThread(), called once by main on the main thread, gives
// that thread such an object, whose destruction runs the stop of every
// registration then alive, the latest registered first (a worker made later
// may be waiting for one made earlier; it stops first). After main returned
// normally, none is alive.
//
// The owner of a worker holds one registration for as long as the worker may
// run; `stop` must end the worker and wait for it (join it), and must not be
// called on the worker itself. Destroying the registration unregisters it;
// when its stop is running at that moment, the destructor waits for it to
// finish, so the stop never outlives its owner.
class StopBeforeExit {
public:
    explicit StopBeforeExit(std::function<void()> stop);
    ~StopBeforeExit();
    StopBeforeExit(const StopBeforeExit&) = delete;
    StopBeforeExit& operator=(const StopBeforeExit&) = delete;

    // Makes the calling thread's way out of the process (returning from
    // main, or std::exit() called on it) stop every registered worker
    // first. Main calls it once, on the main thread, before it makes any
    // worker. A second call does nothing.
    static void armOnThisThread();

    // A registration's state (the implementation's).
    struct Entry;

private:
    std::shared_ptr<Entry> entry_;
};

} // namespace vantrel
