/*
 * Translates between libical's values and the calendar core's types: item identifiers, calendar
 * colours and kinds, time zones, times and recurrence rules. Times go through instantOf and
 * secondsOfWallTime on the way in and through timeIn, floatingTime or dateOf on the way out, with
 * platformZone and builtinZone matching zone names between the two sides. Rules are read by
 * readRule and written by makeRule, which share the conversion of the last day with the time
 * functions. The functions keep no state of their own. Input that cannot be read mostly gives an
 * empty result or a fixed fallback instead of an error.
 */
#include "EventService/Eds/EdsConversions.h"

#include "CalendarCore/Support/AsciiCase.h"
#include "CalendarCore/Support/Saturating.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/SystemZoneDatabase.h"
#include "CalendarCore/Time/WallTime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel::eds {

namespace {

constexpr std::string_view zonePrefix = "/freeassociation.sourceforge.net/";

// Reads one of libical's fixed arrays, which ends at the end mark or, when full, at its size.
std::vector<std::int64_t> readShorts(const short* values, int size)
{
    std::vector<std::int64_t> result;
    for (int i = 0; i < size && values[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i)
        result.push_back(values[i]);
    return result;
}

// Keeps one slot for the end mark, so at most `size - 1` values are written and the rest are
// dropped. Zero and values out of range are skipped without using a slot: with limits -31 and 31,
// the list 0, 15, 40, -1 becomes 15, -1, end mark.
void writeShorts(short* values, int size, const std::vector<std::int64_t>& list, std::int64_t low, std::int64_t high)
{
    int index = 0;
    for (std::int64_t value : list) {
        if (index >= size - 1)
            break;
        if (value == 0 || value < low || value > high)
            continue;
        values[index++] = static_cast<short>(value);
    }
    values[index] = ICAL_RECURRENCE_ARRAY_MAX;
}

} // namespace

std::string lowerAscii(std::string_view text)
{
    return asciiLowered(text);
}

// The libical zone of a TZID: a built-in one by location or by libical's
// own TZID form.
icaltimezone* builtinZone(std::string_view tzid)
{
    std::string name(tzid);
    if (name.empty())
        return nullptr;
    if (icaltimezone* zone = icaltimezone_get_builtin_timezone_from_tzid(name.c_str()))
        return zone;
    if (auto location = platformZone(name)) {
        // libical's own UTC object is returned for these names, because UTC is recognised
        // elsewhere by comparing the pointer, as in secondsOfWallTime.
        if (location->identifier() == "UTC" || location->identifier() == "GMT" || location->identifier() == "Etc/UTC")
            return icaltimezone_get_utc_timezone();
        return icaltimezone_get_builtin_timezone(location->identifier().c_str());
    }
    return icaltimezone_get_builtin_timezone(name.c_str());
}

// Goes by name, not by offset: a zone that merely happens to be at offset zero, such as
// Europe/London in winter, is not UTC here.
bool isUtcZone(const PlatformTimeZone& zone)
{
    const std::string& id = zone.identifier();
    return id == "UTC" || id == "GMT" || id == "Etc/UTC" || id == "Etc/GMT";
}

// A clock time without a zone, to be read in whatever zone the reader uses; dates and UTC times do
// not count.
bool isFloating(const icaltimetype& time)
{
    return !time.is_date && !icaltime_is_utc(time) && time.zone == nullptr;
}

// Tells a time that is floating by intent from one whose property names a TZID that was not
// resolved to a zone; the value alone looks the same for both.
bool lostItsZone(icalproperty* property, const icaltimetype& time)
{
    return isFloating(time) && icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER) != nullptr;
}

bool isSet(const short* values)
{
    return values[0] != ICAL_RECURRENCE_ARRAY_MAX;
}

// The wall clock of `zone` at that instant, with the zone then left out: 12:00 UTC in a zone two
// hours ahead becomes a plain 14:00. If the instant has no calendar fields, libical's null time is
// returned.
icaltimetype floatingTime(Instant instant, const PlatformTimeZone& zone)
{
    icaltimetype time = icaltime_null_time();
    if (auto parts = PlatformCalendar::gregorian(zone).components(instant)) {
        time.year = parts->year;
        time.month = parts->month;
        time.day = parts->day;
        time.hour = parts->hour;
        time.minute = parts->minute;
        time.second = parts->second;
    }
    time.is_date = 0;
    time.zone = nullptr;
    return time;
}

