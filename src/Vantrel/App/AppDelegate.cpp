#include "Vantrel/App/AppDelegate.h"

#include "EventService/Sample/SampleEventStore.h"
#include "EventService/Store/SystemEventStore.h"
#include "Platform/Log.h"
#include "Vantrel/Settings/AppSettings.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>

namespace vantrel {

namespace {
Instant currentInstant()
{
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}
} // namespace

bool AppDelegate::isDebugRun()
{
    static const bool debugRun = [] {
        const char* value = std::getenv("VANTREL_DEBUG");
        return value != nullptr && std::string_view(value) == "1";
    }();
    return debugRun;
}

AppDelegate::AppDelegate(LaunchOptions options, Environment environment)
    : options_(std::move(options)), settings_(environment.settings), theme_(settings_, &desktop_),
      toast_(main_, accessibility_, &theme_),
      launchAtLogin_(LaunchAtLogin::defaultDirectory(), QCoreApplication::applicationFilePath().toStdString()),
      snapshots_(DebugSnapshot::directoryFromEnvironment(), main_), urlCommands_([this] {
          return isDebugRun() || settings_.boolValue(AppSettings::allowURLCommands).value_or(false);
      })
{
    sampleMode_ = sampleModeFromEnvironment();
    const PlatformCalendar calendar = PlatformCalendar::current();
    if (sampleMode_) {
        sampleDefaults_ = SampleEventStore::openDefaults(environment.settingsDirectory);
        events_ =
            SampleEventStore::makeService(*sampleMode_, calendar, currentInstant(), *sampleDefaults_, &systemEvents_);
    } else {
        EventService::Configuration configuration;
        configuration.store = environment.makeSystemStore ? environment.makeSystemStore() : makeSystemEventStore();
        configuration.settings = &settings_;
        configuration.systemEvents = &systemEvents_;
        configuration.deliverOn = &main_;
        events_ = std::make_unique<EventService>(std::move(configuration));
    }
    eventModel_ = std::make_unique<EventSnapshotModel>(*events_, main_, calendar, currentInstant());
    // The first reading of calendar access starts now and answers on the
    // main queue.
    accessSource_ = std::make_unique<EventServiceAccessSource>(*events_);
    calendarAccess_ = std::make_unique<CalendarAccess>(*accessSource_, main_);
}

AppDelegate::~AppDelegate()
{
    *alive_ = false;
    welcome_.reset();
    updates_.reset();
    // The model's subscription and the service go before the system-event
    // sources they listen to.
    calendarAccess_.reset();
    eventModel_.reset();
    events_.reset();
    wakeWatcher_.reset();
    systemEvents_.stop();
}

void AppDelegate::finishLaunching()
{
    if (launched_)
        return;

    // 1-2. Main menu (made with the delegate; Linux shows no menu bar) and
    // appearance.
    theme_.apply();

    // 3. The event service follows the store and the system from here on;
    // launch does not wait for it.
    if (!systemEvents_.start())
        Log::debug([] { return "system events: cannot watch the day, clock and time zone"; });
    wakeWatcher_ = std::make_unique<SleepWakeWatcher>(systemEvents_);
    events_->start();

    // 4. Sample access.
    if (sampleMode_)
        Log::debug([&] { return "event service: sample store (" + std::string(rawValue(*sampleMode_)) + ")"; });

    // 5-13, 14-17, 19.
    buildPanel();
    buildStatusItem();
    buildShortcut();

    // 18, 20. Update checks (not in a run opened with --show).
    updates().onUpdateFound = [this, alive = std::weak_ptr<bool>(alive_)](const std::string& version) {
        if (const auto live = alive.lock(); live && *live)
            toast_.show("Vantrel " + version + " is available", "arrow.down.circle.fill", std::nullopt);
    };
    if (!options_.showPanelOnLaunch)
        updates().start();

    // 21-22. Start-up line and welcome panel.
    logStart();
    welcome();
    if (!options_.showPanelOnLaunch && !settings_.boolValue(AppSettings::hasSeenWelcome).value_or(false)) {
        std::weak_ptr<bool> alive = alive_;
        main_.postAfter(0.4, [this, alive] {
            if (const auto live = alive.lock(); live && *live)
                welcome().show();
        });
    }

    // 23-24.
    buildDebugTyping();
    scheduleLaunchPanel();

    launched_ = true;
    // 25. URL commands that arrived before launch, then each as it comes.
    urlCommands_.setTarget(this);
}

void AppDelegate::openUrls(std::vector<std::string> urls)
{
    urlCommands_.receive(std::move(urls));
}

// "started; calendar access <state>" once the first reading of the access
// state has arrived (it is read on the service's executor, never here).
void AppDelegate::logStart()
{
    if (calendarAccess_->hasRead()) {
        Log::debug(
            [&] { return "started; calendar access " + std::string(CalendarAccess::name(calendarAccess_->state())); });
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(calendarAccess_.get(), &CalendarAccess::stateChanged, [once](CalendarAccess::State state) {
        QObject::disconnect(*once);
        Log::debug([&] { return "started; calendar access " + std::string(CalendarAccess::name(state)); });
    });
}

WelcomeController& AppDelegate::welcome()
{
    if (!welcome_)
        welcome_ =
            std::make_unique<WelcomeController>(*calendarAccess_, settings_, launchAtLogin_, accessibility_, &theme_);
    return *welcome_;
}

UpdateController& AppDelegate::updates()
{
    if (!updates_)
        updates_ = std::make_unique<UpdateController>(settings_, main_, *AppVersion::parse(VANTREL_VERSION));
    return *updates_;
}

void AppDelegate::willTerminate()
{
    if (sampleDefaults_)
        sampleDefaults_->removeAll();
}

// The panel, its data source and row flasher, quick entry and the composer
// (with their undo-manager and failure hooks), then the wiring of the
// panel's actions and of quick entry.
void AppDelegate::buildPanel()
{
    Log::debug([] { return "shell only: no menu-bar item or panel in this build"; });
}

// The menu-bar item over the snapshot model (none in a debug run with
// VANTREL_SAMPLE_NEXT), the next-event relay, the item's callbacks and the
// panel-did-hide observer.
void AppDelegate::buildStatusItem() {}

// The global shortcut "togglePanel": toggles the panel at the menu-bar item.
void AppDelegate::buildShortcut() {}

// Scripted typing of a debug run (VANTREL_TYPE).
void AppDelegate::buildDebugTyping() {}

// With --show: the panel 0.3 s after launch, hidden again --hide-after
// seconds after it showed.
void AppDelegate::scheduleLaunchPanel() {}

// URL commands: the panel and the settings window carry them out.
void AppDelegate::showPanel() {}
void AppDelegate::hidePanel() {}
bool AppDelegate::isPanelShown() const
{
    return false;
}
bool AppDelegate::hasSettingsTab(std::string_view) const
{
    return false;
}
void AppDelegate::showSettings(std::optional<std::string>) {}
void AppDelegate::selectDay(DayDate) {}

} // namespace vantrel
