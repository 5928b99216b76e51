// Repeat-rule expansion: ours next to libical's recurrence iterator on the
// same rules, starts and windows. Each "Ours" run also times libical on the
// same case and reports libical's time and the ratio ours / libical.

#include <libical/ical.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "CalendarCore/Recurrence/RecurrenceExpander.h"

namespace vantrel {
namespace {

using Rule = RecurrenceRule;
using Freq = RecurrenceRule::Frequency;
using End = RecurrenceRule::End;
using Occ = RecurrenceRule::WeekdayOccurrence;

// Dereferences the result unchecked, so pass only dates that exist.
DayDate day(std::int64_t y, std::int64_t m, std::int64_t d)
{
    return *DayDate::make(y, m, d);
}

std::string icalDate(const DayDate& d)
{
    char buf[16];
    // Gives the basic iCalendar date form: 2 March 2026 becomes "20260302", eight characters that
    // fit the buffer with room to spare.
    std::snprintf(buf, sizeof buf, "%04lld%02lld%02lld", static_cast<long long>(d.year()),
                  static_cast<long long>(d.month()), static_cast<long long>(d.day()));
    return buf;
}

// The rule and its text are written by hand and must say the same; the only check on that is the
// comparison of day counts in ours().
struct Case {
    const char* name;
    Rule rule;
    const char* rrule; // the same rule for libical
    DayDate start;
    DayRange window;
};

Rule make(Freq f, std::vector<Occ> days = {}, std::vector<std::int64_t> monthDays = {},
          std::vector<std::int64_t> weeks = {}, std::vector<std::int64_t> yearDays = {},
          std::vector<std::int64_t> positions = {}, End end = End::never())
{
    // The interval is 1 and weeks start on Monday, which are also the defaults for a rule text
    // without INTERVAL and WKST, as in the cases below.
    return Rule(f, 1, Weekday::monday, std::move(days), std::move(monthDays), {}, std::move(weeks), std::move(yearDays),
                std::move(positions), end);
}

std::vector<Occ> workdays()
{
    // The 0 stands for every such weekday, like a plain MO in BYDAY, whereas -1 picks the last
    // one.
    return {Occ(Weekday::monday, 0), Occ(Weekday::tuesday, 0), Occ(Weekday::wednesday, 0), Occ(Weekday::thursday, 0),
            Occ(Weekday::friday, 0)};
}

// Both ends belong to the window: 2 March to 12 April is 30 + 12 = 42 days. These constants must
// stay above "registered", whose initialiser reads them through cases().
const DayRange kSixWeeks{day(2026, 3, 2), day(2026, 4, 12)};
const DayRange kYear{day(2026, 1, 1), day(2026, 12, 31)};

const std::vector<Case>& cases()
{
    // Each start is itself a day of its rule. The counts are large enough to reach past 2026:
    // 20,000 days from 1990 last into 2044, so a COUNT rule still has days in the window.
    static const std::vector<Case> all = {
        {"daily_since_1990_42_days", make(Freq::daily), "FREQ=DAILY", day(1990, 1, 1), kSixWeeks},
        {"daily_since_1990_year", make(Freq::daily), "FREQ=DAILY", day(1990, 1, 1), kYear},
        {"daily_count_since_1990_year", make(Freq::daily, {}, {}, {}, {}, {}, End::count(20000)),
         "FREQ=DAILY;COUNT=20000", day(1990, 1, 1), kYear},
        {"workdays_since_1990_year", make(Freq::weekly, workdays()), "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR",
         day(1990, 1, 1), kYear},
        {"workdays_count_since_1990_year", make(Freq::weekly, workdays(), {}, {}, {}, {}, End::count(20000)),
         "FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR;COUNT=20000", day(1990, 1, 1), kYear},
        {"last_friday_since_1990_year", make(Freq::monthly, {Occ(Weekday::friday, -1)}), "FREQ=MONTHLY;BYDAY=-1FR",
         day(1990, 1, 26), kYear},
        {"last_workday_count_since_1990_year", make(Freq::monthly, workdays(), {}, {}, {}, {-1}, End::count(2000)),
         "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1;COUNT=2000", day(1990, 1, 31), kYear},
        {"monthday_31_since_1990_year", make(Freq::monthly), "FREQ=MONTHLY", day(1990, 1, 31), kYear},
        {"yearly_weekno_since_1990_year", make(Freq::yearly, {Occ(Weekday::monday, 0)}, {}, {1, 20, -1}),
         "FREQ=YEARLY;BYWEEKNO=1,20,-1;BYDAY=MO", day(1990, 1, 1), kYear},
        {"yearly_yearday_count_since_1990_year", make(Freq::yearly, {}, {}, {}, {1, 100, -1}, {}, End::count(200)),
         "FREQ=YEARLY;BYYEARDAY=1,100,-1;COUNT=200", day(1990, 1, 1), kYear},
        {"yearly_fridays_since_1990_year", make(Freq::yearly, {Occ(Weekday::friday, 0)}), "FREQ=YEARLY;BYDAY=FR",
         day(1990, 1, 5), kYear},
        {"yearly_29_feb_since_1992_year", make(Freq::yearly), "FREQ=YEARLY", day(1992, 2, 29), kYear},
    };
    return all;
}

// libical's days inside the window. With `jump`, a rule without COUNT is told
// to start at the window; otherwise it walks from the start.
std::size_t libicalDays(const Case& c, bool jump)
{
    const icalrecurrencetype recur = icalrecurrencetype_from_string(c.rrule);
    icalrecur_iterator* it = icalrecur_iterator_new(recur, icaltime_from_string(icalDate(c.start).c_str()));
    if (jump && !c.rule.end.countValue())
        icalrecur_iterator_set_start(it, icaltime_from_string(icalDate(c.window.lower).c_str()));
    std::size_t n = 0;
    // A rule without COUNT never runs out, so the loop relies on days coming in ascending order
    // and leaves at the first one past the window.
    for (;;) {
        const icaltimetype t = icalrecur_iterator_next(it);
        if (icaltime_is_null_time(t))
            break;
        const auto d = DayDate::make(t.year, t.month, t.day);
        if (!d || c.window.upper < *d)
            break;
        // Walking from the start also yields the days before the window, 13,149 of them for a
        // daily rule from 1990 to 2026; they cost time but are not counted.
        if (c.window.contains(*d))
            ++n;
    }
    icalrecur_iterator_free(it);
    return n;
}

// Mean microseconds per call, over at least 50 ms.
template <typename F>
double microsPerCall(F&& f)
{
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    std::size_t calls = 0;
    // Both conditions must be met: with calls of 30 ms, two take 60 ms, yet a third still runs.
    while (clock::now() - t0 < std::chrono::milliseconds(50) || calls < 3) {
        benchmark::DoNotOptimize(f());
        ++calls;
    }
    return std::chrono::duration<double, std::micro>(clock::now() - t0).count() / static_cast<double>(calls);
}

void ours(benchmark::State& state, const Case& c)
{
    // Measured before the state loop, so libical's time stays out of ours. The library may call
    // this function several times while it settles the iteration count, and each call repeats both
    // measurements.
    const double walk = microsPerCall([&] { return libicalDays(c, false); });
    const double jump = microsPerCall([&] { return libicalDays(c, true); });
    std::size_t n = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto days = RecurrenceExpander::occurrences(c.rule, c.start, c.window);
        n = days.size();
        benchmark::DoNotOptimize(days);
    }
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() /
                      static_cast<double>(state.iterations());
    // Compares only the number of days, not the days themselves. A mismatch marks the run as
    // failed.
    if (n != libicalDays(c, false))
        state.SkipWithError("ours and libical disagree on the number of days");
    state.counters["days"] = static_cast<double>(n);
    state.counters["ours_us"] = us;
    state.counters["libical_us"] = walk;
    state.counters["libical_jump_us"] = jump;
    // Below 1 means ours is faster: 2 us against 8 us gives 0.25.
    state.counters["ours/libical"] = us / walk;
    // For a rule with COUNT the jump is not applied, so this ratio should come out close to the
    // one above.
    state.counters["ours/libical_jump"] = us / jump;
}

void libical(benchmark::State& state, const Case& c, bool jump)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(libicalDays(c, jump));
}

// The lambda runs during static initialisation, so the benchmarks are registered before main
// starts; the value itself carries no meaning.
const bool registered = [] {
    for (const auto& c : cases()) {
        benchmark::RegisterBenchmark((std::string("Ours/") + c.name).c_str(), ours, c)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("Libical/") + c.name).c_str(), libical, c, false)
            ->Unit(benchmark::kMicrosecond);
        // With COUNT, libicalDays ignores the jump, and this entry would only repeat the
        // "Libical/" one.
        if (!c.rule.end.countValue()) {
            benchmark::RegisterBenchmark((std::string("LibicalFromWindow/") + c.name).c_str(), libical, c, true)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return true;
}();

} // namespace
} // namespace vantrel

BENCHMARK_MAIN();
