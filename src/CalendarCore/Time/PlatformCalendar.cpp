/*
 * Answers wall-clock and date questions from one ICU calendar that is configured once and then
 * left unchanged. build() makes that prototype from a locale, a zone and the caller's week
 * settings, and the finished Impl is shared by the copies of a value. Queries that must change a
 * calendar fetch this thread's clone through workingCalendar(), load it with an instant or with
 * fields, and read the result back. The with... methods hand back the same value or make a new
 * Impl, and the two static factories cache finished values behind a mutex. ICU failures in the
 * date queries come back as an empty optional.
 */
#include "CalendarCore/Time/PlatformCalendar.h"

#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include "CalendarCore/Support/Saturating.h"

namespace vantrel {

// Filled in by build() or withTimeZone() and then published as const. Nothing may write to it
// after that, because values on several threads read it without a lock.
struct PlatformCalendar::Impl {
    std::unique_ptr<icu::Calendar> prototype;
    std::string localeId;
    std::string system;
    PlatformTimeZone zone;
    // What the caller asked for, kept apart from the settings in force below, so withLocale() can
    // tell a chosen week start from one the old locale supplied. After withFirstWeekday(2) a new
    // locale keeps Monday; without it, the new locale's own first day is read.
    std::optional<int> explicitFirstWeekday;
    std::optional<int> explicitMinimumDays;
    int firstWeekday = 1;
    int minimumDays = 1;

