// How long the running service takes from a change another EDS client makes
// to the snapshot that shows it, over the benchmark data set (12 calendars,
// 10,000 events with 400 series, 5 task lists with 2,000 tasks) in a private
// EDS session, and how much of that is the refetch itself.
//
// BM_ChangeToSnapshot: from the moment the other client's write returns to
// the published snapshot that holds the change. It includes the change
// coalescer's wait (0.25 s after the last notification of a burst) by
// design. BM_Refetch42Days: one full refetch of the service's 42 shown days
// over the same data (the part after the wait); BM_StoreEvents42Days: the
// store's read of those days alone.

#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Eds/EdsEventStore.h"
#include "EventService/Service/EventService.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/SerialExecutor.h"
#include "support/EdsDataSet.h"
#include "support/PrivateEdsSession.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

std::unique_ptr<PrivateEdsSession> session;

const PlatformCalendar& berlin()
{
    static const PlatformCalendar calendar("en_GB", *PlatformTimeZone::named(EdsDataSet::zone));
    return calendar;
}

DayDate today()
{
    const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    return DayDate::containing(now, berlin());
}

EdsEventStore::Options storeOptions()
{
    EdsEventStore::Options options;
    options.makeCalendar = [] { return berlin(); };
    options.connectTimeout = 20s;
    return options;
}

// The running application's service: connected, showing six weeks from
// today, following the store's changes.
struct RunningService {
    std::shared_ptr<EdsEventStore> store = std::make_shared<EdsEventStore>(storeOptions());
    MemorySettingsStore settings;
    std::unique_ptr<EventService> service;
    SerialExecutor deliveries{"latency-bench"};
    std::mutex mutex;
    std::condition_variable published;
    EventService::SnapshotPtr latest;
    EventService::Subscription subscription;

    RunningService()
    {
        EventService::Configuration configuration{.store = store, .deliverOn = deliveries};
        configuration.settings = &settings;
        configuration.makeCalendar = [] { return berlin(); };
        service = std::make_unique<EventService>(std::move(configuration));
        subscription = service->subscribe(deliveries, [this](EventService::SnapshotPtr snapshot) {
            std::lock_guard lock(mutex);
            latest = std::move(snapshot);
            published.notify_all();
        });
        service->start();
        std::promise<void> shown;
        service->snapshot(DayRange::spanning(today(), today().addingDays(41)),
                          [&shown](EventService::SnapshotPtr) { shown.set_value(); });
        shown.get_future().wait();
    }

    ~RunningService()
    {
        service.reset();
        deliveries.post([this] { subscription.reset(); });
        deliveries.sync();
    }

    // Waits (at most 30 s) for a snapshot with an item of that title today.
    bool waitForTitle(const std::string& title)
    {
        std::unique_lock lock(mutex);
        return published.wait_for(lock, 30s, [&] {
            if (!latest)
                return false;
            for (const DayItem& item : latest->items(today()))
                if (item.title == title)
                    return true;
            return false;
        });
    }
};

RunningService* running = nullptr;

void BM_ChangeToSnapshot(benchmark::State& state)
{
    EdsEventStore other(storeOptions());
    const auto calendars = other.calendarInfos(EventEntity::event);
    std::string calendar;
    for (const CalendarInfo& info : calendars)
        if (info.title == "Calendar 0")
            calendar = info.id;
    if (calendar.empty()) {
        state.SkipWithError("no data set");
        return;
    }
    const Instant start = today().date(berlin(), std::nullopt, 12, 0);
    EventRecord record;
    record.calendarIdentifier = calendar;
    record.start = start;
    record.end = addingSeconds(start, std::int64_t{1800});
    record.timeZone = berlin().timeZone();
    int round = 0;
    for (auto _ : state) {
        record.title = "Latency probe " + std::to_string(round++);
        record.identifier = other.saveEvent(record, EventSpan::thisEvent);
        const auto written = std::chrono::steady_clock::now();
        if (!running->waitForTitle(record.title)) {
            state.SkipWithError("the change did not arrive");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - written).count());
    }
}
BENCHMARK(BM_ChangeToSnapshot)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_Refetch42Days(benchmark::State& state)
{
    for (auto _ : state) {
        std::promise<void> done;
        running->service->refetch([&done] { done.set_value(); });
        done.get_future().wait();
    }
}
BENCHMARK(BM_Refetch42Days)->Iterations(10)->Unit(benchmark::kMillisecond);

// The store's part of that refetch: the events of the 42 days, one read.
void BM_StoreEvents42Days(benchmark::State& state)
{
    const Instant from = today().startOfDay(berlin());
    const Instant to = today().addingDays(42).startOfDay(berlin());
    std::size_t count = 0;
    for (auto _ : state)
        count = running->store->events(from, to, std::nullopt).size();
    state.counters["records"] = static_cast<double>(count);
}
BENCHMARK(BM_StoreEvents42Days)->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    session = std::make_unique<PrivateEdsSession>("vantrel-latency-bench");
    if (!session->startBus()) {
        std::fprintf(stderr, "no private session bus (dbus-daemon missing?)\n");
        return 1;
    }
    {
        EdsEventStore writer(storeOptions());
        if (!EdsDataSet::write(EdsDataSet::generate({}, today()), writer))
            std::fprintf(stderr, "the data set was not fully written\n");
    }
    {
        RunningService service;
        running = &service;
        benchmark::RunSpecifiedBenchmarks();
        running = nullptr;
    }
    session.reset();
    benchmark::Shutdown();
    return 0;
}
