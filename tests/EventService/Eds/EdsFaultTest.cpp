// The EDS store under faults: calendar services that die, arrive late, lose
// a calendar or take long to read. Each test process runs a private session
// bus whose service directory the test fills, under a temporary HOME and XDG
// directories; the bus and the EDS services it starts end with the test.
#include "EventService/Eds/EdsEventStore.h"

#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Service/EventDumpReport.h"
#include "EventService/Service/EventService.h"
#include "Platform/Log.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/SerialExecutor.h"
#include "support/EdsProcesses.h"
#include "support/EdsTestCalendars.h"
#include "support/EdsTestSession.h"
#include "support/ForwardingEventStore.h"
#include "support/PrivateEdsSession.h"
#include "support/ProcessOfItsOwn.h"
#include "support/ServiceAnswer.h"
#include "support/StderrCapture.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {
namespace VANTREL_TEST_FILE {

// Questions to the session bus itself, on a connection of their own (which
// leaves the process's shared one alone).
class BusQuestions {
public:
    BusQuestions()
    {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        connection_ = g_dbus_connection_new_for_address_sync(
            address != nullptr ? address : "",
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }
    ~BusQuestions()
    {
        if (connection_ == nullptr)
            return;
        g_dbus_connection_close_sync(connection_, nullptr, nullptr);
        g_object_unref(connection_);
    }
    BusQuestions(const BusQuestions&) = delete;
    BusQuestions& operator=(const BusQuestions&) = delete;

    // Makes the bus read its configuration and service files again.
    void reloadConfiguration() { unrefIfAny(call("ReloadConfig", nullptr)); }

    // Whether no name of the calendar services is owned on the bus (false
    // when the bus does not answer).
    bool noServiceOwnsAName()
    {
        GVariant* reply = call("ListNames", G_VARIANT_TYPE("(as)"));
        if (reply == nullptr)
            return false;
        GVariantIter* names = nullptr;
        g_variant_get(reply, "(as)", &names);
        bool none = true;
        for (const gchar* name = nullptr; g_variant_iter_next(names, "&s", &name);)
            none = none && !g_str_has_prefix(name, "org.gnome.evolution.dataserver.");
        g_variant_iter_free(names);
        g_variant_unref(reply);
        return none;
    }

private:
    static void unrefIfAny(GVariant* value)
    {
        if (value != nullptr)
            g_variant_unref(value);
    }

    GVariant* call(const char* method, const GVariantType* replyType)
    {
        if (connection_ == nullptr)
            return nullptr;
        return g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                           "org.freedesktop.DBus", method, nullptr, replyType, G_DBUS_CALL_FLAGS_NONE,
                                           5000, nullptr, nullptr);
    }

    GDBusConnection* connection_ = nullptr;
};

// A session bus of our own whose service directory starts empty: the EDS
// services become reachable (by D-Bus activation) once installServices()
// copies their activation files in.
class FaultBus : public ::testing::Environment {
public:
    void SetUp() override
    {
        session_ = std::make_unique<PrivateEdsSession>("vantrel-eds-fault");
        root_ = session_->root();
        ASSERT_FALSE(root_.empty());
        unsetenv("DISPLAY");
        std::filesystem::create_directories(root_ / "services");
        // A fixed address, so that a bus started again is found where the
        // old one was.
        std::ofstream(root_ / "bus.conf")
            << PrivateEdsSession::busConfig("unix:path=" + (root_ / "run/bus").string(), root_ / "services");
        ASSERT_TRUE(session_->startBus(root_ / "bus.conf")) << "dbus-daemon did not start";
        pid_ = session_->busPid();
    }

    // Ends the session bus (and the services on it) and starts a new one at
    // the same address.
    bool restartBus()
    {
        session_->stopBus();
        std::error_code ignored;
        std::filesystem::remove(root_ / "run/bus", ignored);
        const bool started = session_->startBus(root_ / "bus.conf");
        pid_ = session_->busPid();
        return started;
    }

    void TearDown() override { session_.reset(); }

    // Brings the session back to how SetUp left it: no EDS services on the
    // bus nor any to start, and no calendars, sources or caches under HOME.
    // So a test finds nothing an earlier one started or made. (The bus
    // itself stays: this process's GLib keeps its connection to it.)
    bool reset()
    {
        // The bus forgets the services at once (it would notice the files
        // gone only later, and start a service again for a call still on
        // its way). Then SIGKILL ends them; the bus reaps them. A factory
        // may have started a subprocess of its own after a look, and a
        // service ended a moment ago may still own its name on the bus,
        // where the next test's first call would go to the ended process:
        // each turn ends whatever is there and looks again.
        removeServices();
        BusQuestions bus;
        bus.reloadConfiguration();
        const auto limit = std::chrono::steady_clock::now() + 10s;
        bool ended = false;
        bool namesGone = false;
        while (!(ended && namesGone) && std::chrono::steady_clock::now() < limit) {
            crash("evolution-");
            ended = processes("evolution-").empty();
            namesGone = ended && bus.noServiceOwnsAName();
            if (!(ended && namesGone))
                std::this_thread::sleep_for(1ms);
        }
        std::error_code ignored;
        for (const char* dir : {"config", "data", "cache"}) {
            std::filesystem::remove_all(root_ / dir, ignored);
            std::filesystem::create_directories(root_ / dir, ignored);
        }
        leftBehind_ = !ended       ? "a service process is still running"
                      : !namesGone ? "a service still owns its bus name"
                                   : "";
        return ended && namesGone;
    }

    // What the last reset found left behind, when it failed.
    const std::string& leftBehind() const { return leftBehind_; }

    // Makes EDS reachable: its activation files go into the bus's service
    // directory (the bus looks there again for a name it does not know).
    void installServices()
    {
        for (const auto& entry : std::filesystem::directory_iterator("/usr/share/dbus-1/services")) {
            const std::string name = entry.path().filename();
            if (name.rfind("org.gnome.evolution.dataserver.", 0) != 0)
                continue;
            std::ifstream in(entry.path());
            std::ofstream out(root_ / "services" / name);
            for (std::string line; std::getline(in, line);)
                if (line.rfind("SystemdService=", 0) != 0)
                    out << line << '\n';
        }
    }

    // Makes EDS unreachable again (for services that are not running).
    void removeServices()
    {
        for (const auto& entry : std::filesystem::directory_iterator(root_ / "services"))
            std::filesystem::remove(entry.path());
    }

    // The EDS processes on this bus whose name starts with `prefix` (as the
    // kernel shortens it: 15 characters).
    std::vector<pid_t> processes(std::string_view prefix) const { return test::edsProcesses(pid_, prefix); }

