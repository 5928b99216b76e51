#pragma once

// Conversions between iCalendar components (libical) and the event service's
// records, for the Evolution Data Server store. Only Eds* files include this.

#include "CalendarCore/Items/CalendarInfo.h"
#include "CalendarCore/Recurrence/RecurrenceRule.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Records/EventRecord.h"
#include "EventService/Records/ReminderRecord.h"

#include <libical/ical.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::eds {

// Item identifiers: the source's UID and the iCalendar UID joined by "/",
// each with "%", "@" and "/" percent-encoded, so an identifier never holds a
// raw "@" (the item-key separator) and splits back at its one raw "/".
std::string encodePart(std::string_view text);
std::string decodePart(std::string_view text);
std::string itemIdentifier(std::string_view sourceUid, std::string_view uid);
// The source UID and the iCalendar UID; none for a text of another form.
std::optional<std::pair<std::string, std::string>> splitItemIdentifier(std::string_view identifier);

// Lower-case ASCII letters, other bytes unchanged (addresses, names).
std::string lowerAscii(std::string_view text);

CalendarInfo::SourceKind sourceKindForBackend(std::string_view backendName);
// "#rrggbb" (or a colour name GDK would know is not read): none when unreadable.
std::optional<RGBAColor> colorFromSpec(std::string_view spec);

// The zone of a zone identifier as libical names it ("Europe/Berlin", or
// "/freeassociation.sourceforge.net/[Tzfile/]Europe/Berlin"): none when
// unknown.
std::optional<PlatformTimeZone> platformZone(std::string_view tzid);
// The instant of a date-time: its own zone, UTC, or (floating) the
// calendar's zone; a date is the start of that day in the calendar.
// A wall time that occurs twice (the clocks go back) is its first occurrence,
// one that does not occur moves forward by the gap.
Instant instantOf(const icaltimetype& time, const PlatformCalendar& calendar);
// Whole seconds since 1970 of a date-time's wall time in a libical zone, by
// the same rule; by the system's rules for a zone the system knows.
std::int64_t secondsOfWallTime(const icaltimetype& time, icaltimezone* zone);
// The system's zone a libical zone names (by its location, else its TZID),
// when the system's database has one.
std::optional<PlatformTimeZone> systemZoneOf(icaltimezone* zone);
std::optional<PlatformTimeZone> zoneOf(const icaltimetype& time);
// A libical date-time for an instant: in the zone's wall time with the zone
// attached, or UTC without a zone.
icaltimetype timeIn(Instant instant, const std::optional<PlatformTimeZone>& zone);
// The wall-clock fields of an instant in a zone as a floating libical
// date-time (no zone attached).
icaltimetype floatingTime(Instant instant, const PlatformTimeZone& zone);
icaltimetype dateOf(DayDate day);
// The libical zone of a TZID: a built-in one by location or by libical's own
// TZID form; none when unknown.
icaltimezone* builtinZone(std::string_view tzid);
bool isUtcZone(const PlatformTimeZone& zone);
// A date-time with neither a zone nor UTC (dates are not floating).
bool isFloating(const icaltimetype& time);
// A date-time that named a zone no one knows reads as floating.
bool lostItsZone(icalproperty* property, const icaltimetype& time);
// A BY list of a recurrence rule holds at least one value.
bool isSet(const short* values);

struct ReadContext {
    std::string sourceUid;
    PlatformCalendar calendar;
    // Addresses of the calendar's owner (lower case, without "mailto:").
    std::vector<std::string> userAddresses;
    // Finds a TZID the component's calendar defines, for one the built-in
    // zones do not know.
    std::function<icaltimezone*(const char* tzid)> resolveZone;
};

// The date-time of a property with its TZID resolved: by the built-in
// zones (the system's), then the context's resolver, as when
// writing. An unknown TZID reads as floating.
icaltimetype propertyTime(icalproperty* property, const ReadContext* context);
// The first property of the kind as a date-time; none when missing or not a
// valid time.
std::optional<icaltimetype> timeProperty(icalcomponent* component, icalproperty_kind kind, const ReadContext* context);

// An event component as a record. `start` and `end` give the occurrence when
// the component is a series read at one instance (else DTSTART/DTEND).
EventRecord readEvent(icalcomponent* component, const ReadContext& context,
                      const std::optional<icaltimetype>& start = std::nullopt,
                      const std::optional<icaltimetype>& end = std::nullopt);
// Only what of an event depends on its times, read as readEvent does: the
// start, end, zone and all-day flag, and the alarms (they count from the
// times). An occurrence is its series' record with these read at it.
void readEventTimes(EventRecord& record, icalcomponent* component, const ReadContext& context,
                    const std::optional<icaltimetype>& start, const std::optional<icaltimetype>& end);
ReminderRecord readReminder(icalcomponent* component, const ReadContext& context);
EventRecord::Attendee readAttendee(icalproperty* property, const std::vector<std::string>& userAddresses);

// One RRULE as a rule. A rule the fields cannot hold in full (more often
// than daily, times of day, another calendar system) carries its text in
// `unread`, and its fields hold the nearest rule of whole days.
RecurrenceRule readRule(const icalrecurrencetype& rule, const PlatformCalendar& calendar);
// The rule in iCalendar form. UNTIL is the last second of the day (UTC) for
// timed events and the day itself for date-only starts.
icalrecurrencetype makeRule(const RecurrenceRule& rule, const PlatformCalendar& calendar, bool dateOnly);
// A rule's iCalendar text without the "RRULE:" name ("FREQ=DAILY;COUNT=5").
std::string ruleText(const icalrecurrencetype& rule);
// The day an UNTIL names: a date, or the day of a date-time in the calendar.
DayDate untilDay(const icaltimetype& until, const PlatformCalendar& calendar);
// The UNTIL of a day: the day itself for date-only starts, else its last
// second in UTC.
icaltimetype untilTime(DayDate day, const PlatformCalendar& calendar, bool dateOnly);

// Writes the record into an event component, touching only what differs
// from `before` (the record as read from the component; none for a new
// component), so that everything the record does not carry survives:
// attendees, EXDATE and RDATE, X- properties, absolute alarms, time zones.
// A start or end whose zone the record does not change keeps the TZID the
// component has (resolved by `resolveZone` when it is not a built-in one).
void applyEvent(const EventRecord& record, const std::optional<EventRecord>& before, icalcomponent* component,
                const PlatformCalendar& calendar,
                const std::function<icaltimezone*(const char* tzid)>& resolveZone = {});
void applyReminder(const ReminderRecord& record, const std::optional<ReminderRecord>& before, icalcomponent* component,
                   const PlatformCalendar& calendar);

// Removes every property of the kind.
void removeAll(icalcomponent* component, icalproperty_kind kind);
// Removes every repetition property (RRULE, RDATE, EXRULE, EXDATE).
void removeRepetition(icalcomponent* component);
// A new component of the kind with the UID.
icalcomponent* newComponent(icalcomponent_kind kind, const std::string& uid);

} // namespace vantrel::eds
