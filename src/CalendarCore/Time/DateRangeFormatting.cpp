/*
 * Turns instants and days into localized text through ICU, keeping the costly ICU objects in
 * process-wide caches. A call builds a key from the locale, the calendar settings and the request;
 * GuardedCache finds or creates the object for it, and formatting then runs under that object's
 * own lock. Skeletons first go through bestPattern, which asks ICU for the locale's pattern. The
 * range and relative-day functions choose skeletons on top of this and join two single strings
 * where an interval cannot be formatted. When ICU supplies no formatter, format, formatPattern and
 * styledString return an empty string.
 */
#include "CalendarCore/Time/DateRangeFormatting.h"

#include <map>
#include <memory>
#include <mutex>

#include <unicode/calendar.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtitvfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>

#include "CalendarCore/Time/IcuText.h"

namespace vantrel {
namespace {

constexpr std::string_view rangeSeparator = " \u2013 ";
constexpr std::size_t cacheLimit = 256;

// Cached formatters carry a calendar with its time zone and week rules, so calendars that differ
// in one of these must not share an entry. The 0x1F separator keeps neighbouring ids from running
// together.
std::string calendarKey(const PlatformCalendar& c)
{
    return c.localeId() + '\x1f' + c.calendarSystem() + '\x1f' + c.timeZoneId() + '\x1f' +
           std::to_string(c.firstWeekday()) + std::to_string(c.minimumDaysInFirstWeek());
}

// ICU objects that are not re-entrant, each used under its own lock.
template <typename T>
struct Guarded {
    std::mutex lock;
    // Set before the entry is handed out and not replaced later, so callers may test it for null
    // without taking `lock`.
    std::unique_ptr<T> object;
};

template <typename T>
class GuardedCache {
public:
    template <typename Make>
    std::shared_ptr<Guarded<T>> get(const std::string& key, Make&& make)
    {
        // `make` runs under this lock, so threads asking for the same key build the object once.
        // It must not call get() on the same cache, since std::mutex is not recursive; a
        // formatter's `make` may reach generators(), which is a different cache.
        std::lock_guard guard(lock_);
        if (auto it = entries_.find(key); it != entries_.end())
            return it->second;
        // No order of use is recorded, so the whole map goes once it holds 256 entries, not just
        // the oldest one.
        if (entries_.size() >= cacheLimit)
            entries_.clear(); // entries in use stay alive through their shared_ptr
        auto entry = std::make_shared<Guarded<T>>();
        entry->object = make();
        // An entry with a null object is stored too, so a failed creation is not tried again until
        // the map is cleared.
        entries_.emplace(key, entry);
        return entry;
    }

private:
    std::mutex lock_;
    std::map<std::string, std::shared_ptr<Guarded<T>>> entries_;
};

GuardedCache<icu::DateTimePatternGenerator>& generators()
{
    static GuardedCache<icu::DateTimePatternGenerator> cache;
    return cache;
}
GuardedCache<icu::DateFormat>& formatters()
{
    static GuardedCache<icu::DateFormat> cache;
    return cache;
}
GuardedCache<icu::DateIntervalFormat>& intervalFormatters()
{
    static GuardedCache<icu::DateIntervalFormat> cache;
    return cache;
}
GuardedCache<icu::NumberFormat>& numberFormatters()
{
    static GuardedCache<icu::NumberFormat> cache;
    return cache;
}
GuardedCache<std::vector<std::string>>& weekdayNames()
{
    static GuardedCache<std::vector<std::string>> cache;
    return cache;
}

// Best pattern for a skeleton in the calendar's locale; empty when ICU has none.
icu::UnicodeString bestPattern(const PlatformCalendar& calendar, std::string_view skeleton)
{
    // Patterns do not depend on the time zone or the week rules, so the key leaves them out and
    // more calendars share a generator.
    auto entry = generators().get(calendar.localeId() + '\x1f' + calendar.calendarSystem(), [&] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(calendar.icuLocale(), status));
        if (U_FAILURE(status))
            generator.reset();
        return generator;
    });
    if (!entry->object)
        return {};
    // getBestPattern is not a const method, so even this lookup needs the entry's lock.
    std::lock_guard guard(entry->lock);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString pattern = entry->object->getBestPattern(toUnicode(skeleton), status);
    if (U_FAILURE(status))
        return {};
    return pattern;
}

