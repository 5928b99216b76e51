/*
 * Turns one typed line into an event's start, end and labels. parse sends one scan and one set of
 * findings through a fixed series of claim passes, then resolve settles those findings against
 * `now` in the calendar's zone. A relative start wins over a time of day, a time over a bare day,
 * and a line with none of them starts at the next whole hour. resolveTime and resolveEnd choose
 * morning or afternoon when no meridiem was typed. The state kept between calls is a mutex-guarded
 * cache of month and day order per locale.
 */
#include "CalendarCore/QuickEntry/QuickEntryParser.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>

#include "CalendarCore/QuickEntry/QuickEntryClaims.h"
#include "CalendarCore/Support/ModelHash.h"
#include "CalendarCore/Support/QuickEntryText.h"
#include "CalendarCore/Time/IcuText.h"

namespace vantrel {
namespace {

using TimeOfDay = QuickEntryReaders::TimeOfDay;

// The instant of a time of day on a day. Without a meridiem, hours 1...12
// are read as morning or afternoon: after `after` when one is given, else by
// the usual hours of the day (7...11 morning, 1...6 and 12 afternoon).
Instant resolveTime(const PlatformCalendar& calendar, const TimeOfDay& time, DayDate day, std::optional<Instant> after)
{
    int hour = time.hour;
    if (time.meridiem) {
        if (time.meridiem->isPM)
            hour = time.hour == 12 ? 12 : time.hour + 12;
        else
            hour = time.hour == 12 ? 0 : time.hour;
    } else if (time.hour >= 1 && time.hour <= 12) {
        const int morning = time.hour == 12 ? 0 : time.hour;
        const int afternoon = time.hour == 12 ? 12 : time.hour + 12;
        if (!after) {
            hour = (time.hour >= 7 && time.hour <= 11) ? morning : afternoon;
        } else if (time.hour == 12) {
            hour = 12;
        } else {
            // With `after` at 14:00, a bare 5 tries 05:00, which has passed, and then returns
            // 17:00. At 18:00 both have passed and 05:00 comes back, so the caller sees a start
            // that is not after now and can move the day.
            const Instant morningAt = day.date(calendar, std::nullopt, morning, time.minute);
            if (morningAt > *after)
                return morningAt;
            const Instant afternoonAt = day.date(calendar, std::nullopt, afternoon, time.minute);
            return afternoonAt > *after ? afternoonAt : morningAt;
        }
    }
    return day.date(calendar, std::nullopt, hour, time.minute);
}

// The instant of a range's end time on the start's day.
Instant resolveEnd(const PlatformCalendar& calendar, const TimeOfDay& endTime, Instant start)
{
    const DayDate day = DayDate::containing(start, calendar);
    // A bare end hour follows the start's half of the day: after 13:00, an end of 3 becomes 15:00.
    // After 10:00, an end of 2 is first 02:00, lies before the start, and moves to 14:00.
    if (!endTime.meridiem && endTime.hour >= 1 && endTime.hour <= 12) {
        const int startHour = calendar.components(start).value_or(DateComponents{}).hour;
        const int h = (endTime.hour < 12 && startHour >= 12) ? endTime.hour + 12 : endTime.hour;
        const Instant end = day.date(calendar, std::nullopt, h, endTime.minute);
        if (end <= start && h <= 11)
            return day.date(calendar, std::nullopt, h + 12, endTime.minute);
        return end;
    }
    return resolveTime(calendar, endTime, day, std::nullopt);
}

// Well inside the supported days whatever the zone's offset.
bool withinSupportedDays(Instant t)
{
    return t > addingSeconds(DayDate::minimum.utcMidnight(), std::int64_t{2 * 86400}) &&
           t < addingSeconds(DayDate::maximum.utcMidnight(), std::int64_t{-2 * 86400});
}

// The exclusive end of the last supported day.
Instant supportedEnd(const PlatformCalendar& calendar)
{
    return addingSeconds(DayDate::maximum.startOfDay(calendar), std::int64_t{86400});
}

DayDate dayForWeekday(DayDate today, Weekday weekday, QuickEntryWeekdayForm form)
{
    return today.next(weekday, form == QuickEntryWeekdayForm::onOrAfter);
}

ParsedEvent resolve(const QuickEntryScan& scan, const QuickEntryFindings& found, Instant now, DayDate today,
                    const QuickEntryParser::Options& options, const PlatformCalendar& calendar)
{
    ParsedEvent result;

    std::optional<DayDate> day = found.day;
    if (found.weekday)
        day = dayForWeekday(today, found.weekday->first, found.weekday->second);
    result.hasExplicitDate = day.has_value();

    enum class Shape { timed, allDay };
    Shape shape = Shape::timed;
    DayDate allDayFirst = today;
    Instant start = now;

    if (found.relativeStart) {
        // A grid of 60 or less, or NaN, means whole minutes. Rounding goes up: 1250 seconds on a
        // 300-second grid gives ceil(4.17) * 300 = 1500.
        const double rounding = options.relativeRounding > 60
                                    ? std::min(options.relativeRounding, QuickEntryReaders::maximumSeconds)
                                    : 60.0;
        const double t = secondsSince1970(now) + *found.relativeStart;
        start = instantFromSeconds(std::ceil(t / rounding) * rounding);
        result.hasExplicitTime = true;
    } else if (found.time && !found.isAllDay) {
        const DayDate d = day.value_or(today);
        // `now` is passed only for today; on another day both readings of a bare hour lie on the
        // same side of it, so the usual hours decide.
        start = resolveTime(calendar, *found.time, d, d == today ? std::optional<Instant>{now} : std::nullopt);
        // Without a typed day, a passed time moves to tomorrow and is resolved afresh: at 18:00 a
        // bare 5 first gives 05:00 today, then 17:00 tomorrow.
        if (!day && start <= now) {
            start = resolveTime(calendar, *found.time, today.addingDays(1), std::nullopt);
        } else if (found.weekday && found.weekday->second == QuickEntryWeekdayForm::onOrAfter && d == today &&
                   start <= now) {
            start = resolveTime(calendar, *found.time, today.addingDays(7), std::nullopt);
        }
        result.hasExplicitTime = true;
    } else if (day) {
        shape = Shape::allDay;
        allDayFirst = *day;
    } else {
        start = QuickEntryParser::nextWholeHour(now, calendar);
        // The day comes from the next whole hour, so an all-day entry typed at 23:30 without a
        // date falls on tomorrow.
        if (found.isAllDay) {
            shape = Shape::allDay;
            allDayFirst = DayDate::containing(start, calendar);
        }
    }

    if (shape == Shape::timed) {
        // Huge relative starts and lengths stop at the ends of the supported days.
        if (!withinSupportedDays(start))
            start = std::clamp(start, DayDate::minimum.startOfDay(calendar),
                               addingSeconds(supportedEnd(calendar), std::int64_t{-1}));
        Instant end = start;
        // An end time belongs to a typed start time, so a relative start leaves it unused. It wins
        // over a separate duration.
        if (found.time && found.endTime && !found.relativeStart) {
            end = resolveEnd(calendar, *found.endTime, start);
            if (end <= start) {
                // "10pm-1am" first gives 01:00 on the start's own day, then 01:00 a day later.
                // Adding a calendar day rather than 86400 seconds keeps the clock time when the
                // clocks change in between.
                if (const auto later = calendar.adding(CalendarUnit::day, 1, end))
                    end = *later;
            }
            result.duration = secondsBetween(start, end);
            result.hasExplicitEnd = true;
        } else if (found.duration) {
            end = addingSeconds(start, *found.duration);
            result.duration = found.duration;
            result.hasExplicitEnd = true;
        } else {
            // The default length sets the end but not the duration or hasExplicitEnd, which report
            // what was typed.
            end = addingSeconds(start, QuickEntryReaders::clampSeconds(options.defaultDuration));
        }
        if (!withinSupportedDays(end)) {
            end = std::clamp(end, DayDate::minimum.startOfDay(calendar), supportedEnd(calendar));
            if (result.duration)
                result.duration = secondsBetween(start, end);
        }
        result.start = start;
        result.end = end;
        result.startDay = DayDate::containing(start, calendar);
        // The end is exclusive, so an event ending at midnight must not reach into the next day.
        // The max keeps a zero-length event at midnight from ending a day before it starts.
        result.endDay = std::max(DayDate::containing(addingSeconds(end, std::int64_t{-1}), calendar), result.startDay);
        result.isAllDay = false;
    } else {
        const DayDate last = std::max(found.endDay.value_or(allDayFirst), allDayFirst);
        result.start = allDayFirst.startOfDay(calendar);
        result.end = last.addingDays(1).startOfDay(calendar);
        result.startDay = allDayFirst;
        result.endDay = last;
        result.isAllDay = true;
        result.hasExplicitTime = false;
        result.duration = std::nullopt;
        result.hasExplicitEnd = found.endDay.has_value();
    }

    result.title = scan.title();
    result.calendarHint = found.calendarHint;
    result.location = found.location;
    result.alertOffset = found.alertOffset;
    result.tokens = scan.tokens;
    std::stable_sort(result.tokens.begin(), result.tokens.end(),
                     [](const ParsedEvent::Token& a, const ParsedEvent::Token& b) {
                         return a.range.lowerBound < b.range.lowerBound;
                     });
    return result;
}

} // namespace

QuickEntryParser::QuickEntryParser(PlatformCalendar calendar_, Options options_)
    : calendar(std::move(calendar_)), options(options_)
{}

Instant QuickEntryParser::nextWholeHour(Instant now, const PlatformCalendar& calendar)
{
    constexpr std::int64_t secondsPerHour = 3600;
    const auto parts = calendar.components(now);
    if (!parts)
        return addingSeconds(now, secondsPerHour);
    // The hour after the one the clock shows, as a wall-clock time...
    const DayDate day = DayDate::containing(now, calendar);
    // The hour is added as elapsed seconds, not as hour + 1: at 1:30, when the clocks skip from
    // 2:00 to 3:00, 1:00 plus 3600 seconds reads 3:00.
    Instant next = addingSeconds(day.date(calendar, std::nullopt, parts->hour, 0, 0), secondsPerHour);
    // ...unless that lies in the past: in the hour that repeats when clocks go
    // back, the hour's first reading lies an hour early, so the next whole hour
    // is counted from now itself.
    if (next <= now) {
        // At the second 1:30, the first 1:00 plus an hour is already past. Taking the 1,800,000 ms
        // into the hour off now gives the second 1:00, and one hour more gives 2:00.
        const std::int64_t intoHour =
            static_cast<std::int64_t>(parts->minute) * 60'000 + parts->second * 1000 + parts->millisecond;
        next = addingSeconds(addingMilliseconds(now, -intoHour), secondsPerHour);
    }
    return next;
}

std::optional<ParsedEvent> QuickEntryParser::parse(std::string_view text, Instant now) const
{
    if (QuickEntryText::trimWhiteSpace(text).empty())
        return std::nullopt;

    QuickEntryScan scan(text);
    const DayDate today = DayDate::containing(now, calendar);
    const QuickEntryDateContext context(today, options.monthFirstNumericDates, calendar.localeId());

    QuickEntryFindings found;
    // The order matters because a pass takes the words it recognises: the ranges run before the
    // single times and dates, which could otherwise claim one end of a range.
    QuickEntryClaims::claimCalendar(scan, found);
    QuickEntryClaims::claimAlerts(scan, found);
    QuickEntryClaims::claimAllDay(scan, found);
    QuickEntryClaims::claimDurations(scan, found);
    QuickEntryClaims::claimDateRanges(scan, found, context);
    QuickEntryClaims::claimTimeRanges(scan, found);
    QuickEntryClaims::claimTimes(scan, found);
    QuickEntryClaims::claimDates(scan, found, context);
    QuickEntryClaims::claimRelativeStarts(scan, found);
    QuickEntryClaims::claimLocation(scan, found);

    return resolve(scan, found, now, today, options, calendar);
}

bool QuickEntryParser::monthFirstNumericDates() const
{
    if (options.monthFirstNumericDates)
        return *options.monthFirstNumericDates;
    return localeWritesMonthFirst(calendar.localeId());
}

bool QuickEntryParser::localeWritesMonthFirst(std::string_view localeId)
{
    static std::mutex mutex;
    static std::unordered_map<std::string, bool> byLocale;
    // An empty id is cached under the default locale's name, so a later change of default gets its
    // own entry.
    std::string key(localeId);
    if (key.empty())
        key = icu::Locale::getDefault().getName();
    {
        // The lock is not held while ICU builds the pattern. Two threads may both work out the
        // same locale; emplace then keeps the first entry.
        std::lock_guard lock(mutex);
        if (const auto it = byLocale.find(key); it != byLocale.end())
            return it->second;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString pattern;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(PlatformCalendar::gregorianLocale(key), status));
    if (U_SUCCESS(status) && generator)
        pattern = generator->getBestPattern(icu::UnicodeString(u"Md"), status);
    if (U_FAILURE(status) || pattern.isEmpty())
        pattern = icu::UnicodeString(u"d/M");
    const int32_t month = pattern.indexOf(u'M');
    const int32_t day = pattern.indexOf(u'd');
    // "M/d" has the month at 0 and the day at 2, so it is month first; a pattern lacking either
    // letter counts as day first.
    const bool monthFirst = month >= 0 && day >= 0 && month < day;
    std::lock_guard lock(mutex);
    byLocale.emplace(std::move(key), monthFirst);
    return monthFirst;
}

} // namespace vantrel

std::size_t std::hash<vantrel::QuickEntryParser::Options>::operator()(
    const vantrel::QuickEntryParser::Options& options) const noexcept
{
    // The defaulted comparison picks up a new Options field by itself, but the hash covers it only
    // once it is added here.
    std::size_t seed = 0;
    vantrel::modelhash::addDouble(seed, options.defaultDuration);
    vantrel::modelhash::addDouble(seed, options.relativeRounding);
    vantrel::modelhash::addOptional(seed, options.monthFirstNumericDates);
    return seed;
}