    // Ends the processes as a crash would.
    void crash(std::string_view prefix) const
    {
        for (pid_t pid : processes(prefix))
            kill(pid, SIGKILL);
    }

private:
    std::unique_ptr<PrivateEdsSession> session_;
    std::filesystem::path root_;
    pid_t pid_ = -1;
    std::string leftBehind_;
};

auto* const bus = static_cast<FaultBus*>(::testing::AddGlobalTestEnvironment(new FaultBus));

constexpr std::string_view calendarFactory = test::calendarServiceName;
constexpr std::string_view sourceRegistry = test::sourceRegistryName;

PlatformCalendar berlin()
{
    return edsTestCalendar();
}

EdsEventStore::Options quickOptions()
{
    EdsEventStore::Options result;
    result.makeCalendar = berlin;
    result.connectTimeout = test::edsConnectTimeout;
    result.readTimeout = 2s;
    result.retryDelay = 50ms;
    result.maximumRetryDelay = 500ms;
    return result;
}

Instant systemNow()
{
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

// The snapshots a service publishes, for waiting on one that fits.
class Snapshots {
public:
    explicit Snapshots(EventService& service) : deliveries_("eds-fault-test")
    {
        subscription_ = service.subscribe(deliveries_, [this](EventService::SnapshotPtr snapshot) {
            std::lock_guard lock(mutex_);
            latest_ = std::move(snapshot);
            ++count_;
            arrived_.notify_all();
        });
    }
    ~Snapshots()
    {
        deliveries_.post([this] { subscription_.reset(); });
        deliveries_.sync();
    }

    int count()
    {
        std::lock_guard lock(mutex_);
        return count_;
    }

    // The first snapshot after the `after`th that passes `test`, waiting at
    // most `limit` (only an end for a test whose snapshot never comes: a
    // dozen test programs on two cores take long); none when none came.
    EventService::SnapshotPtr waitFor(const std::function<bool(const EventSnapshot&)>& test, int after = 0,
                                      std::chrono::milliseconds limit = 120s)
    {
        std::unique_lock lock(mutex_);
        EventService::SnapshotPtr match;
        arrived_.wait_for(lock, limit, [&] {
            if (count_ > after && latest_ && test(*latest_))
                match = latest_;
            return match != nullptr;
        });
        return match;
    }

private:
    SerialExecutor deliveries_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    EventService::SnapshotPtr latest_;
    int count_ = 0;
    EventService::Subscription subscription_;
};

std::multiset<std::string> titlesOn(const EventSnapshot& snapshot, DayDate day)
{
    std::multiset<std::string> titles;
    for (const auto& item : snapshot.items(day))
        titles.insert(item.title);
    return titles;
}

bool writable(const EventSnapshot& snapshot, const std::string& calendar)
{
    for (const auto& info : snapshot.calendars())
        if (info.id == calendar)
            return info.allowsModifications;
    return false;
}

bool lists(const EventSnapshot& snapshot, const std::string& calendar)
{
    return std::any_of(snapshot.calendars().begin(), snapshot.calendars().end(),
                       [&](const CalendarInfo& info) { return info.id == calendar; });
}

class EdsFaultTest : public ::testing::Test {
protected:
    void startService(std::shared_ptr<Executor> executor = {})
    {
        EventService::Configuration configuration{.store = store_, .deliverOn = completions_};
        configuration.settings = &settings_;
        configuration.makeCalendar = berlin;
        configuration.executor = std::move(executor);
        service_ = std::make_unique<EventService>(std::move(configuration));
        service_->start();
        snapshots_ = std::make_unique<Snapshots>(*service_);
        await<EventService::SnapshotPtr>(
            [&](EventService::SnapshotHandler done) { service_->snapshot(DayRange::single(today), done); });
    }

    void TearDown() override
    {
        snapshots_.reset();
        service_.reset();
        store_.reset();
        EXPECT_TRUE(bus->reset()) << "the calendar services did not end: " << bus->leftBehind();
    }

    template <typename T, typename Start>
    T await(Start start)
    {
        return test::awaitAnswer<T>(std::move(start));
    }

    EventWriteRequest request(const std::string& calendar, const std::string& title, Instant start)
    {
        EventWriteRequest result;
        result.title = title;
        result.calendarIdentifier = calendar;
        result.start = start;
        result.end = addingSeconds(start, std::int64_t{1800});
        result.timeZoneIdentifier = "Europe/Berlin";
        return result;
    }

    const DayDate today = DayDate::containing(systemNow(), berlin());
    Instant todayAt(int hour) const { return today.date(berlin(), std::nullopt, hour, 0); }

    MemorySettingsStore settings_;
    std::shared_ptr<EdsEventStore> store_;
    SerialExecutor completions_{"eds-fault-completions"};
    std::unique_ptr<EventService> service_;
    std::unique_ptr<Snapshots> snapshots_;
};

TEST_F(EdsFaultTest, ACrashedCalendarFactoryComesBackWithTheSameItems)
{
    bus->installServices();
    store_ = std::make_shared<EdsEventStore>(quickOptions());
    ASSERT_EQ(store_->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess)
        << store_->connectionProblem();
    const std::string calendar = store_->addLocalCalendar("Work", "#3366cc", EventEntity::event);
    store_->saveEvent(edsTestEvent(calendar, "Standup", todayAt(9), todayAt(10)), EventSpan::thisEvent);
    store_->saveEvent(edsTestEvent(calendar, "Review", todayAt(14), todayAt(15)), EventSpan::thisEvent);
    startService();
    const std::multiset<std::string> expected{"Review", "Standup"};
    ASSERT_TRUE(snapshots_->waitFor([&](const EventSnapshot& s) { return titlesOn(s, today) == expected; }));

    const int before = snapshots_->count();
    const auto factories = bus->processes(calendarFactory);
    ASSERT_FALSE(factories.empty());
    const auto crashed = std::chrono::steady_clock::now();
    bus->crash(calendarFactory);
    // Back when a snapshot read from a calendar that opened again (only an
    // open calendar is writable) shows the same items, once each. A snapshot
    // the service was already making when the factory went down (a slow run
    // can publish one after the crash) is not that: the factory must have
    // been started again.
    const auto back = snapshots_->waitFor(
        [&](const EventSnapshot& s) {
            const auto now = bus->processes(calendarFactory);
            return !now.empty() && now != factories && writable(s, calendar) && titlesOn(s, today) == expected;
        },
        before);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - crashed);
    ASSERT_TRUE(back) << "no snapshot after the calendar factory crashed";
    std::cout << "calendar factory crash -> snapshot published again: " << took.count() << " ms" << std::endl;
    RecordProperty("recoveryMilliseconds", static_cast<int>(took.count()));
    EXPECT_FALSE(bus->processes(calendarFactory).empty());

    // Writes work again.
    const auto added = await<ServiceResult<WriteResult>>(
        [&](auto done) { service_->create(request(calendar, "Retro", todayAt(16)), done); });
    ASSERT_TRUE(added.succeeded()) << added.error().errorDescription();
    EXPECT_TRUE(snapshots_->waitFor([&](const EventSnapshot& s) {
        return titlesOn(s, today) == std::multiset<std::string>{"Retro", "Review", "Standup"};
    }));
}

TEST_F(EdsFaultTest, ACrashedSourceRegistryIsStartedAgainByTheStore)
{
    bus->installServices();
    store_ = std::make_shared<EdsEventStore>(quickOptions());
    ASSERT_EQ(store_->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess);
    const std::string calendar = store_->addLocalCalendar("Club", "#33cc66", EventEntity::event);
    store_->saveEvent(edsTestEvent(calendar, "Training", todayAt(18), todayAt(19)), EventSpan::thisEvent);
    startService();
    ASSERT_TRUE(snapshots_->waitFor([&](const EventSnapshot& s) { return titlesOn(s, today).contains("Training"); }));

    const auto registries = bus->processes(sourceRegistry);
    ASSERT_FALSE(registries.empty());
    const int before = snapshots_->count();
    const auto crashed = std::chrono::steady_clock::now();
    bus->crash(sourceRegistry);
    // Nobody else asks for it: the store's own retry starts it again (a
    // snapshot already on its way when the registry went down does not
    // count).
    const auto back = snapshots_->waitFor(
        [&](const EventSnapshot& s) {
            const auto now = bus->processes(sourceRegistry);
            return !now.empty() && now != registries && writable(s, calendar) &&
                   titlesOn(s, today).contains("Training");
        },
        before);
    ASSERT_TRUE(back);
    std::cout
        << "source registry crash -> snapshot published again: "
        << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - crashed).count()
        << " ms" << std::endl;
    const auto now = bus->processes(sourceRegistry);
    ASSERT_FALSE(now.empty());
    EXPECT_NE(now, registries);
    EXPECT_EQ(titlesOn(*back, today).count("Training"), 1u);
    const auto added = await<ServiceResult<WriteResult>>(
        [&](auto done) { service_->create(request(calendar, "Match", todayAt(20)), done); });
    EXPECT_TRUE(added.succeeded()) << added.error().errorDescription();
}