// Formats `at` with the formatter stored under `cacheKey`, calling `make` only when there is none
// yet. The key must cover everything that `make` and `calendar` put into the formatter, or a later
// call would get one built for other settings.
template <typename Make>
std::string formatWith(const PlatformCalendar& calendar, const std::string& cacheKey, Make&& make, Instant at)
{
    auto entry = formatters().get(cacheKey, [&] {
        std::unique_ptr<icu::DateFormat> format = make();
        // adoptCalendar takes ownership, hence release(). Without this step the formatter would
        // keep the calendar ICU gave it, with the default time zone.
        if (format)
            format->adoptCalendar(calendar.makeIcuCalendar().release());
        return format;
    });
    if (!entry->object)
        return {};
    std::lock_guard guard(entry->lock);
    icu::UnicodeString out;
    entry->object->format(toUDate(at), out);
    return toUtf8(out);
}

} // namespace

const DateRangeFormatting::RelativeDayLabels DateRangeFormatting::RelativeDayLabels::english{"Today", "Tomorrow",
                                                                                             "Yesterday"};

// The given locale and time zone take precedence over those of `calendar`; withLocale is skipped
// when the ids already match.
DateRangeFormatting::DateRangeFormatting(std::string_view localeId, const PlatformTimeZone& timeZone,
                                         const PlatformCalendar& calendar)
    : locale_(localeId), timeZone_(timeZone),
      calendar_(calendar.localeId() == localeId ? calendar.withTimeZone(timeZone)
                                                : calendar.withLocale(localeId).withTimeZone(timeZone))
{}

std::string DateRangeFormatting::numberString(std::int64_t number) const
{
    auto entry = numberFormatters().get(locale_, [&] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::NumberFormat> format(
            icu::NumberFormat::createInstance(PlatformCalendar::gregorianLocale(locale_), status));
        if (U_FAILURE(status))
            format.reset();
        if (format)
            format->setGroupingUsed(false);
        return format;
    });
    // Plain ASCII digits stand in when ICU has no number format for the locale.
    if (!entry->object)
        return std::to_string(number);
    std::lock_guard guard(entry->lock);
    icu::UnicodeString out;
    entry->object->format(static_cast<int64_t>(number), out);
    return toUtf8(out);
}

std::string DateRangeFormatting::patternForSkeleton(std::string_view skeleton) const
{
    return toUtf8(bestPattern(calendar_, skeleton));
}

namespace {

std::unique_ptr<icu::DateFormat> patternFormat(const PlatformCalendar& calendar, const icu::UnicodeString& pattern)
{
    // bestPattern reports failure as an empty pattern. Returning null here makes formatWith answer
    // with an empty string.
    if (pattern.isEmpty())
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, calendar.icuLocale(), status);
    if (U_FAILURE(status))
        return nullptr;
    return format;
}

icu::DateFormat::EStyle icuStyle(DateRangeFormatting::Style style)
{
    switch (style) {
    case DateRangeFormatting::Style::none:
        return icu::DateFormat::kNone;
    case DateRangeFormatting::Style::shortStyle:
        return icu::DateFormat::kShort;
    case DateRangeFormatting::Style::mediumStyle:
        return icu::DateFormat::kMedium;
    case DateRangeFormatting::Style::longStyle:
        return icu::DateFormat::kLong;
    case DateRangeFormatting::Style::fullStyle:
        return icu::DateFormat::kFull;
    }
    return icu::DateFormat::kNone;
}

} // namespace

std::string DateRangeFormatting::format(Instant at, std::string_view skeleton) const
{
    // The letter keeps the users of formatters() apart: S for skeletons, P for patterns, T for
    // styles. Otherwise the skeleton "jm" and the literal pattern "jm" would share an entry
    // although they mean different things.
    const std::string key = calendarKey(calendar_) + "\x1fS" + std::string(skeleton);
    return formatWith(
        calendar_, key, [&] { return patternFormat(calendar_, bestPattern(calendar_, skeleton)); }, at);
}

std::string DateRangeFormatting::formatPattern(Instant at, std::string_view pattern) const
{
    const std::string key = calendarKey(calendar_) + "\x1fP" + std::string(pattern);
    return formatWith(
        calendar_, key, [&] { return patternFormat(calendar_, toUnicode(pattern)); }, at);
}

