// The conversions of whole events and reminders: components to records and
// records written back into components.
#include "EventService/Eds/EdsConversions.h"

#include "CalendarCore/Support/AsciiCase.h"
#include "CalendarCore/Support/Saturating.h"
#include "CalendarCore/Time/DayDate.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel::eds {

namespace {

// Reads the first property of the kind and ignores further ones. A missing property or one without
// text gives none, while empty text comes back as an empty string, so callers can tell the two
// apart. Kinds outside the four cases come back in their iCalendar text form.
std::optional<std::string> optionalText(icalcomponent* component, icalproperty_kind kind)
{
    icalproperty* property = icalcomponent_get_first_property(component, kind);
    if (property == nullptr)
        return std::nullopt;
    const char* text = nullptr;
    switch (kind) {
    case ICAL_SUMMARY_PROPERTY:
        text = icalproperty_get_summary(property);
        break;
    case ICAL_LOCATION_PROPERTY:
        text = icalproperty_get_location(property);
        break;
    case ICAL_DESCRIPTION_PROPERTY:
        text = icalproperty_get_description(property);
        break;
    case ICAL_URL_PROPERTY:
        text = icalproperty_get_url(property);
        break;
    default:
        text = icalproperty_get_value_as_string(property);
        break;
    }
    if (text == nullptr)
        return std::nullopt;
    // The text belongs to libical, so it is copied before the property can change or go away.
    return std::string(text);
}

// Replaces the component's text rather than adding to it. None and an empty string both mean that
// the property is gone afterwards, so an emptied title or note leaves no blank line in the
// component.
void setText(icalcomponent* component, icalproperty_kind kind, const std::optional<std::string>& text)
{
    // Comes before the checks below, so clearing a text needs no further step. A kind that the
    // switch does not know is removed and not written again.
    removeAll(component, kind);
    if (!text || text->empty())
        return;
    icalproperty* property = nullptr;
    switch (kind) {
    case ICAL_SUMMARY_PROPERTY:
        property = icalproperty_new_summary(text->c_str());
        break;
    case ICAL_LOCATION_PROPERTY:
        property = icalproperty_new_location(text->c_str());
        break;
    case ICAL_DESCRIPTION_PROPERTY:
        property = icalproperty_new_description(text->c_str());
        break;
    case ICAL_URL_PROPERTY:
        property = icalproperty_new_url(text->c_str());
        break;
    default:
        return;
    }
    // From here on the component owns the property and frees it.
    icalcomponent_add_property(component, property);
}

} // namespace

// Turns a time property into a libical time that carries its zone. The date-time value has no zone
// name in it; that sits in the TZID parameter beside it and has to be joined on here. With no
// context, just the built-in zones are tried.
icaltimetype propertyTime(icalproperty* property, const ReadContext* context)
{
    // The property must have a value. timeProperty checks that before it calls, and a direct
    // caller has to do the same.
    icaltimetype time = icalvalue_get_datetime(icalproperty_get_value(property));
    // A date has no zone and a UTC time already has its own, so a TZID beside either one is
    // ignored.
    if (time.is_date || icaltime_is_utc(time))
        return time;
    if (icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER)) {
        const char* name = icalparameter_get_tzid(tzid);
        // The system's zones first, as when writing; then the calendar's own.
        icaltimezone* zone = name != nullptr ? builtinZone(name) : nullptr;
        if (zone == nullptr && name != nullptr && context != nullptr && context->resolveZone)
            zone = context->resolveZone(name);
        // Also set when no zone was found: the null zone makes the time a floating one, which is
        // then read in the calendar's zone instead of being dropped.
        time.zone = zone;
    }
    return time;
}

// Callers get a usable time or none: a missing property, one without a value, a null time and one
// that libical calls invalid all end as none. That is why the readers below test just the optional
// and never the time itself.
std::optional<icaltimetype> timeProperty(icalcomponent* component, icalproperty_kind kind, const ReadContext* context)
{
    icalproperty* property = icalcomponent_get_first_property(component, kind);
    if (property == nullptr || icalproperty_get_value(property) == nullptr)
        return std::nullopt;
    icaltimetype time = propertyTime(property, context);
    if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time))
        return std::nullopt;
    return time;
}

