#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace vantrel {

// Which half of the calendar store an operation concerns.
enum class EventEntity { event, reminder };

inline constexpr std::array<EventEntity, 2> allEventEntities{EventEntity::event, EventEntity::reminder};

constexpr std::string_view rawValue(EventEntity entity) noexcept
{
    return entity == EventEntity::event ? "event" : "reminder";
}

constexpr std::optional<EventEntity> eventEntityFromRawValue(std::string_view raw) noexcept
{
    if (raw == "event")
        return EventEntity::event;
    if (raw == "reminder")
        return EventEntity::reminder;
    return std::nullopt;
}

// How far a change to one occurrence of a repeating event reaches.
enum class EventSpan {
    thisEvent,    // only the addressed occurrence (for a plain event: the event)
    futureEvents, // the addressed occurrence and every later one of its series
};

constexpr std::string_view rawValue(EventSpan span) noexcept
{
    return span == EventSpan::thisEvent ? "thisEvent" : "futureEvents";
}

constexpr std::optional<EventSpan> eventSpanFromRawValue(std::string_view raw) noexcept
{
    if (raw == "thisEvent")
        return EventSpan::thisEvent;
    if (raw == "futureEvents")
        return EventSpan::futureEvents;
    return std::nullopt;
}

} // namespace vantrel
