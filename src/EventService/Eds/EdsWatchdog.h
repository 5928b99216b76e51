#pragma once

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
// up. One call is watched at a time.
class Watchdog {
public:
    Watchdog();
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

private:
    GCancellable* arm(std::chrono::milliseconds limit);
    void disarm(GCancellable* cancellable);
    void watch();

    std::mutex mutex_;
    std::condition_variable condition_;
    GCancellable* armed_ = nullptr;
    std::uint64_t generation_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace vantrel::eds