namespace {

// Writes a time property: a date, a UTC time, or a wall time with TZID (the
// zone's location) or floating.
void setTime(icalcomponent* component, icalproperty_kind kind, icaltimetype time,
             const std::optional<std::string>& tzid)
{
    // The old property goes first, because the callers change a time and must not leave two
    // DTSTART or DTEND lines. Anything read from the old property, such as its TZID, has to be
    // read before this call.
    removeAll(component, kind);
    icalproperty* property = nullptr;
    switch (kind) {
    case ICAL_DTSTART_PROPERTY:
        property = icalproperty_new_dtstart(time);
        break;
    case ICAL_DTEND_PROPERTY:
        property = icalproperty_new_dtend(time);
        break;
    case ICAL_DUE_PROPERTY:
        property = icalproperty_new_due(time);
        break;
    case ICAL_RECURRENCEID_PROPERTY:
        property = icalproperty_new_recurrenceid(time);
        break;
    case ICAL_COMPLETED_PROPERTY:
        property = icalproperty_new_completed(time);
        break;
    default:
        return;
    }
    // A date needs VALUE=DATE, since a time property without it is taken for a date-time. The date
    // test comes first, so a date gets no TZID even if one is passed. A UTC time comes with no
    // TZID and shows its zone in the value.
    if (time.is_date)
        icalproperty_add_parameter(property, icalparameter_new_value(ICAL_VALUE_DATE));
    else if (tzid)
        icalproperty_add_parameter(property, icalparameter_new_tzid(tzid->c_str()));
    icalcomponent_add_property(component, property);
}

// Whether a wall time written in the zone (none: floating, in the
// calendar's zone) reads back as the instant it was made from.
bool readsBackAs(const icaltimetype& wall, icaltimezone* zone, Instant instant, const PlatformCalendar& calendar)
{
    // Works on a copy, so the caller's wall time keeps its own zone field.
    icaltimetype time = wall;
    time.zone = zone;
    // Compares whole seconds because a libical time has no fraction: an instant at 09:00:00.500 is
    // written as 09:00:00 and still counts as read back.
    return wholeSecondsSince1970(instantOf(time, calendar)) == wholeSecondsSince1970(instant);
}

// A wall time (with TZID) of an instant in a zone, or UTC for UTC, or a
// floating time in the calendar's zone without a zone.
//
// A local time that occurs twice reads as its first occurrence, so the
// second pass of the hour the clocks go back has no local time of its own:
// there the instant is written in UTC (the end of an hour from 02:30 on the
// night Berlin's clocks go back is 02:30 again, DTEND:20271031T013000Z).
// UTC names the instant exactly for every reader and keeps the property a
// DTEND; a DURATION would lose the length to readers that add its hours to
// the wall clock (libical's own arithmetic does). The start of a series keeps
// its local time even then (`exact` false): in UTC every later occurrence
// would move by the clock change.
std::pair<icaltimetype, std::optional<std::string>> wallTime(Instant instant,
                                                             const std::optional<PlatformTimeZone>& zone,
                                                             const PlatformCalendar& calendar, bool exact = true)
{
    // UTC has no repeated hours and no TZID, so the read-back test is not needed.
    if (zone && isUtcZone(*zone))
        return {timeIn(instant, zone), std::nullopt};
    // A time without a zone is given by the calendar's clock, the same one that instantOf is
    // handed when a floating time is read back.
    const icaltimetype time = floatingTime(instant, zone ? *zone : calendar.timeZone());
    icaltimezone* libicalZone = zone ? builtinZone(zone->identifier()) : nullptr;
    // A zone with no built-in libical counterpart is checked through the platform's calendar, all
    // others through libical, and a missing zone through the calendar as floating time. For 01:30
    // UTC on the Berlin night above, the wall time is 02:30, which reads as the first pass, 00:30
    // UTC. The two differ, so the result is false.
    const bool readsBack = zone && libicalZone == nullptr
                               ? PlatformCalendar::gregorian(*zone).instant(time.year, time.month, time.day, time.hour,
                                                                            time.minute, time.second) ==
                                     instantFromWholeSeconds(wholeSecondsSince1970(instant))
                               : readsBackAs(time, libicalZone, instant, calendar);
    // An exact time that does not read back falls to UTC. With exact false the wall time is kept,
    // even though it then names the first pass.
    if (exact && !readsBack)
        return {timeIn(instant, std::nullopt), std::nullopt};
    if (zone)
        return {time, zone->identifier()};
    return {time, std::nullopt};
}

// Gives an alarm's distance in seconds from its anchor, negative for earlier: a trigger of -PT15M
// gives -900. Both flags are set on every path, and the returned number means something only when
// absolute is false.
std::int64_t offsetSeconds(icalcomponent* alarm, bool& absolute, bool& relatedToEnd)
{
    absolute = false;
    relatedToEnd = false;
    icalproperty* trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
    // An alarm without a trigger has no offset to give. Calling it absolute makes readAlarms skip
    // it and writeAlarms leave it in place.
    if (trigger == nullptr) {
        absolute = true;
        return 0;
    }
    const icaltriggertype value = icalproperty_get_trigger(trigger);
    // A trigger holds either a time or a duration, and a time that is not null marks the first
    // sort.
    if (!icaltime_is_null_time(value.time)) {
        absolute = true;
        return 0;
    }
    // Without a RELATED parameter the alarm counts from the start, which is also iCalendar's
    // default.
    if (icalparameter* related = icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER))
        relatedToEnd = icalparameter_get_related(related) == ICAL_RELATED_END;
    return icaldurationtype_as_int(value.duration);
}

// Offsets of the relative alarms, from `reference` (seconds from the start to
// the end, or from the start to the due time, for alarms related otherwise).
std::vector<double> readAlarms(icalcomponent* component, double endFromStart, bool relativeToEnd)
{
    // Brings all relative alarms to one anchor, so that a record needs a single list of numbers.
    // For an event of 3600 seconds, an alarm 900 before the end becomes 2700 from the start. For a
    // reminder due 3600 seconds after its start, an alarm 600 before the start becomes -4200 from
    // the due time.
    std::vector<double> offsets;
    for (icalcomponent* alarm = icalcomponent_get_first_component(component, ICAL_VALARM_COMPONENT); alarm != nullptr;
         alarm = icalcomponent_get_next_component(component, ICAL_VALARM_COMPONENT)) {
        bool absolute = false;
        bool relatedToEnd = false;
        const double offset = static_cast<double>(offsetSeconds(alarm, absolute, relatedToEnd));
        // Alarms at a fixed time do not reach the record. writeAlarms leaves them in the
        // component, so saving the record does not lose them.
        if (absolute)
            continue;
        if (relativeToEnd)
            offsets.push_back(relatedToEnd ? offset : offset - endFromStart);
        else
            offsets.push_back(relatedToEnd ? offset + endFromStart : offset);
    }
    return offsets;
}

