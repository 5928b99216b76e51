// Differential test: our repeat-rule expansion against libical's recurrence
// iterator, an independent implementation of the same RRULE parts.

#include <libical/ical.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CalendarCore/Recurrence/RecurrenceExpander.h"

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Rule = RecurrenceRule;
using Freq = RecurrenceRule::Frequency;
using End = RecurrenceRule::End;
using Occ = RecurrenceRule::WeekdayOccurrence;
using List = std::vector<std::int64_t>;

const char* icalWeekday(Weekday w)
{
    static const char* const names[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    return names[weekdayPosition(w)];
}

std::string icalDate(const DayDate& d)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04lld%02lld%02lld", static_cast<long long>(d.year()),
                  static_cast<long long>(d.month()), static_cast<long long>(d.day()));
    return buf;
}

std::string joined(const List& values)
{
    std::string s;
    for (const auto v : values)
        s += (s.empty() ? "" : ",") + std::to_string(v);
    return s;
}

// The RRULE text of a rule (with WKST always spelled out).
std::string rrule(const Rule& r)
{
    static const char* const freqs[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    std::string s = std::string("FREQ=") + freqs[static_cast<int>(r.frequency)];
    s += ";INTERVAL=" + std::to_string(r.interval);
    s += std::string(";WKST=") + icalWeekday(r.firstWeekday);
    if (!r.daysOfTheWeek.empty()) {
        s += ";BYDAY=";
        for (std::size_t i = 0; i < r.daysOfTheWeek.size(); ++i) {
            if (i)
                s += ",";
            if (r.daysOfTheWeek[i].ordinal != 0)
                s += std::to_string(r.daysOfTheWeek[i].ordinal);
            s += icalWeekday(r.daysOfTheWeek[i].weekday);
        }
    }
    if (!r.daysOfTheMonth.empty())
        s += ";BYMONTHDAY=" + joined(r.daysOfTheMonth);
    if (!r.monthsOfTheYear.empty())
        s += ";BYMONTH=" + joined(r.monthsOfTheYear);
    if (!r.weeksOfTheYear.empty())
        s += ";BYWEEKNO=" + joined(r.weeksOfTheYear);
    if (!r.daysOfTheYear.empty())
        s += ";BYYEARDAY=" + joined(r.daysOfTheYear);
    if (!r.setPositions.empty())
        s += ";BYSETPOS=" + joined(r.setPositions);
    if (const auto n = r.end.countValue())
        s += ";COUNT=" + std::to_string(*n);
    if (const auto u = r.end.untilDay())
        s += ";UNTIL=" + icalDate(*u);
    return s;
}

// libical's days of the rule from `start` inside the range, walking from the
// start as libical must for COUNT rules.
std::vector<DayDate> libicalOccurrences(const Rule& rule, const DayDate& start, const DayRange& range)
{
    const std::string text = rrule(rule);
    const icalrecurrencetype recur = icalrecurrencetype_from_string(text.c_str());
    const icaltimetype dtstart = icaltime_from_string(icalDate(start).c_str());
    std::vector<DayDate> out;
    icalrecur_iterator* it = icalrecur_iterator_new(recur, dtstart);
    if (it == nullptr)
        return out;
    for (int guard = 0; guard < 200000; ++guard) {
        const icaltimetype t = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(t))
            break;
        const auto day = DayDate::make(t.year, t.month, t.day);
        if (!day || range.upper < *day)
            break;
        if (range.contains(*day))
            out.push_back(*day);
    }
    icalrecur_iterator_free(it);
    return out;
}

std::string text(const std::vector<DayDate>& v)
{
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i == 40)
            return s + "...";
        s += v[i].description() + " ";
    }
    return s;
}

