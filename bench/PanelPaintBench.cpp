// Paint costs of the panel's views with 3,000 items in the fetched days, on
// Qt's offscreen platform into a 2x image: a full paint of the month grid, a
// full paint of the visible agenda (31 agenda days), and one agenda scroll
// frame (scroll by 12 pixels, paint the viewport). Targets: 8 ms per full
// paint, 4 ms per scroll frame. Data comes from a fixed seed.

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include "LargePanelData.h"
#include "Vantrel/Panel/Views/AgendaView.h"
#include "Vantrel/Panel/Views/MonthGridView.h"
#include "Vantrel/Panel/Views/PanelView.h"
#include "Vantrel/Shell/ApplicationCommands.h"

namespace {

using namespace vantrel;

// The panel's views over the large data set, shown offscreen.
struct World {
    World()
    {
        data.settings.setInt("calendars.agendaDays", 31);
        // The height the panel gets on a 1000-pixel screen, as in the application.
        data.model.setAvailableHeight(984);
        data.model.reload();
        view.resize(view.sizeHint().width(), 984);
        view.show();
        target.setDevicePixelRatio(2);
    }

    QApplication& app = bench::offscreenApplication(); // before any widget
    bench::LargePanelData data;
    ApplicationCommandDefaults commands;
    PanelView view{data.model, PanelView::Reach{.commands = commands}};
    QImage target{QSize(800, 2000), QImage::Format_ARGB32_Premultiplied};

    void paint(QWidget& widget)
    {
        QPainter painter(&target);
        widget.render(&painter);
    }
};

World& world()
{
    static World w;
    return w;
}

void BM_GridFullPaint(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state)
        w.paint(*w.view.gridView());
    state.counters["items"] = bench::panelItemCount;
}
BENCHMARK(BM_GridFullPaint)->Unit(benchmark::kMillisecond);

void BM_AgendaFullPaint(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state)
        w.paint(*w.view.agendaView()->viewport());
    state.counters["rows"] = static_cast<double>(w.data.model.agendaRows().size());
}
BENCHMARK(BM_AgendaFullPaint)->Unit(benchmark::kMillisecond);

void BM_AgendaScrollFrame(benchmark::State& state)
{
    World& w = world();
    QScrollBar* bar = w.view.agendaView()->verticalScrollBar();
    int value = 0;
    for (auto _ : state) {
        value = value + 12 > bar->maximum() ? 0 : value + 12;
        bar->setValue(value);
        w.paint(*w.view.agendaView()->viewport());
    }
    state.counters["rows"] = static_cast<double>(w.data.model.agendaRows().size());
    state.counters["scrollRange"] = bar->maximum();
}
BENCHMARK(BM_AgendaScrollFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
