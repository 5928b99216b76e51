// Speed of the quick-entry field per keystroke and of opening the composer:
// typing a 200-character line one character at a time, each keystroke
// followed by the parse, the chips, the hint and a repaint of the hint row
// (offscreen), with median and p99 over the whole line typed 10 times; and
// opening, laying out and closing the composer window once it is warm.

#include <benchmark/benchmark.h>

#include "OffscreenApplication.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/Composer/ComposerWindowController.h"
#include "Vantrel/Composer/QuickEntryField.h"
#include "support/ComposerTestSupport.h"
#include "support/RecordingComposerHost.h"

#include <QApplication>
#include <QImage>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace {

using namespace vantrel;
using Clock = std::chrono::steady_clock;

// Plain ASCII, one byte per character, so cutting it at any byte count gives a valid prefix.
const std::string line = "Quarterly planning lunch with Vod and the regional team about the budget, hiring and the "
                         "new office layout tomorrow 1pm 45m at the Italian place near the station /Work alert 15m "
                         "remember slides please";

double microseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::micro>(d).count();
}

// Takes a copy because it sorts, leaving the caller's samples in order. The position is rounded
// down: with 50 samples, p = 0.99 gives 48.51, so index 48, the second largest. The samples must
// not be empty, since size() - 1 would wrap around.
double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
    return values[index];
}

void keystrokes(benchmark::State& state)
{
    composertest::World world;
    QuickEntryModel model(
        world.store, composertest::calendar(), QuickEntryScale::medium, [&] { return world.defaults(); },
        [&] { return &world.undo; }, world.main);
    model.now = [&] { return world.now(); };
    // Declared after the model, so the panel and the child widgets it owns are destroyed before
    // the model they were given.
    QWidget panel;
    auto* layout = new QVBoxLayout(&panel);
    auto* row = new QuickEntryHintRow(model);
    layout->addWidget(new QuickEntryField(model));
    layout->addWidget(row);
    panel.resize(340, 80);
    panel.show();
    model.setFocused(true);
    QImage image(340, 30, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> samples;
    for (auto _ : state) {
        samples.clear();
        for (int round = 0; round < 10; ++round) {
            // Each round starts again from an empty field. Advancing the clock here keeps the work
            // caused by clearing out of the first keystroke's sample.
            model.setText("");
            world.main.advance(0.06);
            for (std::size_t n = 1; n <= line.size(); ++n) {
                const auto start = Clock::now();
                model.setText(line.substr(0, n));
                world.main.advance(0.06); // the parse after the pause, chips and hint
                // Renders straight into the image, so the painting falls inside the sample instead
                // of waiting for a paint event.
                row->render(&image);
                samples.push_back(microseconds(Clock::now() - start));
            }
        }
    }
    // These summarize single keystrokes, ten per character of the line, while the benchmark's own
    // time covers all ten rounds together.
    state.counters["median_us"] = percentile(samples, 0.5);
    state.counters["p99_us"] = percentile(samples, 0.99);
    state.counters["max_us"] = percentile(samples, 1.0);
    state.counters["chars"] = static_cast<double>(line.size());
}
BENCHMARK(keystrokes)->Iterations(1)->Unit(benchmark::kMillisecond);

void openComposerWarm(benchmark::State& state)
{
    composertest::World world;
    MemorySettingsStore settings;
    testsupport::RecordingComposerHost host;
    ComposerWindowController controller(
        world.store, composertest::calendar(), [&] { return world.defaults(); }, host, settings, world.main);
    const EventDraft draft =
        EventDraft::newDraft(*DayDate::make(2024, 3, 21), world.now(), composertest::calendar(), world.defaults());
    std::vector<double> samples;
    // These opens go unsampled, so one-time setup costs do not distort the figures.
    for (int i = 0; i < 3; ++i) { // warm up
        controller.open(ComposerFormModel::Mode::newItem(), draft, std::nullopt, nullptr);
        QApplication::processEvents();
        controller.model()->cancel();
        QApplication::processEvents();
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        controller.open(ComposerFormModel::Mode::newItem(), draft, std::nullopt, nullptr);
        // Handles the events that opening has queued before the clock is read, so their cost
        // counts as part of opening.
        QApplication::processEvents();
        samples.push_back(microseconds(Clock::now() - start));
        // Closing comes after the sample is taken, so the counters leave it out, though the
        // benchmark's own time per iteration includes it. The events are processed again so that
        // the next open does not inherit work queued by this close.
        controller.model()->cancel();
        QApplication::processEvents();
    }
    state.counters["median_ms"] = percentile(samples, 0.5) / 1000.0;
    state.counters["p99_ms"] = percentile(samples, 0.99) / 1000.0;
}
BENCHMARK(openComposerWarm)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

// Written out in place of the library's main macro, because the benchmarks create widgets and Qt
// needs its application object first.
int main(int argc, char** argv)
{
    vantrel::bench::offscreenApplication(); // before any widget
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
