#pragma once

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Recurrence/RecurrenceRule.h"
#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformTimeZone.h"
#include "EventService/Records/ItemKey.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The event service's value copy of one calendar-store event, series master
// or occurrence: everything the program reads from an event and can write
// back. Texts compare by canonical equivalence (see CanonicalText.h).
struct EventRecord {
    enum class Status { none, confirmed, tentative, canceled };
    enum class Availability { notSupported, busy, free, tentative, unavailable };

    struct Attendee {
        enum class Role { unknown, required, optional, chair, nonParticipant };
        enum class Kind { unknown, person, room, resource, group };

        std::optional<std::string> name;
        // The address of a mail link; none for other participants.
        std::optional<std::string> email;
        bool isCurrentUser = false;
        DayItem::ParticipationStatus status = DayItem::ParticipationStatus::unknown;
        Role role = Role::unknown;
        Kind kind = Kind::unknown;

        friend bool operator==(const Attendee& a, const Attendee& b);
        std::size_t hash() const;
    };

    // What undo compares to notice that an event changed since a write.
    struct Fingerprint {
        std::string title;
        std::string calendarIdentifier;
        bool isAllDay = false;
        // Whole minutes since 1970, rounded toward minus infinity.
        std::int64_t startMinute = 0;
        std::int64_t endMinute = 0;

        friend bool operator==(const Fingerprint& a, const Fingerprint& b);
        std::size_t hash() const;
    };

    // The store's identifier; shared by all occurrences of a series; empty
    // for a record not saved yet (saving it creates a new event).
    std::string identifier;
    std::string calendarIdentifier;
    std::string title;
    Instant start{};
    Instant end{};
    bool isAllDay = false;
    // None for all-day and floating events.
    std::optional<PlatformTimeZone> timeZone;
    std::optional<std::string> location;
    std::optional<std::string> url;
    // As stored; may hold HTML.
    std::optional<std::string> notes;
    // Present exactly when the event repeats.
    std::optional<RecurrenceRule> recurrenceRule;
    // Seconds relative to the start, one per relative alarm, in store order.
    std::vector<double> alarmOffsets;
    std::vector<Attendee> attendees;
    std::optional<Attendee> organizer;
    Status status = Status::none;
    Availability availability = Availability::notSupported;
    // The start the series gives this occurrence; none for a plain event or
    // a master.
    std::optional<Instant> occurrenceDate;
    // An occurrence changed on its own, apart from its series.
    bool isDetached = false;
    std::optional<Instant> lastModified;
    // For a record not saved yet, or the change of an occurrence and all
    // later ones that splits its series: the identity to create it (the new
    // series) under, the same at every attempt (see
    // EventStoreProtocol::saveEvent). None otherwise; what a store reads has
    // none.
    std::optional<std::string> newItemIdentity;

    bool isRecurring() const { return recurrenceRule.has_value(); }
    // The key of the event or occurrence, by the one rule every layer uses:
    // the identifier, and for a repeating record its occurrenceDate (its
    // start when it has none); a record that does not repeat has no date.
    ItemKey itemKey() const
    {
        if (!isRecurring())
            return ItemKey(identifier);
        return ItemKey(identifier, occurrenceDate.value_or(start));
    }
    Fingerprint fingerprint() const;
    // The status of the first attendee marked as the current user; unknown
    // when none is (the organiser is not consulted).
    DayItem::ParticipationStatus currentUserStatus() const;

    friend bool operator==(const EventRecord& a, const EventRecord& b);
    std::size_t hash() const;

    // Text forms: the case names. Reading back gives none for other texts.
    static std::string_view rawValue(Status status);
    static std::string_view rawValue(Availability availability);
    static std::string_view rawValue(Attendee::Role role);
    static std::string_view rawValue(Attendee::Kind kind);
    static std::optional<Status> statusFromRawValue(std::string_view raw);
    static std::optional<Availability> availabilityFromRawValue(std::string_view raw);
    static std::optional<Attendee::Role> roleFromRawValue(std::string_view raw);
    static std::optional<Attendee::Kind> kindFromRawValue(std::string_view raw);

    static constexpr std::array<Status, 4> allStatuses{Status::none, Status::confirmed, Status::tentative,
                                                       Status::canceled};
    static constexpr std::array<Availability, 5> allAvailabilities{Availability::notSupported, Availability::busy,
                                                                   Availability::free, Availability::tentative,
                                                                   Availability::unavailable};
    static constexpr std::array<Attendee::Role, 5> allRoles{Attendee::Role::unknown, Attendee::Role::required,
                                                            Attendee::Role::optional, Attendee::Role::chair,
                                                            Attendee::Role::nonParticipant};
    static constexpr std::array<Attendee::Kind, 5> allKinds{Attendee::Kind::unknown, Attendee::Kind::person,
                                                            Attendee::Kind::room, Attendee::Kind::resource,
                                                            Attendee::Kind::group};
};

// Whole minutes since 1970 of an instant, rounded toward minus infinity.
std::int64_t minutesSince1970(Instant at) noexcept;

} // namespace vantrel

template <>
struct std::hash<vantrel::EventRecord> {
    std::size_t operator()(const vantrel::EventRecord& r) const { return r.hash(); }
};
template <>
struct std::hash<vantrel::EventRecord::Attendee> {
    std::size_t operator()(const vantrel::EventRecord::Attendee& a) const { return a.hash(); }
};
template <>
struct std::hash<vantrel::EventRecord::Fingerprint> {
    std::size_t operator()(const vantrel::EventRecord::Fingerprint& f) const { return f.hash(); }
};