class Generator {
public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}

    std::int64_t pick(std::int64_t lo, std::int64_t hi)
    {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
    }
    bool chance(int percent) { return pick(1, 100) <= percent; }

    // n distinct values from lo...hi, zero excluded, negatives only when allowed.
    List values(std::int64_t n, std::int64_t hi, bool negatives)
    {
        List v;
        for (std::int64_t i = 0; i < n; ++i) {
            std::int64_t x = pick(1, hi);
            if (negatives && chance(40))
                x = -x;
            if (std::find(v.begin(), v.end(), x) == v.end())
                v.push_back(x);
        }
        return v;
    }

    std::vector<Occ> weekdays(std::int64_t n, std::int64_t maxOrdinal)
    {
        std::vector<Occ> v;
        for (std::int64_t i = 0; i < n; ++i) {
            std::int64_t o = maxOrdinal > 0 && chance(60) ? pick(1, maxOrdinal) : 0;
            if (o != 0 && chance(40))
                o = -o;
            const Occ occ(weekdayAtPosition(pick(0, 6)), o);
            if (std::find(v.begin(), v.end(), occ) == v.end())
                v.push_back(occ);
        }
        return v;
    }

    static bool oneSign(const List& v)
    {
        return std::all_of(v.begin(), v.end(), [](auto x) { return x > 0; }) ||
               std::all_of(v.begin(), v.end(), [](auto x) { return x < 0; });
    }

    // A valid rule of the shapes both implementations read alike.
    Rule rule()
    {
        Rule r{.frequency = static_cast<Freq>(pick(0, 3)),
               .interval = chance(50) ? 1 : pick(2, 5),
               .firstWeekday = weekdayAtPosition(pick(0, 6))};
        switch (r.frequency) {
        case Freq::daily:
            if (chance(40))
                r.daysOfTheWeek = weekdays(pick(1, 4), 0);
            // libical yields nothing for daily rules with a negative month day.
            if (chance(30))
                r.daysOfTheMonth = values(pick(1, 3), 31, false);
            if (chance(30))
                r.monthsOfTheYear = values(pick(1, 4), 12, false);
            if (chance(15))
                r.setPositions = values(1, 1, true);
            break;
        case Freq::weekly:
            // libical ignores BYSETPOS in weekly rules: none generated.
            if (chance(70))
                r.daysOfTheWeek = weekdays(pick(1, 4), 0);
            if (chance(25))
                r.monthsOfTheYear = values(pick(1, 6), 12, false);
            // With an interval above 1, libical puts Sunday one week off when
            // weeks start on Monday, and misplaces the weeks that start on any
            // other day: covered by hand-checked rows instead.
            if (r.interval > 1) {
                r.firstWeekday = Weekday::monday;
                std::erase_if(r.daysOfTheWeek, [](const Occ& o) { return o.weekday == Weekday::sunday; });
            }
            break;
        case Freq::monthly:
            if (chance(50))
                r.daysOfTheWeek = weekdays(pick(1, 3), 5);
            if (chance(40))
                r.daysOfTheMonth = values(pick(1, 3), 31, true);
            if (chance(30))
                r.monthsOfTheYear = values(pick(1, 6), 12, false);
            // libical counts a day named twice (3 and -29 in a 31-day month)
            // twice for BYSETPOS: month days of one sign only.
            if (chance(25) && (!r.daysOfTheWeek.empty() || !r.daysOfTheMonth.empty()) && oneSign(r.daysOfTheMonth)) {
                r.setPositions = values(pick(1, 2), 4, true);
            }
            break;
        case Freq::yearly:
            switch (pick(0, 4)) {
            case 0: // months, with month days or weekdays in the month
                r.monthsOfTheYear = values(pick(1, 4), 12, false);
                if (chance(50))
                    r.daysOfTheMonth = values(pick(1, 3), 31, true);
                if (chance(50))
                    r.daysOfTheWeek = weekdays(pick(1, 3), 5);
                break;
            case 1: // week numbers
                // libical numbers weeks wrongly unless they start on Monday, and
                // goes astray for BYWEEKNO without BYDAY, with BYMONTH or with
                // BYSETPOS. It also drops or misplaces the days of weeks that
                // cross the year's edges (week 1 and the last week, which 52, 53,
                // -1, -52 and -53 can name), so only weeks 2...51 and -51...-2
                // are compared here.
                r.firstWeekday = Weekday::monday;
                for (auto w : values(pick(1, 3), 50, true))
                    r.weeksOfTheYear.push_back(w > 0 ? w + 1 : w - 1);
                r.daysOfTheWeek = weekdays(pick(1, 3), 0);
                break;
            case 2: // days of the year
                r.daysOfTheYear = values(pick(1, 4), 366, true);
                // libical yields nothing at all, not even the start, for
                // BYYEARDAY with BYMONTH or BYMONTHDAY.
                if (chance(20))
                    r.daysOfTheWeek = weekdays(pick(1, 4), 0);
                break;
            case 3: // the start's day every year, maybe 29 February
                break;
            default: // weekdays in the year
                r.daysOfTheWeek = weekdays(pick(1, 3), 53);
                break;
            }
            // libical mis-expands BYMONTHDAY without BYMONTH in yearly rules; the
            // generator above only pairs them.
            if (chance(20) && r.weeksOfTheYear.empty() && oneSign(r.daysOfTheMonth) &&
                !(r.daysOfTheWeek.empty() && r.daysOfTheMonth.empty() && r.daysOfTheYear.empty())) {
                r.setPositions = values(pick(1, 2), 5, true);
            }
            break;
        }
        return r;
    }

