#include "EventService/Eds/EdsSeriesExpander.h"

#include "CalendarCore/Recurrence/RecurrenceExpander.h"
#include "CalendarCore/Time/DayRange.h"

#include <algorithm>
#include <limits>

namespace vantrel::eds {

namespace {

constexpr std::int64_t secondsPerDay = 86'400;
// In days.
constexpr std::int64_t maximumLength = 3'660;

// The values of a BY list, all of them within [low, high] and none zero.
bool allWithin(const short* values, int size, int low, int high)
{
    for (int i = 0; i < size && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        if (values[i] == 0 || values[i] < low || values[i] > high)
            return false;
    return true;
}

std::optional<DayDate> dayOf(const icaltimetype& time)
{
    return DayDate::make(time.year, time.month, time.day);
}

// Why libical would read the rule differently from RecurrenceRule, or none.
std::optional<std::string> unsupportedRule(const icalrecurrencetype& rule)
{
    if (rule.freq != ICAL_DAILY_RECURRENCE && rule.freq != ICAL_WEEKLY_RECURRENCE &&
        rule.freq != ICAL_MONTHLY_RECURRENCE && rule.freq != ICAL_YEARLY_RECURRENCE)
        return "a frequency other than daily, weekly, monthly or yearly";
    if (isSet(rule.by_second) || isSet(rule.by_minute) || isSet(rule.by_hour))
        return "BYHOUR, BYMINUTE or BYSECOND";
    if (rule.rscale != nullptr)
        return "RSCALE";
    if (rule.interval < 1)
        return "an interval below 1";
    if (rule.count < 0)
        return "a negative COUNT";
    if (rule.count > 0 && !icaltime_is_null_time(rule.until))
        return "both COUNT and UNTIL";
    for (int i = 0; i < ICAL_BY_DAY_SIZE && rule.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        const int weekday = static_cast<int>(icalrecurrencetype_day_day_of_week(rule.by_day[i]));
        const int position = icalrecurrencetype_day_position(rule.by_day[i]);
        if (weekday < 1 || weekday > 7 || position < -53 || position > 53)
            return "a BYDAY value out of range";
    }
    if (!allWithin(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE, -31, 31) ||
        !allWithin(rule.by_month, ICAL_BY_MONTH_SIZE, 1, 12) ||
        !allWithin(rule.by_week_no, ICAL_BY_WEEKNO_SIZE, -53, 53) ||
        !allWithin(rule.by_year_day, ICAL_BY_YEARDAY_SIZE, -366, 366) ||
        !allWithin(rule.by_set_pos, ICAL_BY_SETPOS_SIZE, -366, 366))
        return "a rule part out of range";
    return std::nullopt;
}

// Whether a zone keeps daylight-saving time in any of the years (their
// January and July offsets differ).
bool changesOffset(const icaltimezone* zone, std::int64_t firstYear, std::int64_t lastYear)
{
    auto* native = const_cast<icaltimezone*>(zone);
    if (native == nullptr || native == icaltimezone_get_utc_timezone())
        return false;
    for (std::int64_t year = firstYear; year <= lastYear; ++year) {
        icaltimetype january = icaltime_null_time();
        january.year = static_cast<int>(year);
        january.month = 1;
        january.day = 15;
        january.hour = 12;
        icaltimetype july = january;
        july.month = 7;
        int daylight = 0;
        if (icaltimezone_get_utc_offset(native, &january, &daylight) !=
            icaltimezone_get_utc_offset(native, &july, &daylight))
            return true;
    }
    return false;
}

// The periods a rule walks from its start to a day, roughly (from below).
std::int64_t periodsUntil(const RecurrenceRule& rule, DayDate start, DayDate day)
{
    const std::int64_t days = day.julianDay() - start.julianDay();
    switch (rule.frequency) {
    case RecurrenceRule::Frequency::daily:
        return days;
    case RecurrenceRule::Frequency::weekly:
        return days / 7;
    case RecurrenceRule::Frequency::monthly:
        return days / 28;
    case RecurrenceRule::Frequency::yearly:
        return days / 365;
    }
    return days;
}

// Whether the rule gives its start day itself, rather than the start being
// an occurrence only because it is the start: the rule expanded from a start
// whole steps earlier (so the periods line up and the day-derived defaults
// stay the same) holds the day.
bool startMatches(const RecurrenceRule& rule, DayDate start)
{
    RecurrenceRule open = rule;
    open.end = RecurrenceRule::End::never();
    const std::int64_t step = rule.effectiveInterval();
    std::optional<DayDate> earlier;
    switch (rule.frequency) {
    case RecurrenceRule::Frequency::daily:
        earlier = start.addingDays(-step);
        break;
    case RecurrenceRule::Frequency::weekly:
        earlier = start.addingDays(-7 * step);
        break;
    case RecurrenceRule::Frequency::monthly:
        for (std::int64_t k = 1; k <= 12 && !earlier; ++k) {
            const std::int64_t months = start.year() * 12 + (start.month() - 1) - k * step;
            earlier = DayDate::make(months / 12, months % 12 + 1, start.day());
        }
        break;
    case RecurrenceRule::Frequency::yearly:
        for (std::int64_t k = 1; k <= 4 && !earlier; ++k)
            earlier = DayDate::make(start.year() - k * step, start.month(), start.day());
        break;
    }
    if (!earlier || *earlier >= start)
        return true;
    const auto found = RecurrenceExpander::occurrences(open, *earlier, DayRange{start, start}, 1);
    return !found.empty();
}

} // namespace

std::variant<SeriesExpander, std::string> SeriesExpander::make(icalcomponent* master, const ReadContext& context)
{
    if (icalcomponent_get_first_property(master, ICAL_RDATE_PROPERTY) != nullptr)
        return std::string("RDATE");
    if (icalcomponent_get_first_property(master, ICAL_EXRULE_PROPERTY) != nullptr)
        return std::string("EXRULE");
    icalproperty* ruleProperty = icalcomponent_get_first_property(master, ICAL_RRULE_PROPERTY);
    if (ruleProperty == nullptr)
        return std::string("no RRULE");
    if (icalcomponent_get_next_property(master, ICAL_RRULE_PROPERTY) != nullptr)
        return std::string("more than one RRULE");
    const icalrecurrencetype raw = icalproperty_get_rrule(ruleProperty);
    if (auto reason = unsupportedRule(raw))
        return std::move(*reason);

    icalproperty* startProperty = icalcomponent_get_first_property(master, ICAL_DTSTART_PROPERTY);
    const auto start = timeProperty(master, ICAL_DTSTART_PROPERTY, &context);
    if (startProperty == nullptr || !start)
        return std::string("no DTSTART");
    if (lostItsZone(startProperty, *start))
        return std::string("an unknown TZID on DTSTART");
    const auto startDay = dayOf(*start);
    if (!startDay)
        return std::string("a DTSTART out of range");

    // EDS reads floating times in the calendar's zone and gives their
    // instances that zone.
    icaltimezone* const calendarZone = builtinZone(context.calendar.timeZone().identifier());
    const auto inZone = [calendarZone](icaltimetype time) {
        if (isFloating(time))
            time.zone = calendarZone;
        return time;
    };
    if (isFloating(*start) && calendarZone == nullptr)
        return std::string("a floating start in a zone libical does not know");

    SeriesExpander expander;
    expander.start_ = inZone(*start);
    expander.startDay_ = *startDay;
    expander.kind_ = start->is_date ? Kind::date : Kind::zoned;
    const Kind kind = expander.kind_;
    const bool floating = isFloating(*start);

    // The length, as EDS measures it: whole days between dates; else the
    // seconds that pass from DTSTART to DTEND (or to DTSTART plus DURATION on
    // the wall clock), which each instance then adds to its start on the wall
    // clock.
    std::optional<icaltimetype> end;
    if (icalproperty* endProperty = icalcomponent_get_first_property(master, ICAL_DTEND_PROPERTY)) {
        end = timeProperty(master, ICAL_DTEND_PROPERTY, &context);
        if (!end)
            return std::string("an unreadable DTEND");
        if (lostItsZone(endProperty, *end))
            return std::string("an unknown TZID on DTEND");
        if ((end->is_date != 0) != (kind == Kind::date) || isFloating(*end) != floating)
            return std::string("a DTEND of another kind than DTSTART");
        end = inZone(*end);
    } else if (icalproperty* durationProperty = icalcomponent_get_first_property(master, ICAL_DURATION_PROPERTY)) {
        const icaldurationtype duration = icalproperty_get_duration(durationProperty);
        if (kind == Kind::date && icaldurationtype_as_int(duration) % secondsPerDay != 0)
            return std::string("a DURATION of part days on an all-day series");
        const int seconds = icaldurationtype_as_int(duration);
        end = expander.start_;
        if (kind == Kind::date)
            icaltime_adjust(&*end, static_cast<int>(seconds / secondsPerDay), 0, 0, 0);
        else
            icaltime_adjust(&*end, 0, 0, 0, seconds);
    }
    if (end) {
        if (kind == Kind::date) {
            const auto endDay = dayOf(*end);
            if (!endDay)
                return std::string("a DTEND out of range");
            expander.length_ = std::max<std::int64_t>(endDay->julianDay() - startDay->julianDay(), 0);
        } else {
            // libical's own reading, as EDS's: it takes a time in the hour
            // the clocks go back at its second occurrence and moves one in
            // the hour they skip back, where instantOf follows iCalendar.
            const auto seconds = [](icaltimetype time) {
                icaltimezone* zone = const_cast<icaltimezone*>(time.zone);
                time.zone = nullptr;
                return static_cast<std::int64_t>(icaltime_as_timet_with_zone(time, zone));
            };
            expander.length_ = std::max<std::int64_t>(seconds(*end) - seconds(expander.start_), 0);
        }
    }

    if (expander.length_ > maximumLength * (kind == Kind::date ? 1 : secondsPerDay))
        return std::string("a length of more than ten years");

    expander.rule_ = readRule(raw, context.calendar);
    if (!expander.rule_.isValid())
        return std::string("rule parts the frequency does not allow");
    // UNTIL, read exactly: a date for dates, else an instant whose day in
    // DTSTART's zone bounds the days and whose time cuts the last one.
    if (!icaltime_is_null_time(raw.until)) {
        icaltimetype until = raw.until;
        if ((until.is_date != 0) != (kind == Kind::date))
            return std::string("an UNTIL of another kind than DTSTART");
        if (kind == Kind::date) {
            const auto day = dayOf(until);
            if (!day)
                return std::string("an UNTIL out of range");
            expander.rule_.end = RecurrenceRule::End::until(*day);
        } else {
            if (!icaltime_is_utc(until) && until.zone == nullptr)
                return std::string("a floating UNTIL");
            expander.untilInstant_ = instantOf(until, context.calendar);
            const icaltimetype wall = icaltime_convert_to_zone(until, const_cast<icaltimezone*>(expander.start_.zone));
            const auto day = dayOf(wall);
            if (!day)
                return std::string("an UNTIL out of range");
            expander.rule_.end = RecurrenceRule::End::until(*day);
        }
    }

    for (icalproperty* property = icalcomponent_get_first_property(master, ICAL_EXDATE_PROPERTY); property != nullptr;
         property = icalcomponent_get_next_property(master, ICAL_EXDATE_PROPERTY)) {
        if (icalproperty_get_value(property) == nullptr)
            return std::string("an unreadable EXDATE");
        const icaltimetype removed = propertyTime(property, &context);
        if (icaltime_is_null_time(removed) || !icaltime_is_valid_time(removed))
            return std::string("an unreadable EXDATE");
        if (lostItsZone(property, removed))
            return std::string("an unknown TZID on an EXDATE");
        if ((removed.is_date != 0) != (kind == Kind::date) || isFloating(removed) != floating)
            return std::string("an EXDATE of another kind than DTSTART");
        if (kind == Kind::zoned) {
            expander.removed_.push_back(wholeSecondsSince1970(instantOf(inZone(removed), context.calendar)));
        } else {
            const auto removedDay = dayOf(removed);
            if (!removedDay)
                return std::string("an EXDATE out of range");
            expander.removed_.push_back(removedDay->julianDay());
        }
    }
    std::sort(expander.removed_.begin(), expander.removed_.end());

    // A start the rule itself does not give is an extra instance, as an RDATE
    // would be: COUNT counts the rule's own instances only.
    if (const auto count = expander.rule_.end.countValue(); count && !startMatches(expander.rule_, *startDay))
        expander.rule_.end = RecurrenceRule::End::count(*count + 1);
    return expander;
}

std::optional<std::vector<SeriesExpander::Instance>> SeriesExpander::instances(Instant from, Instant to,
                                                                               const PlatformCalendar& calendar) const
{
    std::vector<Instance> result;
    if (to < from)
        return result;
    // Days in the calendar's zone, widened by a day on each side for any
    // other zone, and before the window by the length for those that began
    // earlier and still run.
    const std::int64_t lengthDays = kind_ == Kind::date ? length_ : (length_ + secondsPerDay - 1) / secondsPerDay;
    const DayDate first = DayDate::containing(from, calendar).addingDays(-(lengthDays + 2));
    const DayDate last = DayDate::containing(to, calendar).addingDays(2);
    if (rule_.end.countValue() &&
        periodsUntil(rule_, startDay_, last) > RecurrenceExpander::maximumPeriods - rule_.effectiveInterval() - 2)
        return std::nullopt;
    // The year before too: an instance moved by a change there moves the next one.
    if (kind_ == Kind::zoned && start_.hour < 4 && changesOffset(start_.zone, first.year() - 1, last.year()))
        return std::nullopt;
    const std::int64_t limit = last.julianDay() - first.julianDay() + 2;
    const auto days = RecurrenceExpander::occurrences(rule_, startDay_, DayRange{first, last}, limit);
    result.reserve(days.size());
    for (const DayDate& day : days) {
        icaltimetype start = start_;
        start.year = static_cast<int>(day.year());
        start.month = static_cast<int>(day.month());
        start.day = static_cast<int>(day.day());
        icaltimetype end = start;
        switch (kind_) {
        case Kind::date:
            if (std::binary_search(removed_.begin(), removed_.end(), day.julianDay()))
                continue;
            icaltime_adjust(&end, static_cast<int>(length_), 0, 0, 0);
            break;
        case Kind::zoned: {
            const Instant at = instantOf(start, calendar);
            if (untilInstant_ && at > *untilInstant_ && day != startDay_)
                continue;
            if (std::binary_search(removed_.begin(), removed_.end(), wholeSecondsSince1970(at)))
                continue;
            icaltime_adjust(&end, 0, 0, 0, static_cast<int>(length_));
            break;
        }
        }
        result.emplace_back(start, end);
    }
    return result;
}

} // namespace vantrel::eds
