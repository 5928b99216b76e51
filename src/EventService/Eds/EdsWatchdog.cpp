#include "EventService/Eds/EdsWatchdog.h"

#include <algorithm>

namespace vantrel::eds {

namespace {

// What a caller waits for the store's thread beyond a change's deadline: the
// watchdog cancels the call then, and a call EDS lets cancel answers with
// its error well within it; one it does not (starting or stopping a view)
// is abandoned, so the change still ends about when its limit says.
constexpr std::chrono::milliseconds callerGrace{500};

} // namespace

Watchdog::Watchdog(std::chrono::milliseconds changeLimit) : changes_(changeLimit), thread_([this] { watch(); }) {}

std::chrono::steady_clock::time_point Watchdog::callerDeadline(std::chrono::milliseconds limit) const
{
    const auto now = std::chrono::steady_clock::now();
    const auto own = now + limit;
    const auto change = changes_.changeDeadline();
    return change ? std::min(own, std::max(now, *change) + callerGrace) : own;
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    condition_.notify_all();
    thread_.join();
}

GCancellable* Watchdog::arm(std::chrono::milliseconds limit)
{
    GCancellable* cancellable = g_cancellable_new();
    const auto now = std::chrono::steady_clock::now();
    const auto deadline = changes_.deadline(now, limit);
    if (deadline <= now) {
        // The change's time is up: the call gives up before it waits.
        g_cancellable_cancel(cancellable);
        return cancellable;
    }
    {
        std::lock_guard lock(mutex_);
        armed_ = cancellable;
        ++generation_;
        deadline_ = deadline;
    }
    condition_.notify_all();
    return cancellable;
}

void Watchdog::disarm(GCancellable* cancellable)
{
    {
        std::lock_guard lock(mutex_);
        if (armed_ == cancellable)
            armed_ = nullptr;
    }
    g_object_unref(cancellable);
}

void Watchdog::watch()
{
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (armed_ == nullptr) {
            condition_.wait(lock);
            continue;
        }
        const std::uint64_t watched = generation_;
        const auto deadline = deadline_;
        if (condition_.wait_until(lock, deadline, [&] { return stop_ || armed_ == nullptr || generation_ != watched; }))
            continue;
        g_cancellable_cancel(armed_);
        armed_ = nullptr;
    }
}

} // namespace vantrel::eds
