#pragma once

// Small owners and helpers for GLib, libecal and libical values, shared by
// the parts of the Evolution Data Server store. Only Eds* files include this.

#include "CalendarCore/Time/Instant.h"
#include "EventService/Records/EventRecord.h"

#include <libecal/libecal.h>

#include <memory>
#include <optional>
#include <string>

namespace vantrel::eds {

// The GError of a call, freed with the holder.
struct ErrorHolder {
    GError* error = nullptr;
    ErrorHolder() = default;
    ErrorHolder(const ErrorHolder&) = delete;
    ErrorHolder& operator=(const ErrorHolder&) = delete;
    ~ErrorHolder() { g_clear_error(&error); }
    GError** out() { return &error; }
    std::string message() const
    {
        return error != nullptr && error->message != nullptr ? error->message : "unknown error";
    }
    bool cancelled() const { return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED); }
};

// Owners of GLib objects and native libical components.
template <auto Free>
struct FreeWith {
    template <typename T>
    void operator()(T* pointer) const
    {
        Free(pointer);
    }
};
template <typename T>
using ObjectRef = std::unique_ptr<T, FreeWith<g_object_unref>>;
using NativeComponent = std::unique_ptr<icalcomponent, FreeWith<icalcomponent_free>>;

icalcomponent* nativeOf(ICalComponent* component);
icaltimetype nativeTime(ICalTime* time);
NativeComponent cloneNative(icalcomponent* component);
NativeComponent cloneNative(ICalComponent* component);
// A libical-glib component for EDS calls, made from a native one.
ObjectRef<ICalComponent> glibComponent(icalcomponent* native);

// A built-in zone for a TZID, as the platform or libical names it.
icaltimezone* zoneNamed(const char* tzid);
// The RECURRENCE-ID of a detached occurrence, with its zone; none for a
// master or a lone item.
std::optional<icaltimetype> recurrenceIdOf(icalcomponent* component);
bool hasRecurrences(icalcomponent* component);
// The RECURRENCE-ID text of a time as EDS calls take it.
std::string ridText(const icaltimetype& time);

// True when the record (an event or one occurrence) overlaps [from, to); an
// event without duration counts at its start.
bool overlaps(const EventRecord& record, Instant from, Instant to);
// An instant as an EDS query's time ("20260105T090000Z").
std::string isoTime(Instant instant);
Instant systemNow();
// A new iCalendar UID.
std::string newUid();

} // namespace vantrel::eds
