#include "EventService/Eds/EdsSeriesCut.h"

#include "CalendarCore/Recurrence/RecurrenceExpander.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/DayRange.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vantrel::eds {

namespace {

// The instant a date property (EXDATE, RDATE) names: its date or time, or
// the start of its period, in its own zone; none when unreadable.
std::optional<Instant> namedInstant(icalproperty* property, const ReadContext& context)
{
    icalvalue* value = icalproperty_get_value(property);
    if (value == nullptr)
        return std::nullopt;
    icaltimetype time = icaltime_null_time();
    switch (icalvalue_isa(value)) {
    case ICAL_DATETIMEPERIOD_VALUE: {
        const icaldatetimeperiodtype both = icalvalue_get_datetimeperiod(value);
        time = icaltime_is_null_time(both.time) ? both.period.start : both.time;
        break;
    }
    case ICAL_PERIOD_VALUE:
        time = icalvalue_get_period(value).start;
        break;
    case ICAL_DATE_VALUE:
    case ICAL_DATETIME_VALUE:
        time = icalvalue_get_datetime(value);
        break;
    default:
        return std::nullopt;
    }
    if (icaltime_is_null_time(time) || !icaltime_is_valid_time(time))
        return std::nullopt;
    if (!time.is_date && !icaltime_is_utc(time))
        if (icalparameter* tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER))
            if (const char* name = icalparameter_get_tzid(tzid)) {
                icaltimezone* zone = context.resolveZone ? context.resolveZone(name) : nullptr;
                time.zone = zone != nullptr ? zone : builtinZone(name);
            }
    return instantOf(time, context.calendar);
}

// An UNTIL moved by `seconds` (a date by the whole days `days`), in the form
// it has: a date, a time in UTC, or a floating wall time.
icaltimetype movedUntil(const icaltimetype& until, std::int64_t seconds, std::int64_t days,
                        const PlatformCalendar& calendar)
{
    if (until.is_date)
        return dateOf(untilDay(until, calendar).addingDays(days));
    const Instant moved = addingSeconds(instantOf(until, calendar), seconds);
    if (icaltime_is_utc(until))
        return timeIn(moved, PlatformTimeZone::utc());
    return floatingTime(moved, calendar.timeZone());
}

// Whether a rule with a DATE-TIME UNTIL ends the series moved by `seconds`
// at the same occurrence without moving its UNTIL: the rule repeats at most
// once a day at the start's time of day, the move is less than a day, and
// the start's time of day on the UNTIL's day comes before the UNTIL both
// before and after the move, or after it both times. (The UNTIL of a
// series that repeats at 09:00 until 23:59:59 stays when it moves to
// 10:00, so the last day the user sees stays.)
bool untilHoldsForTheMove(const icalrecurrencetype& rule, const icaltimetype& start, std::int64_t seconds,
                          const PlatformCalendar& calendar)
{
    if (rule.freq < ICAL_DAILY_RECURRENCE || isSet(rule.by_hour) || isSet(rule.by_minute) || isSet(rule.by_second) ||
        seconds <= -86'400 || seconds >= 86'400)
        return false;
    icaltimetype lastDay = rule.until;
    if (start.zone != nullptr)
        lastDay = icaltime_convert_to_zone(rule.until, const_cast<icaltimezone*>(start.zone));
    lastDay.hour = start.hour;
    lastDay.minute = start.minute;
    lastDay.second = start.second;
    const Instant before = instantOf(lastDay, calendar);
    const Instant until = instantOf(rule.until, calendar);
    return (before <= until) == (addingSeconds(before, seconds) <= until);
}

} // namespace

std::optional<int> SeriesCut::instancesBefore(const icalrecurrencetype& rule, const icaltimetype& start, Instant date,
                                              const PlatformCalendar& calendar)
{
    icalrecur_iterator* walk = icalrecur_iterator_new(rule, start);
    if (walk == nullptr)
        return 0;
    int earlier = 0;
    icaltimetype at = icalrecur_iterator_next(walk);
    for (; !icaltime_is_null_time(at) && instantOf(at, calendar) < date; at = icalrecur_iterator_next(walk))
        ++earlier;
    icalrecur_iterator_free(walk);
    if (icaltime_is_null_time(at))
        return std::nullopt;
    return earlier;
}

bool SeriesCut::untilEndsBefore(const icalrecurrencetype& rule, Instant date, const PlatformCalendar& calendar)
{
    if (icaltime_is_null_time(rule.until))
        return false;
    const Instant limit = rule.until.is_date ? untilDay(rule.until, calendar).addingDays(1).startOfDay(calendar)
                                             : instantOf(rule.until, calendar);
    return limit <= date;
}

