/*
 * Turns a repeat rule into the days or instants on which it falls. Time is cut into numbered
 * periods (days, weeks, months or years) counted from the one that holds the start. The day
 * version of occurrences walks these in steps of the interval; Context collects the matching days
 * of each, select narrows them by position, and the count, end day, range and limit are applied
 * last. Matching works on Julian day numbers, so clock times and time zones matter only to the
 * version that takes an instant. Context moves a cursor as it collects, so each expansion builds
 * its own.
 */
#include "CalendarCore/Recurrence/RecurrenceExpander.h"

#include <algorithm>
#include <array>
#include <limits>

#include "CalendarCore/Time/PlatformCalendar.h"

namespace vantrel {

namespace {

using Frequency = RecurrenceRule::Frequency;

constexpr std::int64_t kFirstJulianDay = DayDate::minimumJulianDay;
constexpr std::int64_t kLastJulianDay = DayDate::maximumJulianDay;

// Raw weekday 1 (Sunday) ... 7 (Saturday) of a Julian day number.
constexpr int weekdayOf(std::int64_t julianDay) noexcept
{
    // For 2440588 the remainder of 2440589 by 7 is 4, which gives 5, Thursday. The argument must
    // not be negative, or the remainder could be too.
    return static_cast<int>((julianDay + 1) % 7) + 1;
}

// The day on or before `julianDay` whose weekday is `firstWeekday` (raw).
constexpr std::int64_t weekStartOf(std::int64_t julianDay, int firstWeekday) noexcept
{
    // Adding 7 keeps the difference from going negative before the remainder is taken. From
    // Thursday (5) back to Monday (2) is (5 - 2 + 7) % 7 = 3 days; back to Saturday (7) it is 5.
    return julianDay - (weekdayOf(julianDay) - firstWeekday + 7) % 7;
}

// Week 1 of a year is the week that holds 4 January. Plain Julian day
// arithmetic, so it also works for the years just outside the supported ones.
constexpr std::int64_t firstWeekStart(std::int64_t year, int firstWeekday) noexcept
{
    // 4 January 1970 was a Sunday, so with weeks from Monday, week 1 of 1970 begins on 29 December
    // 1969.
    return weekStartOf(DayDate::julianDayOf(year, 1, 4), firstWeekday);
}

static_assert(weekdayOf(2440588) == 5); // 1970-01-01 was a Thursday

// A set of small non-negative integers; anything else is never a member.
template <std::size_t N>
class SmallSet {
public:
    constexpr void insert(std::int64_t i) noexcept
    {
        // Values outside the set are dropped silently, so a rule's list may hold any number
        // without a check beforehand.
        if (i >= 0 && i < static_cast<std::int64_t>(N))
            words_[static_cast<std::size_t>(i) / 64] |= bit(i);
    }
    constexpr bool contains(std::int64_t i) const noexcept
    {
        return i >= 0 && i < static_cast<std::int64_t>(N) && (words_[static_cast<std::size_t>(i) / 64] & bit(i)) != 0;
    }

private:
    // Gives the bit within one 64-bit word; the callers pick the word. Member 70 is bit 6 of word
    // 1.
    static constexpr std::uint64_t bit(std::int64_t i) noexcept { return std::uint64_t{1} << (i % 64); }
    std::array<std::uint64_t, (N + 63) / 64> words_{};
};

// One calendar day with everything the matching tests read.
struct Day {
    std::int64_t julianDay;
    std::int64_t year;
    std::int64_t month;
    std::int64_t dayOfMonth;
    std::int64_t dayOfYear;
    std::int64_t daysInMonth;
    std::int64_t daysInYear;
    int weekday;
};

Day dayAt(std::int64_t julianDay) noexcept
{
    const DayDate d = DayDate::fromJulianDay(julianDay);
    Day x{};
    x.julianDay = julianDay;
    x.year = d.year();
    x.month = d.month();
    x.dayOfMonth = d.day();
    // Counts from 1, so 1 February gives 31 + 1 = 32. Without the + 1, day numbers from the rule
    // would be matched a day late.
    x.dayOfYear = julianDay - DayDate::julianDayOf(x.year, 1, 1) + 1;
    x.daysInMonth = DayDate::daysInMonth(x.month, x.year);
    x.daysInYear = DayDate::daysInYear(x.year);
    x.weekday = weekdayOf(julianDay);
    return x;
}

// Moves a day `n` (>= 0) days on without dividing: cheap for the short hops
// from one period or month to the next.
void advance(Day& x, std::int64_t n) noexcept
{
    x.julianDay += n;
    // Shifts the weekday to 0...6 for the remainder and back again: Saturday (7) plus 3 days is (6
    // + 3) % 7 + 1 = 3, Tuesday.
    x.weekday = static_cast<int>((x.weekday - 1 + n % 7) % 7) + 1;
    x.dayOfMonth += n;
    x.dayOfYear += n;
    // Gives up one month per turn. 31 January plus 31 days is day 62; taking off January's 31 and
    // a common February's 28 leaves 3 March.
    while (x.dayOfMonth > x.daysInMonth) {
        x.dayOfMonth -= x.daysInMonth;
        if (++x.month > 12) {
            x.month = 1;
            // Must use the length of the year being left, so it comes before daysInYear is
            // replaced.
            x.dayOfYear -= x.daysInYear;
            ++x.year;
            x.daysInYear = DayDate::daysInYear(x.year);
        }
        // Read after the month and year have settled, since February's length depends on both.
        x.daysInMonth = DayDate::daysInMonth(x.month, x.year);
    }
}

// One period: the days it examines (already cut to the supported days) and,
// for yearly rules with week numbers, the week bounds of its year.
struct Period {
    std::int64_t firstJulianDay;
    std::int64_t lastJulianDay;
    // Set for monthly and yearly periods only. The three week fields below are filled in only when
    // a yearly rule lists week numbers, and are 0 otherwise.
    std::int64_t year;
    std::int64_t weekOneStart;
    // The first day past the year's last week, so an exclusive bound.
    std::int64_t nextWeekOneStart;
    std::int64_t weekCount;
};

// The rule and the start, with the lists turned into sets for the day tests.
class Context {
public:
    Context(const RecurrenceRule& rule, const DayDate& start) noexcept
        : frequency_(rule.frequency), firstWeekday_(rawValue(rule.firstWeekday)), start_(start),
          startJulianDay_(start.julianDay()), weekStart_(weekStartOf(startJulianDay_, firstWeekday_)),
          startWeekday_(weekdayOf(startJulianDay_))
    {
        const bool yearly = frequency_ == Frequency::yearly;
        // Taken from the list itself, not from the entries accepted below. A list holding only
        // month 13 therefore matches nothing, instead of counting as no restriction. The other
        // flags work the same way.
        hasMonths_ = !rule.monthsOfTheYear.empty();
        for (const auto m : rule.monthsOfTheYear) {
            if (m >= 1 && m <= 12)
                months_ |= 1u << m;
        }
        // Week numbers and, further down, days of the year restrict yearly rules only; with any
        // other frequency the lists are ignored.
        hasWeeks_ = yearly && !rule.weeksOfTheYear.empty();
        for (const auto w : rule.weeksOfTheYear)
            insertSigned(weeksFromStart_, weeksFromEnd_, w);
        hasYearDays_ = yearly && !rule.daysOfTheYear.empty();
        for (const auto d : rule.daysOfTheYear)
            insertSigned(yearDaysFromStart_, yearDaysFromEnd_, d);
        hasMonthDays_ = !rule.daysOfTheMonth.empty();
        for (const auto d : rule.daysOfTheMonth)
            insertSigned(monthDaysFromStart_, monthDaysFromEnd_, d);
        hasWeekdays_ = !rule.daysOfTheWeek.empty();
        // Splits each entry into masks and ordinal sets. A plain Monday (raw 2, ordinal 0) sets
        // bit 2 in both masks and adds no ordinal; the second Monday sets only the first mask and
        // puts 2 in slot 2.
        for (const auto& o : rule.daysOfTheWeek) {
            const auto w = static_cast<std::size_t>(rawValue(o.weekday));
            anyOrdinal_ |= 1u << w;
            if (o.ordinal == 0)
                everyOrdinal_ |= 1u << w;
            insertSigned(ordinalsFromStart_[w], ordinalsFromEnd_[w], o.ordinal);
        }
        // Within a single day or week a weekday occurs at most once, so an ordinal could not
        // choose anything; with week numbers the week has already chosen the day.
        ordinalsIgnored_ = frequency_ == Frequency::daily || frequency_ == Frequency::weekly || hasWeeks_;
        // A yearly rule without months counts weekdays through the whole year, so ordinal 20 can
        // match. With months it counts within each month.
        ordinalsInYear_ = yearly && !hasMonths_;
    }

