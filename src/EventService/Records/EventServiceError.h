#pragma once

#include "EventService/Records/EventEntity.h"

#include <exception>
#include <string>

namespace vantrel {

// The error vocabulary of the event service: the stores, request validation,
// write guards and undo reverts throw it, and the integration layer turns it
// into the texts that the composer, quick entry and toasts show.
//
// A copyable value and an exception at once: code throws it and catches it
// by const reference.
class EventServiceError : public std::exception {
public:
    enum class Kind {
        accessNotGranted, // payload: the entity
        calendarNotFound, // payload: the calendar identifier
        calendarReadOnly, // payload: the calendar's title
        itemNotFound,     // payload: an ItemKey text (events) or a bare identifier (reminders)
        invalidRequest,   // payload: the validation message
        notSupported,     // payload: what was asked for
        store,            // payload: the calendar store's own message
        stale,            // no payload
        storedInPart,     // payload: the store's own message for the step that failed
    };

    static EventServiceError accessNotGranted(EventEntity entity);
    static EventServiceError calendarNotFound(std::string calendarIdentifier);
    static EventServiceError calendarReadOnly(std::string calendarTitle);
    static EventServiceError itemNotFound(std::string keyOrIdentifier);
    static EventServiceError invalidRequest(std::string message);
    static EventServiceError notSupported(std::string what);
    static EventServiceError store(std::string message);
    static EventServiceError stale();
    // A change to an occurrence and all later ones (a split) whose new
    // series is stored while the series before it may not be ended yet:
    // saving it again under the same identity completes it.
    static EventServiceError storedInPart(std::string message);

    Kind kind() const noexcept { return kind_; }
    // The entity of accessNotGranted (event for every other kind).
    EventEntity entity() const noexcept { return entity_; }
    // The text payload (empty for accessNotGranted and stale).
    const std::string& payload() const noexcept { return payload_; }

    // The English text shown to the user.
    const std::string& errorDescription() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // Same kind and equal payload.
    friend bool operator==(const EventServiceError& a, const EventServiceError& b) noexcept
    {
        return a.kind_ == b.kind_ && a.entity_ == b.entity_ && a.payload_ == b.payload_;
    }

private:
    EventServiceError(Kind kind, EventEntity entity, std::string payload);

    Kind kind_;
    EventEntity entity_;
    std::string payload_;
    std::string description_;
};

std::string_view kindName(EventServiceError::Kind kind) noexcept;

} // namespace vantrel
