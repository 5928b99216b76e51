#include "Platform/Executor.h"

#include <cmath>
#include <limits>

namespace vantrel {

Executor::Duration Executor::durationFromSeconds(double seconds)
{
    if (std::isnan(seconds) || seconds <= 0.0)
        return Duration::zero();
    const double nanos = seconds * 1e9;
    // 2^63 is exactly representable; anything at or above it saturates.
    constexpr double limit = 9223372036854775808.0;
    if (nanos >= limit)
        return Duration::max();
    return Duration(static_cast<Duration::rep>(nanos));
}

} // namespace vantrel
