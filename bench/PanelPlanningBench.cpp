// Costs of the panel's planners on a busy calendar: the agenda rows of a month
// with 3,000 items and 200 overdue reminders, and the month grid's dots and
// tooltips for all 42 cells. Data comes from a fixed seed.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CalendarCore/Planning/AgendaBuilder.h"
#include "CalendarCore/Planning/MonthGridLayout.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "CalendarCore/Time/PlatformTimeZone.h"

namespace {

using namespace vantrel;

const PlatformCalendar& calendar()
{
    static const PlatformCalendar cal("en_US", *PlatformTimeZone::named("Europe/Berlin"), "gregorian");
    return cal;
}

// The order of these two constants matters: the instant is computed from the day, and constants in
// one source file are initialised from top to bottom.
const DayDate today = *DayDate::make(2024, 6, 12);
const Instant now = today.date(calendar(), std::nullopt, 13, 20);

// The item generator indexes this with `pick(5)`, so the number of colours and that argument must
// change together.
const RGBAColor palette[] = {{1, 0, 0, 1}, {0, 0.6, 0, 1}, {0, 0, 1, 1}, {0.9, 0.6, 0, 1}, {0.5, 0, 0.5, 1}};

// `count` items over `days` days from `first`: timed events, all-day events,
// reminders (some completed, some with notes), a few declined or merged;
// titles repeat so that ties on time fall back to the title comparison.
std::vector<DayItem> makeItems(int count, DayDate first, int days, std::uint32_t seed)
{
    std::mt19937 random(seed);
    // Returns a value from 0 to n - 1. `n` must be positive, since zero would divide by zero.
    auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<std::uint32_t>(n)); };
    std::vector<DayItem> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        DayItem i;
        i.sourceIdentifier = "item-" + std::to_string(k);
        i.title = "Meeting " + std::to_string(pick(40));
        i.calendarIdentifier = "cal-" + std::to_string(pick(5));
        i.calendarTitle = i.calendarIdentifier;
        i.calendarColor = palette[pick(5)];
        i.day = first.addingDays(pick(days));
        // One draw in twenty sets the kind: 0 is all-day, 1 to 16 are timed events, and 17 to 19
        // are reminders, of which 19 is completed.
        const int kind = pick(20);
        i.isAllDay = kind == 0;
        i.isReminder = kind >= 17;
        i.isCompleted = i.isReminder && kind == 19;
        const Instant dayStart = i.day.startOfDay(calendar());
        // Starts fall on quarter hours from 7:00 to 18:45. Counting seconds from midnight matches
        // the clock only on days without a clock change, which holds for the spring and summer
        // days used here.
        i.start = addingSeconds(dayStart, std::int64_t{(7 + pick(12)) * 3600 + pick(4) * 900});
        // A reminder is a point in time, so its end equals its start; events last from 30 minutes
        // to two hours.
        i.end = i.isReminder ? i.start : addingSeconds(i.start, std::int64_t{(1 + pick(4)) * 1800});
        // Replaces the timed start and end set above, so it has to come after them. The draws for
        // those times have been made by then, whatever the kind.
        if (i.isAllDay) {
            i.start = dayStart;
            i.end = i.day.endOfDay(calendar());
        }
        i.startsToday = i.endsToday = true;
        if (pick(25) == 0)
            i.participationStatus = DayItem::ParticipationStatus::declined;
        if (pick(30) == 0)
            i.mergedCalendarColors = {palette[pick(5)], palette[pick(5)]};
        // The second draw happens only for reminders, so an item's kind also shifts the random
        // sequence for the items after it.
        if (i.isReminder && pick(2) == 0)
            i.notes = "Remember the slides";
        items.push_back(std::move(i));
    }
    return items;
}

// Reuses the general generator over the 60 days that end yesterday, then turns every item into an
// open reminder. An item that was all-day keeps its midnight start and becomes a reminder at that
// time.
std::vector<DayItem> makeOverdue(int count, std::uint32_t seed)
{
    std::vector<DayItem> overdue = makeItems(count, today.addingDays(-60), 60, seed);
    for (DayItem& i : overdue) {
        i.isReminder = true;
        i.isCompleted = false;
        i.isAllDay = false;
        // Restores the rule that a reminder has no length, since most of these were generated as
        // events.
        i.end = i.start;
    }
    return overdue;
}