TEST_F(EdsFaultTest, WhileTheServicesAreGoneTheLastItemsStayAndWritesFail)
{
    bus->installServices();
    store_ = std::make_shared<EdsEventStore>(quickOptions());
    ASSERT_EQ(store_->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess);
    const std::string calendar = store_->addLocalCalendar("Home", "#cc6633", EventEntity::event);
    store_->saveEvent(edsTestEvent(calendar, "Dentist", todayAt(11), todayAt(12)), EventSpan::thisEvent);
    const DayDate tomorrow = today.addingDays(1);
    const Instant optician = tomorrow.date(berlin(), std::nullopt, 10, 0);
    store_->saveEvent(edsTestEvent(calendar, "Optician", optician, addingSeconds(optician, std::int64_t{3600})),
                      EventSpan::thisEvent);
    startService();
    // The shown days and the days around today are read apart.
    await<EventService::SnapshotPtr>([&](EventService::SnapshotHandler done) {
        service_->snapshot(DayRange::spanning(today, today.addingDays(3)), done);
    });
    ASSERT_TRUE(snapshots_->waitFor([&](const EventSnapshot& s) {
        return titlesOn(s, today).contains("Dentist") && titlesOn(s, tomorrow).contains("Optician");
    }));

    // The services go and cannot come back for now; the store notices the
    // registry leaving the bus.
    bus->removeServices();
    bus->crash(sourceRegistry);
    bus->crash(calendarFactory);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (store_->isConnected() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(store_->isConnected());
    const auto lost = std::chrono::steady_clock::now();

    // Writes fail with the store's error; access stays and reads answer
    // with the last items, so a refetch meanwhile shows what was there.
    try {
        store_->saveEvent(edsTestEvent(calendar, "Lost", todayAt(13), todayAt(14)), EventSpan::thisEvent);
        ADD_FAILURE() << "a write without the calendar service succeeded";
    } catch (const EventServiceError& error) {
        EXPECT_EQ(error.kind(), EventServiceError::Kind::store) << error.errorDescription();
    }
    // The calendar is still listed as writable (its state is stale, not
    // changed), so the service's write reaches the store and fails with the
    // store's message, not as a write to a read-only calendar.
    const auto infos = store_->calendarInfos(EventEntity::event);
    EXPECT_TRUE(std::any_of(infos.begin(), infos.end(),
                            [&](const CalendarInfo& info) { return info.id == calendar && info.allowsModifications; }));
    // The message is a sentence a person can read where it is shown; why the
    // service is away (the bus's own words) is in the debug log.
    std::optional<ServiceResult<WriteResult>> created;
    std::string logged;
    {
        Log::setEnabled(true);
        test::StderrCapture capture;
        created = await<ServiceResult<WriteResult>>(
            [&](auto done) { service_->create(request(calendar, "Lost too", todayAt(15)), done); });
        logged = capture.text();
        Log::setEnabled(false);
    }
    ASSERT_FALSE(created->succeeded());
    EXPECT_EQ(created->error().kind(), EventServiceError::Kind::store) << created->error().errorDescription();
    EXPECT_EQ(created->error().errorDescription(), EdsEventStore::unavailableMessage);
    const std::string refused = "events: change refused, the calendar service is away: ";
    const auto line = logged.find(refused);
    ASSERT_NE(line, std::string::npos) << logged;
    EXPECT_NE(logged.substr(line + refused.size(), 1), "\n") << logged;
    EXPECT_EQ(store_->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess);
    const int before = snapshots_->count();
    await<bool>([&](std::function<void(bool)> done) { service_->refetch([done] { done(true); }); });
    const auto during = snapshots_->waitFor([](const EventSnapshot&) { return true; }, before);
    ASSERT_TRUE(during);
    EXPECT_TRUE(writable(*during, calendar));
    EXPECT_EQ(titlesOn(*during, today), std::multiset<std::string>{"Dentist"});
    EXPECT_EQ(titlesOn(*during, tomorrow), std::multiset<std::string>{"Optician"});

    // They return: the store connects again by itself and publishes the
    // same items, read afresh.
    const int beforeReturn = snapshots_->count();
    const auto returned = std::chrono::steady_clock::now();
    bus->installServices();
    const auto back = snapshots_->waitFor(
        [&](const EventSnapshot& s) { return writable(s, calendar) && titlesOn(s, today).contains("Dentist"); },
        beforeReturn);
    ASSERT_TRUE(back);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - returned);
    std::cout << "services reachable again -> snapshot published again: " << took.count() << " ms (outage "
              << std::chrono::duration_cast<std::chrono::milliseconds>(returned - lost).count() << " ms)" << std::endl;
    RecordProperty("recoveryMilliseconds", static_cast<int>(took.count()));
    EXPECT_EQ(titlesOn(*back, today), std::multiset<std::string>{"Dentist"});
    EXPECT_EQ(titlesOn(*back, tomorrow), std::multiset<std::string>{"Optician"});
    EXPECT_TRUE(store_->isConnected());
}

TEST_F(EdsFaultTest, AStoreThatStartsWithoutEdsGetsInWhenItArrives)
{
    store_ = std::make_shared<EdsEventStore>(quickOptions());
    EXPECT_EQ(store_->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::denied);
    EXPECT_FALSE(store_->connectionProblem().empty());
    try {
        store_->saveEvent(edsTestEvent("system-calendar", "Early", todayAt(8), todayAt(9)), EventSpan::thisEvent);
        ADD_FAILURE() << "a write without the calendar service succeeded";
    } catch (const EventServiceError& error) {
        EXPECT_EQ(error.kind(), EventServiceError::Kind::accessNotGranted);
    }
    startService();
    ASSERT_TRUE(snapshots_->waitFor(
        [](const EventSnapshot& s) { return s.authorization().events == EventStoreProtocol::AccessState::denied; }));

    const auto arrived = std::chrono::steady_clock::now();
    bus->installServices();
    const auto in = snapshots_->waitFor([](const EventSnapshot& s) {
        return s.authorization().events == EventStoreProtocol::AccessState::fullAccess && lists(s, "system-calendar");
    });
    ASSERT_TRUE(in) << store_->connectionProblem();
    std::cout
        << "calendar service installed -> first snapshot with its calendars: "
        << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - arrived).count()
        << " ms" << std::endl;
    EXPECT_TRUE(store_->connectionProblem().empty());
}

TEST_F(EdsFaultTest, AServiceLostBeforeAnyCalendarWasReadLeavesNothingToShow)
{
    bus->installServices();
    store_ = std::make_shared<EdsEventStore>(quickOptions());
    std::mutex mutex;
    std::condition_variable changed;
    auto subscription = store_->changeNotifications([&] {
        std::lock_guard lock(mutex);
        changed.notify_all();
    });
    ASSERT_EQ(store_->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess)
        << store_->connectionProblem();

    // The services go before any list of calendars was read; the store
    // reports the loss as a change.
    bus->removeServices();
    bus->crash(sourceRegistry);
    bus->crash(calendarFactory);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return !store_->isConnected(); }));
    }

    // Nothing was read to show meanwhile: that is no access, not an empty
    // calendar, and the report says so.
    EXPECT_EQ(store_->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::denied);
    EXPECT_FALSE(store_->requestFullAccess(EventEntity::event));
    EXPECT_TRUE(store_->calendarInfos(EventEntity::event).empty());
    startService();
    const auto report = await<std::string>([&](auto done) { service_->dump(3, "en_US", done); });
    EXPECT_EQ(report.rfind("events: calendar service not available\n", 0), 0u) << report;
    EXPECT_NE(report.find(EventDumpReport::noAccessLine), std::string::npos) << report;
    bus->installServices();
}

