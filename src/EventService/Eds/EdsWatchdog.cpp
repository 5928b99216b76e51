#include "EventService/Eds/EdsWatchdog.h"

namespace vantrel::eds {

Watchdog::Watchdog() : thread_([this] { watch(); }) {}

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
    {
        std::lock_guard lock(mutex_);
        armed_ = cancellable;
        ++generation_;
        deadline_ = std::chrono::steady_clock::now() + limit;
    }
    condition_.notify_all();
    return cancellable;
}

void Watchdog::disarm(GCancellable* cancellable)
{
    {
        std::lock_guard lock(mutex_);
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
