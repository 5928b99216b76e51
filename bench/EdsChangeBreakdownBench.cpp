// Where the time goes between another client's change and the open panel
// showing it, over the benchmark data set (12 calendars, 10,000 events with
// 400 series, 5 task lists with 2,000 tasks) in a private EDS session, with
// every third series of a kind the calendar service expands itself (RDATE,
// BYHOUR, a 03:00 start in Europe/Berlin, which changes its clocks).
//
// The application's chain runs in this process as in Vantrel: the EDS store,
// the event service, the snapshot model on the Qt main queue, the panel's
// data source (with its record lookups after each snapshot), the panel model
// and the shown panel on Qt's offscreen platform. Another EDS client renames
// one event of today per change, in each calendar in turn, on a fixed
// cadence: 4 s apart (each change alone) and 1.5 s apart (a user editing in
// another calendar application).
//
// Per change, medians in milliseconds:
//   wait      the change coalescer's wait, from the store's notification to
//             the refetch's due time (0.25 s after the burst's last one, at
//             most 1 s after its first);
//   queued    from the due time to the refetch's start (the service busy);
//   refetch   the refetch's reads up to the store's last answer;
//   publish   from there to the snapshot delivered;
//   model     from the snapshot to the panel model showing the change;
//   paint     from the model to the panel painted;
//   own       Vantrel's part: notification to painted, minus the wait;
//   own_max   the largest `own` of the run;
//   total     from the other client's write to painted.
//
// Before and after, side by side in one sitting (the machine's load varies,
// the ratios count):
//   cmake --build build/main --target EdsChangeBreakdownBench
//   build/main/bench/EdsChangeBreakdownBench   (in each checkout, in turn)

// GLib's headers (through libecal) before Qt's, whose keywords they use as
// names.
#include "support/EdsDataSet.h"
#include "support/ForwardingEventStore.h"
#include "support/PrivateEdsSession.h"

#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Eds/EdsEventStore.h"
#include "EventService/Service/EventService.h"
#include "EventService/Service/EventSnapshotModel.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/SerialExecutor.h"
#include "Platform/Signal.h"
#include "Platform/UndoManager.h"
#include "Vantrel/App/QtMainExecutor.h"
#include "Vantrel/Integration/EventPanelDataSource.h"
#include "Vantrel/Panel/Model/PanelModel.h"
#include "Vantrel/Panel/PanelController.h"
#include "Vantrel/Panel/PanelViewWiring.h"

#include <QApplication>
#include <QEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;
using Time = Clock::time_point;

constexpr auto coalescerDelay = 250ms;
constexpr int changesPerRun = 12;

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

Instant currentInstant()
{
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

EdsEventStore::Options storeOptions()
{
    EdsEventStore::Options options;
    options.makeCalendar = [] { return berlin(); };
    options.connectTimeout = 20s;
    return options;
}

// Every moment of the chain, as it happens (any thread).
struct Moments {
    std::mutex mutex;
    std::vector<Time> notified;
    std::vector<Time> refetchStarts;
    std::vector<Time> readsDone;
    // Each delivered snapshot and the probe titles of today it holds.
    std::vector<std::pair<Time, std::vector<std::string>>> published;
    std::vector<std::pair<Time, std::vector<std::string>>> modelled;
    std::vector<Time> painted;

    void add(std::vector<Time>& to)
    {
        const Time now = Clock::now();
        std::lock_guard lock(mutex);
        to.push_back(now);
    }
    void clear()
    {
        std::lock_guard lock(mutex);
        notified.clear();
        refetchStarts.clear();
        readsDone.clear();
        published.clear();
        modelled.clear();
        painted.clear();
    }
};

Moments moments;

// The service's store, telling when a refetch starts (it reloads the
// calendars first) and when its reads of events answered.
class StampingStore final : public testsupport::ForwardingEventStore {
public:
    using ForwardingEventStore::ForwardingEventStore;
    std::vector<CalendarInfo> calendarInfos(EventEntity entity) override
    {
        if (entity == EventEntity::event)
            moments.add(moments.refetchStarts);
        return ForwardingEventStore::calendarInfos(entity);
    }
    // The service's reads, shared with the store's kept reads as in the
    // application.
    EventRecordList sharedEvents(Instant from, Instant to, const std::optional<std::vector<std::string>>& ids) override
    {
        auto result = inner().sharedEvents(from, to, ids);
        moments.add(moments.readsDone);
        return result;
    }
};

std::vector<std::string> probeTitles(const std::vector<DayItem>& items)
{
    std::vector<std::string> titles;
    for (const DayItem& item : items)
        if (item.title.rfind("Probe ", 0) == 0)
            titles.push_back(item.title);
    return titles;
}

// Paints are timed where they end: the panel's update request, handled here
// by the panel itself.
class PaintTimer final : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::UpdateRequest || inside_)
            return false;
        inside_ = true;
        watched->event(event);
        inside_ = false;
        moments.add(moments.painted);
        return true;
    }