    std::int64_t startJulianDay() const noexcept { return startJulianDay_; }

    // The number of the period that holds a day; negative before the start's.
    std::int64_t periodIndex(std::int64_t julianDay) const noexcept
    {
        switch (frequency_) {
        case Frequency::daily:
            return julianDay - startJulianDay_;
        case Frequency::weekly:
            // Both values are starts of weeks and so a multiple of 7 days apart. That keeps the
            // division exact for days before the start as well.
            return (weekStartOf(julianDay, firstWeekday_) - weekStart_) / 7;
        case Frequency::monthly: {
            const DayDate d = DayDate::fromJulianDay(julianDay);
            // February 2024 seen from a start in November 2023 gives (2024 * 12 + 2) - (2023 * 12
            // + 11) = 3.
            return (d.year() * 12 + d.month()) - (start_.year() * 12 + start_.month());
        }
        case Frequency::yearly:
            return DayDate::fromJulianDay(julianDay).year() - start_.year();
        }
        return 0;
    }

    // Period i (i >= 0), or none past the supported days.
    std::optional<Period> period(std::int64_t i) const noexcept
    {
        Period p{};
        switch (frequency_) {
        case Frequency::daily:
            // Compares before adding, so a huge index from a large interval cannot overflow the
            // sum.
            if (i > kLastJulianDay - startJulianDay_)
                return std::nullopt;
            p.firstJulianDay = p.lastJulianDay = startJulianDay_ + i;
            return p;
        case Frequency::weekly: {
            // A rough bound that only keeps 7 * i from overflowing; the exact test on the week's
            // first day follows.
            if (i > (kLastJulianDay - weekStart_) / 7 + 1)
                return std::nullopt;
            const std::int64_t first = weekStart_ + 7 * i;
            if (first > kLastJulianDay)
                return std::nullopt;
            // The first week may begin before, and the last one run past, the
            // supported days: those days are left out.
            p.firstJulianDay = std::max(first, kFirstJulianDay);
            p.lastJulianDay = std::min(first + 6, kLastJulianDay);
            return p;
        }
        case Frequency::monthly: {
            if (i > (DayDate::maximumYear - DayDate::minimumYear + 1) * 12)
                return std::nullopt;
            // Counts months from 0 so that division splits them cleanly. November 2023 with i = 3
            // gives 24289, which is year 2024, remainder 1, so February.
            const std::int64_t m = start_.year() * 12 + (start_.month() - 1) + i;
            const std::int64_t year = m / 12, month = m % 12 + 1;
            if (year > DayDate::maximumYear)
                return std::nullopt;
            p.year = year;
            p.firstJulianDay = DayDate::julianDayOf(year, month, 1);
            p.lastJulianDay = p.firstJulianDay + DayDate::daysInMonth(month, year) - 1;
            return p;
        }
        case Frequency::yearly: {
            if (i > DayDate::maximumYear - start_.year())
                return std::nullopt;
            const std::int64_t year = start_.year() + i;
            p.year = year;
            p.firstJulianDay = DayDate::julianDayOf(year, 1, 1);
            p.lastJulianDay = DayDate::julianDayOf(year, 12, 31);
            if (hasWeeks_) {
                // Weeks that cross the year's edges are examined whole.
                p.firstJulianDay = std::max(p.firstJulianDay - 6, kFirstJulianDay);
                p.lastJulianDay = std::min(p.lastJulianDay + 6, kLastJulianDay);
                p.weekOneStart = firstWeekStart(year, firstWeekday_);
                p.nextWeekOneStart = firstWeekStart(year + 1, firstWeekday_);
                // The two week starts are a whole number of weeks apart: 364 days make 52 weeks,
                // 371 make 53. Negative week numbers need this count.
                p.weekCount = year >= DayDate::minimumYear && year < DayDate::maximumYear
                                  ? (p.nextWeekOneStart - p.weekOneStart) / 7
                                  : 52;
            }
            return p;
        }
        }
        return std::nullopt;
    }

