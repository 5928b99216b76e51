#include "Platform/StopBeforeExit.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace vantrel {

struct StopBeforeExit::Entry {
    // Held while the stop runs, and by the registration's destructor.
    std::mutex running;
    bool unregistered = false;
    std::function<void()> stop;
};

namespace {

// The registrations alive, in the order they were made. A worker's owner
// made before this list was first used registered nothing yet; one made
// after it is destroyed before it (objects of static storage duration end in
// the reverse order of their construction).
struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<StopBeforeExit::Entry>> entries;

    static Registry& instance()
    {
        static Registry registry;
        return registry;
    }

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
            std::for_each(taken.rbegin(), taken.rend(), [](const auto& entry) {
                std::lock_guard lock(entry->running);
                if (!entry->unregistered)
                    std::exchange(entry->stop, nullptr)();
            });
        }
    }
};

// The main thread's: destroyed first on its way out of the process.
struct StopOnThreadExit {
    ~StopOnThreadExit() { Registry::instance().stopAll(); }
};

} // namespace

StopBeforeExit::StopBeforeExit(std::function<void()> stop) : entry_(std::make_shared<Entry>())
{
    entry_->stop = std::move(stop);
    Registry& registry = Registry::instance();
    std::lock_guard lock(registry.mutex);
    registry.entries.push_back(entry_);
}

StopBeforeExit::~StopBeforeExit()
{
    {
        Registry& registry = Registry::instance();
        std::lock_guard lock(registry.mutex);
        std::erase(registry.entries, entry_);
    }
    // Taken by the way out already: wait for its stop, if it runs now.
    std::lock_guard lock(entry_->running);
    entry_->unregistered = true;
}

void StopBeforeExit::armOnThisThread()
{
    // The registry is made before the hook, so it is destroyed after it.
    Registry::instance();
    thread_local StopOnThreadExit hook;
    static_cast<void>(hook);
}

} // namespace vantrel