// Stops processes for as long as it lives (SIGSTOP), as a hung service.
class Stopped {
public:
    explicit Stopped(std::vector<pid_t> pids) : pids_(std::move(pids))
    {
        for (pid_t pid : pids_)
            kill(pid, SIGSTOP);
    }
    ~Stopped()
    {
        for (pid_t pid : pids_)
            kill(pid, SIGCONT);
    }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;

private:
    std::vector<pid_t> pids_;
};

// Fulfils its promise when the last copy of what holds it goes.
struct EndSignal {
    std::promise<void> ended;
    ~EndSignal() { ended.set_value(); }
};

TEST_F(EdsFaultTest, AStoreClosedWhileConnectingLeavesTheNextStoreFreeToConnect)
{
    // EDS keeps one source registry per process, handed to whoever makes
    // one while it lives. A store closed while its registry was still being
    // made must let that one go once it is made (failed, since the close
    // cancelled it), or every later store of the process is handed the
    // failed one. The test starts where no registry was made yet.
    test::inAProcessOfItsOwn(
        [&] {
            bus->installServices();
            {
                EdsEventStore first(quickOptions());
                ASSERT_EQ(first.authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess)
                    << first.connectionProblem();
            }
            const auto registries = bus->processes(sourceRegistry);
            ASSERT_FALSE(registries.empty());

            // The registry service hangs: a store's registry stays in the
            // making past the store's wait, and the store is closed then.
            auto signal = std::make_shared<EndSignal>();
            auto closingEnded = signal->ended.get_future();
            {
                EdsEventStore::Options options = quickOptions();
                options.connectTimeout = 1s;
                options.callHook = [signal] {};
                signal.reset();
                const Stopped hung(registries);
                EdsEventStore closing(std::move(options));
                EXPECT_EQ(closing.authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::denied);
            }
            // The service answers again; the closed store ends once the
            // registry it began has come back.
            ASSERT_EQ(closingEnded.wait_for(60s), std::future_status::ready);

            // A later store gets in, at the latest when it tries again (EDS
            // may take a moment to let the failed registry go).
            EdsEventStore later(quickOptions());
            const auto deadline = std::chrono::steady_clock::now() + 20s;
            while (!later.requestFullAccess(EventEntity::event) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(50ms);
            EXPECT_EQ(later.authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess)
                << later.connectionProblem();
        },
        [&] {
            TearDown();
            bus->TearDown();
        });
}

TEST_F(EdsFaultTest, AReportMadeWhileTheCalendarServiceHangsNamesTheCalendarItCouldNotRead)
{
    bus->installServices();
    std::string calendar;
    {
        EdsEventStore writer(quickOptions());
        ASSERT_EQ(writer.authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess)
            << writer.connectionProblem();
        calendar = writer.addLocalCalendar("Stalled", "#3366cc", EventEntity::event);
        writer.saveEvent(edsTestEvent(calendar, "Meeting", todayAt(9), todayAt(10)), EventSpan::thisEvent);
    }
    const auto factories = bus->processes(calendarFactory);
    ASSERT_FALSE(factories.empty());

    // The calendar factory hangs; the registry still answers. A report made
    // now, as the command line makes it (a new store and service), cannot
    // read the calendar: it says so instead of listing an empty day.
    // The store gives up on the hanging service after a limit of its own,
    // short enough that the report is made in good time.
    EdsEventStore::Options hanging = quickOptions();
    hanging.connectTimeout = 4s;
    std::string report;
    {
        const Stopped hung(factories);
        store_ = std::make_shared<EdsEventStore>(hanging);
        EventService::Configuration configuration{.store = store_, .deliverOn = completions_};
        configuration.settings = &settings_;
        configuration.makeCalendar = berlin;
        service_ = std::make_unique<EventService>(std::move(configuration));
        std::promise<std::string> made;
        service_->dump(3, "en_US", [&made](std::string text) { made.set_value(std::move(text)); });
        auto future = made.get_future();
        ASSERT_EQ(future.wait_for(90s), std::future_status::ready);
        report = future.get();
    }
    EXPECT_TRUE(EventDumpReport::isIncomplete(report)) << report;
    EXPECT_NE(report.find("(calendar \"Stalled" + std::string(EventDumpReport::unreadLineEnd)), std::string::npos)
        << report;
    // Its calendar line says it was not read, and does not call a calendar
    // it never opened read-only.
    const std::size_t line = report.find("    Stalled ");
    ASSERT_NE(line, std::string::npos) << report;
    const std::string calendarLine = report.substr(line, report.find('\n', line) - line);
    EXPECT_NE(calendarLine.find(EventDumpReport::unreadTag), std::string::npos) << calendarLine;
    EXPECT_EQ(calendarLine.find("read-only"), std::string::npos) << calendarLine;
}

// Days read while the calendar factory hangs are not taken for empty ones,
// and are shown once it answers again, with no change in any calendar.
TEST_F(EdsFaultTest, DaysReadWhileTheFactoryHangsAreShownOnceItAnswers)
{
    bus->installServices();
    store_ = std::make_shared<EdsEventStore>(quickOptions());
    ASSERT_EQ(store_->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess)
        << store_->connectionProblem();
    const std::string calendar = store_->addLocalCalendar("Work", "#3366cc", EventEntity::event);
    // Ten weeks on: days the service has not read before.
    const DayDate later = today.addingDays(70);
    const DayRange weeks = DayRange::spanning(later.addingDays(-3), later.addingDays(3));
    store_->saveEvent(edsTestEvent(calendar, "Standup", todayAt(9), todayAt(10)), EventSpan::thisEvent);
    store_->saveEvent(edsTestEvent(calendar, "Far review", later.date(berlin(), std::nullopt, 14, 0),
                                   later.date(berlin(), std::nullopt, 15, 0)),
                      EventSpan::thisEvent);
    startService();
    ASSERT_TRUE(snapshots_->waitFor([&](const EventSnapshot& s) { return titlesOn(s, today).contains("Standup"); }));
    const auto factories = bus->processes(calendarFactory);
    ASSERT_FALSE(factories.empty());

    int before = 0;
    {
        const Stopped hung(factories);
        const auto shown = await<EventService::SnapshotPtr>(
            [&](EventService::SnapshotHandler done) { service_->snapshot(weeks, done); });
        ASSERT_TRUE(shown);
        EXPECT_TRUE(titlesOn(*shown, later).empty());
        EXPECT_TRUE(shown->hasUnreadDays(weeks));
        EXPECT_FALSE(shown->hasUnreadDays(DayRange::single(today)));
        before = snapshots_->count();
    }
    const auto resumed = std::chrono::steady_clock::now();
    const auto back = snapshots_->waitFor(
        [&](const EventSnapshot& s) {
            return titlesOn(s, later) == std::multiset<std::string>{"Far review"} && !s.hasUnreadDays(weeks);
        },
        before, 90s);
    ASSERT_TRUE(back) << "the days read while the factory hung were never read again";
    std::cout
        << "factory resumed -> its days shown: "
        << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - resumed).count()
        << " ms" << std::endl;
    EXPECT_EQ(titlesOn(*back, today), std::multiset<std::string>{"Standup"});
}