// Replaces the relative alarms with new display alarms made from the offsets. The offsets must be
// measured from the anchor that relatedToEnd names: the start for events, the due time for
// reminders, as readAlarms delivers them.
void writeAlarms(icalcomponent* component, const std::vector<double>& offsets, const std::string& title,
                 bool relatedToEnd)
{
    // The alarms are collected first and removed in a second loop, because removing one during the
    // walk would disturb the component's own position in its list of children.
    std::vector<icalcomponent*> relative;
    for (icalcomponent* alarm = icalcomponent_get_first_component(component, ICAL_VALARM_COMPONENT); alarm != nullptr;
         alarm = icalcomponent_get_next_component(component, ICAL_VALARM_COMPONENT)) {
        bool absolute = false;
        bool related = false;
        offsetSeconds(alarm, absolute, related);
        if (!absolute)
            relative.push_back(alarm);
    }
    for (icalcomponent* alarm : relative) {
        // Removing only detaches the alarm. It then belongs to this code, which has to free it.
        icalcomponent_remove_component(component, alarm);
        icalcomponent_free(alarm);
    }
    for (double offset : offsets) {
        // Infinity and NaN have no integer form, so such an offset yields no alarm.
        if (!std::isfinite(offset))
            continue;
        // The limit fits a 32-bit int, whose largest value is 2147483647, so the cast after
        // rounding cannot overflow. An offset of -900.4 is written as -900 seconds.
        const double bounded = std::clamp(offset, -2.0e9, 2.0e9);
        icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        // iCalendar requires a description in a display alarm, so an item without a title gets a
        // fixed one.
        icalcomponent_add_property(alarm, icalproperty_new_description(title.empty() ? "Reminder" : title.c_str()));
        icaltriggertype trigger;
        // The null time marks the trigger as a duration. offsetSeconds makes the same test when
        // the alarm is read again.
        trigger.time = icaltime_null_time();
        trigger.duration = icaldurationtype_from_int(static_cast<int>(std::llround(bounded)));
        icalproperty* property = icalproperty_new_trigger(trigger);
        // The anchor is written out even where it is the default, so the offset does not depend on
        // how a reader fills in a missing RELATED.
        icalproperty_add_parameter(property,
                                   icalparameter_new_related(relatedToEnd ? ICAL_RELATED_END : ICAL_RELATED_START));
        icalcomponent_add_property(alarm, property);
        icalcomponent_add_component(component, alarm);
    }
}

// The first RRULE as the record's rule; with further RRULEs beside it, all
// their texts go with it, so that they are written back as they were.
std::optional<RecurrenceRule> firstRule(icalcomponent* component, const PlatformCalendar& calendar)
{
    // Gives none when there is no RRULE or the first one has no frequency. In the latter case any
    // further rules are not looked at.
    icalproperty* property = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY);
    if (property == nullptr)
        return std::nullopt;
    const icalrecurrencetype rule = icalproperty_get_rrule(property);
    if (rule.freq == ICAL_NO_RECURRENCE)
        return std::nullopt;
    RecurrenceRule read = readRule(rule, calendar);
    // The first rule's text goes in too, because writeRule puts back the stored texts alone and
    // would otherwise drop that rule.
    std::vector<std::string> texts{ruleText(rule)};
    // The walk goes on from the position that the component kept since the first RRULE was
    // fetched. Nothing in the loop may start another property walk on the same component.
    for (icalproperty* more = icalcomponent_get_next_property(component, ICAL_RRULE_PROPERTY); more != nullptr;
         more = icalcomponent_get_next_property(component, ICAL_RRULE_PROPERTY)) {
        const icalrecurrencetype next = icalproperty_get_rrule(more);
        if (next.freq != ICAL_NO_RECURRENCE)
            texts.push_back(ruleText(next));
    }
    // A single rule keeps whatever readRule made of it. With two rules, say a weekly and a monthly
    // one, the fields describe the first, and storedTexts holds both.
    if (texts.size() > 1) {
        // The unread part is what sends writeRule down the path that uses the texts instead of the
        // fields.
        if (!read.unread)
            read.unread = RecurrenceRule::Unread{};
        read.unread->storedTexts = std::move(texts);
    }
    return read;
}

// An RRULE property from a rule's text, its UNTIL a date for date-only starts
// and a date-time otherwise (as iCalendar wants it to match DTSTART); none
// for text libical does not read.
icalproperty* storedRuleProperty(const std::string& text, const PlatformCalendar& calendar, bool dateOnly)
{
    icalproperty* property = icalproperty_new_from_string(("RRULE:" + text).c_str());
    if (property == nullptr)
        return nullptr;
    icalrecurrencetype rule = icalproperty_get_rrule(property);
    // A rule without UNTIL, or with one of the right type already, goes back without being
    // rebuilt.
    if (icaltime_is_null_time(rule.until) || (rule.until.is_date != 0) == dateOnly)
        return property;
    // The limit passes through a calendar day, so it changes its type and not the day it names. An
    // item that turns all-day gets a date here, and one that gets a time of day gets a date-time.
    rule.until = untilTime(untilDay(rule.until, calendar), calendar, dateOnly);
    const std::string retyped = ruleText(rule);
    // No component owns the first property yet, so it is freed here. The text was taken from the
    // rule before that.
    icalproperty_free(property);
    return icalproperty_new_from_string(("RRULE:" + retyped).c_str());
}

// Replaces every RRULE of the component but leaves its RDATE and EXDATE lines alone. Without a
// rule it just clears them. dateOnly must describe the start that the component has after the
// save, because the type of UNTIL follows it.
void writeRule(icalcomponent* component, const std::optional<RecurrenceRule>& rule, const PlatformCalendar& calendar,
               bool dateOnly)
{
    removeAll(component, ICAL_RRULE_PROPERTY);
    if (!rule)
        return;
    if (!rule->unread) {
        // A rule that was read in full, or made anew, is built from the record's fields.
        icalcomponent_add_property(component, icalproperty_new_rrule(makeRule(*rule, calendar, dateOnly)));
        return;
    }
    // Never rewritten from the fields: the store's own rules go back as they were.
    for (const std::string& text : rule->unread->storedTexts)
        if (icalproperty* property = storedRuleProperty(text, calendar, dateOnly))
            icalcomponent_add_property(component, property);
}

