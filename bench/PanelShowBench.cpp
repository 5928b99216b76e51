// Costs of the drop-down panel with 3,000 items in the fetched days: the panel
// model's rebuild after a new snapshot, and showing the warm panel (model
// built, data fetched) from the toggle to the first complete paint, on Qt's
// offscreen platform. Data comes from a fixed seed.

#include <benchmark/benchmark.h>

#include "LargePanelData.h"
#include "Vantrel/Panel/PanelController.h"
#include "Vantrel/Panel/PanelViewWiring.h"

namespace {

using namespace vantrel;

void BM_PanelModelRebuildAfterSnapshot(benchmark::State& state)
{
    bench::LargePanelData world;
    for (auto _ : state) {
        world.model.reload();
        benchmark::DoNotOptimize(world.model.agendaRows().size());
    }
}
BENCHMARK(BM_PanelModelRebuildAfterSnapshot)->Unit(benchmark::kMillisecond);

void BM_PanelShowWarm(benchmark::State& state)
{
    bench::offscreenApplication();
    bench::LargePanelData world;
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
