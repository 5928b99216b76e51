// Costs of the snapshot that the whole interface reads: assembling it from
// thousands of day items (with and without duplicate merging), sorting one
// busy day whose items tie on time, splitting long items into day pieces,
// and the fetch window's questions.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Items/EventSnapshot.h"
#include "CalendarCore/Items/FetchWindow.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "CalendarCore/Time/PlatformTimeZone.h"

namespace {

using namespace vantrel;

const PlatformCalendar& calendar()
{
    static const PlatformCalendar cal("en_US", *PlatformTimeZone::named("Europe/Berlin"), "gregorian");
    return cal;
}

// A fixed date keeps the items, and with them the work, the same in each run.
const DayDate today = *DayDate::make(2024, 6, 12);

// n items over 60 days, a third of them copied into a second calendar, one in
// ten a reminder.
std::vector<DayItem> makeItems(int n)
{
    std::vector<DayItem> items;
    items.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        DayItem i;
        // Of each three numbers the last takes over the identifier of the one before it: 3 gives
        // event-3, while 4 and 5 both give event-4. The number 5 also goes to the calendar
        // "shared", the other two to "work".
        i.sourceIdentifier = "event-" + std::to_string(k / 3 * 3 + (k % 3 == 2 ? 1 : k % 3));
        i.title = "Meeting " + std::to_string(k % 97);
        i.calendarIdentifier = k % 3 == 2 ? "shared" : "work";
        i.calendarTitle = i.calendarIdentifier;
        i.calendarColor = k % 3 == 2 ? RGBAColor{0, 0, 1, 1} : RGBAColor{1, 0, 0, 1};
        // Days run from 30 before today to 29 after it, so all items fall inside the range that
        // Assemble passes.
        i.day = today.addingDays(k % 60 - 30);
        // Hours run from 8 to 17 and minutes in quarters, so item 7 starts at 15:45. These daytime
        // hours exist on each day in Berlin, which the unchecked dereference relies on.
        i.start = *calendar().instant(i.day.year(), i.day.month(), i.day.day(), 8 + k % 10, (k % 4) * 15);
        i.end = addingSeconds(i.start, std::int64_t{1800});
        // The latest start is 17:45 and each item lasts 30 minutes, so none crosses midnight and
        // both flags hold.
        i.startsToday = i.endsToday = true;
        i.isReminder = k % 10 == 9;
        items.push_back(std::move(i));
    }
    return items;
}

// The identifiers must match those that makeItems gives its items and the two sets that Assemble
// passes.
const std::vector<CalendarInfo> calendars = {
    {"work", "Work", RGBAColor{1, 0, 0, 1}, "Office", CalendarInfo::SourceKind::calDAV, true, false},
    {"shared", "Shared", RGBAColor{0, 0, 1, 1}, "Office", CalendarInfo::SourceKind::calDAV, true, false},
};

// The first argument is the number of items, the second switches merging. The calendar is what
// turns it on: with 0 an empty optional is passed instead. Items are made before the loop, so only
// the assembly is timed.
void Assemble(benchmark::State& state)
{
    const std::vector<DayItem> items = makeItems(static_cast<int>(state.range(0)));
    const bool merging = state.range(1) != 0;
    const std::optional<PlatformCalendar> mergeIn = merging ? std::optional(calendar()) : std::nullopt;
    for (auto _ : state) {
        EventSnapshot s = EventSnapshot::assemble(
            1, DayRange{today.addingDays(-30), today.addingDays(30)}, today, items, calendars, {"work", "shared"},
            {"work", "shared"}, {EventSnapshot::AccessState::fullAccess, EventSnapshot::AccessState::fullAccess},
            {true, false, true}, false, std::nullopt, std::nullopt, mergeIn);
        benchmark::DoNotOptimize(s.days().size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Gives six cases: each of the three sizes once without and once with merging.
BENCHMARK(Assemble)->ArgsProduct({{1000, 5000, 20000}, {0, 1}})->Unit(benchmark::kMillisecond);

void SortBusyDayWithTies(benchmark::State& state)
{
    std::vector<DayItem> items = makeItems(static_cast<int>(state.range(0)));
    // Puts all items on one day from 9:00 to 10:00, so that comparing times never settles the
    // order and the sort has to go on to other fields.
    for (DayItem& i : items) {
        i.day = today;
        i.start = *calendar().instant(2024, 6, 12, 9);
        i.end = addingSeconds(i.start, std::int64_t{3600});
    }
    for (auto _ : state) {
        auto sorted = DayItem::sortedForDay(items);
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(SortBusyDayWithTies)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

void SplitMonthLongItem(benchmark::State& state)
{
    // Item 0 starts on 13 May 2024 at 8:00. With the new end on 12 June at 8:00 it touches 31
    // calendar days, one more than its length of 30 days.
    DayItem i = makeItems(1).front();
    i.end = addingSeconds(i.start, std::int64_t{30 * 86400});
    for (auto _ : state)
        benchmark::DoNotOptimize(DayItem::splitAcrossDays(i, calendar()).size());
}
BENCHMARK(SplitMonthLongItem)->Unit(benchmark::kMicrosecond);

void FetchWindowCoveredSpan(benchmark::State& state)
{
    FetchWindow w;
    // Must come before the question below: the view of 31 days either way lies wholly inside the
    // 45 fetched ones, so this measures the case where nothing is left to fetch.
    w.markFetched(DayRange{today.addingDays(-45), today.addingDays(45)});
    const DayRange view{today.addingDays(-31), today.addingDays(31)};
    for (auto _ : state)
        benchmark::DoNotOptimize(w.unfetched(view));
}
BENCHMARK(FetchWindowCoveredSpan);

} // namespace

BENCHMARK_MAIN();
