/*
 * Turns an error kind, an entity and a text payload into one exception value with a finished
 * English message. The named factories feed the private constructor, which stores the three parts
 * and has describe() build the message once. Accessors and what() then only read stored strings. A
 * separate function gives each kind a fixed name that carries no payload.
 */
#include "EventService/Records/EventServiceError.h"

#include <utility>

namespace vantrel {

namespace {

// Whether the payload is the whole message, a part of it or left out depends on the kind:
// calendarReadOnly with "Work" gives "Work is read-only.", while itemNotFound hides the key it
// carries.
std::string describe(EventServiceError::Kind kind, EventEntity entity, const std::string& payload)
{
    using Kind = EventServiceError::Kind;
    switch (kind) {
    case Kind::accessNotGranted:
        return entity == EventEntity::event ? "Calendar access is off." : "Reminders access is off.";
    case Kind::calendarNotFound:
        return "That calendar no longer exists (" + payload + ").";
    case Kind::calendarReadOnly:
        return payload + " is read-only.";
    case Kind::itemNotFound:
        return "That item no longer exists.";
    case Kind::invalidRequest:
    case Kind::store:
        return payload;
    case Kind::notSupported:
        return payload + " is not something the calendar store allows.";
    case Kind::stale:
        return "That item changed since, so nothing was undone.";
    case Kind::storedInPart:
        // The store's own message is not shown here; a caller that needs it reads payload().
        return "Your change is saved only in part: the events from this one on are saved as a new series, but the "
               "series before them may not be ended yet, so they can show twice. Save again to complete the "
               "change.";
    }
    // Reached only for a value that is none of the enumerators, since every case above returns.
    return {};
}

} // namespace

// describe() must read the members, not the parameters: payload has been moved from by then. This
// relies on description_ being declared last in the class, because members are initialised in
// declaration order.
EventServiceError::EventServiceError(Kind kind, EventEntity entity, std::string payload)
    : kind_(kind), entity_(entity), payload_(std::move(payload)), description_(describe(kind_, entity_, payload_))
{}

EventServiceError EventServiceError::accessNotGranted(EventEntity entity)
{
    return {Kind::accessNotGranted, entity, {}};
}

EventServiceError EventServiceError::calendarNotFound(std::string calendarIdentifier)
{
    return {Kind::calendarNotFound, EventEntity::event, std::move(calendarIdentifier)};
}

EventServiceError EventServiceError::calendarReadOnly(std::string calendarTitle)
{
    return {Kind::calendarReadOnly, EventEntity::event, std::move(calendarTitle)};
}

EventServiceError EventServiceError::itemNotFound(std::string keyOrIdentifier)
{
    return {Kind::itemNotFound, EventEntity::event, std::move(keyOrIdentifier)};
}

EventServiceError EventServiceError::invalidRequest(std::string message)
{
    return {Kind::invalidRequest, EventEntity::event, std::move(message)};
}

EventServiceError EventServiceError::notSupported(std::string what)
{
    return {Kind::notSupported, EventEntity::event, std::move(what)};
}

EventServiceError EventServiceError::store(std::string message)
{
    return {Kind::store, EventEntity::event, std::move(message)};
}

EventServiceError EventServiceError::stale()
{
    return {Kind::stale, EventEntity::event, {}};
}

EventServiceError EventServiceError::storedInPart(std::string message)
{
    return {Kind::storedInPart, EventEntity::event, std::move(message)};
}

// The views point at string literals, so they stay valid for the whole run and may be kept.
std::string_view kindName(EventServiceError::Kind kind) noexcept
{
    using Kind = EventServiceError::Kind;
    switch (kind) {
    case Kind::accessNotGranted:
        return "accessNotGranted";
    case Kind::calendarNotFound:
        return "calendarNotFound";
    case Kind::calendarReadOnly:
        return "calendarReadOnly";
    case Kind::itemNotFound:
        return "itemNotFound";
    case Kind::invalidRequest:
        return "invalidRequest";
    case Kind::notSupported:
        return "notSupported";
    case Kind::store:
        return "store";
    case Kind::stale:
        return "stale";
    case Kind::storedInPart:
        return "storedInPart";
    }
    return {};
}

} // namespace vantrel
