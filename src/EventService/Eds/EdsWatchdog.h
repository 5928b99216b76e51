#pragma once

#include "EventService/Store/ChangeTimeLimit.h"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace vantrel::eds {

// Cancels a blocking call that runs past its deadline: the store's thread
// arms it around calls that must not hang (opening or reading a calendar),
// and the watchdog's own thread cancels the call's GCancellable when time is
// up. One call is watched at a time. Within a change the user made
// (beginChange() to endChange(), from any thread) every call ends by the
// change's one deadline as well, `changeLimit` after its start; a call armed
// past it is cancelled at once.
class Watchdog {
public:
    explicit Watchdog(std::chrono::milliseconds changeLimit = std::chrono::seconds(20));
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Runs `call` with a cancellable that is cancelled after `limit`.
    template <typename Call>
    auto guard(std::chrono::milliseconds limit, Call&& call)
    {
        GCancellable* cancellable = arm(limit);
        auto result = call(cancellable);
        disarm(cancellable);
        return result;
    }

    void beginChange() { changes_.beginChange(std::chrono::steady_clock::now()); }
    void endChange() { changes_.endChange(); }
    // When a caller waiting `limit` for the store's thread from now stops
    // waiting: within a change, no later than a little after the change's
    // deadline, so the watchdog's cancellation answers first.
    std::chrono::steady_clock::time_point callerDeadline(std::chrono::milliseconds limit) const;

private:
    GCancellable* arm(std::chrono::milliseconds limit);
    void disarm(GCancellable* cancellable);
    void watch();

    ChangeTimeLimit changes_;
    std::mutex mutex_;
    std::condition_variable condition_;
    GCancellable* armed_ = nullptr;
    std::uint64_t generation_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace vantrel::eds
