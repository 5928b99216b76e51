#include "Platform/StopBeforeExit.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vantrel {

struct StopBeforeExit::Entry {
    enum class State { registered, stopping, finished };

    std::mutex mutex;
    std::condition_variable stopped;
    State state = State::registered;
    // The thread running the stop, while it runs.
    std::thread::id stopper;
    std::function<void()> stop;
};

namespace {

// An object that is made before anything runs and never destroyed: a thread
// the process leaves running may still use it while, and after, the static
// objects are destroyed. What it holds stays reachable from it, so the leak
// checker counts none of it.
template <typename T>
union NeverDestroyed {
    constexpr NeverDestroyed() : value() {}
    ~NeverDestroyed() {}
    T value;
};

// The registrations alive, in the order they were made.
struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<StopBeforeExit::Entry>> entries;
    std::atomic<bool> armed{false};

    // Stops every registered worker, the latest first; workers registered
    // meanwhile (by a stop, or by another thread) are stopped too.
    void stopAll()
    {
        for (;;) {
            std::vector<std::shared_ptr<StopBeforeExit::Entry>> taken;
            {
                std::lock_guard lock(mutex);
                taken = std::exchange(entries, {});
            }
            if (taken.empty())
                return;
            std::for_each(taken.rbegin(), taken.rend(), [](const auto& entry) { stop(*entry); });
        }
    }

    static void stop(StopBeforeExit::Entry& entry)
    {
        using State = StopBeforeExit::Entry::State;
        std::function<void()> stop;
        {
            std::lock_guard lock(entry.mutex);
            if (entry.state != State::registered)
                return;
            entry.state = State::stopping;
            entry.stopper = std::this_thread::get_id();
            stop = std::move(entry.stop);
        }
        stop();
        // What the stop holds goes before its owner may.
        stop = nullptr;
        std::lock_guard lock(entry.mutex);
        entry.state = State::finished;
        entry.stopped.notify_all();
    }
};

constinit NeverDestroyed<Registry> registry;

// The armed thread's: destroyed first on its way out of the process.
struct StopOnThreadExit {
    ~StopOnThreadExit() { registry.value.stopAll(); }
};

} // namespace

StopBeforeExit::StopBeforeExit(std::function<void()> stop) : entry_(std::make_shared<Entry>())
{
    entry_->stop = std::move(stop);
    std::lock_guard lock(registry.value.mutex);
    registry.value.entries.push_back(entry_);
}

StopBeforeExit::~StopBeforeExit()
{
    {
        std::lock_guard lock(registry.value.mutex);
        std::erase(registry.value.entries, entry_);
    }
    std::function<void()> unused;
    std::unique_lock lock(entry_->mutex);
    switch (entry_->state) {
    case Entry::State::registered:
        entry_->state = Entry::State::finished;
        unused = std::move(entry_->stop);
        break;
    case Entry::State::stopping:
        // Taken by the way out, whose stop runs now: wait for it, unless it
        // runs on this thread (the stop lets its owner go).
        if (entry_->stopper != std::this_thread::get_id())
            entry_->stopped.wait(lock, [this] { return entry_->state == Entry::State::finished; });
        break;
    case Entry::State::finished:
        break;
    }
    lock.unlock();
}

void StopBeforeExit::armOnThisThread()
{
    if (registry.value.armed.exchange(true))
        return;
    thread_local StopOnThreadExit hook;
    static_cast<void>(hook);
}

} // namespace vantrel