TEST_F(EdsFaultTest, ADeleteWhoseReadTheFactoryDoesNotAnswerSaysSoAndLeavesTheEvent)
{
    bus->installServices();
    store_ = std::make_shared<EdsEventStore>(quickOptions());
    ASSERT_EQ(store_->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess)
        << store_->connectionProblem();
    const std::string calendar = store_->addLocalCalendar("Work", "#3366cc", EventEntity::event);
    const std::string id =
        store_->saveEvent(edsTestEvent(calendar, "Standup", todayAt(9), todayAt(10)), EventSpan::thisEvent);
    startService();
    ASSERT_TRUE(snapshots_->waitFor([&](const EventSnapshot& s) { return titlesOn(s, today).contains("Standup"); }));
    const auto factories = bus->processes(calendarFactory);
    ASSERT_FALSE(factories.empty());

    {
        // The event by itself has not been read yet: the delete asks the
        // hung factory for it.
        const Stopped hung(factories);
        const UndoOutcome deleted = await<UndoOutcome>(
            [&](UndoAction::Completion done) { service_->deleteEvent(ItemKey(id), EventSpan::thisEvent, done); });
        ASSERT_FALSE(deleted.succeeded());
        EXPECT_EQ(deleted.error(),
                  EventServiceError::store("The calendar service did not answer in time; nothing was changed."))
            << deleted.error().errorDescription();
    }
    const auto stored = store_->eventRecord(ItemKey(id));
    ASSERT_TRUE(stored.has_value()) << "the event is gone";
    EXPECT_EQ(stored->title, "Standup");
}

// A store that stops the calendar factory right after it answered a save:
// the change's later calls (the refetch, the read-back) hang.
class StopsAfterSave final : public testsupport::ForwardingEventStore {
public:
    using ForwardingEventStore::ForwardingEventStore;
    std::function<void()> afterSave;
    std::string saveEvent(const EventRecord& record, EventSpan span) override
    {
        std::string saved = inner().saveEvent(record, span);
        if (afterSave)
            afterSave();
        return saved;
    }
};

// A change whose first calls the factory answers and which then hangs ends
// within the one limit of the change (its calls each had their own before,
// three read limits here), and says what is true: stored, since the save was
// answered. Prints how long it took (not asserted: that depends on the
// machine).
TEST_F(EdsFaultTest, AChangeTheFactoryStopsAnsweringPartwayEndsStoredWithinItsLimit)
{
    bus->installServices();
    store_ = std::make_shared<EdsEventStore>(quickOptions());
    ASSERT_EQ(store_->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess)
        << store_->connectionProblem();
    const std::string calendar = store_->addLocalCalendar("Work", "#3366cc", EventEntity::event);
    const std::string id =
        store_->saveEvent(edsTestEvent(calendar, "Standup", todayAt(9), todayAt(10)), EventSpan::thisEvent);
    const auto stopping = std::make_shared<StopsAfterSave>(store_);
    EventService::Configuration configuration{.store = stopping, .deliverOn = completions_};
    configuration.settings = &settings_;
    configuration.makeCalendar = berlin;
    service_ = std::make_unique<EventService>(std::move(configuration));
    service_->start();
    snapshots_ = std::make_unique<Snapshots>(*service_);
    await<EventService::SnapshotPtr>(
        [&](EventService::SnapshotHandler done) { service_->snapshot(DayRange::single(today), done); });
    ASSERT_TRUE(snapshots_->waitFor([&](const EventSnapshot& s) { return titlesOn(s, today).contains("Standup"); }));
    const auto factories = bus->processes(calendarFactory);
    ASSERT_FALSE(factories.empty());
    std::optional<Stopped> hung;
    stopping->afterSave = [&] { hung.emplace(factories); };

    const auto began = std::chrono::steady_clock::now();
    const auto moved = await<ServiceResult<WriteResult>>([&](auto done) {
        service_->update(ItemKey(id), request(calendar, "Standup moved", todayAt(9)), EventSpan::thisEvent, done);
    });
    const auto took = std::chrono::steady_clock::now() - began;
    std::cout << "a change hung after its save: told after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms (read limit "
              << quickOptions().readTimeout.count() << " ms)" << std::endl;
    EXPECT_TRUE(moved.succeeded()) << "the save was answered: " << moved.error().errorDescription();
    hung.reset();
    snapshots_.reset();
    service_.reset();
    // The store's thread may still end a call it gave up on (a view's
    // start, which EDS cannot cancel): read once it is free again.
    std::optional<EventRecord> stored;
    const auto readUntil = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        try {
            stored = store_->eventRecord(ItemKey(id));
            break;
        } catch (const EventServiceError& error) {
            ASSERT_LT(std::chrono::steady_clock::now(), readUntil) << error.errorDescription();
            std::this_thread::sleep_for(100ms);
        }
    }
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->title, "Standup moved");
}

// A split the calendar factory stops answering right after it stored the
// new series: the store says the change is stored in part (not the plain
// time-out); saved again under the same identity once the factory answers,
// it is one new series and each day shows once.
TEST_F(EdsFaultTest, ASplitTheFactoryStopsAnsweringAfterItsNewSeriesIsStoredInPart)
{
    bus->installServices();
    std::vector<pid_t> factories;
    std::optional<Stopped> hung;
    bool stopAfterCreate = false;
    EdsEventStore::Options options = quickOptions();
    options.afterCreateHook = [&] {
        if (stopAfterCreate) {
            stopAfterCreate = false;
            hung.emplace(factories);
        }
    };
    store_ = std::make_shared<EdsEventStore>(options);
    ASSERT_EQ(store_->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess)
        << store_->connectionProblem();
    const std::string calendar = store_->addLocalCalendar("Work", "#3366cc", EventEntity::event);
    const std::string id = EdsTestCalendars::importICalendar(
        *store_, calendar,
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Standup\r\n"
        "DTSTART;TZID=Europe/Berlin:20260706T090000\r\nDTEND;TZID=Europe/Berlin:20260706T091500\r\n"
        "RRULE:FREQ=DAILY;UNTIL=20260710T215959Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
        EventEntity::event);
    const auto week = [&] {
        std::vector<std::pair<Instant, std::string>> result;
        for (const EventRecord& record :
             store_->events(instantFromMilliseconds(1783260000000), // 5 July 2026 14:00 UTC
                            instantFromMilliseconds(1783864800000), // 12 July 2026 14:00 UTC
                            std::vector{calendar}))
            result.emplace_back(record.start, record.title);
        std::sort(result.begin(), result.end());
        return result;
    };
    const auto before = week();
    ASSERT_EQ(before.size(), 5u);
    EventRecord renamed = store_->eventRecord(ItemKey(id, before[2].first)).value();
    renamed.title = "Renamed";
    renamed.newItemIdentity = "2c3d4e5f-6a7b-4c8d-9e0f-a1b2c3d4e5f6";
    factories = bus->processes(calendarFactory);
    ASSERT_FALSE(factories.empty());

    stopAfterCreate = true;
    try {
        store_->saveEvent(renamed, EventSpan::futureEvents);
        ADD_FAILURE() << "saved while the factory was stopped";
    } catch (const EventServiceError& error) {
        EXPECT_EQ(error.kind(), EventServiceError::Kind::storedInPart) << error.errorDescription();
    }
    ASSERT_TRUE(hung.has_value()) << "the new series was not stored";
    hung.reset();

    // Save again; the store's thread may still end a call it gave up on.
    const auto saveUntil = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        try {
            store_->saveEvent(renamed, EventSpan::futureEvents);
            break;
        } catch (const EventServiceError& error) {
            ASSERT_LT(std::chrono::steady_clock::now(), saveUntil) << error.errorDescription();
            std::this_thread::sleep_for(100ms);
        }
    }
    std::vector<std::string> titles;
    for (const auto& [start, title] : week())
        titles.push_back(title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Standup", "Standup", "Renamed", "Renamed", "Renamed"}));
}

