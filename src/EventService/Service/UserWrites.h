#pragma once

// The user's changes to the calendars that have not ended yet: every write
// the event service was asked for (a save, a delete, a completion, an undo
// or a redo), counted from the call until its completion runs on the
// executor completions are delivered on. The application's way out waits
// for them (whenNoneInFlight), so a change the user made just before a
// Quit is stored, or has failed and been told, before the process ends;
// reads and refreshes are not counted and may be abandoned.
//
// Every store call is bounded by the store's own time limits, and the calls
// of one write share one limit (EventStoreProtocol::beginChange), so each
// write ends, stored or failed, within the limit of a single call.
//
// started() and the tracked completions may be called from any thread; the
// completions are expected to run on `deliverOn`. Waiters are answered
// there.

#include "Platform/Executor.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class UserWrites : public std::enable_shared_from_this<UserWrites> {
public:
    explicit UserWrites(Executor& deliverOn) : deliverOn_(deliverOn) {}
    UserWrites(const UserWrites&) = delete;
    UserWrites& operator=(const UserWrites&) = delete;

    // `done` (may be empty) wrapped so that the write counts as in flight
    // from this call until the returned completion runs: it counts the
    // write as ended (a failure, with its description, when
    // `failure(result)` names one), so that what `done` does sees it ended,
    // runs `done`, and then answers the waiters, posted after whatever
    // `done` posted.
    template <typename Result>
    std::function<void(Result)> track(std::function<void(Result)> done,
                                      std::optional<std::string> (*failure)(const Result&))
    {
        started();
        return [self = shared_from_this(), done = std::move(done), failure](Result result) {
            self->ended(failure(result));
            if (done)
                done(std::move(result));
            self->answerLater();
        };
    }

    std::size_t inFlight() const;
    // The description of the latest write that failed; none before one has.
    std::optional<std::string> lastFailure() const;
    // Runs `done` on `deliverOn` once no write is in flight: posted, after
    // the tasks the last completion posted (a redo waiting for its undo has
    // begun by then). `someFailed`: a write that ended after this call
    // failed.
    void whenNoneInFlight(std::function<void(bool someFailed)> done);

private:
    struct Waiter {
        std::uint64_t failuresBefore;
        std::function<void(bool)> done;
    };
    void started();
    void ended(std::optional<std::string> failure);
    void answerLater();
    void answerWaiters();

    Executor& deliverOn_;
    mutable std::mutex mutex_;
    std::size_t inFlight_ = 0;
    std::uint64_t failures_ = 0;
    std::optional<std::string> lastFailure_;
    std::vector<Waiter> waiters_;
};

} // namespace vantrel
