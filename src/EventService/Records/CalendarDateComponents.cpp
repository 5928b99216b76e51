/*
 * Folds the same ten members that the defaulted equality compares into one seed, in a fixed order,
 * so equal values hash alike.
 */
#include "EventService/Records/CalendarDateComponents.h"

#include "CalendarCore/Support/ModelHash.h"

namespace vantrel {

std::size_t CalendarDateComponents::hash() const noexcept
{
    std::size_t seed = 0;
    modelhash::addOptional(seed, calendar);
    modelhash::addOptional(seed, timeZone);
    for (const auto* field : {&era, &year, &month, &day, &hour, &minute, &second, &nanosecond})
        modelhash::addOptional(seed, *field);
    return seed;
}

} // namespace vantrel
