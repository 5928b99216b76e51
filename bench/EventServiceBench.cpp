// How long the event service takes for its main paths over a large
// in-memory store: 12 calendars, 10,000 events of which 400 repeating series
// with changed and removed occurrences, 2,000 reminders.

#include "EventService/Service/EventDumpReport.h"
#include "EventService/Service/EventService.h"
#include "LargeEventStore.h"
#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"

#include <benchmark/benchmark.h>

using namespace vantrel;

namespace {

using AccessState = EventSnapshot::AccessState;
using bench::now;
using bench::zoneCalendar;

// Built on first use and then shared by all fixtures. The benchmarks create their fixture before
// the timed loop, so building the data is not measured.
const std::shared_ptr<InMemoryEventStore>& sharedStore()
{
    static const auto store = bench::makeLargeEventStore();
    return store;
}

// A service whose work waits in a manual executor until runUntilIdle runs it on the calling
// thread, so a timed loop contains the work itself and no thread switches. The member order
// matters: the executor needs the clock, and the service, declared after the settings it points
// to, is destroyed before them.
struct Fixture {
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<ManualExecutor> executor = std::make_shared<ManualExecutor>(clock);
    MemorySettingsStore settings{nlohmann::json{{"calendars.showReminders", true}}};
    std::unique_ptr<EventService> service;
    DayDate today = DayDate::containing(now, zoneCalendar());

    Fixture()
    {
        EventService::Configuration configuration{.store = sharedStore(), .deliverOn = *executor};
        configuration.settings = &settings;
        // The clock starts at the fixed moment that today is also derived from, so the result does
        // not depend on the date of the run.
        configuration.clock = ServiceClock::fake(clock, now);
        configuration.makeCalendar = [] { return zoneCalendar(); };
        configuration.executor = executor;
        service = std::make_unique<EventService>(std::move(configuration));
    }

    // Both ends belong to the range, hence the minus one: 42 days run from today to today plus 41.
    DayRange days(std::int64_t count) const { return DayRange::spanning(today, today.addingDays(count - 1)); }

    // Asking for a snapshot only gets an answer once the executor runs. The callback writes to the
    // local result, so the queue is drained before returning; without an answer the result stays
    // null.
    EventService::SnapshotPtr show(DayRange range)
    {
        EventService::SnapshotPtr result;
        service->snapshot(range, [&](EventService::SnapshotPtr s) { result = std::move(s); });
        executor->runUntilIdle();
        return result;
    }
};

void BM_FullRefetch42Days(benchmark::State& state)
{
    Fixture f;
    // Shows the 42 days once, untimed, so that the refetches in the loop have a range to fill.
    auto snapshot = f.show(f.days(42));
    for (auto _ : state) {
        f.service->refetch();
        f.executor->runUntilIdle();
    }
    // Read after the loop, so the item count belongs to the last refetch and not to the first
    // showing.
    snapshot = f.service->current();
    state.counters["items"] = static_cast<double>(snapshot->allItems().size());
}
BENCHMARK(BM_FullRefetch42Days)->Unit(benchmark::kMillisecond);

void BM_IncrementalMonth(benchmark::State& state)
{
    Fixture f;
    for (auto _ : state) {
        // From the second round on the service has already been asked for 72 days. The untimed
        // part therefore asks for 42 again and refetches before each timed request.
        state.PauseTiming();
        f.show(f.days(42));
        f.service->refetch();
        f.executor->runUntilIdle();
        state.ResumeTiming();
        benchmark::DoNotOptimize(f.show(f.days(42 + 30)));
    }
}
BENCHMARK(BM_IncrementalMonth)->Unit(benchmark::kMillisecond);

void BM_AssemblyWithMerging(benchmark::State& state)
{
    Fixture f;
    f.show(f.days(42));
    for (auto _ : state) {
        f.service->setMergesDuplicates(true); // one publish: assembly and merging, no fetch
        f.executor->runUntilIdle();
    }
}
BENCHMARK(BM_AssemblyWithMerging)->Unit(benchmark::kMillisecond);

void BM_DumpReport30Days(benchmark::State& state)
{
    Fixture f;
    // Taken once outside the loop, which leaves only the writing of the text to be timed. The
    // report's last day, today plus 29, matches the end of this range.
    const auto snapshot = f.show(f.days(30));
    const EventSnapshot::Authorization grants{AccessState::fullAccess, AccessState::fullAccess};
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string report =
            EventDumpReport::make(grants, *snapshot, f.today, f.today.addingDays(29), zoneCalendar(), "en_US");
        bytes = report.size();
        benchmark::DoNotOptimize(report.data());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DumpReport30Days)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
