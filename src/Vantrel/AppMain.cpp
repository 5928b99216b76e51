// The application program, vantrel-app, which the command-line program
// `vantrel` starts for a launch: registers the settings defaults and starts
// the event loop as an accessory application (no window at start, no quit
// when the last window closes). Started by hand it does what `vantrel`
// does, with the same arguments.

#include "EventService/Store/SystemEventStore.h"
#include "Platform/JsonFileSettingsStore.h"
#include "Platform/SerialExecutor.h"
#include "Platform/StopBeforeExit.h"
#include "Vantrel/App/AppDelegate.h"
#include "Vantrel/App/CommandLine.h"
#include "Vantrel/App/EventDumpCommand.h"
#include "Vantrel/App/OneShotCommands.h"
#include "Vantrel/App/QuitSignals.h"
#include "Vantrel/App/SingleInstance.h"
#include "Vantrel/App/UrlCommand.h"
#include "Vantrel/Integration/CalendarAppOpener.h"
#include "Vantrel/Shell/AccessibleControls.h"
#include "Vantrel/Shell/ApplicationQuit.h"
#include "Vantrel/Shell/ProcessLocale.h"
#include "Vantrel/Shell/QtSessionBus.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <malloc.h>

namespace {

// One instance per user: the lock the command line claimed and passed on,
// or (started by hand, or without a lock passed on) claimed here; a later
// process hands its URL arguments to the running one and ends, printing
// nothing (it needs no display). Returns the exit status when this process
// is not the one instance; otherwise keeps the claimed instance (none when
// there is no usable place for it).
std::optional<int> claimInstance(const std::vector<std::string>& urls,
                                 std::unique_ptr<vantrel::SingleInstance>& instance)
{
    using namespace vantrel;
    std::unique_ptr<InstanceHandOff> claimed = InstanceHandOff::takeOver();
    if (!claimed) {
        InstanceHandOff::Launch launch = InstanceHandOff::launch(urls);
        if (launch.exitStatus)
            return launch.exitStatus;
        claimed = std::move(launch.claimed);
    }
    if (claimed)
        instance = std::make_unique<SingleInstance>(std::move(claimed));
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace vantrel;

    // The objects below own threads, and are not destroyed when the process
    // ends from inside the event loop (Qt's xcb plugin calls exit(1) when the
    // X connection breaks): their threads then stop before any object of
    // static storage duration is destroyed.
    StopBeforeExit::armOnThisThread();

    const OneShotCommands::Start start =
        OneShotCommands::start(argc, argv, EventDumpCommand::toStandardOutput(makeSystemEventStore));
    if (start.exitStatus)
        return *start.exitStatus;

    std::unique_ptr<SingleInstance> instance;
    const std::vector<std::string> urls = UrlCommand::urlArguments(start.arguments);
    if (auto handedOver = claimInstance(urls, instance))
        return *handedOver;
    // Qt would abort without a display: say so in one line instead.
    if (auto problem = CommandLine::missingGraphicalSession(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                                            std::getenv("WAYLAND_DISPLAY"))) {
        OneShotCommands::writeTo(stderr, *problem + "\n");
        return 1;
    }

    // The running application saves its settings on a thread of their own,
    // so the main thread never waits for the file lock (it outlives the store).
    SerialExecutor settingsSaver("vantrel-settings");
    JsonFileSettingsStore settings(JsonFileSettingsStore::defaultDirectory(), "vantrel",
                                   [](const std::string& line) { OneShotCommands::writeTo(stderr, line + "\n"); });
    OneShotCommands::registerDefaults(settings);

    // Large blocks (a read's records, the day lists, images) come from and go
    // back to the system on their own. Left to itself, the allocator raises
    // this threshold to the largest block freed so far, and the next reads'
    // blocks then stay in its arenas when freed: with the panel open over
    // 10,000 events about 11 MB more resident (bench/memory-vs-minimal.sh).
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Every thread that allocates (the interface, the event service, the
    // calendar service's loop, D-Bus) would otherwise get an arena of its
    // own, each keeping its freed pages: two arenas hold about 2.5 MB less
    // with the panel open over 10,000 events.
    mallopt(M_ARENA_MAX, 2);

    // Windows are placed under the tray item, which needs X11 (XWayland on
    // Wayland sessions).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication application(argc, argv);
    keepMachineNumbersInTheCLocale();
    // Where the session set up no bus, nothing may ask for one to be started.
    QtSessionBus::settleWhereNoneIsSetUp();
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setQuitOnLastWindowClosed(false);
    AccessibleControls::install(); // before any window: pop-ups named by their labels

    QuitSignals quitSignals(application);
    settings.saveInBackground(settingsSaver);
    settings.startWatching();

    // The user's calendars and calendar application: only here, where the program starts.
    AppDelegate delegate(start.parsed.options, {.settings = settings,
                                                .settingsDirectory = JsonFileSettingsStore::defaultDirectory(),
                                                .makeSystemStore = makeSystemEventStore,
                                                .openDay = CalendarAppOpener::open});
    quitSignals.setQuit([&delegate] { delegate.quitOnSignal(); });
    if (instance) {
        if (instance->listen()) // else said in one warning line
            instance->setHandler(
                [&delegate](std::vector<std::string> received) { delegate.openUrls(std::move(received)); });
    }
    if (!urls.empty())
        delegate.openUrls(urls);
    delegate.mainQueue().post([&delegate] { delegate.finishLaunching(); });

    const int status = application.exec();
    quitSignals.setQuit({}); // the delegate goes before the signals' handler
    // The way out (ApplicationQuit): a call that hangs in the calendar
    // service keeps nobody waiting.
    delegate.willTerminate();
    ApplicationQuit::hideWindows();
    if (!delegate.finishEventWork(std::chrono::steady_clock::now() + ApplicationQuit::eventWorkGrace)) {
        instance.reset(); // the next launch finds no socket of ours
        ApplicationQuit::endProcessNow(status, settings);
    }
    return status;
}