void SeriesCut::endBefore(icalcomponent* master, Instant date, const ReadContext& context)
{
    const PlatformCalendar& calendar = context.calendar;
    const auto start = timeProperty(master, ICAL_DTSTART_PROPERTY, &context);
    const Instant last = addingSeconds(date, std::int64_t{-1});
    icaltimetype until = timeIn(last, PlatformTimeZone::utc());
    if (start && start->is_date)
        until = dateOf(DayDate::containing(date, calendar).addingDays(-1));
    else if (start && isFloating(*start))
        until = floatingTime(last, calendar.timeZone());
    for (icalproperty* property = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY); property != nullptr;
         property = icalcomponent_get_next_property(master, ICAL_RRULE_PROPERTY)) {
        icalrecurrencetype rule = icalproperty_get_rrule(property);
        if (rule.count > 0) {
            const auto earlier = start ? instancesBefore(rule, *start, date, calendar) : std::optional<int>(0);
            if (!earlier)
                continue;
            if (*earlier > 0) {
                rule.count = *earlier;
            } else {
                rule.count = 0;
                rule.until = until;
            }
        } else if (untilEndsBefore(rule, date, calendar)) {
            continue;
        } else {
            rule.until = until;
        }
        icalproperty_set_rrule(property, rule);
        // The end EDS worked out for the COUNT it had.
        icalproperty_remove_parameter_by_name(property, "X-EVOLUTION-ENDDATE");
    }
    std::vector<icalproperty*> later;
    for (const icalproperty_kind kind : {ICAL_EXDATE_PROPERTY, ICAL_RDATE_PROPERTY})
        for (icalproperty* property = icalcomponent_get_first_property(master, kind); property != nullptr;
             property = icalcomponent_get_next_property(master, kind))
            if (const auto named = namedInstant(property, context); named && *named >= date)
                later.push_back(property);
    for (icalproperty* property : later) {
        icalcomponent_remove_property(master, property);
        icalproperty_free(property);
    }
}

void SeriesCut::carryRules(icalcomponent* master, icalcomponent* series, Instant date, const ReadContext& context)
{
    const PlatformCalendar& calendar = context.calendar;
    const auto start = timeProperty(master, ICAL_DTSTART_PROPERTY, &context);
    const auto seriesStart = timeProperty(series, ICAL_DTSTART_PROPERTY, &context);
    // How far the new series' start moved from the occurrence.
    const Instant movedTo = seriesStart ? instantOf(*seriesStart, calendar) : date;
    const std::int64_t seconds = wholeSecondsSince1970(movedTo) - wholeSecondsSince1970(date);
    const std::int64_t days =
        DayDate::containing(movedTo, calendar).julianDay() - DayDate::containing(date, calendar).julianDay();
    removeAll(series, ICAL_RRULE_PROPERTY);
    for (icalproperty* property = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY); property != nullptr;
         property = icalcomponent_get_next_property(master, ICAL_RRULE_PROPERTY)) {
        icalrecurrencetype rule = icalproperty_get_rrule(property);
        bool changed = false;
        if (rule.count > 0 && start) {
            const auto earlier = instancesBefore(rule, *start, date, calendar);
            if (!earlier)
                continue; // its COUNT ended it before
            if (*earlier > 0) {
                rule.count = std::max(rule.count - *earlier, 1);
                changed = true;
            }
        } else if (untilEndsBefore(rule, date, calendar)) {
            continue;
        }
        if (!icaltime_is_null_time(rule.until) &&
            (rule.until.is_date ? days != 0
                                : seconds != 0 && !(start && untilHoldsForTheMove(rule, *start, seconds, calendar)))) {
            rule.until = movedUntil(rule.until, seconds, days, calendar);
            changed = true;
        }
        icalproperty* carried = icalproperty_new_clone(property);
        if (changed)
            icalproperty_set_rrule(carried, rule);
        // The end EDS worked out for a COUNT, the start of the last
        // occurrence, is the new series' too unless its start moved.
        if (seconds != 0)
            icalproperty_remove_parameter_by_name(carried, "X-EVOLUTION-ENDDATE");
        icalcomponent_add_property(series, carried);
    }
}

RecurrenceRule SeriesCut::ruleGoingOnFrom(RecurrenceRule rule, Instant seriesStart, Instant date,
                                          const PlatformCalendar& calendar)
{
    if (rule.unread)
        return rule;
    if (auto count = rule.end.countValue()) {
        const DayDate firstDay = DayDate::containing(seriesStart, calendar);
        const DayDate dateDay = DayDate::containing(date, calendar);
        std::int64_t earlier = 0;
        if (auto range = DayRange::make(firstDay, dateDay.addingDays(-1)))
            earlier = static_cast<std::int64_t>(RecurrenceExpander::occurrences(rule, firstDay, *range, *count).size());
        rule.end = RecurrenceRule::End::count(std::max<std::int64_t>(*count - earlier, 1));
    }
    return rule;
}

} // namespace vantrel::eds
