// How much the EDS store adds to Evolution Data Server's own work: a private
// EDS (session bus of its own under a temporary HOME) with 12 calendars and
// 10,000 events, 400 of them weekly or daily series; the store's event query
// and the 30-day dump report, next to a bare libecal client generating the
// same instances.

#include "CalendarCore/Time/DayDate.h"
#include "EventService/Eds/EdsEventStore.h"
#include "EventService/Service/EventService.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/SerialExecutor.h"
#include "support/PrivateEdsSession.h"

#include <benchmark/benchmark.h>
#include <libecal/libecal.h>

#include <cstdio>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

// These globals tie the run together: startBus sets session, seed fills calendarIds and opens
// store, the benchmarks only read them, and stopBus clears store and session. The benchmarks
// therefore depend on seed having run first.
std::unique_ptr<PrivateEdsSession> session;
std::vector<std::string> calendarIds;
std::shared_ptr<EdsEventStore> store;

const PlatformCalendar& berlin()
{
    // Built on the first call and kept, so the zone lookup does not recur inside a timed loop.
    static const PlatformCalendar calendar("en_GB", *PlatformTimeZone::named("Europe/Berlin"));
    return calendar;
}

// Gives the start of the current day in Berlin, not the current moment, so the seeded times and
// the query ranges are all counted from a midnight.
Instant today()
{
    const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    return DayDate::containing(now, berlin()).startOfDay(berlin());
}

bool startBus()
{
    session = std::make_unique<PrivateEdsSession>("vantrel-eds-bench");
    return session->startBus();
}

// The store goes before the session because it is a client of the services on that bus and should
// disconnect while they still run.
void stopBus()
{
    store.reset();
    session.reset();
}

// Writes an instant as an iCalendar UTC time, for example 20260310T230000Z. Seconds are always
// written as 00, which loses nothing here: seed only passes instants a multiple of 900 seconds
// away from a midnight.
std::string stamp(Instant instant)
{
    const auto parts = PlatformCalendar::gregorian(PlatformTimeZone::utc()).components(instant);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d00Z", parts->year, parts->month, parts->day, parts->hour,
                  parts->minute);
    return text;
}

// 12 calendars; 10,000 events over a year around today, every 25th a series.
void seed()
{
    EdsEventStore::Options options;
    options.makeCalendar = [] { return berlin(); };
    options.connectTimeout = 10s;
    store = std::make_shared<EdsEventStore>(options);
    // A fixed seed makes the generator give the same offsets and lengths in each run. Only the
    // base date moves with the current day.
    std::mt19937 random(42);
    // Starts are spread from 180 days before today over 365 days, so the ranges the benchmarks
    // read, which begin today, lie inside the filled year.
    const Instant base = addingSeconds(today(), std::int64_t{-180 * 86'400});
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, nullptr);
    for (int c = 0; c < 12; ++c) {
        const std::string id = store->addLocalCalendar("Calendar " + std::to_string(c), "#336699", EventEntity::event);
        calendarIds.push_back(id);
        // The registry hands out a reference that this loop owns, as it does the client below.
        // Both are released at the end of each round, and the registry after the last one.
        ESource* source = e_source_registry_ref_source(registry, id.c_str());
        // The value -1 tells libecal not to wait for the backend to report itself connected.
        EClient* client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(-1),
                                                    nullptr, nullptr);
        GSList* components = nullptr;
        // Shares out the remainder of the division: 10,000 / 12 is 833 with 4 left over, so
        // calendars 0 to 3 get 834 events and the other eight get 833, which adds up to 10,000.
        for (int i = 0; i < 10'000 / 12 + (c < 10'000 % 12 ? 1 : 0); ++i) {
            // Picks one of 365 * 96 = 35,040 quarter-hour slots. The last one begins 15 minutes
            // before the 365 days are over.
            const Instant start = addingSeconds(base, static_cast<std::int64_t>(random() % (365 * 96)) * 900);
            // Lengths run from 1 to 8 quarters of an hour, that is 15 minutes to 2 hours, so no
            // event is empty.
            const Instant end = addingSeconds(start, static_cast<std::int64_t>((1 + random() % 8) * 900));
            // The UID joins the calendar number and the event number, which keeps it unique across
            // calendars too.
            std::string text = "BEGIN:VEVENT\r\nUID:bench-" + std::to_string(c) + "-" + std::to_string(i) +
                               "\r\nSUMMARY:Event " + std::to_string(i) + "\r\nDTSTART:" + stamp(start) +
                               "\r\nDTEND:" + stamp(end) + "\r\n";
            // Event 50 becomes a weekly series without an end, event 25 a daily one that stops
            // after 60 occurrences, and event 26 stays single. Weekly series that began before
            // today thus still reach the ranges read below, while old daily ones have run out.
            if (i % 25 == 0)
                text += i % 50 == 0 ? "RRULE:FREQ=WEEKLY\r\n" : "RRULE:FREQ=DAILY;COUNT=60\r\n";
            text += "END:VEVENT\r\n";
            // Prepending avoids walking the list for each event. The reversed order does not
            // matter, since each component carries its own UID and times.
            components = g_slist_prepend(components, i_cal_component_new_from_string(text.c_str()));
        }
        // Sends a whole calendar in one call instead of making a round trip for each event.
        e_cal_client_create_objects_sync(E_CAL_CLIENT(client), components, E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr,
                                         nullptr);
        g_slist_free_full(components, g_object_unref);
        g_object_unref(client);
        g_object_unref(source);
    }
    g_object_unref(registry);
}