    explicit Impl(PlatformTimeZone z) : zone(std::move(z)) {}
};

namespace {

// Days are reckoned in the Gregorian calendar, or in ISO 8601's variant of
// it when that is asked for: never in a calendar a locale brings.
const char* reckonedSystem(std::string_view requested)
{
    // The match is exact: "ISO8601" in capitals or an empty text gives "gregorian".
    return requested == "iso8601" ? "iso8601" : "gregorian";
}

// Setting the keyword replaces a calendar already named in the id, so "th_TH@calendar=buddhist"
// comes out as Gregorian. A failed status is dropped and the locale is returned as it stands.
icu::Locale localeWithCalendar(std::string_view localeId, std::string_view system)
{
    // The view need not end in a zero byte, which ICU's constructor needs, so the text is copied
    // first.
    icu::Locale locale(std::string(localeId).c_str());
    UErrorCode status = U_ZERO_ERROR;
    locale.setKeywordValue("calendar", reckonedSystem(system), status);
    return locale;
}

// Takes the locale's week rules from ICU, lays the explicit choices over them, then reads back
// what is in force. Callers check the ranges of both numbers before they get here.
std::shared_ptr<const PlatformCalendar::Impl> build(std::string_view localeId, const PlatformTimeZone& zone,
                                                    std::string_view system, std::optional<int> firstWeekday,
                                                    std::optional<int> minimumDays)
{
    auto impl = std::make_shared<PlatformCalendar::Impl>(zone);
    impl->localeId = std::string(localeId);
    impl->explicitFirstWeekday = firstWeekday;
    impl->explicitMinimumDays = minimumDays;

    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = localeWithCalendar(impl->localeId, system);
    // Only the ICU locale is swapped here; localeId still holds the text that was asked for.
    if (locale.isBogus())
        locale = localeWithCalendar("en_US_POSIX", system);
    impl->prototype.reset(icu::Calendar::createInstance(zone.icuZone(), locale, status));
    // The status is reset first because ICU does nothing when handed one that already failed. The
    // settings below are applied to this fallback as well.
    if (U_FAILURE(status) || !impl->prototype) {
        status = U_ZERO_ERROR;
        impl->prototype = std::make_unique<icu::GregorianCalendar>(zone.icuZone(), icu::Locale("en_US_POSIX"), status);
    }
    auto& cal = *impl->prototype;
    // Leniency lets out-of-range fields roll over into the larger ones instead of failing;
    // instant() relies on it.
    cal.setLenient(true);
    cal.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    // With clocks going from 02:00 to 03:00, a wall time of 02:30 becomes 03:30. startOfDay()
    // depends on both wall-time options when the change falls at midnight.
    cal.setSkippedWallTimeOption(UCAL_WALLTIME_LAST);
    if (firstWeekday)
        cal.setFirstDayOfWeek(static_cast<UCalendarDaysOfWeek>(*firstWeekday));
    if (minimumDays)
        cal.setMinimalDaysInFirstWeek(static_cast<uint8_t>(*minimumDays));
    // Read back after the setters above, so the stored numbers are those the prototype uses,
    // whether they came from the locale or from the caller.
    impl->system = cal.getType();
    impl->firstWeekday = static_cast<int>(cal.getFirstDayOfWeek());
    impl->minimumDays = static_cast<int>(cal.getMinimalDaysInFirstWeek());
    return impl;
}

// Field magnitudes beyond these are refused before they reach ICU, so no
// intermediate inside ICU can overflow (about a million years either way).
bool fieldsInReach(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour, std::int64_t minute,
                   std::int64_t second, std::int64_t millisecond)
{
    // Both ends are included: year 1,000,000 passes and 1,000,001 is refused. The limits lie below
    // 2,147,483,647, so the casts to int32_t in instant() lose nothing, even for the month after 1
    // is taken off.
    auto within = [](std::int64_t v, std::int64_t limit) { return v >= -limit && v <= limit; };
    return within(year, 1'000'000) && within(month, 12'000'000) && within(day, 365'000'000) &&
           within(hour, 100'000'000) && within(minute, 1'000'000'000) && within(second, 2'000'000'000) &&
           within(millisecond, 2'000'000'000);
}

// Each thread keeps its own clones of the prototypes it used last, so a
// query does not clone an ICU calendar every time. An entry holds its value's
// settings alive, so the same address always means the same settings; a
// clone is only ever used by its own thread, and every query sets the time
// or clears the fields before reading, so no state carries over from one
// query to the next.
class WorkingCalendars {
public:
    // Finds the settings by address, not by comparing them, so two equal values built separately
    // get separate clones. The returned calendar lives on the heap: moving entries about leaves
    // the reference good, and it ends when the entry is pushed out.
    icu::Calendar& calendar(const std::shared_ptr<const PlatformCalendar::Impl>& impl)
    {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            Entry& entry = entries_[i];
            // Slots not filled yet hold no calendar and are passed over.
            if (entry.impl.get() != impl.get() || !entry.calendar)
                continue;
            // A hit trades places with the front entry and the rest stay put, so the order follows
            // recent use only roughly.
            if (i != 0)
                std::swap(entries_[0], entry); // the most recent one is found first
            return *entries_[0].calendar;
        }
        // Not there: the least recently promoted entry makes room.
        Entry fresh{impl, std::unique_ptr<icu::Calendar>(impl->prototype->clone())};
        // Runs from the back so that no entry is overwritten before it has been moved on. With
        // eight slots, the content of slot 7 is dropped and slot 0 is left free for the new one.
        for (std::size_t i = entries_.size() - 1; i > 0; --i)
            entries_[i] = std::move(entries_[i - 1]);
        entries_[0] = std::move(fresh);
        return *entries_[0].calendar;
    }

private:
    struct Entry {
        std::shared_ptr<const PlatformCalendar::Impl> impl;
        std::unique_ptr<icu::Calendar> calendar;
    };
    std::array<Entry, 8> entries_;
};

icu::Calendar& workingCalendar(const std::shared_ptr<const PlatformCalendar::Impl>& impl)
{
    // Made at a thread's first query and destroyed when the thread ends. Until then it can keep up
    // to eight Impls alive after their last value is gone.
    thread_local WorkingCalendars calendars;
    return calendars.calendar(impl);
}

} // namespace

PlatformCalendar::PlatformCalendar(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}

PlatformCalendar::PlatformCalendar(std::string_view localeId, const PlatformTimeZone& zone,
                                   std::string_view calendarSystem)
    : impl_(build(localeId, zone, calendarSystem, std::nullopt, std::nullopt))
{}

PlatformCalendar PlatformCalendar::current()
{
    // Asked for by every read of the store and every model: while the default
    // locale and zone stay the same, one value (values are immutable) serves
    // every caller, so the thousands of records of a read do not each make
    // and keep an ICU calendar of their own.
    static std::mutex lock;
    static std::optional<PlatformCalendar> last;
    // Both defaults are read anew at each call, so a changed locale or zone is noticed at the next
    // call and replaces the kept value.
    const std::string localeId = icu::Locale::getDefault().getName();
    const PlatformTimeZone zone = PlatformTimeZone::current();
    {
        std::lock_guard guard(lock);
        if (last && last->impl_->localeId == localeId && last->impl_->zone == zone)
            return *last;
    }
    // Built without holding the lock, since loading locale data is slow. Two threads may both get
    // here; the later one's value is kept, and both results are usable.
    PlatformCalendar made(localeId, zone);
    std::lock_guard guard(lock);
    last = made;
    return made;
}

PlatformCalendar PlatformCalendar::gregorian(const PlatformTimeZone& zone)
{
    // Values are immutable, so one per zone can be shared by every caller.
    static std::mutex lock;
    static std::unordered_map<std::string, PlatformCalendar> cache;
    // Loaded once; the other zones are derived from it by cloning, which avoids loading the locale
    // again.
    static const PlatformCalendar base("en_US_POSIX", PlatformTimeZone::utc(), "gregorian");
    std::lock_guard guard(lock);
    if (auto it = cache.find(zone.identifier()); it != cache.end())
        return it->second;
    PlatformCalendar made = base.withTimeZone(zone);
    // Bounds the cache: it grows to 513 entries, and the next new zone empties it first. Values
    // already handed out stay good because they share ownership of their Impl.
    if (cache.size() > 512)
        cache.clear();
    cache.emplace(zone.identifier(), made);
    return made;
}

const std::string& PlatformCalendar::localeId() const noexcept
{
    return impl_->localeId;
}
const std::string& PlatformCalendar::calendarSystem() const noexcept
{
    return impl_->system;
}
const PlatformTimeZone& PlatformCalendar::timeZone() const noexcept
{
    return impl_->zone;
}
int PlatformCalendar::firstWeekday() const noexcept
{
    return impl_->firstWeekday;
}
int PlatformCalendar::minimumDaysInFirstWeek() const noexcept
{
    return impl_->minimumDays;
}

PlatformCalendar PlatformCalendar::withTimeZone(const PlatformTimeZone& zone) const
{
    if (zone == impl_->zone)
        return *this;
    // Only the zone changes: a clone of the prototype is much cheaper than
    // loading the locale's calendar data again.
    auto impl = std::make_shared<Impl>(zone);
    // The clone brings along leniency, the wall-time options and the week rules, so the zone is
    // the one ICU setting left to change. The plain fields must be copied by hand, and a field
    // added to Impl needs a line here too.
    impl->prototype.reset(impl_->prototype->clone());
    impl->prototype->setTimeZone(zone.icuZone());
    impl->localeId = impl_->localeId;
    impl->system = impl_->system;
    impl->explicitFirstWeekday = impl_->explicitFirstWeekday;
    impl->explicitMinimumDays = impl_->explicitMinimumDays;
    impl->firstWeekday = impl_->firstWeekday;
    impl->minimumDays = impl_->minimumDays;
    return PlatformCalendar(std::shared_ptr<const Impl>(std::move(impl)));
}

PlatformCalendar PlatformCalendar::withTimeZone(const std::optional<PlatformTimeZone>& zone) const
{
    return zone ? withTimeZone(*zone) : *this;
}

// Rebuilds instead of cloning because the week rules must be read again for the new locale.
// Passing the explicit settings, not those in force, lets the new locale supply whatever the
// caller never chose.
PlatformCalendar PlatformCalendar::withLocale(std::string_view localeId) const
{
    return PlatformCalendar(
        build(localeId, impl_->zone, impl_->system, impl_->explicitFirstWeekday, impl_->explicitMinimumDays));
}

PlatformCalendar PlatformCalendar::withFirstWeekday(int weekday) const
{
    // 0 or 8 gives back an unchanged copy that shares the same Impl.
    if (weekday < 1 || weekday > 7)
        return *this;
    return PlatformCalendar(build(impl_->localeId, impl_->zone, impl_->system, weekday, impl_->explicitMinimumDays));
}

PlatformCalendar PlatformCalendar::withMinimumDaysInFirstWeek(int days) const
{
    if (days < 1 || days > 7)
        return *this;
    return PlatformCalendar(build(impl_->localeId, impl_->zone, impl_->system, impl_->explicitFirstWeekday, days));
}

std::unique_ptr<icu::Calendar> PlatformCalendar::makeIcuCalendar() const
{
    return std::unique_ptr<icu::Calendar>(impl_->prototype->clone());
}

icu::Locale PlatformCalendar::icuLocale() const
{
    return localeWithCalendar(impl_->localeId, impl_->system);
}

icu::Locale PlatformCalendar::gregorianLocale(std::string_view localeId)
{
    return localeWithCalendar(localeId, "gregorian");
}

// The reference lasts as long as some value or working entry still holds this Impl.
const icu::Calendar& PlatformCalendar::icuPrototype() const noexcept
{
    return *impl_->prototype;
}

std::optional<DateComponents> PlatformCalendar::components(Instant at) const
{
    icu::Calendar& cal = workingCalendar(impl_);
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(toUDate(at), status);
    if (U_FAILURE(status))
        return std::nullopt;
    DateComponents c;
    // All reads share one status, and ICU skips its work once that has failed, so a single check
    // after the last field is enough.
    auto field = [&](UCalendarDateFields f) { return cal.get(f, status); };
    c.era = field(UCAL_ERA);
    c.year = field(UCAL_YEAR);
    // ICU counts months from 0, so January's 0 becomes 1. Its weekdays already start with Sunday
    // as 1 and need no shift.
    c.month = field(UCAL_MONTH) + 1;
    c.day = field(UCAL_DATE);
    c.hour = field(UCAL_HOUR_OF_DAY);
    c.minute = field(UCAL_MINUTE);
    c.second = field(UCAL_SECOND);
    c.millisecond = field(UCAL_MILLISECOND);
    c.weekday = field(UCAL_DAY_OF_WEEK);
    c.weekOfYear = field(UCAL_WEEK_OF_YEAR);
    // This can differ from the year: with ISO week rules, 30 December 2024 lies in week 1 of 2025.
    c.yearForWeekOfYear = field(UCAL_YEAR_WOY);
    c.dayOfYear = field(UCAL_DAY_OF_YEAR);
    c.extendedYear = field(UCAL_EXTENDED_YEAR);
    c.isLeapMonth = field(UCAL_IS_LEAP_MONTH) != 0;
    if (U_FAILURE(status))
        return std::nullopt;
    return c;
}

std::optional<Instant> PlatformCalendar::instant(std::int64_t year, std::int64_t month, std::int64_t day,
                                                 std::int64_t hour, std::int64_t minute, std::int64_t second,
                                                 std::int64_t millisecond) const
{
    if (!fieldsInReach(year, month, day, hour, minute, second, millisecond))
        return std::nullopt;
    icu::Calendar& cal = workingCalendar(impl_);
    // Drops what the previous query left in this shared clone; otherwise old fields could mix with
    // the new ones.
    cal.clear();
    cal.set(UCAL_YEAR, static_cast<int32_t>(year));
    // Back to ICU's count from 0. Month 13 of 2024 becomes index 12, which rolls over to January
    // 2025.
    cal.set(UCAL_MONTH, static_cast<int32_t>(month - 1));
    cal.set(UCAL_DATE, static_cast<int32_t>(day));
    cal.set(UCAL_HOUR_OF_DAY, static_cast<int32_t>(hour));
    cal.set(UCAL_MINUTE, static_cast<int32_t>(minute));
    cal.set(UCAL_SECOND, static_cast<int32_t>(second));
    cal.set(UCAL_MILLISECOND, static_cast<int32_t>(millisecond));
    UErrorCode status = U_ZERO_ERROR;
    // The setters only record fields; the instant is worked out here, and so this is where a
    // failure shows.
    const UDate t = cal.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return instantFromUDate(t);
}

std::optional<Instant> PlatformCalendar::startOfDay(Instant at) const
{
    icu::Calendar& cal = workingCalendar(impl_);
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(toUDate(at), status);
    if (U_FAILURE(status))
        return std::nullopt;
    // Read the fields first so the day is fixed before the time is cleared.
    (void)cal.get(UCAL_DATE, status);
    // Midnight is resolved by the options set in build(). Where clocks jump from 00:00 to 01:00,
    // the missing 00:00 becomes 01:00, the day's first instant; where 00:00 occurs twice, the
    // earlier one is taken.
    cal.set(UCAL_HOUR_OF_DAY, 0);
    cal.set(UCAL_MINUTE, 0);
    cal.set(UCAL_SECOND, 0);
    cal.set(UCAL_MILLISECOND, 0);
    const UDate t = cal.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return instantFromUDate(t);
}

bool PlatformCalendar::isWeekend(Instant at) const
{
    UErrorCode status = U_ZERO_ERROR;
    // This const overload takes the date as an argument, so the shared prototype can be asked
    // directly. A failure counts as no weekend.
    const bool weekend = impl_->prototype->isWeekend(toUDate(at), status);
    return U_SUCCESS(status) && weekend;
}

// Days and larger units keep the wall time, while hours and smaller ones count elapsed time.
// Across a day of 23 hours, adding 1 day keeps the clock reading, but adding 24 hours lands one
// hour later on the clock.
std::optional<Instant> PlatformCalendar::adding(CalendarUnit unit, std::int64_t amount, Instant to) const
{
    UCalendarDateFields field = UCAL_DATE;
    // The limits set below fit in int32_t, so the cast of the amount further down is exact.
    std::int64_t limit = 0;
    switch (unit) {
    case CalendarUnit::year:
        field = UCAL_YEAR;
        limit = 1'000'000;
        break;
    case CalendarUnit::month:
        field = UCAL_MONTH;
        limit = 12'000'000;
        break;
    case CalendarUnit::weekOfYear:
        field = UCAL_WEEK_OF_YEAR;
        limit = 52'000'000;
        break;
    case CalendarUnit::day:
        field = UCAL_DATE;
        limit = 365'000'000;
        break;
    case CalendarUnit::hour:
        field = UCAL_HOUR_OF_DAY;
        limit = 1'000'000'000;
        break;
    case CalendarUnit::minute:
        field = UCAL_MINUTE;
        limit = 2'000'000'000;
        break;
    case CalendarUnit::second:
        field = UCAL_SECOND;
        limit = 2'000'000'000;
        break;
    }
    if (amount < -limit || amount > limit)
        return std::nullopt;
    icu::Calendar& cal = workingCalendar(impl_);
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(toUDate(to), status);
    // A failed setTime() turns this into a no-op, so the one check after getTime() covers all
    // three calls.
    cal.add(field, static_cast<int32_t>(amount), status);
    const UDate t = cal.getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return instantFromUDate(t);
}

bool operator==(const PlatformCalendar& a, const PlatformCalendar& b) noexcept
{
    if (a.impl_ == b.impl_)
        return true;
    // Compares the settings in force, not where they came from. A Sunday start chosen by the
    // caller equals one from the locale, although withLocale() may then treat the two differently.
    return a.impl_->localeId == b.impl_->localeId && a.impl_->system == b.impl_->system &&
           a.impl_->zone == b.impl_->zone && a.impl_->firstWeekday == b.impl_->firstWeekday &&
           a.impl_->minimumDays == b.impl_->minimumDays;
}

} // namespace vantrel

// Built from the same five settings that equality compares, as equal values must hash alike. The
// zone enters by its identifier, so zones that compare equal need equal identifiers.
std::size_t std::hash<vantrel::PlatformCalendar>::operator()(const vantrel::PlatformCalendar& c) const noexcept
{
    std::size_t h = std::hash<std::string>{}(c.localeId());
    h = h * 31 + std::hash<std::string>{}(c.calendarSystem());
    h = h * 31 + std::hash<std::string>{}(c.timeZoneId());
    // Both numbers run from 1 to 7, so weekday * 7 + days differs for each pair: 1 and 7 give 14,
    // 2 and 1 give 15.
    h = h * 31 + static_cast<std::size_t>(c.firstWeekday()) * 7 + static_cast<std::size_t>(c.minimumDaysInFirstWeek());
    return h;
}
