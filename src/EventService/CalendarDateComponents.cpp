/*
 * Folds the calendar, the time zone and the numeric fields into one seed in a fixed order.
 */
#include "EventService/CalendarDateComponents.h"

#include "CalendarCore/ModelHash.h"

namespace vantrel {

namespace {
template <typename T>
void addOptional(std::size_t& seed, const std::optional<T>& value)
{
    // Presence is added before the value, so an absent hour and hour 0 feed the seed differently.
    modelhash::add(seed, value.has_value());
    if (value)
        modelhash::add(seed, *value);
}
} // namespace

std::size_t CalendarDateComponents::hash() const noexcept
{
    std::size_t seed = 0;
    addOptional(seed, calendar);
    addOptional(seed, timeZone);
    for (const auto* field : {&era, &year, &month, &day, &hour, &minute, &second, &nanosecond})
        addOptional(seed, *field);
    return seed;
}

} // namespace vantrel