// The reverse of timeOfComponents. A date leaves hour and minute unset, and that gap is the mark
// of a date-only reminder: 20260105 becomes year 2026, month 1 and day 5 with no hour. A time
// without a zone of its own takes the calendar's.
CalendarDateComponents componentsOf(const icaltimetype& time, const PlatformCalendar& calendar)
{
    CalendarDateComponents components;
    components.calendar = calendar;
    components.timeZone = calendar.timeZone();
    components.year = time.year;
    components.month = time.month;
    components.day = time.day;
    if (!time.is_date) {
        if (auto zone = zoneOf(time))
            components.timeZone = *zone;
        components.hour = time.hour;
        components.minute = time.minute;
        // A second of zero is left out; timeOfComponents fills it in as zero again.
        if (time.second != 0)
            components.second = time.second;
    }
    return components;
}

// A due or start time from date components: a date without an hour, else a
// wall time in their zone.
std::optional<std::pair<icaltimetype, std::optional<std::string>>>
timeOfComponents(const CalendarDateComponents& components, const PlatformCalendar& calendar)
{
    // Components without a full date name no day, so there is nothing to write.
    if (!components.year || !components.month || !components.day)
        return std::nullopt;
    // A day that does not exist gives none here, and the caller then leaves the property out.
    auto day = DayDate::make(*components.year, *components.month, *components.day);
    if (!day)
        return std::nullopt;
    // Without an hour the result is a date, and a minute or second that is set anyway is ignored.
    if (!components.hour)
        return std::pair{dateOf(*day), std::optional<std::string>{}};
    icaltimetype time = icaltime_null_time();
    time.year = static_cast<int>(day->year());
    time.month = static_cast<int>(day->month());
    time.day = static_cast<int>(day->day());
    // Values out of range are pulled to the nearest valid one instead of failing: hour 24 becomes
    // 23, minute 75 becomes 59.
    time.hour = static_cast<int>(std::clamp<std::int64_t>(*components.hour, 0, 23));
    time.minute = static_cast<int>(std::clamp<std::int64_t>(components.minute.value_or(0), 0, 59));
    time.second = static_cast<int>(std::clamp<std::int64_t>(components.second.value_or(0), 0, 59));
    // Components without a zone are tied to the calendar's zone by name, unlike an event without a
    // zone, which wallTime writes as floating.
    const PlatformTimeZone zone = components.timeZone ? *components.timeZone : calendar.timeZone();
    if (isUtcZone(zone)) {
        time.zone = icaltimezone_get_utc_timezone();
        return std::pair{time, std::optional<std::string>{}};
    }
    // The libical time itself stays without a zone; setTime writes the name as the TZID parameter.
    return std::pair{time, std::optional<std::string>{zone.identifier()}};
}

} // namespace

// MARK: Events

EventRecord::Attendee readAttendee(icalproperty* property, const std::vector<std::string>& userAddresses)
{
    // Serves both ATTENDEE and ORGANIZER. Parameters that are missing, or have values not listed
    // in the switches, leave the defaults of the Attendee type in place.
    EventRecord::Attendee attendee;
    const char* value = icalproperty_get_value_as_string(property);
    if (value != nullptr) {
        const std::string_view text(value);
        // The scheme may be in any case, and its 7 characters are cut off. A value with another
        // scheme gives no email, so such a person is not matched to the user either.
        if (startsWithIgnoringAsciiCase(text, "mailto:"))
            attendee.email = std::string(text.substr(7));
    }
    if (icalparameter* cn = icalproperty_get_first_parameter(property, ICAL_CN_PARAMETER))
        if (const char* name = icalparameter_get_cn(cn))
            attendee.name = std::string(name);
    if (attendee.email) {
        // Just this side is put in lower case, so the entries of userAddresses must already be
        // lower case to match.
        const std::string address = lowerAscii(*attendee.email);
        attendee.isCurrentUser = std::find(userAddresses.begin(), userAddresses.end(), address) != userAddresses.end();
    }
    using Status = DayItem::ParticipationStatus;
    if (icalparameter* parameter = icalproperty_get_first_parameter(property, ICAL_PARTSTAT_PARAMETER)) {
        switch (icalparameter_get_partstat(parameter)) {
        case ICAL_PARTSTAT_NEEDSACTION:
            attendee.status = Status::pending;
            break;
        case ICAL_PARTSTAT_ACCEPTED:
            attendee.status = Status::accepted;
            break;
        case ICAL_PARTSTAT_DECLINED:
            attendee.status = Status::declined;
            break;
        case ICAL_PARTSTAT_TENTATIVE:
            attendee.status = Status::tentative;
            break;
        case ICAL_PARTSTAT_DELEGATED:
            attendee.status = Status::delegated;
            break;
        case ICAL_PARTSTAT_COMPLETED:
            attendee.status = Status::completed;
            break;
        case ICAL_PARTSTAT_INPROCESS:
            attendee.status = Status::inProcess;
            break;
        default:
            break;
        }
    }
    using Role = EventRecord::Attendee::Role;
    if (icalparameter* parameter = icalproperty_get_first_parameter(property, ICAL_ROLE_PARAMETER)) {
        switch (icalparameter_get_role(parameter)) {
        case ICAL_ROLE_REQPARTICIPANT:
            attendee.role = Role::required;
            break;
        case ICAL_ROLE_OPTPARTICIPANT:
            attendee.role = Role::optional;
            break;
        case ICAL_ROLE_CHAIR:
            attendee.role = Role::chair;
            break;
        case ICAL_ROLE_NONPARTICIPANT:
            attendee.role = Role::nonParticipant;
            break;
        default:
            break;
        }
    }
    using Kind = EventRecord::Attendee::Kind;
    if (icalparameter* parameter = icalproperty_get_first_parameter(property, ICAL_CUTYPE_PARAMETER)) {
        switch (icalparameter_get_cutype(parameter)) {
        case ICAL_CUTYPE_INDIVIDUAL:
            attendee.kind = Kind::person;
            break;
        case ICAL_CUTYPE_ROOM:
            attendee.kind = Kind::room;
            break;
        case ICAL_CUTYPE_RESOURCE:
            attendee.kind = Kind::resource;
            break;
        case ICAL_CUTYPE_GROUP:
            attendee.kind = Kind::group;
            break;
        default:
            break;
        }
    }
    return attendee;
}

