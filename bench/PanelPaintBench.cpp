// Paint costs of the panel's views with 3,000 items in the fetched days, on
// Qt's offscreen platform into a 2x image: a full paint of the month grid, a
// full paint of the visible agenda (31 agenda days), and one agenda scroll
// frame (scroll by 12 pixels, paint the viewport). Targets: 8 ms per full
// paint, 4 ms per scroll frame. Data comes from a fixed seed.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <random>

#include "Platform/ManualExecutor.h"
#include "Platform/ServiceClock.h"
#include "Vantrel/Panel/Model/PanelModel.h"
#include "Vantrel/Panel/Model/SampleDataSource.h"
#include "Vantrel/Panel/PanelActions.h"
#include "Vantrel/Panel/Views/AgendaView.h"
#include "Vantrel/Panel/Views/MonthGridView.h"
#include "Vantrel/Panel/Views/PanelView.h"

namespace {

using namespace vantrel;

QApplication& application()
{
    static int argc = 1;
    static char name[] = "PanelPaintBench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

const PlatformCalendar& calendar()
{
    static const PlatformCalendar cal("en_US", *PlatformTimeZone::named("Europe/Berlin"), "gregorian");
    return cal;
}

const DayDate today = *DayDate::make(2024, 6, 12);

std::vector<DayItem> makeItems(int count)
{
    std::mt19937 random(11);
    const auto& calendars = SampleDataSource::sampleCalendars();
    std::vector<DayItem> items;
    for (int i = 0; i < count; ++i) {
        const auto& info = calendars[random() % 4];
        DayItem item;
        item.sourceIdentifier = "bench-" + std::to_string(i);
        item.title = "Meeting " + std::to_string(random() % 500);
        item.location =
            (random() % 3 == 0) ? std::optional<std::string>("Room " + std::to_string(random() % 40)) : std::nullopt;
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

// The panel's views over a model with 3,000 items, shown offscreen.
struct World {
    World()
    {
        settings.setInt("calendars.agendaDays", 31);
        // The height the panel gets on a 1000-pixel screen, as in the application.
        model.setAvailableHeight(984);
        model.reload();
        view.resize(view.sizeHint().width(), 984);
        view.show();
        target.setDevicePixelRatio(2);
    }

    QApplication& app = application(); // before any widget
    SampleDataSource source{SampleMode::full, calendar(), makeItems(3000)};
    MemorySettingsStore settings;
    ManualExecutor main;
    std::function<Instant()> clock = ServiceClock::fake(main.clock(), today.date(calendar(), std::nullopt, 9, 0)).now;
    PanelModel model{
        {.dataSource = source, .settings = settings, .main = main, .clock = clock, .calendar = calendar()}};
    PanelActions actions;
    PanelView view{model, actions, PanelViewHooks{}, AgendaInteraction{}};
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
    state.counters["items"] = 3000;
}
BENCHMARK(BM_GridFullPaint)->Unit(benchmark::kMillisecond);

void BM_AgendaFullPaint(benchmark::State& state)
{
    World& w = world();
    for (auto _ : state)
        w.paint(*w.view.agendaView()->viewport());
    state.counters["rows"] = static_cast<double>(w.model.agendaRows().size());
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
    state.counters["rows"] = static_cast<double>(w.model.agendaRows().size());
    state.counters["scrollRange"] = bar->maximum();
}
BENCHMARK(BM_AgendaScrollFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
