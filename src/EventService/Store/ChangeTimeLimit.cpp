/*
 * Counts open changes under a mutex, so the first begin sets the shared deadline, the matching
 * last end clears it, and deadline() caps a call's own limit by it.
 */
#include "EventService/Store/ChangeTimeLimit.h"

#include <algorithm>

namespace vantrel {

void ChangeTimeLimit::beginChange(TimePoint now)
{
    std::lock_guard lock(mutex_);
    if (depth_++ == 0)
        changeDeadline_ = now + changeLimit_;
}

void ChangeTimeLimit::endChange()
{
    std::lock_guard lock(mutex_);
    // An unmatched end is ignored: the unsigned depth would wrap.
    if (depth_ == 0)
        return;
    if (--depth_ == 0)
        changeDeadline_.reset();
}

ChangeTimeLimit::TimePoint ChangeTimeLimit::deadline(TimePoint now, Duration callLimit) const
{
    const TimePoint own = now + callLimit;
    std::lock_guard lock(mutex_);
    return changeDeadline_ ? std::min(own, *changeDeadline_) : own;
}

std::optional<ChangeTimeLimit::TimePoint> ChangeTimeLimit::changeDeadline() const
{
    std::lock_guard lock(mutex_);
    return changeDeadline_;
}

} // namespace vantrel
