#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>

namespace vantrel {

// A change of the system that invalidates what was computed from "now":
// the system time zone, the wall clock being set, a new local day, a wake
// from sleep.
enum class SystemEvent { timeZone, systemClock, day, wake };

// "time zone", "system clock", "day", "wake".
std::string_view reasonText(SystemEvent event);

// Hands system events to its subscribers. This base class only delivers what
// notify() is given (tests and the app's own D-Bus listeners use it as is);
// SystemEventMonitor feeds it from the system.
//
// Thread-safe. Handlers run on the notifying thread, outside any lock of the
// source; once Subscription::reset() (or its destructor) returns, the
// handler is not running on another thread and is never called again.
class SystemEventSource {
public:
    using Handler = std::function<void(SystemEvent)>;

    class Subscription {
    public:
        Subscription() = default;
        ~Subscription() { reset(); }
        Subscription(Subscription&& other) noexcept = default;
        Subscription& operator=(Subscription&& other) noexcept
        {
            if (this != &other) {
                reset();
                entry_ = std::move(other.entry_);
            }
            return *this;
        }
        void reset();
        explicit operator bool() const { return entry_ != nullptr; }

    private:
        friend class SystemEventSource;
        struct Entry;
        explicit Subscription(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
        std::shared_ptr<Entry> entry_;
    };

    SystemEventSource();
    virtual ~SystemEventSource();
    SystemEventSource(const SystemEventSource&) = delete;
    SystemEventSource& operator=(const SystemEventSource&) = delete;

    [[nodiscard]] Subscription subscribe(Handler handler);
    void notify(SystemEvent event);
    std::size_t subscriberCount() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace vantrel