private:
    bool inside_ = false;
};

// The running application's chain, showing today's month.
struct RunningApp {
    std::shared_ptr<EdsEventStore> eds = std::make_shared<EdsEventStore>(storeOptions());
    std::shared_ptr<StampingStore> store = std::make_shared<StampingStore>(eds);
    MemorySettingsStore settings;
    QtMainExecutor main;
    std::unique_ptr<EventService> service;
    SerialExecutor deliveries{"breakdown-bench"};
    EventService::Subscription subscription;
    ChangeBroadcaster::Subscription notifications;
    std::unique_ptr<EventSnapshotModel> model;
    std::unique_ptr<EventPanelDataSource> source;
    UndoManager undo;
    std::unique_ptr<PanelModel> panelModel;
    std::unique_ptr<PanelController> panel;
    std::unique_ptr<PanelViewWiring> wiring;
    Connection observer;
    PaintTimer paints;

    RunningApp()
    {
        EventService::Configuration configuration{.store = store, .deliverOn = main};
        configuration.settings = &settings;
        configuration.makeCalendar = [] { return berlin(); };
        service = std::make_unique<EventService>(std::move(configuration));
        subscription = service->subscribe(deliveries, [](EventService::SnapshotPtr snapshot) {
            auto titles = probeTitles(snapshot->items(today()));
            const Time now = Clock::now();
            std::lock_guard lock(moments.mutex);
            moments.published.emplace_back(now, std::move(titles));
        });
        model = std::make_unique<EventSnapshotModel>(*service, main, berlin(), currentInstant());
        source = std::make_unique<EventPanelDataSource>(*model, berlin(),
                                                        [] { return EventSnapshot::Authorization::notDetermined; });
        panelModel = std::make_unique<PanelModel>(PanelModel::Dependencies{
            .dataSource = *source, .settings = settings, .main = main, .clock = currentInstant, .calendar = berlin()});
        observer = panelModel->observe([this](PanelModel::Changes) {
            const auto found = panelModel->itemsByDay().find(today());
            auto titles =
                found == panelModel->itemsByDay().end() ? std::vector<std::string>{} : probeTitles(*found->second);
            const Time now = Clock::now();
            std::lock_guard lock(moments.mutex);
            moments.modelled.emplace_back(now, std::move(titles));
        });
        panel = std::make_unique<PanelController>(PanelController::Dependencies{.model = *panelModel,
                                                                                .settings = settings,
                                                                                .main = main,
                                                                                .undo = undo,
                                                                                .clock = currentInstant,
                                                                                .reduceMotion = [] { return true; }});
        wiring = std::make_unique<PanelViewWiring>(*panel, main, [] { return 0.0; });
        service->start();
        notifications = eds->changeNotifications([] { moments.add(moments.notified); });
        panel->show();
        panel->panel().installEventFilter(&paints);
        // Until the month is read and its records looked up.
        pumpFor(5s);
    }

