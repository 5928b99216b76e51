/*
 * Keeps a list of callback entries and runs them on the notifying thread. The list mutex covers
 * only the list, while each entry's own mutex covers its call and its active flag. A subscription
 * owns its entry but holds the list weakly, so it can end after the broadcaster is gone.
 */
#include "EventService/Service/ChangeBroadcaster.h"

#include <algorithm>

namespace vantrel {

struct ChangeBroadcaster::Subscription::Entry {
    // Recursive, so that a callback can end its own subscription while notify() holds this on the
    // same thread.
    std::recursive_mutex callMutex; // held while the callback runs
    bool active = true;             // guarded by callMutex
    std::function<void()> callback;
};

struct ChangeBroadcaster::Subscription::Shared {
    mutable std::mutex mutex;
    std::vector<std::shared_ptr<Entry>> entries;
};

ChangeBroadcaster::ChangeBroadcaster() : shared_(std::make_shared<Subscription::Shared>()) {}

ChangeBroadcaster::~ChangeBroadcaster() = default;

ChangeBroadcaster::Subscription ChangeBroadcaster::subscribe(std::function<void()> onChange)
{
    auto entry = std::make_shared<Subscription::Entry>();
    entry->callback = std::move(onChange);
    {
        std::lock_guard lock(shared_->mutex);
        shared_->entries.push_back(entry);
    }
    return Subscription(std::move(entry), shared_);
}

void ChangeBroadcaster::notify()
{
    std::vector<std::shared_ptr<Subscription::Entry>> entries;
    {
        std::lock_guard lock(shared_->mutex);
        // Calling from a copy lets a callback subscribe or reset without locking the list mutex
        // twice.
        entries = shared_->entries;
    }
    for (const auto& entry : entries) {
        std::lock_guard call(entry->callMutex);
        // The entry may have been reset after the copy was taken.
        if (entry->active && entry->callback)
            entry->callback();
    }
}

std::size_t ChangeBroadcaster::subscriberCount() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->entries.size();
}

void ChangeBroadcaster::Subscription::reset()
{
    if (!entry_)
        return;
    // Declared before the lock below, so the entry's mutex is released before this reference to it
    // goes.
    auto entry = std::move(entry_);
    if (auto owner = owner_.lock()) {
        std::lock_guard lock(owner->mutex);
        auto& entries = owner->entries;
        entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
    }
    owner_.reset();
    // Waits for a call running on another thread; re-entrant on this one.
    std::lock_guard call(entry->callMutex);
    entry->active = false;
}

} // namespace vantrel