std::string DateRangeFormatting::styledString(Instant at, Style dateStyle, Style timeStyle) const
{
    if (dateStyle == Style::none && timeStyle == Style::none)
        return {};
    const std::string key = calendarKey(calendar_) + "\x1fT" + std::to_string(static_cast<int>(dateStyle)) +
                            std::to_string(static_cast<int>(timeStyle));
    return formatWith(
        calendar_, key,
        [&] {
            return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateTimeInstance(
                icuStyle(dateStyle), icuStyle(timeStyle), calendar_.icuLocale()));
        },
        at);
}

bool DateRangeFormatting::uses12HourClock() const
{
    const icu::UnicodeString pattern = bestPattern(calendar_, "j");
    // The hour field decides, not a day-period letter: skip quoted literals and
    // look for the first hour letter.
    bool quoted = false;
    // "h a" answers true at its "h" and "HH" answers false at its first "H". A doubled quote flips
    // `quoted` twice and so leaves it unchanged. An empty pattern falls through to false.
    for (int32_t i = 0; i < pattern.length(); ++i) {
        const char16_t c = pattern.charAt(i);
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        if (c == u'h' || c == u'K')
            return true;
        if (c == u'H' || c == u'k')
            return false;
    }
    return false;
}

bool DateRangeFormatting::sameDay(Instant a, Instant b) const
{
    const auto x = calendar_.components(a), y = calendar_.components(b);
    if (!x || !y)
        return false;
    // The era counts because year numbers can restart with a new one, and the leap flag because a
    // lunisolar calendar can have two months with the same number in one year.
    return x->era == y->era && x->year == y->year && x->month == y->month && x->isLeapMonth == y->isLeapMonth &&
           x->day == y->day;
}

std::string DateRangeFormatting::timeString(Instant at, bool dropWholeHourMinutes) const
{
    const auto parts = calendar_.components(at);
    // Minutes are dropped only on a 12-hour clock, where the day period still marks the text as a
    // time: "3 PM", but "15:00" on a 24-hour clock. Seconds are not looked at, so 15:00:30 counts
    // as a whole hour.
    if (dropWholeHourMinutes && parts && parts->minute == 0 && uses12HourClock())
        return format(at, "j");
    return format(at, "jm");
}

std::string DateRangeFormatting::intervalString(Instant from, Instant to, std::string_view skeleton) const
{
    const std::string key = calendarKey(calendar_) + "\x1fI" + std::string(skeleton);
    auto entry = intervalFormatters().get(key, [&] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateIntervalFormat> format(
            icu::DateIntervalFormat::createInstance(toUnicode(skeleton), calendar_.icuLocale(), status));
        if (U_FAILURE(status))
            return std::unique_ptr<icu::DateIntervalFormat>();
        // The interval format starts out with the default time zone; without this line both ends
        // would be shown in that zone.
        format->setTimeZone(timeZone_.icuZone());
        return format;
    });
    if (!entry->object)
        return {};
    std::lock_guard guard(entry->lock);
    icu::UnicodeString out;
    icu::FieldPosition position;
    UErrorCode status = U_ZERO_ERROR;
    icu::DateInterval interval(toUDate(from), toUDate(to));
    entry->object->format(&interval, out, position, status);
    if (U_FAILURE(status))
        return {};
    return toUtf8(out);
}

std::string DateRangeFormatting::timeRangeString(Instant start, Instant end) const
{
    // Within one day ICU can merge shared parts, as in "3:00 – 4:30 PM". Across days the two ends
    // are formatted separately and the end gets its weekday, so a range past midnight does not
    // look as if it ran backwards. Unreadable date components also lead to the second form.
    if (sameDay(start, end)) {
        std::string text = intervalString(start, end, "jm");
        if (!text.empty())
            return text;
        return format(start, "jm") + std::string(rangeSeparator) + format(end, "jm");
    }
    return timeString(start, true) + std::string(rangeSeparator) + format(end, "EEEjm");
}

std::string DateRangeFormatting::shortDateString(DayDate day, DayDate today) const
{
    // Noon stands for the day because it lies well away from midnight, where a clock change could
    // move the instant into a neighbouring day. The year is shown only when it differs from
    // today's.
    return format(day.noon(calendar_), day.year() == today.year() ? "EEEdMMM" : "EEEdMMMy");
}

