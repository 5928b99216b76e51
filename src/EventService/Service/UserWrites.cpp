/*
 * Keeps a count of running writes and a list of waiters behind one mutex. started() raises the
 * count and ended() lowers it; answerLater() then posts answerWaiters(), which checks the count
 * again. Callbacks run with the mutex released.
 */
#include "EventService/Service/UserWrites.h"

#include <utility>

namespace vantrel {

std::size_t UserWrites::inFlight() const
{
    std::lock_guard lock(mutex_);
    return inFlight_;
}

void UserWrites::started()
{
    std::lock_guard lock(mutex_);
    ++inFlight_;
}

std::optional<std::string> UserWrites::lastFailure() const
{
    std::lock_guard lock(mutex_);
    return lastFailure_;
}

void UserWrites::ended(std::optional<std::string> failure)
{
    std::lock_guard lock(mutex_);
    if (inFlight_ > 0)
        --inFlight_;
    if (failure) {
        ++failures_;
        lastFailure_ = std::move(failure);
    }
}

void UserWrites::answerLater()
{
    {
        std::lock_guard lock(mutex_);
        if (inFlight_ > 0 || waiters_.empty())
            return;
    }
    deliverOn_.post([self = shared_from_this()] { self->answerWaiters(); });
}

void UserWrites::whenNoneInFlight(std::function<void(bool someFailed)> done)
{
    {
        std::lock_guard lock(mutex_);
        // Stores the failure total so far: 2 here and 3 when answered gives someFailed true, 2 and
        // 2 gives false.
        waiters_.push_back(Waiter{failures_, std::move(done)});
    }
    deliverOn_.post([self = shared_from_this()] { self->answerWaiters(); });
}

void UserWrites::answerWaiters()
{
    std::vector<Waiter> answered;
    std::uint64_t failures = 0;
    {
        std::lock_guard lock(mutex_);
        if (inFlight_ > 0)
            return; // a write began since (a redo after its undo): the next end answers
        // Emptying the list under the lock means each waiter is called once, and one added by a
        // callback waits for a later round.
        answered.swap(waiters_);
        failures = failures_;
    }
    for (Waiter& waiter : answered)
        if (waiter.done)
            waiter.done(failures > waiter.failuresBefore);
}

} // namespace vantrel
