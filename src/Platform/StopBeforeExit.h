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
// may be waiting for one made earlier; it stops first), each at most once
// and on that thread only. After main returned normally, none is alive.
//
// The owner of a worker holds one registration for as long as the worker may
// run; `stop` must end the worker and wait for it (join it). The way out
// runs it on the armed thread, never on a worker's; a stop that finds itself
// on its own worker's thread must not join it (the owner released there).
//
// A registration may be destroyed at any time, on any thread: on the
// worker's own thread (its owner released last by a task or by the thread's
// end), after main returned, and while or after the static objects are
// destroyed (by a thread the process leaves running, such as one that
// finishes an abandoned call): the list of registrations is never
// destroyed. Destroying it unregisters it; when its stop is running on
// another thread at that moment, the destructor waits for it to finish, so
// the stop never outlives its owner. On the thread running the stop (the
// stop lets its own owner go) it does not wait.
//
// So an owner must not be destroyed on its worker's thread while the way
// out may be running its stop, which waits for that very thread: the two
// would wait for each other. An owner that lets its worker go on without it
// (detaches it, or leaves its own end to the worker) destroys its
// registration first, on its own thread, while its stop could still end the
// worker; from then on the way out does not wait for that worker.
class StopBeforeExit {
public:
    explicit StopBeforeExit(std::function<void()> stop);
    ~StopBeforeExit();
    StopBeforeExit(const StopBeforeExit&) = delete;
    StopBeforeExit& operator=(const StopBeforeExit&) = delete;

    // Makes the calling thread's way out of the process (returning from
    // main, or std::exit() called on it) stop every registered worker
    // first. Main calls it once, on the main thread, before it makes any
    // worker. Only the first call in a process arms its thread; later ones,
    // on any thread, do nothing. A process that never calls it (a test
    // program) stops nothing on its way out.
    static void armOnThisThread();

    // A registration's state (the implementation's).
    struct Entry;

private:
    std::shared_ptr<Entry> entry_;
};

} // namespace vantrel