    // Appends the Julian days of the period's days that pass every test,
    // ascending.
    void collectMatches(const Period& p, std::vector<std::int64_t>& out)
    {
        // Goes month by month, so a month the rule does not list is passed over with one test
        // instead of one for each day.
        std::int64_t jd = p.firstJulianDay;
        while (jd <= p.lastJulianDay) {
            moveCursor(jd);
            // Works on a copy: the cursor stays on the first day examined in this month, ready for
            // a forward hop to the next one.
            Day x = cursor_;
            // The month's end or the period's, whichever comes first. From the 30th of a 31-day
            // month it lies one day ahead.
            const std::int64_t monthEnd = std::min(jd + (x.daysInMonth - x.dayOfMonth), p.lastJulianDay);
            if (!hasMonths_ || (months_ >> x.month & 1u) != 0) {
                for (;;) {
                    if (matches(x, p))
                        out.push_back(x.julianDay);
                    // Leaves before the step, because the four fields advanced below are right
                    // only while the day stays within the same month.
                    if (x.julianDay == monthEnd)
                        break;
                    ++x.julianDay;
                    ++x.dayOfMonth;
                    ++x.dayOfYear;
                    x.weekday = x.weekday % 7 + 1;
                }
            }
            jd = monthEnd + 1;
        }
    }

private:
    // Periods and months are visited in ascending order, mostly a short hop
    // apart: step the cursor there, or compute the day afresh after a jump.
    void moveCursor(std::int64_t julianDay) noexcept
    {
        const std::int64_t hop = julianDay - cursor_.julianDay;
        // The limit of 400 covers a move of one year. Yearly periods with week numbers overlap at
        // the turn of the year, so the hop can also be negative; advance only goes forward, and
        // the day is then computed afresh.
        if (hasCursor_ && hop >= 0 && hop <= 400) {
            advance(cursor_, hop);
        } else {
            cursor_ = dayAt(julianDay);
            hasCursor_ = true;
        }
    }