namespace {

// The end a DURATION gives: its weeks and days count on the wall clock, its
// hours, minutes and seconds exactly (an hour across the night the clocks go
// back is an hour, not the two a wall-clock sum would make).
icaltimetype endAfter(const icaltimetype& start, icaldurationtype duration, const PlatformCalendar& calendar)
{
    // A date has no clock, so no zone change can affect the sum and plain addition is enough.
    if (start.is_date)
        return icaltime_add(start, duration);
    icaldurationtype days = icaldurationtype_null_duration();
    // The sign belongs to the whole duration. It is copied to the day part here and applied to the
    // seconds below.
    days.is_neg = duration.is_neg;
    days.weeks = duration.weeks;
    days.days = duration.days;
    // Days first, then hours: for P1DT2H the wall clock moves one day, and 7200 seconds are added
    // to the instant found there.
    const icaltimetype nominal = icaltime_add(start, days);
    const std::int64_t exact =
        (std::int64_t{duration.hours} * 3600 + std::int64_t{duration.minutes} * 60 + std::int64_t{duration.seconds}) *
        (duration.is_neg ? -1 : 1);
    // For a start at 02:30 in the first pass of that Berlin hour, 00:30 UTC, and a duration of
    // PT1H, the sum is 01:30 UTC. It saturates, so a huge duration cannot overflow.
    const std::int64_t seconds = saturatingAdd(wholeSecondsSince1970(instantOf(nominal, calendar)), exact);
    // The end is given in UTC, since a wall time in the repeated hour could not say which pass is
    // meant.
    return icaltime_from_timet_with_zone(static_cast<time_t>(seconds), 0, icaltimezone_get_utc_timezone());
}

} // namespace

// Fills the times, the zone and the alarm offsets of a record. A start passed in replaces the
// component's DTSTART. When it comes without an end, the component's DTEND and DURATION are not
// used, because they belong to the component's own start, and the record gets no length from them.
void readEventTimes(EventRecord& record, icalcomponent* component, const ReadContext& context,
                    const std::optional<icaltimetype>& start, const std::optional<icaltimetype>& end)
{
    const std::optional<icaltimetype> ownStart =
        start ? std::nullopt : timeProperty(component, ICAL_DTSTART_PROPERTY, &context);
    const std::optional<icaltimetype> startTime = start ? start : ownStart;
    std::optional<icaltimetype> endTime = end;
    if (!endTime && !start) {
        endTime = timeProperty(component, ICAL_DTEND_PROPERTY, &context);
        // DURATION counts just when there is no usable DTEND, and it needs the component's own
        // start to count from.
        if (!endTime && ownStart) {
            if (icalproperty* duration = icalcomponent_get_first_property(component, ICAL_DURATION_PROPERTY))
                endTime = endAfter(*ownStart, icalproperty_get_duration(duration), context.calendar);
        }
    }
    if (startTime) {
        record.isAllDay = startTime->is_date != 0;
        record.start = instantOf(*startTime, context.calendar);
        record.timeZone = zoneOf(*startTime);
    }
    // The instants follow the calendar's days, so an all-day event covers the same dates in
    // whatever zone the calendar has.
    if (record.isAllDay) {
        DayDate first = DayDate::containing(record.start, context.calendar);
        DayDate last = first;
        if (endTime && endTime->is_date) {
            // A DTEND date is the first day after the event: start 20260105 and end 20260107 give
            // 6 January as the last day. An end on or before the first day leaves an event of one
            // day.
            if (auto exclusive = DayDate::make(endTime->year, endTime->month, endTime->day))
                if (*exclusive > first)
                    last = exclusive->addingDays(-1);
        } else if (endTime) {
            // An all-day start may come with an end that has a time. One millisecond is taken off
            // so that an end at midnight does not pull in the day that begins there.
            const Instant endInstant = instantOf(*endTime, context.calendar);
            if (endInstant > record.start)
                last = DayDate::containing(addingMilliseconds(endInstant, -1), context.calendar);
        }
        // The end stays within the last day. applyEvent finds that day again from it and writes
        // the following day as DTEND, so a saved event keeps its dates.
        record.end = addingSeconds(last.endOfDay(context.calendar), std::int64_t{-1});
    } else {
        // An event without an end has no length, and an end before the start is moved up to the
        // start, so that the end is never the earlier of the two.
        record.end = endTime ? instantOf(*endTime, context.calendar) : record.start;
        if (record.end < record.start)
            record.end = record.start;
    }

    // Must follow the times above, as alarms that count from the end are converted with the
    // event's length.
    record.alarmOffsets = readAlarms(component, secondsBetween(record.start, record.end), false);
}

