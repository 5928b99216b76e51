#include "Platform/SystemEventSource.h"

#include <thread>
#include <vector>

namespace vantrel {

std::string_view reasonText(SystemEvent event)
{
    switch (event) {
    case SystemEvent::timeZone:
        return "time zone";
    case SystemEvent::systemClock:
        return "system clock";
    case SystemEvent::day:
        return "day";
    case SystemEvent::wake:
        return "wake";
    }
    return "system";
}

struct SystemEventSource::Subscription::Entry {
    std::weak_ptr<SystemEventSource::Shared> shared;
    std::uint64_t id = 0;
    // Held while the handler runs; reset() takes it to wait for a running call.
    std::recursive_mutex running;
    bool active = true;
    Handler handler;
};

struct SystemEventSource::Shared {
    mutable std::mutex mutex;
    std::map<std::uint64_t, std::shared_ptr<Subscription::Entry>> entries;
    std::uint64_t nextID = 1;
};

void SystemEventSource::Subscription::reset()
{
    if (!entry_) {
        return;
    }
    auto entry = std::move(entry_);
    if (auto shared = entry->shared.lock()) {
        std::lock_guard lock(shared->mutex);
        shared->entries.erase(entry->id);
    }
    // Waits for a call in progress on another thread; from inside the handler
    // itself the recursive mutex lets the reset go through.
    std::lock_guard running(entry->running);
    entry->active = false;
}

SystemEventSource::SystemEventSource() : shared_(std::make_shared<Shared>()) {}

SystemEventSource::~SystemEventSource() = default;

SystemEventSource::Subscription SystemEventSource::subscribe(Handler handler)
{
    auto entry = std::make_shared<Subscription::Entry>();
    entry->shared = shared_;
    entry->handler = std::move(handler);
    std::lock_guard lock(shared_->mutex);
    entry->id = shared_->nextID++;
    shared_->entries.emplace(entry->id, entry);
    return Subscription(std::move(entry));
}

void SystemEventSource::notify(SystemEvent event)
{
    std::vector<std::shared_ptr<Subscription::Entry>> entries;
    {
        std::lock_guard lock(shared_->mutex);
        entries.reserve(shared_->entries.size());
        for (const auto& [id, entry] : shared_->entries) {
            entries.push_back(entry);
        }
    }
    for (const auto& entry : entries) {
        std::lock_guard running(entry->running);
        if (entry->active && entry->handler) {
            entry->handler(event);
        }
    }
}

std::size_t SystemEventSource::subscriberCount() const
{
    std::lock_guard lock(shared_->mutex);
    return shared_->entries.size();
}

} // namespace vantrel
