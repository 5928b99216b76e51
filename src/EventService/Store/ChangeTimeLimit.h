#pragma once

// The time limits of a store's calls to a calendar service that may not
// answer. Each call has its own limit; the calls of one change the user made
// (a save, a delete, an undo: its reads, its writes, the refetch and the
// read-back that follow) share one, the limit a single call has, counted
// from the change's start. So a change ends within one call's limit however
// many calls it takes, and a call that starts once its change's time is up
// is given none (it fails at once, or answers with what was read before).
//
// A plain clock-free value guarded by a mutex: the store asks it for each
// call's deadline with the current time of its own clock. Changes do not
// nest: a change begun inside another keeps the outer one's deadline, and
// the outer one's end ends it. Thread-safe.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>

namespace vantrel {

class ChangeTimeLimit {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Duration = std::chrono::steady_clock::duration;

    // `changeLimit`: the time all calls of one change have together.
    explicit ChangeTimeLimit(Duration changeLimit) : changeLimit_(changeLimit) {}
    ChangeTimeLimit(const ChangeTimeLimit&) = delete;
    ChangeTimeLimit& operator=(const ChangeTimeLimit&) = delete;

    void beginChange(TimePoint now);
    void endChange();

    // When a call that starts `now` with its own `callLimit` must end: the
    // earlier of now + callLimit and the deadline of the change under way.
    // At or before `now` when the change's time is up.
    TimePoint deadline(TimePoint now, Duration callLimit) const;
    // The deadline of the change under way; none outside a change.
    std::optional<TimePoint> changeDeadline() const;

private:
    const Duration changeLimit_;
    mutable std::mutex mutex_;
    std::size_t depth_ = 0;
    std::optional<TimePoint> changeDeadline_;
};

} // namespace vantrel