// Builds a record from a component. The optional start and end replace the component's times,
// while the texts, people and rule are read from the component in either case.
EventRecord readEvent(icalcomponent* component, const ReadContext& context, const std::optional<icaltimetype>& start,
                      const std::optional<icaltimetype>& end)
{
    EventRecord record;
    const char* uid = icalcomponent_get_uid(component);
    record.identifier = itemIdentifier(context.sourceUid, uid != nullptr ? uid : "");
    record.calendarIdentifier = context.sourceUid;
    record.title = optionalText(component, ICAL_SUMMARY_PROPERTY).value_or("");

    readEventTimes(record, component, context, start, end);
    record.location = optionalText(component, ICAL_LOCATION_PROPERTY);
    record.url = optionalText(component, ICAL_URL_PROPERTY);
    record.notes = optionalText(component, ICAL_DESCRIPTION_PROPERTY);
    record.recurrenceRule = firstRule(component, context.calendar);
    for (icalproperty* property = icalcomponent_get_first_property(component, ICAL_ATTENDEE_PROPERTY);
         property != nullptr; property = icalcomponent_get_next_property(component, ICAL_ATTENDEE_PROPERTY))
        record.attendees.push_back(readAttendee(property, context.userAddresses));
    if (icalproperty* organizer = icalcomponent_get_first_property(component, ICAL_ORGANIZER_PROPERTY))
        record.organizer = readAttendee(organizer, context.userAddresses);
    // An event without STATUS, or with one not listed here, keeps the record's default status.
    if (icalcomponent_get_first_property(component, ICAL_STATUS_PROPERTY) != nullptr) {
        switch (icalcomponent_get_status(component)) {
        case ICAL_STATUS_CONFIRMED:
            record.status = EventRecord::Status::confirmed;
            break;
        case ICAL_STATUS_TENTATIVE:
            record.status = EventRecord::Status::tentative;
            break;
        case ICAL_STATUS_CANCELLED:
            record.status = EventRecord::Status::canceled;
            break;
        default:
            break;
        }
    }
    // iCalendar treats an event without TRANSP as taking up time, so busy is the starting value
    // and just the two transparent values change it.
    record.availability = EventRecord::Availability::busy;
    if (icalproperty* transp = icalcomponent_get_first_property(component, ICAL_TRANSP_PROPERTY))
        if (icalproperty_get_transp(transp) == ICAL_TRANSP_TRANSPARENT ||
            icalproperty_get_transp(transp) == ICAL_TRANSP_TRANSPARENTNOCONFLICT)
            record.availability = EventRecord::Availability::free;
    // Set for components with a usable RECURRENCE-ID, which names the occurrence by its original
    // start even after it was moved to another time.
    if (auto recurrenceId = timeProperty(component, ICAL_RECURRENCEID_PROPERTY, &context))
        record.occurrenceDate = instantOf(*recurrenceId, context.calendar);
    if (auto modified = timeProperty(component, ICAL_LASTMODIFIED_PROPERTY, &context))
        record.lastModified = instantOf(*modified, context.calendar);
    return record;
}

namespace {

// The TZID of a time property and its zone, when it has one that resolves.
std::optional<std::pair<std::string, icaltimezone*>>
storedZone(icalcomponent* component, icalproperty_kind kind,
           const std::function<icaltimezone*(const char*)>& resolveZone)
{
    icalproperty* property = icalcomponent_get_first_property(component, kind);
    if (property == nullptr)
        return std::nullopt;
    icalparameter* parameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    const char* tzid = parameter != nullptr ? icalparameter_get_tzid(parameter) : nullptr;
    if (tzid == nullptr)
        return std::nullopt;
    // The same order as in propertyTime, so a time is written back in the zone it was read in.
    icaltimezone* zone = builtinZone(tzid);
    if (zone == nullptr && resolveZone)
        zone = resolveZone(tzid);
    if (zone == nullptr)
        return std::nullopt;
    // The name is returned as stored, so that the component's TZID can be written again without a
    // change.
    return std::pair{std::string(tzid), zone};
}

} // namespace