// How a calendar goes away while a write to it waits on the service's queue.
struct Departure {
    const char* name;
    void (*leave)(EdsEventStore& other, const std::string& calendar);
};

void PrintTo(const Departure& departure, std::ostream* out)
{
    *out << departure.name;
}

class EdsDepartureTest : public EdsFaultTest, public ::testing::WithParamInterface<Departure> {};

TEST_P(EdsDepartureTest, WritesAndUndosToAGoneCalendarFailAsCalendarNotFound)
{
    bus->installServices();
    store_ = std::make_shared<EdsEventStore>(quickOptions());
    ASSERT_EQ(store_->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess);
    const std::string doomed = store_->addLocalCalendar("Doomed", "#aa3333", EventEntity::event);
    const std::string kept = store_->addLocalCalendar("Kept", "#33aa33", EventEntity::event);
    store_->saveEvent(edsTestEvent(kept, "Staying", todayAt(8), todayAt(9)), EventSpan::thisEvent);
    auto queue = std::make_shared<SerialExecutor>("eds-fault-service");
    startService(queue);
    const auto added = await<ServiceResult<WriteResult>>(
        [&](auto done) { service_->create(request(doomed, "Planning", todayAt(10)), done); });
    ASSERT_TRUE(added.succeeded()) << added.error().errorDescription();
    ASSERT_TRUE(snapshots_->waitFor([&](const EventSnapshot& s) { return titlesOn(s, today).contains("Planning"); }));
    const std::string list = store_->addLocalCalendar("Doomed list", "#aa3333", EventEntity::reminder);
    ASSERT_TRUE(snapshots_->waitFor([&](const EventSnapshot& s) { return lists(s, list); }));
    ReminderWriteRequest errand;
    errand.title = "Post the letter";
    errand.calendarIdentifier = list;
    const auto reminder = await<ServiceResult<WriteResult>>([&](auto done) { service_->createReminder(errand, done); });
    ASSERT_TRUE(reminder.succeeded()) << reminder.error().errorDescription();

    // The service is busy while the calendar goes; a change to its event and
    // a new event in it wait on the queue.
    std::promise<void> gate;
    queue->post([released = gate.get_future().share()] { released.wait_for(20s); });
    std::promise<ServiceResult<WriteResult>> updated;
    std::promise<ServiceResult<WriteResult>> created;
    service_->update(added.value().key, request(doomed, "Planning (moved)", todayAt(11)), EventSpan::thisEvent,
                     [&](ServiceResult<WriteResult> result) { updated.set_value(std::move(result)); });
    service_->create(request(doomed, "Another", todayAt(12)),
                     [&](ServiceResult<WriteResult> result) { created.set_value(std::move(result)); });
    {
        EdsEventStore other(quickOptions());
        GetParam().leave(other, doomed);
        GetParam().leave(other, list);
    }
    // The store learns of it from the registry.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    const auto listed = [&] {
        const auto infos = store_->calendarInfos(EventEntity::event);
        return std::any_of(infos.begin(), infos.end(), [&](const CalendarInfo& info) { return info.id == doomed; });
    };
    while (listed() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(listed());
    gate.set_value();

    auto updateResult = updated.get_future();
    auto createResult = created.get_future();
    ASSERT_EQ(updateResult.wait_for(30s), std::future_status::ready);
    ASSERT_EQ(createResult.wait_for(30s), std::future_status::ready);
    const auto update = updateResult.get();
    const auto create = createResult.get();
    ASSERT_FALSE(update.succeeded());
    EXPECT_EQ(update.error().kind(), EventServiceError::Kind::calendarNotFound) << update.error().errorDescription();
    ASSERT_FALSE(create.succeeded());
    EXPECT_EQ(create.error().kind(), EventServiceError::Kind::calendarNotFound) << create.error().errorDescription();

    // Undoing the add targets the gone calendar: it says so.
    const UndoOutcome undone =
        await<UndoOutcome>([&](UndoAction::Completion done) { added.value().undo.revert(done); });
    ASSERT_FALSE(undone.succeeded());
    EXPECT_EQ(undone.error().kind(), EventServiceError::Kind::calendarNotFound) << undone.error().errorDescription();
    const UndoOutcome unadded =
        await<UndoOutcome>([&](UndoAction::Completion done) { reminder.value().undo.revert(done); });
    ASSERT_FALSE(unadded.succeeded());
    EXPECT_EQ(unadded.error().kind(), EventServiceError::Kind::calendarNotFound) << unadded.error().errorDescription();

    // Its items leave the next snapshot; the other calendar's stay.
    const auto after = snapshots_->waitFor([&](const EventSnapshot& s) {
        const auto titles = titlesOn(s, today);
        return !lists(s, doomed) && titles.contains("Staying") && !titles.contains("Planning");
    });
    EXPECT_TRUE(after);
}

INSTANTIATE_TEST_SUITE_P(
    Departures, EdsDepartureTest,
    ::testing::Values(Departure{"removed", [](EdsEventStore& other,
                                              const std::string& calendar) { other.removeCalendar(calendar); }},
                      Departure{"disabled", [](EdsEventStore& other,
                                               const std::string& calendar) { other.disableCalendar(calendar); }}),
    [](const ::testing::TestParamInfo<Departure>& test) { return std::string(test.param.name); });

TEST_F(EdsFaultTest, ACalendarMadeReadOnlyWhileOpenRefusesWritesAndUndos)
{
    bus->installServices();
    store_ = std::make_shared<EdsEventStore>(quickOptions());
    ASSERT_EQ(store_->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess);
    const std::string path = (std::filesystem::path(std::getenv("HOME")) / "shared.ics").string();
    const std::string shared =
        EdsTestCalendars::addFileCalendar(*store_, "Shared", "#8844aa", EventEntity::event, path);
    startService();
    const auto added = await<ServiceResult<WriteResult>>(
        [&](auto done) { service_->create(request(shared, "Planning", todayAt(10)), done); });
    ASSERT_TRUE(added.succeeded()) << added.error().errorDescription();
    ASSERT_TRUE(snapshots_->waitFor(
        [&](const EventSnapshot& s) { return writable(s, shared) && titlesOn(s, today).contains("Planning"); }));

    // Another program makes it read-only; the open calendar follows and the
    // next snapshot shows it so, items kept.
    {
        EdsEventStore other(quickOptions());
        EdsTestCalendars::setCalendarWritable(other, shared, false);
    }
    ASSERT_TRUE(snapshots_->waitFor([&](const EventSnapshot& s) {
        return lists(s, shared) && !writable(s, shared) && titlesOn(s, today).contains("Planning");
    }));

    const auto expectReadOnly = [](const EventServiceError& error) {
        EXPECT_EQ(error.kind(), EventServiceError::Kind::calendarReadOnly) << error.errorDescription();
        EXPECT_NE(error.errorDescription().find("Shared"), std::string::npos) << error.errorDescription();
    };
    try {
        store_->saveEvent(edsTestEvent(shared, "Direct", todayAt(13), todayAt(14)), EventSpan::thisEvent);
        ADD_FAILURE() << "a read-only calendar took a new event";
    } catch (const EventServiceError& error) {
        expectReadOnly(error);
    }
    const auto updated = await<ServiceResult<WriteResult>>([&](auto done) {
        service_->update(added.value().key, request(shared, "Planning (moved)", todayAt(11)), EventSpan::thisEvent,
                         done);
    });
    ASSERT_FALSE(updated.succeeded());
    expectReadOnly(updated.error());
    const auto created = await<ServiceResult<WriteResult>>(
        [&](auto done) { service_->create(request(shared, "Another", todayAt(12)), done); });
    ASSERT_FALSE(created.succeeded());
    expectReadOnly(created.error());
    // Undoing the add would remove from it: it says why it cannot.
    const UndoOutcome undone =
        await<UndoOutcome>([&](UndoAction::Completion done) { added.value().undo.revert(done); });
    ASSERT_FALSE(undone.succeeded());
    expectReadOnly(undone.error());

    // Writable again: writes go through again.
    {
        EdsEventStore other(quickOptions());
        EdsTestCalendars::setCalendarWritable(other, shared, true);
    }
    ASSERT_TRUE(snapshots_->waitFor([&](const EventSnapshot& s) { return writable(s, shared); }));
    const auto again = await<ServiceResult<WriteResult>>(
        [&](auto done) { service_->create(request(shared, "Another", todayAt(12)), done); });
    EXPECT_TRUE(again.succeeded()) << again.error().errorDescription();
    // A calendar not kept in a file of its own cannot be made read-only.
    const std::string plain = store_->addLocalCalendar("Plain", "#448844", EventEntity::event);
    EXPECT_THROW(EdsTestCalendars::setCalendarWritable(*store_, plain, false), EventServiceError);
}