// Called by libecal once for each instance. Returning TRUE keeps the generation going, while FALSE
// would end it early and leave the count short.
gboolean countInstance(ICalComponent*, ICalTime*, ICalTime*, gpointer data, GCancellable*, GError**)
{
    ++*static_cast<std::size_t*>(data);
    return TRUE;
}

// A bare client per calendar generating the instances of the range.
void BM_BareClientInstances(benchmark::State& state)
{
    // The clients are opened before the timed loop, so connecting is not part of the result.
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, nullptr);
    std::vector<EClient*> clients;
    for (const auto& id : calendarIds) {
        ESource* source = e_source_registry_ref_source(registry, id.c_str());
        clients.push_back(e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, static_cast<guint32>(-1),
                                                    nullptr, nullptr));
        g_object_unref(source);
    }
    const Instant from = today();
    // A day counts as a flat 86,400 seconds, so the end can be an hour off midnight when the
    // clocks change in between. BM_StoreEvents computes its end the same way, which keeps both
    // ranges equal.
    const Instant to = addingSeconds(from, state.range(0) * 86'400);
    std::size_t count = 0;
    for (auto _ : state) {
        // Starting from zero in each round makes the counter show the instances of one pass, not
        // the sum over all rounds.
        count = 0;
        for (EClient* client : clients)
            e_cal_client_generate_instances_sync(E_CAL_CLIENT(client), static_cast<time_t>(wholeSecondsSince1970(from)),
                                                 static_cast<time_t>(wholeSecondsSince1970(to)), nullptr, countInstance,
                                                 &count);
    }
    state.counters["instances"] = static_cast<double>(count);
    for (EClient* client : clients)
        g_object_unref(client);
    g_object_unref(registry);
}
// The same three lengths in days as for BM_StoreEvents, so that the rows can be compared in pairs.
BENCHMARK(BM_BareClientInstances)->Arg(7)->Arg(30)->Arg(42)->Unit(benchmark::kMillisecond);

void BM_StoreEvents(benchmark::State& state)
{
    const Instant from = today();
    const Instant to = addingSeconds(from, state.range(0) * 86'400);
    std::size_t count = 0;
    for (auto _ : state)
        count = store->events(from, to, std::nullopt).size();
    state.counters["records"] = static_cast<double>(count);
}
BENCHMARK(BM_StoreEvents)->Arg(7)->Arg(30)->Arg(42)->Unit(benchmark::kMillisecond);

// What --dump-events 30 does: a service over the store, one dump.
void BM_Dump30(benchmark::State& state)
{
    MemorySettingsStore settings;
    for (auto _ : state) {
        // Each round builds its own executor and service, so their setup and teardown count
        // towards the time. The store is shared and stays connected between rounds.
        auto executor = std::make_shared<SerialExecutor>("vantrel-events");
        EventService::Configuration configuration{.store = store, .deliverOn = *executor};
        configuration.executor = executor;
        configuration.settings = &settings;
        configuration.makeCalendar = [] { return berlin(); };
        EventService service(std::move(configuration));
        std::promise<std::string> promise;
        auto report = promise.get_future();
        service.dump(30, "en_GB", [&promise](std::string text) { promise.set_value(std::move(text)); });
        // Blocks until the callback has delivered the text. The callback holds the promise by
        // reference, so the round must not end before this returns.
        benchmark::DoNotOptimize(report.get());
    }
}
BENCHMARK(BM_Dump30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // The bus has to be up before seed, because the registry, the clients and the store all reach
    // Evolution Data Server through it.
    if (!startBus()) {
        std::fprintf(stderr, "no private session bus (dbus-daemon missing?)\n");
        return 1;
    }
    seed();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stopBus();
    return 0;
}