    ~RunningApp()
    {
        panel->panel().removeEventFilter(&paints);
        observer.reset();
        wiring.reset();
        panel.reset();
        panelModel.reset();
        source.reset();
        model.reset();
        notifications.reset();
        service.reset();
        deliveries.post([this] { subscription.reset(); });
        deliveries.sync();
    }

    static void pumpFor(Clock::duration span)
    {
        const Time until = Clock::now() + span;
        while (Clock::now() < until)
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
};

RunningApp* running = nullptr;

struct Probe {
    EventRecord record;
};
std::vector<Probe> probes;

std::optional<Time> firstAtOrAfter(const std::vector<Time>& times, Time at)
{
    const auto found = std::lower_bound(times.begin(), times.end(), at);
    return found == times.end() ? std::nullopt : std::optional<Time>(*found);
}

std::optional<Time> lastBefore(const std::vector<Time>& times, Time at)
{
    const auto found = std::lower_bound(times.begin(), times.end(), at);
    return found == times.begin() ? std::nullopt : std::optional<Time>(*std::prev(found));
}

template <typename Entries>
std::optional<Time> firstHolding(const Entries& entries, Time at, const std::string& title)
{
    for (const auto& [time, titles] : entries)
        if (time >= at && std::find(titles.begin(), titles.end(), title) != titles.end())
            return time;
    return std::nullopt;
}

double ms(Clock::duration span)
{
    return std::chrono::duration<double, std::milli>(span).count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_ChangeBreakdown(benchmark::State& state)
{
    const auto interval = std::chrono::milliseconds(state.range(0));
    static int round = 0;
    for (auto _ : state) {
        moments.clear();
        RunningApp::pumpFor(1s);
        // The other client, on a thread of its own, on a fixed cadence.
        std::vector<Time> writeStarts(changesPerRun);
        std::vector<Time> writeEnds(changesPerRun);
        std::vector<std::string> titles(changesPerRun);
        for (int i = 0; i < changesPerRun; ++i)
            titles[static_cast<std::size_t>(i)] = "Probe " + std::to_string(round++);
        std::atomic<bool> writesFailed{false};
        const Time first = Clock::now();
        std::thread writer([&] {
            EdsEventStore other(storeOptions());
            for (int i = 0; i < changesPerRun; ++i) {
                std::this_thread::sleep_until(first + i * interval);
                Probe& probe = probes[static_cast<std::size_t>(i) % probes.size()];
                probe.record.title = titles[static_cast<std::size_t>(i)];
                writeStarts[static_cast<std::size_t>(i)] = Clock::now();
                try {
                    other.saveEvent(probe.record, EventSpan::thisEvent);
                } catch (const std::exception&) {
                    writesFailed = true;
                }
                writeEnds[static_cast<std::size_t>(i)] = Clock::now();
            }
        });
        // The panel shows the last change, and paints it.
        const Time giveUp = first + changesPerRun * interval + 60s;
        while (Clock::now() < giveUp) {
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
            std::lock_guard lock(moments.mutex);
            if (const auto shown = firstHolding(moments.modelled, first, titles.back());
                shown && firstAtOrAfter(moments.painted, *shown))
                break;
        }
        writer.join();
        RunningApp::pumpFor(500ms);
        if (writesFailed) {
            state.SkipWithError("a change was not written");
            return;
        }
        std::vector<double> wait, queued, refetch, publish, modelTimes, paint, own, total;
        std::lock_guard lock(moments.mutex);
        for (int i = 0; i < changesPerRun; ++i) {
            const auto index = static_cast<std::size_t>(i);
            const auto notified = firstAtOrAfter(moments.notified, writeStarts[index]);
            const auto published = firstHolding(moments.published, writeStarts[index], titles[index]);
            const auto modelled = firstHolding(moments.modelled, writeStarts[index], titles[index]);
            const auto painted = modelled ? firstAtOrAfter(moments.painted, *modelled) : std::nullopt;
            if (!notified || !published || !modelled || !painted) {
                std::fprintf(stderr, "change %d: not shown\n", i);
                continue;
            }
            // The refetch that read it: the last one started before its
            // snapshot; the burst's last notification before that start
            // sets the due time.
            const auto started = lastBefore(moments.refetchStarts, *published);
            const auto read = lastBefore(moments.readsDone, *published);
            if (!started || !read)
                continue;
            Time due = *notified + coalescerDelay;
            for (const Time notice : moments.notified)
                if (notice > *notified && notice < due && notice < *started)
                    due = std::min(notice + coalescerDelay, *notified + 1s);
            const Time dueOrStart = std::min(due, std::max(*started, *notified));
            wait.push_back(ms(dueOrStart - *notified));
            queued.push_back(ms(std::max(*started, dueOrStart) - dueOrStart));
            refetch.push_back(ms(*read - *started));
            publish.push_back(ms(*published - *read));
            modelTimes.push_back(ms(*modelled - *published));
            paint.push_back(ms(*painted - *modelled));
            own.push_back(ms(*painted - *notified) - wait.back());
            total.push_back(ms(*painted - writeEnds[index]));
            std::fprintf(stderr,
                         "  change %2d: wait %6.1f  queued %7.1f  refetch %7.1f  publish %5.1f  model %6.1f  paint "
                         "%6.1f  own %7.1f  total %7.1f\n",
                         i, wait.back(), queued.back(), refetch.back(), publish.back(), modelTimes.back(), paint.back(),
                         own.back(), total.back());
        }
        if (own.empty()) {
            state.SkipWithError("no change was shown");
            return;
        }
        state.counters["shown"] = static_cast<double>(own.size());
        state.counters["wait"] = median(wait);
        state.counters["queued"] = median(queued);
        state.counters["refetch"] = median(refetch);
        state.counters["publish"] = median(publish);
        state.counters["model"] = median(modelTimes);
        state.counters["paint"] = median(paint);
        state.counters["own"] = median(own);
        state.counters["own_max"] = *std::max_element(own.begin(), own.end());
        state.counters["total"] = median(total);
    }
}
BENCHMARK(BM_ChangeBreakdown)->Arg(4000)->Arg(1500)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    char name[] = "vantrel-breakdown-bench";
    char* qtArgv[] = {name, nullptr};
    QApplication app(qtArgc, qtArgv);
    session = std::make_unique<PrivateEdsSession>("vantrel-breakdown-bench");
    if (!session->startBus()) {
        std::fprintf(stderr, "no private session bus (dbus-daemon missing?)\n");
        return 1;
    }
    {
        EdsEventStore writer(storeOptions());
        EdsDataSetShape shape;
        shape.edsExpandedEvery = 3;
        if (!EdsDataSet::write(EdsDataSet::generate(shape, today()), writer))
            std::fprintf(stderr, "the data set was not fully written\n");
        // One event today in each calendar, for the other client to rename.
        const Instant start = today().date(berlin(), std::nullopt, 12, 0);
        for (const CalendarInfo& info : writer.calendarInfos(EventEntity::event)) {
            if (info.title.rfind("Calendar ", 0) != 0)
                continue;
            Probe probe;
            probe.record.calendarIdentifier = info.id;
            probe.record.title = "Probe of " + info.title;
            probe.record.start = start;
            probe.record.end = addingSeconds(start, std::int64_t{1800});
            probe.record.timeZone = berlin().timeZone();
            probe.record.identifier = writer.saveEvent(probe.record, EventSpan::thisEvent);
            probes.push_back(std::move(probe));
        }
    }
    {
        RunningApp chain;
        running = &chain;
        benchmark::RunSpecifiedBenchmarks();
        running = nullptr;
    }
    session.reset();
    benchmark::Shutdown();
    return 0;
}
