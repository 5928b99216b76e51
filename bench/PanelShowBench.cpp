// Costs of the drop-down panel with 3,000 items in the fetched days: the panel
// model's rebuild after a new snapshot, and showing the warm panel (model
// built, data fetched) from the toggle to the first complete paint, on Qt's
// offscreen platform. Data comes from a fixed seed.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <random>

#include "Platform/ManualExecutor.h"
#include "Platform/ServiceClock.h"
#include "Vantrel/Panel/Model/SampleDataSource.h"
#include "Vantrel/Panel/PanelController.h"
#include "Vantrel/Panel/PanelViewWiring.h"

namespace {

using namespace vantrel;

const PlatformCalendar& calendar()
{
    static const PlatformCalendar cal("en_US", *PlatformTimeZone::named("Europe/Berlin"), "gregorian");
    return cal;
}

const DayDate today = *DayDate::make(2024, 6, 12);

std::vector<DayItem> makeItems(int count)
{
    std::mt19937 random(7);
    const auto& calendars = SampleDataSource::sampleCalendars();
    std::vector<DayItem> items;
    for (int i = 0; i < count; ++i) {
        const auto& info = calendars[random() % 4];
        DayItem item;
        item.sourceIdentifier = "bench-" + std::to_string(i);
        item.title = "Meeting " + std::to_string(random() % 500);
        item.calendarIdentifier = info.id;
        item.calendarTitle = info.title;
        item.calendarColor = info.color;
        item.day = today.addingDays(static_cast<std::int64_t>(random() % 42) - 12);
        const int hour = static_cast<int>(random() % 14) + 7;
        item.start = item.day.date(calendar(), std::nullopt, hour, 0);
        item.end = item.day.date(calendar(), std::nullopt, hour + 1, 0);
        item.startsToday = item.endsToday = true;
        items.push_back(std::move(item));
    }
    return items;
}

struct World {
    SampleDataSource source{SampleMode::full, calendar(), makeItems(3000)};
    MemorySettingsStore settings;
    ManualExecutor main;
    UndoManager undo;
    std::function<Instant()> clock = ServiceClock::fake(main.clock(), today.date(calendar(), std::nullopt, 9, 0)).now;
    PanelModel model{
        {.dataSource = source, .settings = settings, .main = main, .clock = clock, .calendar = calendar()}};
};

void BM_PanelModelRebuildAfterSnapshot(benchmark::State& state)
{
    World world;
    for (auto _ : state) {
        world.model.reload();
        benchmark::DoNotOptimize(world.model.agendaRows().size());
    }
}
BENCHMARK(BM_PanelModelRebuildAfterSnapshot)->Unit(benchmark::kMillisecond);

void BM_PanelShowWarm(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "PanelShowBench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    World world;
    PanelController controller({.model = world.model,
                                .settings = world.settings,
                                .main = world.main,
                                .undo = world.undo,
                                .clock = world.clock,
                                .reduceMotion = [] { return true; }});
    PanelViewWiring wiring(controller, world.main, [] { return 0.0; });
    controller.show();
    controller.hide();
    for (auto _ : state) {
        controller.toggle();
        controller.panel().repaint();
        state.PauseTiming();
        controller.toggle();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PanelShowWarm)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