// Writes the difference between two records. With an earlier record, fields that are equal in both
// are left as the component has them, including details that the record cannot express. Without
// one, the component is treated as new and the record's values are written to it.
void applyEvent(const EventRecord& record, const std::optional<EventRecord>& before, icalcomponent* component,
                const PlatformCalendar& calendar, const std::function<icaltimezone*(const char*)>& resolveZone)
{
    if (!before || before->title != record.title)
        setText(component, ICAL_SUMMARY_PROPERTY, record.title);

    // Start, end, zone and the all-day flag are one group: a change in any of them rewrites
    // DTSTART and DTEND together, so the two do not end up with different types.
    const bool timesChanged = !before || before->start != record.start || before->end != record.end ||
                              before->isAllDay != record.isAllDay || before->timeZone != record.timeZone;
    if (timesChanged) {
        // The end is written as DTEND below, and iCalendar does not allow a DURATION beside it.
        removeAll(component, ICAL_DURATION_PROPERTY);
        if (record.isAllDay) {
            // The last day holds the last moment before the end, so an end
            // at the start of the next day and one at the last second of
            // the day name the same last day.
            const DayDate first = DayDate::containing(record.start, calendar);
            // For 5 January 00:00 to 7 January 00:00, the last moment falls on 6 January, and
            // DTEND becomes 20260107, the day after. An event without length, or with an end
            // before its start, covers its first day.
            DayDate last =
                record.end > record.start ? DayDate::containing(addingMilliseconds(record.end, -1), calendar) : first;
            if (last < first)
                last = first;
            setTime(component, ICAL_DTSTART_PROPERTY, dateOf(first), std::nullopt);
            setTime(component, ICAL_DTEND_PROPERTY, dateOf(last.addingDays(1)), std::nullopt);
        } else {
            const Instant end = std::max(record.end, record.start);
            const bool series = record.recurrenceRule.has_value();
            // The start of a series may stay inexact for the reason given at wallTime. The end
            // does not get that exception, not even in a series.
            auto [startTime, startZone] = wallTime(record.start, record.timeZone, calendar, !series);
            auto [endTime, endZone] = wallTime(end, record.timeZone, calendar);
            // A zone the store knows but the record cannot name (a calendar's
            // own VTIMEZONE) stays while the record keeps its zone.
            if (before && !before->isAllDay && before->timeZone == record.timeZone && !record.timeZone) {
                const auto keep = [&](icalproperty_kind kind, Instant instant, icaltimetype& time,
                                      std::optional<std::string>& tzid, bool exact) {
                    // A property without a TZID, or with one that resolves to no zone, leaves the
                    // time that wallTime made.
                    if (auto stored = storedZone(component, kind, resolveZone)) {
                        icaltimetype local = icaltime_from_timet_with_zone(
                            static_cast<time_t>(wholeSecondsSince1970(instant)), 0, stored->second);
                        // The zone is cleared because setTime writes it as the TZID parameter, and
                        // readsBackAs puts in its own.
                        local.zone = nullptr;
                        if (exact && !readsBackAs(local, stored->second, instant, calendar)) {
                            // The second pass of a repeated hour: in UTC, as above.
                            time = timeIn(instant, std::nullopt);
                            tzid.reset();
                            return;
                        }
                        time = local;
                        tzid = stored->first;
                    }
                };
                // Both calls must come before setTime, which removes the very properties whose
                // TZID is looked up here.
                keep(ICAL_DTSTART_PROPERTY, record.start, startTime, startZone, !series);
                keep(ICAL_DTEND_PROPERTY, end, endTime, endZone, true);
            }
            setTime(component, ICAL_DTSTART_PROPERTY, startTime, startZone);
            setTime(component, ICAL_DTEND_PROPERTY, endTime, endZone);
        }
    }

    if (!before || before->location != record.location)
        setText(component, ICAL_LOCATION_PROPERTY, record.location);
    if (!before || before->url != record.url)
        setText(component, ICAL_URL_PROPERTY, record.url);
    if (!before || before->notes != record.notes)
        setText(component, ICAL_DESCRIPTION_PROPERTY, record.notes);

    // An existing event gets its TRANSP replaced when the value changed, and notSupported leaves
    // it without one. A new event gets the line just for free, since a missing TRANSP already
    // means busy.
    if (before && before->availability != record.availability) {
        removeAll(component, ICAL_TRANSP_PROPERTY);
        if (record.availability == EventRecord::Availability::free)
            icalcomponent_add_property(component, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
        else if (record.availability != EventRecord::Availability::notSupported)
            icalcomponent_add_property(component, icalproperty_new_transp(ICAL_TRANSP_OPAQUE));
    } else if (!before && record.availability == EventRecord::Availability::free) {
        icalcomponent_add_property(component, icalproperty_new_transp(ICAL_TRANSP_TRANSPARENT));
    }

    if (!before || before->alarmOffsets != record.alarmOffsets)
        writeAlarms(component, record.alarmOffsets, record.title, false);

    // A switch between all-day and timed also rewrites an unchanged rule, because its UNTIL has to
    // have the same type as DTSTART. The first test also guards the later ones, which look into
    // the earlier record.
    const bool ruleChanged = !before || before->recurrenceRule != record.recurrenceRule ||
                             (record.recurrenceRule && before->isAllDay != record.isAllDay);
    if (ruleChanged) {
        // A rule that was taken away removes the extra and excluded dates as well. If there was no
        // rule before either, nothing is touched, so an event that repeats through RDATE alone
        // keeps its dates.
        if (record.recurrenceRule)
            writeRule(component, record.recurrenceRule, calendar, record.isAllDay);
        else if (before && before->recurrenceRule)
            removeRepetition(component);
    }
}

// Starts from the first property again after every removal, so no position in the list can go
// stale. Removing hands the property back to this code, which frees it; pointers to properties of
// this kind are invalid afterwards.
void removeAll(icalcomponent* component, icalproperty_kind kind)
{
    while (icalproperty* property = icalcomponent_get_first_property(component, kind)) {
        icalcomponent_remove_property(component, property);
        icalproperty_free(property);
    }
}

// Taking out the RRULE alone would not end the repetition, because RDATE lines add occurrences of
// their own. The exclusions go as well, as there is nothing left for them to exclude.
void removeRepetition(icalcomponent* component)
{
    removeAll(component, ICAL_RRULE_PROPERTY);
    removeAll(component, ICAL_RDATE_PROPERTY);
    removeAll(component, ICAL_EXRULE_PROPERTY);
    removeAll(component, ICAL_EXDATE_PROPERTY);
}

// The caller owns the new component and has to free it or hand it to a parent.
icalcomponent* newComponent(icalcomponent_kind kind, const std::string& uid)
{
    icalcomponent* component = icalcomponent_new(kind);
    icalcomponent_set_uid(component, uid.c_str());
    return component;
}

// MARK: Reminders

ReminderRecord readReminder(icalcomponent* component, const ReadContext& context)
{
    ReminderRecord record;
    const char* uid = icalcomponent_get_uid(component);
    record.identifier = itemIdentifier(context.sourceUid, uid != nullptr ? uid : "");
    record.calendarIdentifier = context.sourceUid;
    record.title = optionalText(component, ICAL_SUMMARY_PROPERTY).value_or("");
    record.notes = optionalText(component, ICAL_DESCRIPTION_PROPERTY);
    record.url = optionalText(component, ICAL_URL_PROPERTY);
    if (icalproperty* priority = icalcomponent_get_first_property(component, ICAL_PRIORITY_PROPERTY))
        record.priority = icalproperty_get_priority(priority);
    // Both times are kept as libical values as well, because the alarm conversion further down
    // needs the distance between them.
    const auto due = timeProperty(component, ICAL_DUE_PROPERTY, &context);
    const auto start = timeProperty(component, ICAL_DTSTART_PROPERTY, &context);
    if (due)
        record.dueDate = componentsOf(*due, context.calendar);
    if (start)
        record.startDate = componentsOf(*start, context.calendar);
    // A task counts as completed by its status or by a completion time, since either may be
    // present without the other. With the status alone the record is completed but has no
    // completion date.
    const bool statusCompleted = icalcomponent_get_first_property(component, ICAL_STATUS_PROPERTY) != nullptr &&
                                 icalcomponent_get_status(component) == ICAL_STATUS_COMPLETED;
    const auto completed = timeProperty(component, ICAL_COMPLETED_PROPERTY, &context);
    record.isCompleted = statusCompleted || completed.has_value();
    if (completed)
        record.completionDate = instantOf(*completed, context.calendar);
    record.recurrenceRule = firstRule(component, context.calendar);
    // Stays zero if the due time or the start is missing. An alarm that counts from the start then
    // keeps its number unchanged as an offset from the due time.
    double dueFromStart = 0;
    if (due && start)
        dueFromStart = secondsBetween(instantOf(*start, context.calendar), instantOf(*due, context.calendar));
    record.alarmOffsets = readAlarms(component, dueFromStart, true);
    if (auto modified = timeProperty(component, ICAL_LASTMODIFIED_PROPERTY, &context))
        record.lastModified = instantOf(*modified, context.calendar);
    return record;
}

// Works like applyEvent: equal fields are left alone if there is an earlier record, and the
// record's values are written if there is none.
void applyReminder(const ReminderRecord& record, const std::optional<ReminderRecord>& before, icalcomponent* component,
                   const PlatformCalendar& calendar)
{
    if (!before || before->title != record.title)
        setText(component, ICAL_SUMMARY_PROPERTY, record.title);
    if (!before || before->notes != record.notes)
        setText(component, ICAL_DESCRIPTION_PROPERTY, record.notes);
    if (!before || before->url != record.url)
        setText(component, ICAL_URL_PROPERTY, record.url);
    // Zero means no priority in iCalendar, so zero and below leave the property out. The scale
    // ends at 9, so 12 is written as 9.
    if (!before || before->priority != record.priority) {
        removeAll(component, ICAL_PRIORITY_PROPERTY);
        if (record.priority > 0)
            icalcomponent_add_property(component, icalproperty_new_priority(static_cast<int>(
                                                      std::clamp<std::int64_t>(record.priority, 0, 9))));
    }
    // The old property goes in every case. None, or components that make no valid date, therefore
    // leave the reminder without that time.
    const auto writeDate = [&](icalproperty_kind kind, const std::optional<CalendarDateComponents>& components) {
        removeAll(component, kind);
        if (!components)
            return;
        if (auto time = timeOfComponents(*components, calendar))
            setTime(component, kind, time->first, time->second);
    };
    if (!before || before->dueDate != record.dueDate)
        writeDate(ICAL_DUE_PROPERTY, record.dueDate);
    if (!before || before->startDate != record.startDate)
        writeDate(ICAL_DTSTART_PROPERTY, record.startDate);
    // The offsets count from the due time, which is what RELATED=END refers to in a task.
    if (!before || before->alarmOffsets != record.alarmOffsets)
        writeAlarms(component, record.alarmOffsets, record.title, true);
    // The type of the rule's UNTIL follows the due date here. Without a due date this is false,
    // and UNTIL is a date-time.
    const bool dateOnly = record.dueDate && !record.dueDate->hour;
    if (!before || before->recurrenceRule != record.recurrenceRule) {
        if (record.recurrenceRule)
            writeRule(component, record.recurrenceRule, calendar, dateOnly);
        else if (before && before->recurrenceRule)
            removeRepetition(component);
    }
    // A new completion date counts just while the reminder is completed and has one. A completed
    // record without a date therefore does not get a fresh time at each save.
    const bool completionChanged =
        !before || before->isCompleted != record.isCompleted ||
        (record.isCompleted && record.completionDate && before->completionDate != record.completionDate);
    if (completionChanged) {
        // The three properties describe one state and are replaced together, so a reopened task
        // does not keep an old completion time or a percentage.
        removeAll(component, ICAL_COMPLETED_PROPERTY);
        removeAll(component, ICAL_PERCENTCOMPLETE_PROPERTY);
        removeAll(component, ICAL_STATUS_PROPERTY);
        if (record.isCompleted) {
            // A reminder completed without a date gets the current time.
            const Instant when = record.completionDate.value_or(
                std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()));
            // iCalendar requires COMPLETED to be in UTC, so no zone is passed on.
            setTime(component, ICAL_COMPLETED_PROPERTY, timeIn(when, std::nullopt), std::nullopt);
            icalcomponent_add_property(component, icalproperty_new_percentcomplete(100));
            icalcomponent_add_property(component, icalproperty_new_status(ICAL_STATUS_COMPLETED));
        } else if (before) {
            // A reopened task states that it needs action. A new open reminder gets no status, and
            // readReminder takes that as not completed.
            icalcomponent_add_property(component, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
        }
    }
}

} // namespace vantrel::eds