// MARK: Identifiers

std::string encodePart(std::string_view text)
{
    // The percent sign is escaped too, so decodePart can tell an escape from text that looks like
    // one: `a/b%2F` becomes `a%2Fb%252F`.
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '%':
            result += "%25";
            break;
        case '@':
            result += "%40";
            break;
        case '/':
            result += "%2F";
            break;
        default:
            result += c;
            break;
        }
    }
    return result;
}

// Undoes encodePart in a single pass and never looks at its own output again, so `%252F` gives
// `%2F` and not a slash. Any other sequence, such as `%41` or a percent sign at the end, is kept
// as it stands.
std::string decodePart(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const std::string_view code = text.substr(i + 1, 2);
            if (code == "25") {
                result += '%';
                // Skips the two digits; the loop's own step passes the percent sign.
                i += 2;
                continue;
            }
            if (code == "40") {
                result += '@';
                i += 2;
                continue;
            }
            if (code == "2F" || code == "2f") {
                result += '/';
                i += 2;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

// Slashes inside the parts are escaped, so the joined text holds exactly one, which
// splitItemIdentifier relies on.
std::string itemIdentifier(std::string_view sourceUid, std::string_view uid)
{
    return encodePart(sourceUid) + "/" + encodePart(uid);
}

// Accepts exactly one slash with text on both sides: `cal/a%2Fb` gives `cal` and `a/b`, while
// `cal`, `cal/` and `cal/a/b` give nothing. The split comes before decoding, or an escaped slash
// would count as a separator.
std::optional<std::pair<std::string, std::string>> splitItemIdentifier(std::string_view identifier)
{
    const std::size_t slash = identifier.find('/');
    if (slash == std::string_view::npos || identifier.find('/', slash + 1) != std::string_view::npos)
        return std::nullopt;
    std::string source = decodePart(identifier.substr(0, slash));
    std::string uid = decodePart(identifier.substr(slash + 1));
    if (source.empty() || uid.empty())
        return std::nullopt;
    return std::pair{std::move(source), std::move(uid)};
}

// MARK: Calendars

CalendarInfo::SourceKind sourceKindForBackend(std::string_view backendName)
{
    // Compared without regard to ASCII case; a backend not listed below becomes `unknown`.
    const std::string name = lowerAscii(backendName);
    if (name == "local")
        return CalendarInfo::SourceKind::local;
    if (name == "caldav" || name == "google" || name == "gtasks" || name == "webdav-notes")
        return CalendarInfo::SourceKind::calDAV;
    if (name == "ews" || name == "microsoft365" || name == "mapi")
        return CalendarInfo::SourceKind::exchange;
    if (name == "webcal" || name == "weather")
        return CalendarInfo::SourceKind::subscribed;
    if (name == "contacts")
        return CalendarInfo::SourceKind::birthdays;
    return CalendarInfo::SourceKind::unknown;
}

// Takes `#RRGGBB` and the short `#RGB`, whose digits are each doubled: `#f80` becomes `#FF8800`.
// Other forms, colour names included, give nothing.
std::optional<RGBAColor> colorFromSpec(std::string_view spec)
{
    if (spec.size() == 7 && spec[0] == '#') {
        return RGBAColor::fromHex(asciiUppered(spec));
    }
    if (spec.size() == 4 && spec[0] == '#') {
        std::string wide = "#";
        for (std::size_t i = 1; i < 4; ++i) {
            const char c = asciiUpper(spec[i]);
            wide += c;
            wide += c;
        }
        return RGBAColor::fromHex(wide);
    }
    return std::nullopt;
}

// MARK: Times

std::optional<PlatformTimeZone> platformZone(std::string_view tzid)
{
    // Strips libical's prefix and an optional `Tzfile/` after it, so a TZID ending in
    // `Tzfile/Europe/Berlin` is looked up as `Europe/Berlin`. A name without the prefix is looked
    // up unchanged.
    std::string_view name = tzid;
    if (name.starts_with(zonePrefix)) {
        name.remove_prefix(zonePrefix.size());
        if (name.starts_with("Tzfile/"))
            name.remove_prefix(7);
    }
    if (name.empty())
        return std::nullopt;
    return PlatformTimeZone::named(name);
}

std::optional<PlatformTimeZone> systemZoneOf(icaltimezone* zone)
{
    // Each answer copied before the next question: libical may load the
    // zone's component for the second and free the text of the first.
    std::vector<std::string> names;
    if (const char* location = icaltimezone_get_location(zone))
        names.emplace_back(location);
    if (const char* tzid = icaltimezone_get_tzid(zone))
        names.emplace_back(tzid);
    for (const std::string& name : names) {
        std::string_view id = name;
        if (id.starts_with(zonePrefix)) {
            id.remove_prefix(zonePrefix.size());
            if (id.starts_with("Tzfile/"))
                id.remove_prefix(7);
        }
        // Only a name the system's database knows counts. For any other zone the result is empty,
        // and secondsOfWallTime falls back to the offsets libical holds for it.
        if (SystemZoneDatabase::zone(id).zone)
            return PlatformTimeZone::named(id);
    }
    return std::nullopt;
}

// Dates and floating times have no zone. Otherwise the location is tried first and the TZID
// second, also when there is a location but the platform does not know it.
std::optional<PlatformTimeZone> zoneOf(const icaltimetype& time)
{
    if (time.is_date)
        return std::nullopt;
    if (icaltime_is_utc(time))
        return PlatformTimeZone::utc();
    if (time.zone == nullptr)
        return std::nullopt;
    auto* zone = const_cast<icaltimezone*>(time.zone);
    if (const char* location = icaltimezone_get_location(zone))
        if (auto found = platformZone(location))
            return found;
    if (const char* tzid = icaltimezone_get_tzid(zone))
        return platformZone(tzid);
    return std::nullopt;
}

// A date becomes the start of that day in the calendar, a floating time is read in the calendar's
// zone, and a time with a zone by that zone's rules. Fields that form no valid date or time fall
// back to the start of 1970 instead of failing.
Instant instantOf(const icaltimetype& time, const PlatformCalendar& calendar)
{
    if (time.is_date) {
        const auto day = DayDate::make(time.year, time.month, time.day);
        return (day ? *day : DayDate::containing(instantFromWholeSeconds(0), calendar)).startOfDay(calendar);
    }
    if (time.zone == nullptr) {
        auto local = PlatformCalendar::gregorian(calendar.timeZone())
                         .instant(time.year, time.month, time.day, time.hour, time.minute, time.second);
        return local.value_or(instantFromWholeSeconds(0));
    }
    return instantFromWholeSeconds(secondsOfWallTime(time, const_cast<icaltimezone*>(time.zone)));
}

std::int64_t secondsOfWallTime(const icaltimetype& time, icaltimezone* zone)
{
    // Without its zone the copy is counted by libical as plain fields, with no offset applied;
    // clearing `is_date` makes the clock fields count.
    icaltimetype bare = time;
    bare.zone = nullptr;
    bare.is_date = 0;
    // The fields counted as if they were UTC.
    const auto wall = static_cast<std::int64_t>(icaltime_as_timet(bare));
    if (zone == nullptr || zone == icaltimezone_get_utc_timezone())
        return wall;
    // A zone the system's database knows reads by the system's rules, as the
    // rest of the desktop reads it (libical's or the calendar's copy may be
    // older, or, for Etc/GMT-1, a zone at UTC).
    if (const auto system = systemZoneOf(zone)) {
        // The callback gives the zone's offset at a UTC moment, from which the instant behind the
        // wall time is found. Example: 14:00 on 1 January 1970 counts as 50400; with an offset of
        // 7200 the instant is 43200, which is 12:00 UTC.
        return instantOfWallTime(wall, [&system](std::int64_t at) {
            return static_cast<std::int64_t>(system->secondsFromGMT(instantFromWholeSeconds(at)));
        });
    }
    // Not libical's own reading: it takes a repeated time at its second
    // occurrence and moves a skipped one back. Only the zone's offsets are
    // taken from it, so a calendar's own zone definitions count as well.
    return instantOfWallTime(wall, [zone](std::int64_t at) {
        // Built in UTC because the offset function below expects a UTC time. `daylight` is only an
        // output it requires.
        icaltimetype moment =
            icaltime_from_timet_with_zone(static_cast<time_t>(at), 0, icaltimezone_get_utc_timezone());
        int daylight = 0;
        return static_cast<std::int64_t>(icaltimezone_get_utc_offset_of_utc_time(zone, &moment, &daylight));
    });
}

// A missing zone, or one libical does not know, gives the time in UTC: the instant stays right and
// only the zone it is written in differs. Fractions of a second are not kept.
icaltimetype timeIn(Instant instant, const std::optional<PlatformTimeZone>& zone)
{
    const std::int64_t seconds = wholeSecondsSince1970(instant);
    icaltimezone* libicalZone = icaltimezone_get_utc_timezone();
    if (zone && !isUtcZone(*zone))
        if (icaltimezone* found = builtinZone(zone->identifier()))
            libicalZone = found;
    return icaltime_from_timet_with_zone(static_cast<time_t>(seconds), 0, libicalZone);
}

icaltimetype dateOf(DayDate day)
{
    icaltimetype time = icaltime_null_date();
    time.year = static_cast<int>(day.year());
    time.month = static_cast<int>(day.month());
    time.day = static_cast<int>(day.day());
    time.is_date = 1;
    // As a date reads from text: libical's rule iterator walks a date whose
    // time fields are unset (-1) in steps of six days.
    time.hour = 0;
    time.minute = 0;
    time.second = 0;
    return time;
}

// MARK: Rules

namespace {

constexpr std::int64_t secondsPerWholeDay = 86'400;

// The period of a rule that repeats more often than daily, with its length in
// seconds; none for a day or longer.
std::optional<std::pair<RecurrenceRule::Unread::Period, std::int64_t>> periodWithin(icalrecurrencetype_frequency freq)
{
    using Period = RecurrenceRule::Unread::Period;
    // The lengths are in seconds, so readRule can turn such a period into whole days.
    switch (freq) {
    case ICAL_SECONDLY_RECURRENCE:
        return std::pair{Period::second, std::int64_t{1}};
    case ICAL_MINUTELY_RECURRENCE:
        return std::pair{Period::minute, std::int64_t{60}};
    case ICAL_HOURLY_RECURRENCE:
        return std::pair{Period::hour, std::int64_t{3600}};
    default:
        return std::nullopt;
    }
}

// A missing or empty RSCALE means the Gregorian calendar, as does its name in any letter case.
bool namesAnotherCalendar(const icalrecurrencetype& rule)
{
    return rule.rscale != nullptr && rule.rscale[0] != '\0' && lowerAscii(rule.rscale) != "gregorian";
}

} // namespace

std::string ruleText(const icalrecurrencetype& rule)
{
    // The `_r` form hands over memory the caller must free; freeing null does nothing.
    char* raw = icalrecurrencetype_as_string_r(const_cast<icalrecurrencetype*>(&rule));
    std::string text = raw != nullptr ? raw : "";
    free(raw);
    return text;
}

// A date is taken as written, with no zone involved. A time is placed in the calendar's zone
// first: 22:00 UTC on 30 June is already 1 July where the clock is two hours ahead.
DayDate untilDay(const icaltimetype& until, const PlatformCalendar& calendar)
{
    if (until.is_date)
        if (auto day = DayDate::make(until.year, until.month, until.day))
            return *day;
    return DayDate::containing(instantOf(until, calendar), calendar);
}

// The reverse of untilDay: a date for all-day items, else the second before the day's end, written
// in UTC. If the day ends at 22:00:00 UTC, the result is 21:59:59, which untilDay reads back as
// the same day.
icaltimetype untilTime(DayDate day, const PlatformCalendar& calendar, bool dateOnly)
{
    if (dateOnly)
        return dateOf(day);
    return icaltime_from_timet_with_zone(
        static_cast<time_t>(wholeSecondsSince1970(addingSeconds(day.endOfDay(calendar), std::int64_t{-1}))), 0,
        icaltimezone_get_utc_timezone());
}

RecurrenceRule readRule(const icalrecurrencetype& rule, const PlatformCalendar& calendar)
{
    using Frequency = RecurrenceRule::Frequency;
    // Stays daily for rules that repeat by hour, minute or second; their real period is recorded
    // in `unread` further down.
    Frequency frequency = Frequency::daily;
    switch (rule.freq) {
    case ICAL_WEEKLY_RECURRENCE:
        frequency = Frequency::weekly;
        break;
    case ICAL_MONTHLY_RECURRENCE:
        frequency = Frequency::monthly;
        break;
    case ICAL_YEARLY_RECURRENCE:
        frequency = Frequency::yearly;
        break;
    default:
        break;
    }
    Weekday firstWeekday = Weekday::monday;
    // The range check also guards the dereference, as only these values name a weekday. Anything
    // else keeps Monday.
    if (rule.week_start >= ICAL_SUNDAY_WEEKDAY && rule.week_start <= ICAL_SATURDAY_WEEKDAY)
        firstWeekday = *weekdayFromRaw(static_cast<int>(rule.week_start));
    std::vector<RecurrenceRule::WeekdayOccurrence> days;
    for (int i = 0; i < ICAL_BY_DAY_SIZE && rule.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        const int weekday = static_cast<int>(icalrecurrencetype_day_day_of_week(rule.by_day[i]));
        // An entry without a valid weekday is dropped. A position of 0 means every such weekday, 2
        // the second and -1 the last one.
        if (weekday < 1 || weekday > 7)
            continue;
        days.emplace_back(*weekdayFromRaw(weekday), icalrecurrencetype_day_position(rule.by_day[i]));
    }
    RecurrenceRule::End end = RecurrenceRule::End::never();
    // An end date takes precedence over a count, and a rule with neither never ends.
    if (!icaltime_is_null_time(rule.until)) {
        end = RecurrenceRule::End::until(untilDay(rule.until, calendar));
    } else if (rule.count > 0) {
        end = RecurrenceRule::End::count(rule.count);
    }
    RecurrenceRule read(
        frequency, rule.interval, firstWeekday, std::move(days), readShorts(rule.by_month_day, ICAL_BY_MONTHDAY_SIZE),
        readShorts(rule.by_month, ICAL_BY_MONTH_SIZE), readShorts(rule.by_week_no, ICAL_BY_WEEKNO_SIZE),
        readShorts(rule.by_year_day, ICAL_BY_YEARDAY_SIZE), readShorts(rule.by_set_pos, ICAL_BY_SETPOS_SIZE), end);

    // What the fields cannot hold, and the nearest rule of whole days they
    // hold instead.
    RecurrenceRule::Unread unread;
    // Taken before the filter, so that a month removed by it shows as a difference in size and
    // marks the rule as not fully read.
    const std::size_t monthCount = read.monthsOfTheYear.size();
    std::erase_if(read.monthsOfTheYear, [](std::int64_t month) { return month < 1 || month > 12; }); // leap months
    unread.hasOtherParts = isSet(rule.by_second) || isSet(rule.by_minute) || isSet(rule.by_hour) ||
                           namesAnotherCalendar(rule) || read.monthsOfTheYear.size() != monthCount;
    const auto period = periodWithin(rule.freq);
    if (period) {
        unread.period = period->first;
        unread.periodInterval = std::max<std::int64_t>(rule.interval, 1);
        // The period in whole days, rounded down but at least 1: every 36 hours is 129600 / 86400,
        // so 1 day; every 48 hours is 2 days; every 90 minutes gives 0 and becomes 1.
        read.interval = std::max<std::int64_t>(period->second * unread.periodInterval / secondsPerWholeDay, 1);
        if (!read.weeksOfTheYear.empty() || !read.daysOfTheYear.empty())
            unread.hasOtherParts = true;
        read.weeksOfTheYear.clear();
        read.daysOfTheYear.clear();
        for (auto& day : read.daysOfTheWeek) {
            if (day.ordinal != 0)
                unread.hasOtherParts = true;
            day.ordinal = 0;
        }
    }
    if (period || unread.hasOtherParts) {
        // libical's text of the whole rule is kept with it, since the fields alone no longer
        // describe it. A rule the fields hold completely leaves `read.unread` unset.
        unread.storedTexts = {ruleText(rule)};
        read.unread = std::move(unread);
    }
    return read;
}

// Writes only what the rule's fields hold and does not look at `unread`: a rule read from every 36
// hours comes out as daily with interval 1. Whoever must keep such a rule needs its stored text.
icalrecurrencetype makeRule(const RecurrenceRule& rule, const PlatformCalendar& calendar, bool dateOnly)
{
    icalrecurrencetype result;
    // Sets the arrays to their end marks and the week start to Monday, so parts not written below
    // count as absent.
    icalrecurrencetype_clear(&result);
    using Frequency = RecurrenceRule::Frequency;
    switch (rule.frequency) {
    case Frequency::daily:
        result.freq = ICAL_DAILY_RECURRENCE;
        break;
    case Frequency::weekly:
        result.freq = ICAL_WEEKLY_RECURRENCE;
        break;
    case Frequency::monthly:
        result.freq = ICAL_MONTHLY_RECURRENCE;
        break;
    case Frequency::yearly:
        result.freq = ICAL_YEARLY_RECURRENCE;
        break;
    }
    // libical keeps the interval in a short: 0 becomes 1 and 40000 becomes 32767 instead of
    // wrapping around.
    result.interval = static_cast<short>(std::clamp<std::int64_t>(rule.interval, 1, 32767));
    if (rule.firstWeekday != Weekday::monday)
        result.week_start = static_cast<icalrecurrencetype_weekday>(rawValue(rule.firstWeekday));
    int index = 0;
    for (const auto& day : rule.daysOfTheWeek) {
        // The last slot is kept for the end mark written after the loop.
        if (index >= ICAL_BY_DAY_SIZE - 1)
            break;
        if (day.ordinal < -53 || day.ordinal > 53)
            continue;
        // libical's encoding: (|position| * 8 + weekday), negated for a negative position.
        const int weekday = rawValue(day.weekday);
        const int position = static_cast<int>(day.ordinal);
        // The second Tuesday is 2 * 8 + 3 = 19, the last Friday is 1 * 8 + 6 = 14 negated to -14,
        // and a plain Monday is just 2. Weekdays count from Sunday as 1.
        const int magnitude = (position < 0 ? -position : position) * 8 + weekday;
        result.by_day[index++] = static_cast<short>(position < 0 ? -magnitude : magnitude);
    }
    result.by_day[index] = ICAL_RECURRENCE_ARRAY_MAX;
    writeShorts(result.by_month_day, ICAL_BY_MONTHDAY_SIZE, rule.daysOfTheMonth, -31, 31);
    writeShorts(result.by_month, ICAL_BY_MONTH_SIZE, rule.monthsOfTheYear, 1, 12);
    writeShorts(result.by_week_no, ICAL_BY_WEEKNO_SIZE, rule.weeksOfTheYear, -53, 53);
    writeShorts(result.by_year_day, ICAL_BY_YEARDAY_SIZE, rule.daysOfTheYear, -366, 366);
    writeShorts(result.by_set_pos, ICAL_BY_SETPOS_SIZE, rule.setPositions, -366, 366);
    if (auto count = rule.end.countValue()) {
        // At least 1, because a count of 0 means no count in libical and the rule would go on
        // without end.
        result.count = static_cast<int>(std::clamp<std::int64_t>(*count, 1, std::numeric_limits<int>::max()));
    } else if (auto until = rule.end.untilDay()) {
        result.until = untilTime(*until, calendar, dateOnly);
    }
    return result;
}

} // namespace vantrel::eds