    template <std::size_t N>
    static void insertSigned(SmallSet<N>& fromStart, SmallSet<N>& fromEnd, std::int64_t value) noexcept
    {
        // Positive values count from the start and negative ones from the end, so -1 is stored as
        // 1 in the second set. Zero names nothing, and the smallest integer is left out because it
        // cannot be negated.
        if (value > 0) {
            fromStart.insert(value);
        } else if (value < 0 && value > std::numeric_limits<std::int64_t>::min()) {
            fromEnd.insert(-value);
        }
    }

    bool matches(const Day& x, const Period& p) const noexcept
    {
        if (hasMonths_ && (months_ >> x.month & 1u) == 0)
            return false;
        if (frequency_ == Frequency::yearly) {
            if (hasWeeks_) {
                // Membership goes by the year's weeks, not by the calendar year: 29 December 1969
                // can match in the period for 1970. Comparing x.year here would lose such days.
                if (x.julianDay < p.weekOneStart || x.julianDay >= p.nextWeekOneStart)
                    return false;
                // Weeks count from 1. In a year of 52 weeks, week 52 is also 52 + 1 - 52 = 1 from
                // the end and so matches -1.
                const std::int64_t week = (x.julianDay - p.weekOneStart) / 7 + 1;
                if (!weeksFromStart_.contains(week) && !weeksFromEnd_.contains(p.weekCount + 1 - week))
                    return false;
            } else if (x.year != p.year) {
                return false;
            }
            // The same counting from both ends: day 365 of a common year is 1 from the end, and so
            // matches either 365 or -1.
            if (hasYearDays_ && !yearDaysFromStart_.contains(x.dayOfYear) &&
                !yearDaysFromEnd_.contains(x.daysInYear + 1 - x.dayOfYear)) {
                return false;
            }
        }
        // In a 31-day month, day 30 is 31 + 1 - 30 = 2 from the end and matches -2. A day the
        // month lacks matches nothing and is not moved to a nearby one.
        if (hasMonthDays_ && !monthDaysFromStart_.contains(x.dayOfMonth) &&
            !monthDaysFromEnd_.contains(x.daysInMonth + 1 - x.dayOfMonth)) {
            return false;
        }
        if (hasWeekdays_) {
            const unsigned w = 1u << x.weekday;
            if ((anyOrdinal_ & w) == 0)
                return false;
            // A weekday listed plainly as well as with an ordinal matches each time, so the
            // ordinals are checked only if no plain entry names it.
            if (!ordinalsIgnored_ && (everyOrdinal_ & w) == 0) {
                // The day's place and the length of the month or year it is counted in. For day 15
                // of 31, (15 - 1) / 7 + 1 = 3 and (31 - 15) / 7 + 1 = 3: the third such weekday
                // from the start and also from the end.
                const std::int64_t l = ordinalsInYear_ ? x.dayOfYear : x.dayOfMonth;
                const std::int64_t k = ordinalsInYear_ ? x.daysInYear : x.daysInMonth;
                const auto slot = static_cast<std::size_t>(x.weekday);
                if (!ordinalsFromStart_[slot].contains((l - 1) / 7 + 1) &&
                    !ordinalsFromEnd_[slot].contains((k - l) / 7 + 1)) {
                    return false;
                }
            }
        }
        // The lists have been passed by now. What remains is the case where none of them picks a
        // day, and then the start supplies it.
        switch (frequency_) {
        case Frequency::daily:
            return true;
        case Frequency::weekly:
            return hasWeekdays_ || x.weekday == startWeekday_;
        case Frequency::monthly:
            // A start on the 31st with no lists gives only the months that have 31 days.
            return hasMonthDays_ || hasWeekdays_ || x.dayOfMonth == start_.day();
        case Frequency::yearly:
            if (hasMonthDays_ || hasWeekdays_ || hasYearDays_)
                return true;
            if (hasWeeks_)
                return x.weekday == startWeekday_;
            // With months listed, the start's day is taken in each of them; otherwise only in the
            // start's own month. A start on 29 February thus repeats in leap years only.
            return x.dayOfMonth == start_.day() && (hasMonths_ || x.month == start_.month());
        }
        return false;
    }