TEST_F(EdsFaultTest, AfterTheSessionBusClosesTheStoreConnectsToTheNewOne)
{
    // GLib keeps one connection to the session bus per process, made in the
    // context of the store that asked first. After a test that crashed the
    // source registry something of EDS's still holds it when that test's
    // store has ended, and it announces its end only in that store's
    // context, which nobody runs any more: when the bus ends, a later store
    // of the same process never hears of it, and is given the closed
    // connection again. So the test runs where nothing has connected yet.
    test::inAProcessOfItsOwn(
        [&] {
            bus->installServices();
            store_ = std::make_shared<EdsEventStore>(quickOptions());
            ASSERT_EQ(store_->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess);
            const std::string calendar = store_->addLocalCalendar("Desk", "#3366cc", EventEntity::event);
            store_->saveEvent(edsTestEvent(calendar, "Call", todayAt(9), todayAt(10)), EventSpan::thisEvent);
            startService();
            ASSERT_TRUE(
                snapshots_->waitFor([&](const EventSnapshot& s) { return titlesOn(s, today).contains("Call"); }));

            // The bus ends (a session restart, a crashed bus daemon); a new one
            // comes up at the same address.
            const int before = snapshots_->count();
            const auto closed = std::chrono::steady_clock::now();
            ASSERT_TRUE(bus->restartBus());
            const auto back = snapshots_->waitFor(
                [&](const EventSnapshot& s) { return writable(s, calendar) && titlesOn(s, today).contains("Call"); },
                before);
            ASSERT_TRUE(back) << store_->connectionProblem();
            std::cout << "session bus restarted -> snapshot published again: "
                      << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                               closed)
                             .count()
                      << " ms" << std::endl;
            const auto create = [&] {
                return await<ServiceResult<WriteResult>>(
                    [&](auto done) { service_->create(request(calendar, "Follow-up", todayAt(11)), done); });
            };
            const int seen = snapshots_->count();
            auto added = create();
            if (!added.succeeded()) {
                // That snapshot came from a refetch made before the bus's loss was
                // noticed (the last items stay meanwhile); the store then connects
                // to the new bus and publishes again.
                ASSERT_TRUE(snapshots_->waitFor(
                    [&](const EventSnapshot& s) { return store_->isConnected() && writable(s, calendar); }, seen))
                    << added.error().errorDescription();
                added = create();
            }
            EXPECT_TRUE(store_->isConnected());
            EXPECT_TRUE(added.succeeded()) << added.error().errorDescription();
        },
        [&] {
            TearDown();
            bus->TearDown();
        });
}

// A shared calendar whose rule never occurs makes every query of it run for
// seconds in the calendar service (it walks every hour for years).
std::string neverOccurring(const std::string& uid)
{
    return "BEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:20200101T000000Z\r\nDTEND:20200101T003000Z\r\n"
           "SUMMARY:Never\r\nRRULE:FREQ=HOURLY;BYMONTH=2;BYMONTHDAY=30\r\nEND:VEVENT\r\n";
}

TEST_F(EdsFaultTest, ASlowCalendarDoesNotHoldBackTheOthersNorStackRefetches)
{
    bus->installServices();
    // The other calendar's rule is never done with, so its reads run out of
    // time whatever their limit; the normal calendar's must not, also when
    // a dozen test programs share two cores.
    EdsEventStore::Options options = quickOptions();
    options.readTimeout = 10s;
    store_ = std::make_shared<EdsEventStore>(options);
    ASSERT_EQ(store_->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess);
    const std::string normal = store_->addLocalCalendar("Normal", "#3366cc", EventEntity::event);
    const std::string slow = store_->addLocalCalendar("Shared rules", "#999999", EventEntity::event);
    store_->saveEvent(edsTestEvent(normal, "Lunch", todayAt(12), todayAt(13)), EventSpan::thisEvent);
    EdsTestCalendars::importICalendar(*store_, slow, neverOccurring("never-1"), EventEntity::event);

    startService();
    // The normal calendar's items are published although the other one
    // cannot be read in time.
    ASSERT_TRUE(snapshots_->waitFor([&](const EventSnapshot& s) { return titlesOn(s, today).contains("Lunch"); }));

    // Changes that arrive while a slow refetch runs are folded into one
    // more refetch, not one each; the caller's thread never waits.
    const std::int64_t refetchesBefore = service_->refetchCount();
    std::promise<void> firstDone;
    service_->refetch([&] { firstDone.set_value(); });
    EdsEventStore other(quickOptions());
    for (int i = 1; i <= 3; ++i)
        other.saveEvent(edsTestEvent(normal, "Tea " + std::to_string(i), todayAt(15 + i), todayAt(15 + i)),
                        EventSpan::thisEvent);
    EXPECT_NE(service_->current(), nullptr);
    ASSERT_EQ(firstDone.get_future().wait_for(120s), std::future_status::ready);
    const auto all = snapshots_->waitFor([&](const EventSnapshot& s) {
        return titlesOn(s, today) == std::multiset<std::string>{"Lunch", "Tea 1", "Tea 2", "Tea 3"};
    });
    ASSERT_TRUE(all);
    const std::int64_t refetches = service_->refetchCount() - refetchesBefore;
    EXPECT_GE(refetches, 2);
    EXPECT_LE(refetches, 3) << "one refetch per change";

    // A newer request is served once the slow one ends.
    std::promise<EventService::SnapshotPtr> served;
    service_->refetch();
    service_->snapshot(DayRange::single(today.addingDays(1)),
                       [&](EventService::SnapshotPtr snapshot) { served.set_value(std::move(snapshot)); });
    auto future = served.get_future();
    ASSERT_EQ(future.wait_for(120s), std::future_status::ready);
    EXPECT_EQ(future.get()->range(), DayRange::single(today.addingDays(1)));
}

