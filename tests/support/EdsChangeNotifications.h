#pragma once

#include "EventService/Eds/EdsEventStore.h"
#include "support/EdsTestCalendars.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace vantrel {

// A store's change notifications, each with how many changes of items the
// store's views had reported when it came (read on the store's thread, as
// the notification is made). A test that makes a change waits for a
// notification that comes with its report: others come too, as calendars'
// sources and read-only flags change (a new calendar's do for a while after
// it is made).
class EdsChangeNotifications {
public:
    explicit EdsChangeNotifications(EdsEventStore& store) : store_(store)
    {
        subscription_ = store.changeNotifications([this] {
            const std::uint64_t reports = EdsTestCalendars::viewReports(store_);
            std::lock_guard lock(mutex_);
            ++count_;
            reports_ = reports;
            arrived_.notify_all();
        });
    }
    int count()
    {
        std::lock_guard lock(mutex_);
        return count_;
    }
    // The changes of items the views have reported so far.
    std::uint64_t reported() { return EdsTestCalendars::viewReports(store_); }
    // Waits, at most 20 s, for a notification that came with more reports
    // than `reported`.
    bool waitBeyond(std::uint64_t reported)
    {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(20), [&] { return reports_ > reported; });
    }
    // Waits for a notification after which `done()` holds, or holds already.
    bool waitUntil(const std::function<bool()>& done)
    {
        for (;;) {
            const int seen = count();
            if (done())
                return true;
            std::unique_lock lock(mutex_);
            if (!arrived_.wait_for(lock, std::chrono::seconds(20), [&] { return count_ > seen; }))
                return false;
        }
    }

private:
    EdsEventStore& store_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    int count_ = 0;
    std::uint64_t reports_ = 0;
    ChangeBroadcaster::Subscription subscription_;
};

} // namespace vantrel