private:
    std::mt19937_64 rng_;
};

TEST(RecurrenceLibicalTest, RandomRulesAgreeWithLibical)
{
    Generator g(0x5eed2026);
    int compared = 0, mismatches = 0;
    for (int iteration = 0; iteration < 4000 && mismatches < 10; ++iteration) {
        Rule rule = g.rule();
        // Our start day is always the first occurrence; libical's is only when it
        // matches the rule. So each start is an occurrence of its own rule: the
        // first day after a random day that the rule yields.
        // Our days run from 1583 to 3333, libical's iterator yields nothing after
        // 2582: starts stay in 1583...2550, so every window ends before 2570.
        const auto seed =
            DayDate::fromJulianDay(g.pick(DayDate::julianDayOf(1583, 1, 1), DayDate::julianDayOf(2550, 1, 1)));
        const auto firsts = RecurrenceExpander::occurrences(rule, seed, DayRange{seed, seed.addingDays(4 * 366)}, 2);
        if (firsts.size() < 2)
            continue;
        const DayDate start = firsts[1];
        // libical gives up on rules without an occurrence for decades, and our
        // walk of a counted rule stops after 50,000 periods: keep rules that
        // occur at least twice within four years of the start.
        const auto dense = RecurrenceExpander::occurrences(rule, start, DayRange{start, start.addingDays(4 * 366)}, 3);
        if (dense.size() < 3)
            continue;

        switch (g.pick(0, 2)) {
        case 0:
            rule.end = End::count(g.pick(1, 40));
            break;
        case 1:
            rule.end = End::until(start.addingDays(g.pick(0, 2500)));
            break;
        default:
            break;
        }
        const auto lower = start.addingDays(g.chance(30) ? g.pick(-60, 0) : g.pick(0, 2500));
        const DayRange range{lower, lower.addingDays(g.pick(0, 700))};

        const auto ours = RecurrenceExpander::occurrences(rule, start, range, 100000);
        const auto theirs = libicalOccurrences(rule, start, range);
        ++compared;
        if (ours != theirs) {
            ++mismatches;
            ADD_FAILURE() << rrule(rule) << " from " << start.description() << " in " << range.lower.description()
                          << "..." << range.upper.description() << "\n  ours:    " << text(ours)
                          << "\n  libical: " << text(theirs);
        }
    }
    EXPECT_GT(compared, 3000);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
