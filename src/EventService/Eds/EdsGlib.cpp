/*
 * Bridges the libical-glib objects that EDS hands out and the plain libical structures the event
 * writes edit, with small helpers for zones, times and UIDs. Pointers from nativeOf() are borrowed
 * from the wrapper, while clones belong to their NativeComponent. A RECURRENCE-ID read by
 * recurrenceIdOf() becomes, through ridText(), the key that names one occurrence.
 */
#include "EventService/Eds/EdsGlib.h"

#include "EventService/Eds/EdsConversions.h"

#include <chrono>
#include <cstdlib>

namespace vantrel::eds {

icalcomponent* nativeOf(ICalComponent* component)
{
    return static_cast<icalcomponent*>(i_cal_object_get_native(I_CAL_OBJECT(component)));
}

icaltimetype nativeTime(ICalTime* time)
{
    return *static_cast<icaltimetype*>(i_cal_object_get_native(I_CAL_OBJECT(time)));
}

NativeComponent cloneNative(icalcomponent* component)
{
    return NativeComponent(icalcomponent_new_clone(component));
}

NativeComponent cloneNative(ICalComponent* component)
{
    return cloneNative(nativeOf(component));
}

ObjectRef<ICalComponent> glibComponent(icalcomponent* native)
{
    // The _r variant returns a malloc'd string the caller owns, hence free() and not g_free().
    char* text = icalcomponent_as_ical_string_r(native);
    ObjectRef<ICalComponent> result(i_cal_component_new_from_string(text));
    free(text);
    return result;
}

icaltimezone* zoneNamed(const char* tzid)
{
    if (auto platform = platformZone(tzid))
        if (icaltimezone* zone = icaltimezone_get_builtin_timezone(platform->identifier().c_str()))
            return zone;
    // May be null when neither lookup knows the zone, so callers must check.
    return icaltimezone_get_builtin_timezone_from_tzid(tzid);
}

std::optional<icaltimetype> recurrenceIdOf(icalcomponent* component)
{
    icalproperty* property = icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY);
    if (property == nullptr)
        return std::nullopt;
    icaltimetype time = icalproperty_get_recurrenceid(property);
    if (icaltime_is_null_time(time))
        return std::nullopt;
    // Dates and UTC times need no zone. For others the TZID parameter is resolved here, so that
    // later conversions to an instant use it.
    if (!time.is_date && !icaltime_is_utc(time))
        if (icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER))
            if (const char* name = icalparameter_get_tzid(tzid))
                time.zone = zoneNamed(name);
    return time;
}

bool hasRecurrences(icalcomponent* component)
{
    return icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY) != nullptr ||
           icalcomponent_get_first_property(component, ICAL_RDATE_PROPERTY) != nullptr;
}

std::string ridText(const icaltimetype& time)
{
    const char* text = icaltime_as_ical_string(time);
    return text != nullptr ? text : "";
}

bool overlaps(const EventRecord& record, Instant from, Instant to)
{
    // The range is half-open: for 10 to 12, an event from 9 to 10 is outside.
    if (record.end > record.start)
        return record.start < to && record.end > from;
    // An event without length counts at from but not at to.
    return record.start >= from && record.start < to;
}

std::string isoTime(Instant instant)
{
    char* text = isodate_from_time_t(static_cast<time_t>(wholeSecondsSince1970(instant)));
    // A failed conversion yields the epoch, never an empty string.
    std::string result = text != nullptr ? text : "19700101T000000Z";
    g_free(text);
    return result;
}

Instant systemNow()
{
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

std::string newUid()
{
    gchar* generated = e_util_generate_uid();
    std::string uid = generated;
    g_free(generated);
    return uid;
}

} // namespace vantrel::eds
