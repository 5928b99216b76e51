// How long the in-memory store takes to answer the event service's queries
// over a store the size of a busy sample calendar.

#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Store/InMemoryEventStore.h"

#include <benchmark/benchmark.h>

using namespace vantrel;

namespace {

// Without an hour this gives midnight, which the query limits below use.
Instant at(const PlatformCalendar& calendar, int y, int m, int d, int h = 0)
{
    return calendar.instant(y, m, d, h).value();
}

// Fills a store from fixed dates and the running number alone, so equal arguments give equal
// contents. Both kinds of events go into "work", and "list" stays empty.
std::unique_ptr<InMemoryEventStore> makeStore(int plainEvents, int series)
{
    const auto calendar = PlatformCalendar::gregorian(PlatformTimeZone::named("Europe/Berlin").value());
    std::vector<CalendarInfo> calendars{
        CalendarInfo{"work", "Work", RGBAColor::neutral, "Local", CalendarInfo::SourceKind::local, true, false},
        CalendarInfo{"list", "List", RGBAColor::neutral, "Local", CalendarInfo::SourceKind::local, true, true}};
    auto store = std::make_unique<InMemoryEventStore>(calendar, EventSnapshot::AccessState::fullAccess,
                                                      EventSnapshot::AccessState::fullAccess, calendars);
    for (int i = 0; i < plainEvents; ++i) {
        EventRecord record;
        record.calendarIdentifier = "work";
        record.title = "Event " + std::to_string(i);
        // Month, day and hour advance together: event 13 falls on 14 February at 11:00. Days stop
        // at 28, so the date exists in each month.
        record.start = at(calendar, 2026, 1 + i % 12, 1 + i % 28, 8 + i % 10);
        record.end = addingSeconds(record.start, std::int64_t{3600});
        store->seedEvent(record);
    }
    for (int i = 0; i < series; ++i) {
        EventRecord record;
        record.calendarIdentifier = "work";
        record.title = "Series " + std::to_string(i);
        // Series start in 2025, the latest possible on 28 December, so all of them are already
        // running when the queried days of 2026 begin.
        record.start = at(calendar, 2025, 1 + i % 12, 1 + i % 28, 9);
        record.end = addingSeconds(record.start, std::int64_t{1800});
        // Odd numbers repeat daily, even ones weekly, both without an end. Over three days, 20
        // series thus give 30 daily occurrences plus those weekly ones whose weekday falls in the
        // range.
        record.recurrenceRule =
            RecurrenceRule(i % 2 ? RecurrenceRule::Frequency::daily : RecurrenceRule::Frequency::weekly, 1,
                           Weekday::monday, {}, {}, {}, {}, {}, {}, RecurrenceRule::End::never());
        store->seedEvent(record);
    }
    return store;
}

void BM_EventsForThreeDays(benchmark::State& state)
{
    auto store = makeStore(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // A reference into the store, which has to stay alive as long as it is used.
    const auto& calendar = store->calendar();
    const auto from = at(calendar, 2026, 6, 14);
    // Midnight after the last day: 14, 15 and 16 June are the three days asked for.
    const auto to = at(calendar, 2026, 6, 17);
    for (auto _ : state)
        benchmark::DoNotOptimize(store->events(from, to, std::nullopt));
}
// The second case has ten times the events and series of the first, which shows how the time grows
// with the store.
BENCHMARK(BM_EventsForThreeDays)->Args({500, 20})->Args({5000, 200});

void BM_EventsForSixWeeks(benchmark::State& state)
{
    auto store = makeStore(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const auto& calendar = store->calendar();
    const auto from = at(calendar, 2026, 6, 1);
    // From 1 June to midnight on 13 July is 30 + 12 = 42 days. The same store sizes as above show
    // what the longer range adds.
    const auto to = at(calendar, 2026, 7, 13);
    for (auto _ : state)
        benchmark::DoNotOptimize(store->events(from, to, std::nullopt));
}
BENCHMARK(BM_EventsForSixWeeks)->Args({500, 20})->Args({5000, 200});

} // namespace

BENCHMARK_MAIN();
