/*
 * Equality, hashing and text forms for EventRecord and its nested types. Each hash folds in the
 * members that the matching equality compares and treats texts the same way, so equal values hash
 * alike; a change to one side has to be checked against the other. Fingerprint is the coarse
 * comparison beside the full one, with few fields and times cut to whole minutes. Reading a text
 * form back searches the enum's cases through rawValue, so every spelling is written once.
 */
#include "EventService/Records/EventRecord.h"

#include "CalendarCore/Support/ModelHash.h"
#include "EventService/Records/CanonicalText.h"

namespace vantrel {

namespace {

template <typename Enum, std::size_t N>
std::optional<Enum> fromRaw(const std::array<Enum, N>& all, std::string_view raw)
{
    // The enum type picks the rawValue overload, and the text must match exactly, letter case
    // included. A case left out of its array could still be written as text but would not be read
    // back.
    for (Enum value : all)
        if (EventRecord::rawValue(value) == raw)
            return value;
    return std::nullopt;
}

} // namespace

std::int64_t minutesSince1970(Instant at) noexcept
{
    const std::int64_t ms = millisecondsSince1970(at);
    std::int64_t minutes = ms / 60000;
    // Integer division truncates toward zero, so a negative time with a remainder needs one minute
    // less: -1 ms divides to 0 and becomes -1, while -60000 ms divides evenly and stays at -1.
    if (ms % 60000 != 0 && ms < 0)
        --minutes;
    return minutes;
}

bool operator==(const EventRecord::Attendee& a, const EventRecord::Attendee& b)
{
    return canonical_text::equalOptional(a.name, b.name) && canonical_text::equalOptional(a.email, b.email) &&
           a.isCurrentUser == b.isCurrentUser && a.status == b.status && a.role == b.role && a.kind == b.kind;
}

std::size_t EventRecord::Attendee::hash() const
{
    std::size_t seed = 0;
    canonical_text::addOptionalHash(seed, name);
    canonical_text::addOptionalHash(seed, email);
    modelhash::add(seed, isCurrentUser);
    modelhash::add(seed, static_cast<int>(status));
    modelhash::add(seed, static_cast<int>(role));
    modelhash::add(seed, static_cast<int>(kind));
    return seed;
}

bool operator==(const EventRecord::Fingerprint& a, const EventRecord::Fingerprint& b)
{
    return canonical_text::equal(a.title, b.title) &&
           canonical_text::equal(a.calendarIdentifier, b.calendarIdentifier) && a.isAllDay == b.isAllDay &&
           a.startMinute == b.startMinute && a.endMinute == b.endMinute;
}

std::size_t EventRecord::Fingerprint::hash() const
{
    std::size_t seed = 0;
    canonical_text::addHash(seed, title);
    canonical_text::addHash(seed, calendarIdentifier);
    modelhash::add(seed, isAllDay);
    modelhash::add(seed, startMinute);
    modelhash::add(seed, endMinute);
    return seed;
}

EventRecord::Fingerprint EventRecord::fingerprint() const
{
    // Times within one minute look the same here: 61000 ms and 119000 ms both give minute 1, and
    // 120000 ms gives 2. A change to the location, notes or repetition does not show at all.
    return Fingerprint{title, calendarIdentifier, isAllDay, minutesSince1970(start), minutesSince1970(end)};
}

DayItem::ParticipationStatus EventRecord::currentUserStatus() const
{
    // The first marked attendee decides, so an unknown result means either that nobody is marked
    // or that this attendee's own status is unknown.
    for (const auto& attendee : attendees)
        if (attendee.isCurrentUser)
            return attendee.status;
    return DayItem::ParticipationStatus::unknown;
}

bool operator==(const EventRecord& a, const EventRecord& b)
{
    // lastModified and newItemIdentity count too, so two reads of one event with different
    // modification times are unequal. Alarm offsets and attendees must match in order as well as
    // in content.
    return canonical_text::equal(a.identifier, b.identifier) &&
           canonical_text::equal(a.calendarIdentifier, b.calendarIdentifier) &&
           canonical_text::equal(a.title, b.title) && a.start == b.start && a.end == b.end &&
           a.isAllDay == b.isAllDay && a.timeZone == b.timeZone &&
           canonical_text::equalOptional(a.location, b.location) && a.url == b.url &&
           canonical_text::equalOptional(a.notes, b.notes) && a.recurrenceRule == b.recurrenceRule &&
           a.alarmOffsets == b.alarmOffsets && a.attendees == b.attendees && a.organizer == b.organizer &&
           a.status == b.status && a.availability == b.availability && a.occurrenceDate == b.occurrenceDate &&
           a.isDetached == b.isDetached && a.lastModified == b.lastModified && a.newItemIdentity == b.newItemIdentity;
}

std::size_t EventRecord::hash() const
{
    std::size_t seed = 0;
    canonical_text::addHash(seed, identifier);
    canonical_text::addHash(seed, calendarIdentifier);
    canonical_text::addHash(seed, title);
    modelhash::add(seed, millisecondsSince1970(start));
    modelhash::add(seed, millisecondsSince1970(end));
    modelhash::add(seed, isAllDay);
    modelhash::addOptional(seed, timeZone);
    canonical_text::addOptionalHash(seed, location);
    // The url skips canonical_text because equality compares it exactly. Texts that compare
    // canonically must be folded through canonical_text, or two equal records could hash
    // differently.
    modelhash::addOptional(seed, url);
    canonical_text::addOptionalHash(seed, notes);
    modelhash::addOptional(seed, recurrenceRule);
    // The count goes in before the elements, here and for the attendees, so the seed also reflects
    // where one list ends and the next begins.
    modelhash::add(seed, alarmOffsets.size());
    for (double offset : alarmOffsets)
        modelhash::addDouble(seed, offset);
    modelhash::add(seed, attendees.size());
    for (const auto& attendee : attendees)
        modelhash::mix(seed, attendee.hash());
    // The presence flag is folded even without an organizer, which keeps that state distinct from
    // what follows.
    modelhash::add(seed, organizer.has_value());
    if (organizer)
        modelhash::mix(seed, organizer->hash());
    modelhash::add(seed, static_cast<int>(status));
    modelhash::add(seed, static_cast<int>(availability));
    modelhash::addOptionalInstant(seed, occurrenceDate);
    modelhash::add(seed, isDetached);
    modelhash::addOptionalInstant(seed, lastModified);
    modelhash::addOptional(seed, newItemIdentity);
    return seed;
}

std::string_view EventRecord::rawValue(Status status)
{
    switch (status) {
    case Status::none:
        return "none";
    case Status::confirmed:
        return "confirmed";
    case Status::tentative:
        return "tentative";
    case Status::canceled:
        return "canceled";
    }
    // Reached only by a value outside the named cases, such as one made by a cast. With no default
    // label, a compiler that warns about unhandled enum cases can point out a newly added one.
    return {};
}

std::string_view EventRecord::rawValue(Availability availability)
{
    switch (availability) {
    case Availability::notSupported:
        return "notSupported";
    case Availability::busy:
        return "busy";
    case Availability::free:
        return "free";
    case Availability::tentative:
        return "tentative";
    case Availability::unavailable:
        return "unavailable";
    }
    return {};
}

std::string_view EventRecord::rawValue(Attendee::Role role)
{
    switch (role) {
    case Attendee::Role::unknown:
        return "unknown";
    case Attendee::Role::required:
        return "required";
    case Attendee::Role::optional:
        return "optional";
    case Attendee::Role::chair:
        return "chair";
    case Attendee::Role::nonParticipant:
        return "nonParticipant";
    }
    return {};
}

std::string_view EventRecord::rawValue(Attendee::Kind kind)
{
    switch (kind) {
    case Attendee::Kind::unknown:
        return "unknown";
    case Attendee::Kind::person:
        return "person";
    case Attendee::Kind::room:
        return "room";
    case Attendee::Kind::resource:
        return "resource";
    case Attendee::Kind::group:
        return "group";
    }
    return {};
}

std::optional<EventRecord::Status> EventRecord::statusFromRawValue(std::string_view raw)
{
    return fromRaw(allStatuses, raw);
}

std::optional<EventRecord::Availability> EventRecord::availabilityFromRawValue(std::string_view raw)
{
    return fromRaw(allAvailabilities, raw);
}

std::optional<EventRecord::Attendee::Role> EventRecord::roleFromRawValue(std::string_view raw)
{
    return fromRaw(allRoles, raw);
}

std::optional<EventRecord::Attendee::Kind> EventRecord::kindFromRawValue(std::string_view raw)
{
    // "unknown" is a case of its own and reads back as Kind::unknown, whereas a text that names no
    // case gives none, so callers can tell the two apart. The same holds for roles.
    return fromRaw(allKinds, raw);
}

} // namespace vantrel
