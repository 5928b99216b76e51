// Peak memory of `--dump-events 30` over the large in-memory data set
// (bench/LargeEventStore.h): the process builds the store, then runs the
// report through an event service on its own thread, as the command does,
// and reports the process's peak resident memory (ru_maxrss) as "peak_MB".
// The peak covers everything the process did: building the store included.
// Run this program on its own (one benchmark, one iteration): a peak is a
// high-water mark of the whole process.

#include "EventService/Service/EventService.h"
#include "LargeEventStore.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/SerialExecutor.h"
#include "Platform/ServiceClock.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <future>

using namespace vantrel;

namespace {

double peakResidentMegabytes()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) {
        return 0;
    }
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

void BM_DumpEvents30Days(benchmark::State& state)
{
    const double before = peakResidentMegabytes();
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Settings as a user who shows reminders; the clock stands at the
        // data set's "now", so the 30 days hold its events.
        MemorySettingsStore settings{nlohmann::json{{"calendars.showReminders", true}}};
        auto executor = std::make_shared<SerialExecutor>("vantrel-events");
        EventService::Configuration configuration{.store = bench::makeLargeEventStore(), .deliverOn = *executor};
        configuration.executor = executor;
        configuration.settings = &settings;
        configuration.clock = ServiceClock{[] { return bench::now; }, ServiceClock::system().sleep};
        configuration.makeCalendar = [] { return bench::zoneCalendar(); };
        EventService service(std::move(configuration));
        std::promise<std::string> promise;
        auto report = promise.get_future();
        service.dump(30, "en_US", [&promise](std::string text) { promise.set_value(std::move(text)); });
        std::string text = report.get();
        text += '\n';
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["peak_MB"] = peakResidentMegabytes();
    state.counters["start_peak_MB"] = before;
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DumpEvents30Days)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
