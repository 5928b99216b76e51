#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "CalendarCore/Time/Instant.h"

namespace vantrel {

// Turns a burst of change notifications into one refetch.
//
// A plain state machine: every call takes the current time and returns what
// the owner should do. It owns no timer and reads no clock. The refetch may
// start once notifications have paused for `delay`, but never later than
// `maximumDelay` after the burst's first notification; notifications that
// arrive while a refetch runs cause one more burst once it has finished.
struct ChangeCoalescer {
    struct Action {
        enum class Kind { wait, none, refetch };
        Kind kind = Kind::none;
        Instant until{}; // only meaningful for wait

        // Arm (or re-arm) the owner's single timer to fire at `at`.
        static Action wait(Instant at) { return Action{Kind::wait, at}; }
        // Do nothing; a timer already armed stays armed.
        static Action none() { return Action{Kind::none, Instant{}}; }
        // Start the refetch now.
        static Action refetch() { return Action{Kind::refetch, Instant{}}; }

        friend bool operator==(const Action&, const Action&) = default;
        std::size_t hash() const;
    };

    double delay = 0;        // seconds, never negative
    double maximumDelay = 0; // seconds, never below delay
    std::optional<Instant> burstStart;
    std::optional<Instant> deadline;
    bool isRefetching = false;
    bool changedWhileRefetching = false;
    std::int64_t pendingChanges = 0; // informative only

    ChangeCoalescer() = default;
    // A delay that is zero, negative or not a number becomes 0; a maximum not
    // larger than the delay (or not a number) becomes the delay.
    ChangeCoalescer(double delay, double maximumDelay);

    bool isWaiting() const { return deadline.has_value(); }

    Action changeArrived(Instant now);
    Action timerFired(Instant now);
    // Also called when the owner refetches for another reason.
    void refetchStarted();
    Action refetchFinished(Instant now);
    void reset();

    friend bool operator==(const ChangeCoalescer&, const ChangeCoalescer&) = default;
    std::size_t hash() const;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::ChangeCoalescer::Action> {
    std::size_t operator()(const vantrel::ChangeCoalescer::Action& a) const noexcept { return a.hash(); }
};

template <>
struct std::hash<vantrel::ChangeCoalescer> {
    std::size_t operator()(const vantrel::ChangeCoalescer& c) const noexcept { return c.hash(); }
};
