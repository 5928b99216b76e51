/*
 * Decides when a run of change notifications should lead to a refetch, by keeping one deadline
 * that later changes in the burst may push back but never pull forward. changeArrived opens or
 * extends the burst, timerFired turns a reached deadline into a refetch, and refetchFinished opens
 * a new burst if anything changed meanwhile. The owner must report the end of each refetch,
 * because until then changes only set a flag.
 */
#include "CalendarCore/Items/ChangeCoalescer.h"

#include <algorithm>
#include <cmath>

#include "CalendarCore/Support/ModelHash.h"

namespace vantrel {

ChangeCoalescer::ChangeCoalescer(double delaySeconds, double maximumDelaySeconds)
{
    delay = (std::isnan(delaySeconds) || delaySeconds <= 0) ? 0 : delaySeconds;
    maximumDelay = (std::isnan(maximumDelaySeconds) || maximumDelaySeconds <= delay) ? delay : maximumDelaySeconds;
}

ChangeCoalescer::Action ChangeCoalescer::changeArrived(Instant now)
{
    if (isRefetching) {
        changedWhileRefetching = true;
        return Action::none();
    }
    pendingChanges = saturatingAdd(pendingChanges, 1);
    if (!burstStart || !deadline) {
        burstStart = now;
        deadline = addingSeconds(now, delay);
        return Action::wait(*deadline);
    }
    // With a delay of 2 s and a maximum of 5 s, changes at 0, 1.5 and 3.4 s give deadlines of 2,
    // 3.5 and 5 s; the last is capped, since 3.4 + 2 exceeds 5.
    const Instant candidate = std::min(addingSeconds(now, delay), addingSeconds(*burstStart, maximumDelay));
    if (candidate > *deadline) {
        deadline = candidate;
        return Action::wait(candidate);
    }
    return Action::none();
}

ChangeCoalescer::Action ChangeCoalescer::timerFired(Instant now)
{
    if (!deadline)
        return Action::none();
    // A timer armed before the deadline moved can fire early, so it is sent back to wait for the
    // current one.
    if (now < *deadline)
        return Action::wait(*deadline);
    refetchStarted();
    return Action::refetch();
}

void ChangeCoalescer::refetchStarted()
{
    burstStart.reset();
    deadline.reset();
    pendingChanges = 0;
    isRefetching = true;
    changedWhileRefetching = false;
}

ChangeCoalescer::Action ChangeCoalescer::refetchFinished(Instant now)
{
    isRefetching = false;
    if (changedWhileRefetching) {
        changedWhileRefetching = false;
        // However many changes came in during the refetch, they count as one and start a new burst
        // at now.
        return changeArrived(now);
    }
    return Action::none();
}

void ChangeCoalescer::reset()
{
    burstStart.reset();
    deadline.reset();
    isRefetching = false;
    changedWhileRefetching = false;
    pendingChanges = 0;
}

std::size_t ChangeCoalescer::Action::hash() const
{
    std::size_t seed = 0;
    modelhash::add(seed, static_cast<int>(kind));
    modelhash::add(seed, millisecondsSince1970(until));
    return seed;
}

std::size_t ChangeCoalescer::hash() const
{
    std::size_t seed = 0;
    modelhash::addDouble(seed, delay);
    modelhash::addDouble(seed, maximumDelay);
    modelhash::add(seed, burstStart ? millisecondsSince1970(*burstStart) : -1);
    modelhash::add(seed, burstStart.has_value());
    modelhash::add(seed, deadline ? millisecondsSince1970(*deadline) : -1);
    modelhash::add(seed, deadline.has_value());
    modelhash::add(seed, isRefetching);
    modelhash::add(seed, changedWhileRefetching);
    modelhash::add(seed, pendingChanges);
    return seed;
}

} // namespace vantrel
