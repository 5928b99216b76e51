/*
 * Builds the desktop's event store, letting environment variables replace its connect, read and
 * call time limits only while the debug variable is exactly "1". An absent or rejected value
 * leaves that option's default in place.
 */
#include "EventService/Store/SystemEventStore.h"

#include "EventService/Eds/EdsEventStore.h"

#include <cstdlib>
#include <string_view>

namespace vantrel {

std::optional<std::chrono::milliseconds> debugStoreLimit(const char* debug, const char* seconds)
{
    if (debug == nullptr || std::string_view(debug) != "1" || seconds == nullptr)
        return std::nullopt;
    const std::string_view text(seconds);
    // Three characters at most keep the sum below at 999 or less, so it cannot overflow.
    if (text.empty() || text.size() > 3)
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 600)
        return std::nullopt;
    // "45" becomes 45 here and 45000 milliseconds for the caller; "0" and "601" were refused
    // above.
    return std::chrono::seconds(value);
}

// The desktop's calendars through Evolution Data Server. Without EDS (or
// without a session bus) the store reports access as denied.
std::shared_ptr<EventStoreProtocol> makeSystemEventStore()
{
    EdsEventStore::Options options;
    const char* debug = std::getenv("VANTREL_DEBUG");
    if (auto limit = debugStoreLimit(debug, std::getenv("VANTREL_EDS_CONNECT_SECONDS")))
        options.connectTimeout = *limit;
    if (auto limit = debugStoreLimit(debug, std::getenv("VANTREL_EDS_READ_SECONDS")))
        options.readTimeout = *limit;
    if (auto limit = debugStoreLimit(debug, std::getenv("VANTREL_EDS_CALL_SECONDS")))
        options.callTimeout = *limit;
    return std::make_shared<EdsEventStore>(std::move(options));
}

} // namespace vantrel