    // The first six members are initialised in this order, and weekStart_ and startWeekday_ are
    // worked out from those before them, so the order must stay.
    Frequency frequency_;
    int firstWeekday_;
    DayDate start_;
    std::int64_t startJulianDay_;
    std::int64_t weekStart_;
    int startWeekday_;

    bool hasMonths_ = false;
    // Bit m stands for month m; bit 0 is unused.
    unsigned months_ = 0;
    bool hasWeeks_ = false;
    // The set sizes are one more than the largest useful number, as slot 0 stays empty: 53 weeks,
    // 366 days of a year, 31 days of a month.
    SmallSet<54> weeksFromStart_, weeksFromEnd_;
    bool hasYearDays_ = false;
    SmallSet<367> yearDaysFromStart_, yearDaysFromEnd_;
    bool hasMonthDays_ = false;
    SmallSet<32> monthDaysFromStart_, monthDaysFromEnd_;
    bool hasWeekdays_ = false;
    unsigned anyOrdinal_ = 0;   // bit w: some entry names weekday w
    unsigned everyOrdinal_ = 0; // bit w: an entry with ordinal 0 names weekday w
    // Indexed by raw weekday 1...7, hence 8 slots. A year holds at most 53 of one weekday, which
    // sets the size of the inner sets.
    std::array<SmallSet<54>, 8> ordinalsFromStart_{}, ordinalsFromEnd_{};
    bool ordinalsIgnored_ = false;
    bool ordinalsInYear_ = false;
    bool hasCursor_ = false;
    Day cursor_{};
};

// Keeps the days at the given positions (1 = first, -1 = last; 0 and
// positions past either end name nothing), ascending and without repeats.
void select(const std::vector<std::int64_t>& positions, std::vector<std::int64_t>& days,
            std::vector<std::int64_t>& indices)
{
    const auto n = static_cast<std::int64_t>(days.size());
    indices.clear();
    for (const auto p : positions) {
        // With 5 days, position 1 gives index 0 and -1 gives 4. Position 0 gives 5, which the test
        // below rejects along with positions past either end.
        const std::int64_t index = p > 0 ? p - 1 : n + p;
        if (index >= 0 && index < n)
            indices.push_back(index);
    }
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    std::size_t kept = 0;
    // The indices ascend without repeats, so each one is at or after the slot written. That makes
    // copying in place possible; unsorted indices could read a day already overwritten.
    for (const auto index : indices)
        days[kept++] = days[static_cast<std::size_t>(index)];
    days.resize(kept);
}

constexpr std::int64_t clampJulianDay(std::int64_t julianDay) noexcept
{
    return std::clamp(julianDay, kFirstJulianDay, kLastJulianDay);
}

} // namespace

// Gives the occurrences within the range, both ends included, in ascending order and at most limit
// of them. The count and end day apply to the series as a whole, not to the range.
std::vector<DayDate> RecurrenceExpander::occurrences(const RecurrenceRule& rule, DayDate start, const DayRange& range,
                                                     std::int64_t limit)
{
    std::vector<DayDate> result;
    if (limit < 1)
        return result;
    // Days that did not come from make() (decoded ones) are brought into range.
    const std::int64_t startJulianDay = clampJulianDay(start.julianDay());
    const std::int64_t firstJulianDay = clampJulianDay(range.lower.julianDay());
    const std::int64_t lastJulianDay = clampJulianDay(range.upper.julianDay());
    if (lastJulianDay < firstJulianDay)
        return result;
    start = DayDate::fromJulianDay(startJulianDay);

    // The start is an occurrence even if the rule's own lists would not match it.
    if (firstJulianDay <= startJulianDay && startJulianDay <= lastJulianDay) {
        result.push_back(start);
        if (limit == 1)
            return result;
    }
    const std::optional<std::int64_t> count = rule.end.countValue();
    std::optional<std::int64_t> untilJulianDay;
    if (const auto until = rule.end.untilDay())
        untilJulianDay = until->julianDay();
    // A count below 2, or an end day on or before the start, leaves the start as the only
    // occurrence. This comes after the start has been added, so such a rule still yields it.
    if ((count && *count < 2) || (untilJulianDay && *untilJulianDay <= startJulianDay))
        return result;
    if (startJulianDay >= lastJulianDay)
        return result;

    Context context(rule, start);
    const std::int64_t step = rule.effectiveInterval();
    std::int64_t index = 0;
    // With a count the walk has to begin at the start, because occurrences before the range use up
    // the count too.
    if (!count) {
        // One step before the stepped period that holds the range's first day;
        // without a count nothing before it matters.
        const std::int64_t k = std::max<std::int64_t>(context.periodIndex(firstJulianDay), 0);
        // For step 3 and k = 10 this gives (3 - 1) * 3 = 6, one step before period 9. The index
        // must stay a multiple of the step to keep the rhythm set by the start. The extra step
        // back matters for week numbers: early January can belong to the last week of the year
        // before.
        index = std::max<std::int64_t>((k / step - 1) * step, 0);
    }

    std::vector<std::int64_t> days;
    std::vector<std::int64_t> indices;
    days.reserve(32);
    std::int64_t total = 1; // the start
    // Limits the work for rules that never match, such as day 31 in February. When the cap is
    // reached, the days found so far are returned.
    for (std::int64_t examined = 0; examined < maximumPeriods; ++examined) {
        const auto period = context.period(index);
        if (!period)
            break;
        // Compared with the first day the period examines, which for yearly
        // week-number rules lies up to 6 days before 1 January: those days can
        // belong to week 1 of the period's year.
        if (period->firstJulianDay > lastJulianDay)
            break;
        // Later periods begin no earlier, so nothing after this one can fall on or before the end
        // day.
        if (untilJulianDay && period->firstJulianDay > *untilJulianDay)
            break;

        days.clear();
        context.collectMatches(*period, days);
        // Positions choose among all matches of the period, so this must come before days up to
        // the start are dropped; otherwise the first or second match of the opening period would
        // mean another day.
        if (!rule.setPositions.empty())
            select(rule.setPositions, days, indices);

        for (const std::int64_t c : days) {
            // The start is already counted, and matches before it in the opening period are not
            // part of the series.
            if (c <= startJulianDay)
                continue;
            if (untilJulianDay && c > *untilJulianDay)
                return result;
            // With a count of 5 the total begins at 1 for the start, so four more days pass before
            // this returns.
            if (count && total >= *count)
                return result;
            // Counted before the range test, since days outside the range are occurrences as well.
            ++total;
            if (c >= firstJulianDay && c <= lastJulianDay) {
                result.push_back(DayDate::fromJulianDay(c));
                if (static_cast<std::int64_t>(result.size()) >= limit)
                    return result;
            }
        }
        // A very large interval could overflow the index; no supported day lies that far on.
        if (index > std::numeric_limits<std::int64_t>::max() - step)
            break;
        index += step;
    }
    return result;
}

std::vector<Instant> RecurrenceExpander::occurrences(const RecurrenceRule& rule, Instant start, const DayRange& range,
                                                     const PlatformCalendar& calendar, std::int64_t limit)
{
    const DayDate startDay = DayDate::containing(start, calendar);
    // These stay 0 when the calendar gives no components, so the instants are then asked for at
    // 00:00:00.
    std::int64_t hour = 0, minute = 0, second = 0;
    if (const auto c = calendar.components(start)) {
        hour = c->hour;
        minute = c->minute;
        second = c->second;
    }
    std::vector<Instant> result;
    const auto days = occurrences(rule, startDay, range, limit);
    result.reserve(days.size());
    // Each instant is built from its day and the start's clock time, not by adding 24-hour steps,
    // so a clock change does not shift the later occurrences.
    for (const auto& day : days)
        result.push_back(day.date(calendar, std::nullopt, hour, minute, second));
    return result;
}

// Finds the first occurrence strictly after the given day, or the start itself if the day lies
// before it. In that case the horizon is not consulted.
std::optional<DayDate> RecurrenceExpander::nextOccurrence(const RecurrenceRule& rule, DayDate start, DayDate day,
                                                          std::int64_t horizon)
{
    if (day < start)
        return start;
    // The window after the last supported day would clamp back onto it.
    if (horizon < 0 || day.julianDay() >= DayDate::maximumJulianDay)
        return std::nullopt;
    const std::int64_t first = saturatingAdd(day.julianDay(), 1);
    // Both ends count, so a horizon of 0 searches just the day after. The sums saturate, and
    // occurrences brings the window back within the supported days.
    const DayRange window{DayDate::fromJulianDay(first), DayDate::fromJulianDay(saturatingAdd(first, horizon))};
    // The days come in ascending order, so a limit of 1 yields the nearest one and ends the walk
    // there.
    const auto found = occurrences(rule, start, window, 1);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

} // namespace vantrel
