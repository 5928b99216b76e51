#pragma once

// The parts of the EDS store behind its facade, for the store itself and
// for test tools that reach into it (tests/support/EdsTestCalendars.h).

#include "EventService/Eds/EdsClients.h"
#include "EventService/Eds/EdsConnection.h"
#include "EventService/Eds/EdsEventStore.h"
#include "EventService/Eds/EdsLastReads.h"
#include "EventService/Eds/EdsLoop.h"
#include "EventService/Eds/EdsReads.h"
#include "EventService/Eds/EdsWatchdog.h"
#include "EventService/Eds/EdsWrites.h"
#include "EventService/Store/ChangeBroadcaster.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// Every part answers on the loop thread; the facade brings callers there.
struct EdsEventStore::Impl {
    explicit Impl(Options options);
    // Ends the loop thread first: the parts go while nothing runs on it.
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Closes everything and ends the loop thread, unless close() did so
    // already. When the thread is stuck in a call EDS cannot cancel, or a
    // step of connecting is still on its way back, the caller does not wait
    // for it: the thread keeps the store alive, closes it and ends once the
    // call returns and the step is back.
    static void shutDown(std::shared_ptr<Impl> self);
    // Closes the connection and every calendar (loop thread).
    void teardown();
    // EdsEventStore::close(): teardown() and the end of the loop thread, by
    // the deadline (not on the loop thread).
    bool close(std::chrono::steady_clock::time_point deadline);

    using Reach = eds::Connection::Reach;
    // Connected; in an outage after having connected and read what to show;
    // else denied.
    Reach reach(bool retryFailed = false);
    // A caller's write: refused unless connected, and a store error when the
    // loop does not answer in time.
    template <typename F>
    auto write(EventEntity entity, F&& work) -> decltype(work())
    {
        if (const auto reached = reach(); reached != Reach::connected)
            failWrite(entity, reached);
        return loop.runOrFail(std::forward<F>(work));
    }
    [[noreturn]] void failWrite(EventEntity entity, Reach reached);
    // Before a read of one item: whether to read (not without access), and
    // the store's error while the calendar service is away (the item may
    // well exist).
    bool readable();

    // The calendars the latest events() call could not read (any thread).
    void setUnread(std::vector<std::string> calendars);
    std::vector<std::string> unread() const;
    // Every calendar a read of events covers: the listed ones, or those
    // last read.
    std::vector<std::string> calendarsOf(const std::optional<std::vector<std::string>>& calendarIdentifiers) const;

    Options options;
    // Set by a close() that ended the loop thread.
    bool closed = false;
    mutable std::mutex unreadMutex;
    std::vector<std::string> unreadCalendars;
    eds::Watchdog watchdog;
    ChangeBroadcaster changes;
    eds::LastReads last;
    eds::Loop loop;
    eds::Connection connection;
    eds::Clients clients;
    eds::Reads reads;
    eds::Writes writes;
};

} // namespace vantrel