std::string DateRangeFormatting::longDateString(DayDate day) const
{
    return format(day.noon(calendar_), "dMMMMy");
}

std::string DateRangeFormatting::monthTitle(DayDate day) const
{
    return format(day.noon(calendar_), "yMMMM");
}

std::string DateRangeFormatting::relativeDayName(DayDate day, DayDate today, const RelativeDayLabels& labels) const
{
    // Positive means after `today`. A bare weekday name is used for 2 to 6 days ahead; at 7 it
    // would be the same name as today's, so from there on, and for days before yesterday, the date
    // is given.
    const std::int64_t d = today.daysTo(day);
    if (d == -1)
        return labels.yesterday;
    if (d == 0)
        return labels.today;
    if (d == 1)
        return labels.tomorrow;
    if (d >= 2 && d <= 6)
        return format(day.noon(calendar_), "EEEE");
    return shortDateString(day, today);
}

std::string DateRangeFormatting::dateRangeString(DayDate first, DayDate last, DayDate today) const
{
    if (first == last)
        return shortDateString(first, today);
    // Both ends must lie in today's year to leave it out. With today in 2025, 30 December 2024 to
    // 2 January 2025 is shown with years.
    const bool thisYear = first.year() == today.year() && last.year() == today.year();
    std::string text = intervalString(first.noon(calendar_), last.noon(calendar_), thisYear ? "dMMM" : "dMMMy");
    if (!text.empty())
        return text;
    return shortDateString(first, today) + std::string(rangeSeparator) + shortDateString(last, today);
}

std::vector<std::string> DateRangeFormatting::weekdaySymbols(Weekday startingFrom, bool narrow) const
{
    return weekdaySymbols(startingFrom, narrow ? WeekdayWidth::narrow : WeekdayWidth::abbreviated);
}

std::vector<std::string> DateRangeFormatting::weekdaySymbols(Weekday startingFrom, WeekdayWidth width) const
{
    icu::DateFormatSymbols::DtWidthType icuWidth = icu::DateFormatSymbols::ABBREVIATED;
    char widthKey = 'A';
    switch (width) {
    case WeekdayWidth::abbreviated:
        break;
    case WeekdayWidth::shortened:
        icuWidth = icu::DateFormatSymbols::SHORT;
        widthKey = 'S';
        break;
    case WeekdayWidth::narrow:
        icuWidth = icu::DateFormatSymbols::NARROW;
        widthKey = 'N';
        break;
    }
    // The first weekday is not in the key: the cache holds the names in ICU's order, and each call
    // arranges its own copy.
    const std::string key = locale_ + '\x1f' + calendar_.calendarSystem() + '\x1f' + widthKey;
    auto entry = weekdayNames().get(key, [&] {
        auto names = std::make_unique<std::vector<std::string>>();
        UErrorCode status = U_ZERO_ERROR;
        icu::DateFormatSymbols symbols(calendar_.icuLocale(), status);
        if (U_FAILURE(status))
            return names;
        int32_t count = 0;
        const icu::UnicodeString* list = symbols.getWeekdays(count, icu::DateFormatSymbols::STANDALONE, icuWidth);
        // ICU lists them from index 1 (Sunday); index 0 is unused.
        if (list && count == 8) {
            for (int32_t i = 1; i < 8; ++i)
                names->push_back(toUtf8(list[i]));
        }
        return names;
    });
    // Read without the entry's lock for that reason. `entry` keeps the list alive even if the
    // cache is cleared meanwhile.
    const std::vector<std::string>& names = *entry->object; // never changed after creation
    // The list stays empty when ICU fails or gives an unexpected count, and the caller then gets
    // an empty result, not a partial week.
    if (names.size() != 7)
        return {};
    std::vector<std::string> out;
    out.reserve(7);
    // names[0] is Sunday, since the loop above starts at ICU's index 1, so weekdayPosition has to
    // count from Sunday as 0.
    for (Weekday w : orderedWeekdays(startingFrom))
        out.push_back(names[static_cast<std::size_t>(weekdayPosition(w))]);
    return out;
}

} // namespace vantrel