// Exposes the three switches that the benchmarks vary and fixes the others, so that runs differ
// only in those three.
AgendaBuilder::Options options(bool expanded, bool emptyDays, bool hideFinished)
{
    return AgendaBuilder::Options{.showOverdue = true,
                                  .overdueExpanded = expanded,
                                  .showEmptyDays = emptyDays,
                                  .hideFinished = hideFinished,
                                  .showDeclined = false,
                                  .showCompletedReminders = false};
}

// The items and overdue reminders come from constant seeds, so the argument sets work on the same
// input and differ only in the options. The row count is carried out of the loop to be reported as
// a counter.
void BM_AgendaRows(benchmark::State& state)
{
    const auto items = makeItems(3000, today, 31, 42);
    const auto overdue = makeOverdue(200, 7);
    const AgendaBuilder builder(calendar(), options(state.range(0) != 0, state.range(1) != 0, state.range(2) != 0));
    // Takes the ids of two generated items, so the set passed to the builder refers to items that
    // are in the list.
    const std::unordered_set<std::string> lingering{items[5].id(), items[17].id()};
    std::size_t rows = 0;
    for (auto _ : state) {
        auto result = builder.rows(items, overdue, today, 31, today, now, lingering);
        rows = result.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
// The position of a value is its index in `state.range`, so names, values and the reads above must
// keep one order. The sets are all off, overdue expanded, and all three on.
BENCHMARK(BM_AgendaRows)
    ->ArgNames({"expanded", "emptyDays", "hideFinished"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({1, 1, 1})
    ->Unit(benchmark::kMicrosecond);

// Rows are built once before the loop, so only the height calculation over the finished list is
// timed.
void BM_AgendaContentHeight(benchmark::State& state)
{
    const auto items = makeItems(3000, today, 31, 42);
    const auto overdue = makeOverdue(200, 7);
    const AgendaBuilder builder(calendar(), options(true, false, false));
    const auto rows = builder.rows(items, overdue, today, 31, today, now, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(AgendaBuilder::contentHeight(rows, PanelMetrics::medium));
}
BENCHMARK(BM_AgendaContentHeight)->Unit(benchmark::kMicrosecond);

// The grid's 42 cells: their dots (at most 3) and tooltips (at most 6).
void BM_GridDotsAndTooltips(benchmark::State& state)
{
    const MonthGridLayout grid(today, Weekday::monday, 6, today, {Weekday::saturday, Weekday::sunday}, true,
                               WeekNumbering::iso8601, calendar());
    // Starting at the grid's first date and spanning 42 days puts every item into one of the six
    // weeks' cells.
    const auto items = makeItems(static_cast<int>(state.range(0)), grid.firstDate(), 42, 99);
    // Grouping by day happens before the timing starts, so the loop pays only for a lookup per
    // cell.
    std::unordered_map<DayDate, std::vector<DayItem>> byDay;
    for (const DayItem& i : items)
        byDay[i.day].push_back(i);
    const AgendaBuilder builder(calendar(), options(false, false, false));
    // Stands in for days without items. It is declared outside the loop so that the reference
    // below can bind to it or to the map's list without copying either.
    const std::vector<DayItem> none;
    for (auto _ : state) {
        for (const DayCell& cell : grid.cells()) {
            const auto found = byDay.find(cell.date);
            const auto& dayItems = found == byDay.end() ? none : found->second;
            benchmark::DoNotOptimize(builder.dots(dayItems, 3));
            benchmark::DoNotOptimize(builder.tooltip(dayItems, PanelMetrics::medium.tooltipRowLimit()));
        }
    }
}
// One iteration covers the whole grid. 420 items average 10 per cell, and 3,000 about 71.
BENCHMARK(BM_GridDotsAndTooltips)->Arg(420)->Arg(3000)->Unit(benchmark::kMicrosecond);

// Builds the whole layout in each pass, once without and once with week numbers, so the difference
// between the two runs shows what the numbers cost.
void BM_MonthGridLayout(benchmark::State& state)
{
    const bool weekNumbers = state.range(0) != 0;
    for (auto _ : state) {
        MonthGridLayout grid(today, Weekday::monday, 6, today, {Weekday::saturday, Weekday::sunday}, weekNumbers,
                             WeekNumbering::iso8601, calendar());
        benchmark::DoNotOptimize(grid);
    }
}
BENCHMARK(BM_MonthGridLayout)->ArgName("weekNumbers")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