// Holds the store's thread, as a view start or stop that EDS cannot cancel
// would, while the test keeps it closed.
class Gate {
public:
    void pass()
    {
        std::unique_lock lock(mutex_);
        ++calls_;
        changed_.wait(lock, [&] { return !closed_; });
    }
    void close() { set(true); }
    void open() { set(false); }
    int calls()
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    void set(bool closed)
    {
        {
            std::lock_guard lock(mutex_);
            closed_ = closed;
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    int calls_ = 0;
};

std::multiset<std::string> titlesOf(const std::vector<EventRecord>& records)
{
    std::multiset<std::string> titles;
    for (const auto& record : records)
        titles.insert(record.title);
    return titles;
}

TEST_F(EdsFaultTest, AStuckStoreThreadNeverHoldsACallerLongerThanItsLimit)
{
    bus->installServices();
    auto gate = std::make_shared<Gate>();
    auto signal = std::make_shared<EndSignal>();
    auto storeEnded = signal->ended.get_future();
    EdsEventStore::Options options = quickOptions();
    // Every call waits this long while the thread is held. The calls before
    // the hold must finish within it, and within the store's read limit,
    // also when a dozen test programs share two cores: as long as the
    // tests' stores may take to connect there.
    options.readTimeout = 20s;
    options.callTimeout = test::edsConnectTimeout;
    options.callHook = [gate, signal] { gate->pass(); };
    signal.reset();
    store_ = std::make_shared<EdsEventStore>(options);
    options = {};
    ASSERT_TRUE(store_->requestFullAccess(EventEntity::event));
    const std::string calendar = store_->addLocalCalendar("Held", "#336699", EventEntity::event);
    const std::string before =
        store_->saveEvent(edsTestEvent(calendar, "Before", todayAt(9), todayAt(10)), EventSpan::thisEvent);
    const std::vector<std::string> only{calendar};
    ASSERT_EQ(titlesOf(store_->events(todayAt(0), todayAt(23), only)), std::multiset<std::string>{"Before"});
    ASSERT_FALSE(store_->calendarInfos(EventEntity::event).empty());

    // A write the thread began but could not finish in time fails with the
    // store's error, saying it may still land.
    gate->close();
    const int callsBefore = gate->calls();
    try {
        store_->saveEvent(edsTestEvent(calendar, "Late", todayAt(11), todayAt(12)), EventSpan::thisEvent);
        ADD_FAILURE() << "the held write succeeded";
    } catch (const EventServiceError& error) {
        EXPECT_EQ(error.kind(), EventServiceError::Kind::store);
        EXPECT_NE(error.errorDescription().find("may still be saved"), std::string::npos) << error.errorDescription();
    }

    // While it stays held nothing queues behind it: reads answer with what
    // was last read, writes fail at once saying nothing changed.
    EXPECT_EQ(titlesOf(store_->events(todayAt(0), todayAt(23), only)), std::multiset<std::string>{"Before"});
    const auto infos = store_->calendarInfos(EventEntity::event);
    const auto held =
        std::find_if(infos.begin(), infos.end(), [&](const CalendarInfo& info) { return info.id == calendar; });
    ASSERT_NE(held, infos.end());
    // Writable as last read: the write goes to the store, which refuses it
    // with its own message.
    EXPECT_TRUE(held->allowsModifications);
    try {
        store_->removeEvent(ItemKey(before), EventSpan::thisEvent);
        ADD_FAILURE() << "the remove succeeded while the thread was held";
    } catch (const EventServiceError& error) {
        EXPECT_EQ(error.kind(), EventServiceError::Kind::store);
        EXPECT_NE(error.errorDescription().find("nothing was changed"), std::string::npos) << error.errorDescription();
    }
    EXPECT_EQ(gate->calls(), callsBefore + 1) << "calls queued behind the held one";

    // Freed, the thread finishes the abandoned write and calls work again.
    gate->open();
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    std::multiset<std::string> titles;
    while (titles.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        titles = titlesOf(store_->events(todayAt(0), todayAt(23), only));
        std::this_thread::yield();
    }
    EXPECT_EQ(titles, (std::multiset<std::string>{"Before", "Late"}));

    // A store destroyed while its thread is held does not wait for it; the
    // thread closes the store once it is free.
    gate->close();
    EXPECT_THROW(store_->removeEvent(ItemKey(before), EventSpan::thisEvent), EventServiceError);
    store_.reset();
    EXPECT_EQ(storeEnded.wait_for(0s), std::future_status::timeout);
    gate->open();
    EXPECT_EQ(storeEnded.wait_for(120s), std::future_status::ready);
}

// A read whose caller stopped waiting (the store's thread held past the call
// limit, as by a calendar service answering late on a busy machine) still
// ends, and what it read is then shown, with no change to any calendar to
// prompt it.
TEST_F(EdsFaultTest, AReadItsCallerGaveUpOnIsShownOnceItEnds)
{
    bus->installServices();
    auto gate = std::make_shared<Gate>();
    EdsEventStore::Options options = quickOptions();
    // The calls before the hold finish within the limit, also when a dozen
    // test programs share two cores.
    options.readTimeout = 20s;
    options.callTimeout = test::edsConnectTimeout;
    options.callHook = [gate] { gate->pass(); };
    store_ = std::make_shared<EdsEventStore>(options);
    ASSERT_TRUE(store_->requestFullAccess(EventEntity::event));
    const std::string calendar = store_->addLocalCalendar("Held", "#336699", EventEntity::event);
    store_->saveEvent(edsTestEvent(calendar, "Lunch", todayAt(12), todayAt(13)), EventSpan::thisEvent);
    ASSERT_FALSE(store_->calendarInfos(EventEntity::event).empty());

    // The service's first reads are held past the limit and given up: it
    // shows what the store had read before, no events.
    gate->close();
    startService();
    ASSERT_NE(service_->current(), nullptr);
    EXPECT_FALSE(titlesOn(*service_->current(), today).contains("Lunch"));
    gate->open();
    EXPECT_TRUE(snapshots_->waitFor([&](const EventSnapshot& s) { return titlesOn(s, today).contains("Lunch"); }));
}

// The application's way out closes its store by a deadline, not by the
// store's call limit (ten minutes here). With the calendar service
// answering, the calendars and the connection close and the store's thread
// ends. With the thread held in a call that cannot be cancelled, close()
// says so at the deadline, and the store, destroyed then, closes on its own
// thread once the call returns.
TEST_F(EdsFaultTest, ClosingForTheWayOutKeepsToTheDeadlineNotTheCallLimit)
{
    bus->installServices();
    auto gate = std::make_shared<Gate>();
    auto signal = std::make_shared<EndSignal>();
    auto storeEnded = signal->ended.get_future();
    EdsEventStore::Options patient = quickOptions();
    patient.callTimeout = 600s;
    patient.callHook = [gate, signal] { gate->pass(); };
    signal.reset();
    const auto openCalendar = [&](EdsEventStore& store, const std::string& title) {
        EXPECT_EQ(store.authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess)
            << store.connectionProblem();
        const std::string calendar = store.addLocalCalendar(title, "#3366cc", EventEntity::event);
        store.saveEvent(edsTestEvent(calendar, "Meeting", todayAt(9), todayAt(10)), EventSpan::thisEvent);
        EXPECT_EQ(titlesOf(store.events(todayAt(0), todayAt(23), std::vector<std::string>{calendar})),
                  std::multiset<std::string>{"Meeting"});
    };

    {
        EdsEventStore answered(patient);
        openCalendar(answered, "Answered");
        EXPECT_TRUE(answered.close(std::chrono::steady_clock::now() + 60s));
    }

    store_ = std::make_shared<EdsEventStore>(patient);
    patient = {};
    openCalendar(*store_, "Held");
    gate->close();
    EXPECT_FALSE(store_->close(std::chrono::steady_clock::now() + 1s));
    store_.reset();
    EXPECT_EQ(storeEnded.wait_for(0s), std::future_status::timeout) << "the store ended while its thread was held";
    gate->open();
    EXPECT_EQ(storeEnded.wait_for(60s), std::future_status::ready);
}

} // namespace VANTREL_TEST_FILE
} // namespace
