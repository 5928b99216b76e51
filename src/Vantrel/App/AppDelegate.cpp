#include "Vantrel/App/AppDelegate.h"

#include "EventService/Sample/SampleEventStore.h"
#include "Platform/Log.h"
#include "Vantrel/Composer/ComposerDefaults.h"
#include "Vantrel/Composer/QuickEntryModel.h"
#include "Vantrel/Integration/DebugTyping.h"
#include "Vantrel/Integration/EventComposerStore.h"
#include "Vantrel/Integration/EventPanelDataSource.h"
#include "Vantrel/Integration/GlobalShortcut.h"
#include "Vantrel/Integration/MeetingJoiner.h"
#include "Vantrel/Integration/NextEventChangeRelay.h"
#include "Vantrel/Integration/PanelRowFlasher.h"
#include "Vantrel/MenuBar/BadgeInk.h"
#include "Vantrel/MenuBar/MenuBarSettings.h"
#include "Vantrel/MenuBar/StatusItemController.h"
#include "Vantrel/MenuBar/TimerFdAlarm.h"
#include "Vantrel/MenuBar/TrayItem.h"
#include "Vantrel/Panel/Model/PanelModel.h"
#include "Vantrel/Panel/PanelController.h"
#include "Vantrel/Panel/PanelViewWiring.h"
#include "Vantrel/Panel/Views/GoToDatePopover.h"
#include "Vantrel/Panel/Views/PanelPalette.h"
#include "Vantrel/Panel/Views/PanelView.h"
#include "Vantrel/Settings/CalendarsSettingsView.h"
#include "Vantrel/Settings/SettingsWindowController.h"
#include "Vantrel/Shell/AppSettings.h"
#include "Vantrel/Shell/ApplicationQuit.h"
#include "Vantrel/Shell/ReducedMotion.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcessEnvironment>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTextEdit>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace vantrel {

namespace {
// The panel's key script of a debug run (VANTREL_PANEL_KEYS); empty otherwise.
std::string debugPanelKeys()
{
    const char* keys = std::getenv("VANTREL_PANEL_KEYS");
    return AppDelegate::isDebugRun() && keys ? std::string(keys) : std::string();
}

Instant currentInstant()
{
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

// A clock that only moves forward, for the panel's show and hide timing.
Instant monotonicInstant()
{
    return Instant(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()));
}

double monotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

EventSnapshot::Authorization authorizationFor(CalendarAccess::State state)
{
    EventSnapshot::AccessState access = EventSnapshot::AccessState::notDetermined;
    if (state == CalendarAccess::State::granted)
        access = EventSnapshot::AccessState::fullAccess;
    else if (state == CalendarAccess::State::denied)
        access = EventSnapshot::AccessState::denied;
    return {access, access};
}

// Takes the keyboard focus from a text field of the window; true when one held it.
bool resignTextFocus(QWidget& window)
{
    QWidget* focused = window.focusWidget();
    if (!qobject_cast<QLineEdit*>(focused) && !qobject_cast<QTextEdit*>(focused) &&
        !qobject_cast<QPlainTextEdit*>(focused))
        return false;
    focused->clearFocus();
    return true;
}

std::map<std::string, std::string> processEnvironment()
{
    std::map<std::string, std::string> environment;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& key : system.keys())
        environment[key.toStdString()] = system.value(key).toStdString();
    return environment;
}

// Where the tray item shows, for the settings window's Tray tab: nowhere
// once the bus said there is no tray; else on a tray with or without labels.
MenuBarSettingsView::Tray trayShown(const TrayItem* tray)
{
    if (tray == nullptr || (tray->hasAnswer() && tray->host() == TrayItem::Host::none))
        return MenuBarSettingsView::Tray::none;
    return tray->drawsLabels() ? MenuBarSettingsView::Tray::withLabels : MenuBarSettingsView::Tray::withoutLabels;
}

} // namespace

bool AppDelegate::isDebugRun()
{
    // Read at each ask, not kept: a delegate made after the environment
    // changed (a test's, say) sees the environment it is made in.
    const char* value = std::getenv("VANTREL_DEBUG");
    return value != nullptr && std::string_view(value) == "1";
}

// The environment, when it names every seam that reaches the user's data.
const AppDelegate::Environment& AppDelegate::complete(const Environment& environment)
{
    if (!environment.makeSystemStore)
        throw std::invalid_argument("AppDelegate::Environment has no makeSystemStore: pass the calendar store "
                                    "(makeSystemEventStore where the program starts, a stand-in in a test)");
    if (!environment.openDay)
        throw std::invalid_argument("AppDelegate::Environment has no openDay: pass how a day opens in the calendar "
                                    "application (CalendarAppOpener::open where the program starts, a stand-in in "
                                    "a test)");
    return environment;
}

AppDelegate::AppDelegate(LaunchOptions options, Environment environment)
    : options_(std::move(options)), settings_(complete(environment).settings), openDay_(std::move(environment.openDay)),
      calendar_(environment.systemZone ? PlatformCalendar::current().withTimeZone(environment.systemZone())
                                       : PlatformCalendar::current()),
      calendarFollower_(calendar_.follow(systemEvents_, environment.systemZone)), theme_(settings_, &desktop_),
      toast_(main_, accessibility_, &theme_),
      launchAtLogin_(LaunchAtLogin::defaultDirectory(), QCoreApplication::applicationFilePath().toStdString()),
      snapshots_(DebugSnapshot::directoryFromEnvironment(), main_),
      urlCommands_([this] { return isDebugRun() || settings_.read(SettingsSchema::allowURLCommands); }),
      quit_(QuitAfterChanges::Dependencies{
          .events = [this] { return events_.get(); },
          .main = main_,
          .tell = [this](std::string text, std::string symbol) { showToast(std::move(text), std::move(symbol)); },
          .endEventLoop = [] { ApplicationQuit::endEventLoop(); },
      })
{
    // Every window's fades ask the same source.
    ReducedMotion::follow([this] { return accessibility_.reduceMotion(); });
    sampleMode_ = sampleModeFromEnvironment();
    const PlatformCalendar calendar = calendar_.calendar();
    const auto systemService = [&] {
        EventService::Configuration configuration{.deliverOn = main_};
        configuration.makeCalendar = calendar_.reader();
        configuration.store = environment.makeSystemStore();
        configuration.settings = &settings_;
        configuration.systemEvents = &systemEvents_;
        return std::make_unique<EventService>(std::move(configuration));
    };
    if (sampleMode_) {
        sampleDefaults_ = SampleEventStore::openDefaults(environment.settingsDirectory);
        events_ = SampleEventStore::makeService(*sampleMode_, calendar_.reader(), currentInstant(), *sampleDefaults_,
                                                main_, &systemEvents_);
        systemAccessService_ = systemService();
    } else {
        events_ = systemService();
    }
    eventModel_ = std::make_unique<EventSnapshotModel>(*events_, main_, calendar, currentInstant());
    // The first reading of calendar access starts now and answers on the
    // main queue. It is the system's, also in sample mode.
    accessSource_ = std::make_unique<EventServiceAccessSource>(systemAccessService_ ? *systemAccessService_ : *events_);
    calendarAccess_ = std::make_unique<CalendarAccess>(*accessSource_);
    mainMenu_ = MainMenu::make(QStringLiteral("Vantrel"), *this);
}

AppDelegate::~AppDelegate()
{
    // The process-wide reduced-motion hook reads this delegate's
    // accessibility settings: it ends before they go.
    ReducedMotion::follow({});
    // The rest follows from the order of the members.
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
    wakeWatcher_ = std::make_unique<LogindWakeWatcher>(QDBusConnection::systemBus(), systemEvents_);
    events_->start();

    // 4. Sample access.
    if (sampleMode_)
        Log::debug([&] { return "event service: sample store (" + std::string(rawValue(*sampleMode_)) + ")"; });

    // 5-13, 14-17, 19.
    buildPanel();
    buildStatusItem();
    buildShortcut();

    // 18, 20. Update checks (not in a run opened with --show).
    if (!options_.showPanelOnLaunch)
        updates().start();

    // 21-22. Start-up line and welcome panel.
    logStart();
    welcome();
    if (!options_.showPanelOnLaunch && !settings_.read(SettingsSchema::hasSeenWelcome)) {
        main_.postAfter(0.4, guard_.wrap([this] { welcome().show(); }));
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
    if (!welcome_) {
        welcome_ =
            std::make_unique<WelcomeController>(*calendarAccess_, settings_, launchAtLogin_, accessibility_, &theme_);
        welcome_->menuCommands = MainMenu::commands(*mainMenu_);
        welcome_->setOpening(welcomeOpening());
    }
    return *welcome_;
}

// How the calendar opens, for the welcome panel: from the tray item unless
// the bus said there is no tray at all; the shortcut while it is held; the
// URL command while URL commands are honoured.
WelcomeView::Opening AppDelegate::welcomeOpening() const
{
    WelcomeView::Opening opening;
    opening.tray = !(tray_ && tray_->hasAnswer() && tray_->host() == TrayItem::Host::none);
    opening.shortcut.reset();
    if (shortcut_ && shortcut_->isGrabbed()) {
        if (const auto current = ToggleShortcut::current(settings_))
            opening.shortcut = QString::fromStdString(ToggleShortcut::displayText(*current));
    }
    opening.urlCommand = isDebugRun() || settings_.read(SettingsSchema::allowURLCommands);
    return opening;
}

UpdateController& AppDelegate::updates()
{
    if (!updates_) {
        updates_ = std::make_unique<UpdateController>(settings_, main_, *AppVersion::parse(VANTREL_VERSION));
        updates_->setHost(this);
        // Ctrl+Q quits from the dialog a check ends with, as from every
        // other window of the application. Only Quit: the message box
        // copies its text with Ctrl+C by itself.
        updates_->dialogFactory = [this, make = updates_->dialogFactory](const UpdatePrompt& prompt) {
            std::unique_ptr<QDialog> dialog = make(prompt);
            const QList<QAction*> commands = mainMenu_ ? MainMenu::commands(*mainMenu_) : QList<QAction*>();
            if (dialog && !commands.isEmpty())
                dialog->addAction(commands.front()); // the application menu's Quit
            return dialog;
        };
    }
    return *updates_;
}

void AppDelegate::onUpdateFound(const std::string& version)
{
    if (statusItem_)
        statusItem_->setUpdateTitle(QString::fromStdString("Update to " + version + "…"));
    toast_.show("Vantrel " + version + " is available", "arrow.down.circle.fill", trayPlace());
}

void AppDelegate::openLink(const QUrl& url)
{
    DesktopApp::openUri(url.toString(QUrl::FullyEncoded).toStdString(),
                        sayCannotOpen("No application can open the release notes."));
}

void AppDelegate::willTerminate()
{
    if (sampleDefaults_)
        sampleDefaults_->removeAll();
}

bool AppDelegate::finishEventWork(std::chrono::steady_clock::time_point deadline)
{
    return events_->finish(deadline) && (!systemAccessService_ || systemAccessService_->finish(deadline));
}

std::function<EventSnapshot::Authorization()> AppDelegate::systemAuthorization()
{
    return guard_.wrap([this] { return authorizationFor(calendarAccess_->state()); },
                       [] { return EventSnapshot::Authorization::notDetermined; });
}

// The panel, its data source, views and row flasher, and the wiring of the
// panel's actions (the editing coordinator answers them).
void AppDelegate::buildPanel()
{
    // Used only until the first snapshot arrives: in sample mode the sample
    // store's events access (for events and reminders alike), else the
    // system's as calendar access last read it.
    std::function<EventSnapshot::Authorization()> standIn;
    if (sampleMode_) {
        const EventSnapshot::AccessState sample = SampleEventStore::setup(*sampleMode_).eventsAccess;
        standIn = [sample] { return EventSnapshot::Authorization{sample, sample}; };
    } else {
        standIn = systemAuthorization();
    }
    dataSource_ = std::make_unique<EventPanelDataSource>(*eventModel_, calendar_, std::move(standIn));
    const auto currentZone = [current = calendar_] { return current.timeZone(); };
    panelModel_ = std::make_unique<PanelModel>(PanelModel::Dependencies{.dataSource = *dataSource_,
                                                                        .settings = settings_,
                                                                        .main = main_,
                                                                        .clock = currentInstant,
                                                                        .calendar = calendar_.calendar(),
                                                                        .systemEvents = &systemEvents_,
                                                                        .currentZone = currentZone});
    panel_ = std::make_unique<PanelController>(PanelController::Dependencies{.model = *panelModel_,
                                                                             .settings = settings_,
                                                                             .main = main_,
                                                                             .undo = undo_,
                                                                             .clock = monotonicInstant,
                                                                             .reduceMotion = {},
                                                                             .screens = {},
                                                                             .pointer = {},
                                                                             .debugKeys = debugPanelKeys()});
    flasher_ = std::make_unique<PanelRowFlasher>(*panelModel_, main_, currentInstant);
    buildEditing();

    // A debug run with a snapshot directory leaves a picture of the panel 1.2 s after each show,
    // and of each popover, menu and tooltip shortly after it opens.
    snapshots_.captureShownPopups(0.3);
    QObject::connect(panel_.get(), &PanelController::didShow, panel_.get(), guard_.wrap([this] {
        if (panel_)
            snapshots_.capture(panel_->panel(), "panel", 1.2);
    }));

    panel_->setActions(*editing_);
    panel_->setCommands(*this);
    quickEntryViews_ = std::make_unique<QuickEntryPanelWiring>(*quickEntry_);
    panel_->setQuickEntry(quickEntryViews_.get());
    wireQuickEntry();
    // The views are made last: the top bar takes the quick-entry field from quickEntryViews_.
    panelViews_ = std::make_unique<PanelViewWiring>(*panel_, main_, monotonicSeconds);
    // The panel answers its own keys (Quit is in its menu); its go-to-date
    // popover is a window of its own.
    MainMenu::addTo(panelViews_->goToDate(), *mainMenu_);

    // The panel draws with colours of its own: they follow the theme, so a
    // switch to dark or another accent restyles it, open or not.
    // The desktop's increased contrast draws the grid's high-contrast form.
    const auto followTheme = guard_.wrap([this] {
        if (panelViews_ && panelViews_->view()) {
            PanelPalette palette = PanelPalette::matching(QApplication::palette(), theme_.accentColor());
            palette.increasedContrast = accessibility_.increaseContrast();
            panelViews_->view()->setPanelPalette(palette);
        }
    });
    followTheme();
    QObject::connect(&theme_, &ThemeController::changed, panel_.get(), followTheme);
    QObject::connect(&desktop_, &DesktopSettings::changed, panel_.get(), followTheme);
}

// Quick entry, the composer and the editing coordinator that answers them and
// the panel, over one composer store and one defaults provider.
void AppDelegate::buildEditing()
{
    const std::function<UndoManager*()> undoManager = guard_.wrap(
        [this]() -> UndoManager* { return panel_ ? &undo_ : nullptr; }, []() -> UndoManager* { return nullptr; });
    // Until the first snapshot: the access of the store behind the service,
    // in sample mode the sample store's.
    std::function<EventSnapshot::Authorization()> standIn = systemAuthorization();
    if (sampleMode_) {
        const SampleEventStore::Setup sample = SampleEventStore::setup(*sampleMode_);
        standIn = [sample] { return EventSnapshot::Authorization{sample.eventsAccess, sample.remindersAccess}; };
    }
    composerStore_ = std::make_shared<EventComposerStore>(*eventModel_, calendar_, main_, std::move(standIn));
    const std::function<EventDraft::Defaults()> defaults =
        guard_.wrap([this] { return composerDefaults(); },
                    [&store = settings_, current = calendar_] {
                        return ComposerDefaults::current(std::nullopt, current.timeZone().identifier(), store);
                    });
    quickEntry_ = std::make_unique<QuickEntryModel>(composerStore_, calendar_, quickEntryScale(panelModel_->size()),
                                                    defaults, undoManager, main_);
    quickEntry_->followTimeZoneChanges(systemEvents_);
    quickEntry_->reducesMotion = guard_.wrap([this] { return accessibility_.reduceMotion(); }, [] { return false; });
    const std::function<PlatformCalendar()> currentCalendar = calendar_.reader();
    editing_ = std::make_unique<EditingCoordinator>(EditingCoordinator::Dependencies{.application = *this,
                                                                                     .panel = *panelModel_,
                                                                                     .flasher = *flasher_,
                                                                                     .quickEntry = *quickEntry_,
                                                                                     .composerStore = *composerStore_,
                                                                                     .undo = undo_,
                                                                                     .defaults = defaults,
                                                                                     .clock = currentInstant,
                                                                                     .calendar = currentCalendar,
                                                                                     .dataSource = dataSource_.get()});
    composer_ =
        std::make_unique<ComposerWindowController>(composerStore_, calendar_, defaults, *editing_, settings_, main_);
    composer_->followTimeZoneChanges(systemEvents_);
    composer_->menuCommands = MainMenu::commands(*mainMenu_);
    composer_->snapshots = &snapshots_;
}

EventDraft::Defaults AppDelegate::composerDefaults() const
{
    return ComposerDefaults::current(eventModel_->snapshot()->defaultCalendarID(), calendar_.timeZone().identifier(),
                                     settings_);
}

// Keeps quick entry and the panel in step; every change reaches the other
// side one main-queue turn later.
void AppDelegate::wireQuickEntry()
{
    // After the panel showed, the keyboard is in the month grid whenever a
    // text field still held it.
    QObject::connect(panel_.get(), &PanelController::didShow, panel_.get(), [this] {
        main_.post(guard_.wrap([this] {
            if (resignPanelTextFocus())
                panelModel_->setFocus(PanelKeyMap::Focus::grid);
        }));
    });

    const auto syncFromPanel = [this](PanelModel::Changes changes) {
        main_.post(guard_.wrap([this, changes] {
            if (!quickEntry_)
                return;
            if (changes & PanelModel::selectionChanged)
                quickEntry_->setReferenceDay(panelModel_->selectedDate());
            if (changes & PanelModel::accessChanged) {
                // Denied access: the calendar service cannot be reached.
                const PanelAccessState access = panelModel_->accessState();
                quickEntry_->setAvailability(access == PanelAccessState::granted  ? QuickEntryAvailability::enabled
                                             : access == PanelAccessState::denied ? QuickEntryAvailability::noService
                                                                                  : QuickEntryAvailability::noAccess);
                composer_->setServiceAvailable(access != PanelAccessState::denied);
            }
            if (changes & PanelModel::settingsChanged)
                quickEntry_->setScale(quickEntryScale(panelModel_->size()));
        }));
    };
    panelObserver_ = panelModel_->observe(syncFromPanel);
    // The current values, one turn from now.
    syncFromPanel(PanelModel::selectionChanged | PanelModel::accessChanged | PanelModel::settingsChanged);

    const auto syncHint = [this] {
        // While quick entry saves, the panel keeps its height: the new row
        // arrives first and the selection moves to its day after, and the
        // window takes the height they end with in one step.
        if (panel_ && quickEntry_)
            panel_->placement().holdHeight(quickEntry_->isSaving());
        main_.post(guard_.wrap([this] {
            if (!quickEntry_)
                return;
            const bool shown = quickEntry_->hint().kind != QuickEntryHint::Kind::hidden;
            if (shown != panelModel_->showsQuickEntryHint())
                panelModel_->setShowsQuickEntryHint(shown);
        }));
    };
    quickEntryObserver_ = quickEntry_->observe(syncHint);
    syncHint();
    // A change that failed partway and was completed on its own later.
    settledObserver_ = events_->observeSettledChanges(
        main_, [this](std::string text) { showToast(std::move(text), "checkmark.circle.fill"); });
}

DesktopApp::Failure AppDelegate::sayCannotOpen(std::string text)
{
    return guard_.wrap([this, text = std::move(text)](const std::string&) {
        toast_.show(text, "exclamationmark.circle.fill", trayPlace());
    });
}

// The menu-bar item over the snapshot model (none in a debug run with
// VANTREL_SAMPLE_NEXT) and the next-event relay; this delegate is the item's host.
void AppDelegate::buildStatusItem()
{
    menuBarSettings_ = std::make_unique<MenuBarSettings>(settings_, main_);
    alarm_ = std::make_unique<TimerFdAlarm>();
    tray_ = std::make_unique<TrayItem>(QDBusConnection::sessionBus(), QSystemTrayIcon::isSystemTrayAvailable);
    const bool sampleNext = isDebugRun() && std::getenv("VANTREL_SAMPLE_NEXT") != nullptr;
    if (!sampleNext)
        nextEvents_ = std::make_unique<SnapshotNextEvents>(*eventModel_, calendar_.reader());
    statusItem_ = std::make_unique<StatusItemController>(
        StatusItemController::Dependencies{.settings = *menuBarSettings_,
                                           .source = nextEvents_.get(),
                                           .tray = *tray_,
                                           .alarm = *alarm_,
                                           .systemEvents = systemEvents_,
                                           .main = main_,
                                           .clocks = BoundaryTicker::Clocks::system(),
                                           .environment = StatusItemController::Environment::system(isDebugRun()),
                                           .titleFont = QApplication::font(),
                                           .ink = BadgeInk::forScheme(desktop_.values().colorScheme),
                                           .snapshots = &snapshots_});
    StatusItemController* item = statusItem_.get();
    QObject::connect(tray_.get(), &TrayItem::hostChanged, tray_.get(), guard_.wrap([this] {
        if (statusItem_)
            statusItem_->trayHostChanged();
        if (welcome_)
            welcome_->setOpening(welcomeOpening());
        if (settingsWindow_)
            settingsWindow_->setTray(trayShown(tray_.get()));
    }));
    nextEventRelay_ = std::make_unique<NextEventChangeRelay>(*eventModel_, main_, [item] { item->refreshItems(); });
    QObject::connect(&desktop_, &DesktopSettings::changed, tray_.get(), guard_.wrap([this] {
        if (statusItem_)
            statusItem_->setInk(BadgeInk::forScheme(desktop_.values().colorScheme));
    }));

    statusItem_->setHost(this);
}

// The global shortcut "togglePanel": toggles the panel at the menu-bar item.
void AppDelegate::buildShortcut()
{
    shortcut_ = std::make_unique<GlobalShortcut>(settings_, guard_.wrap([this] { togglePanel(); }));
    shortcut_->start();
}

void AppDelegate::togglePanel(std::optional<QRect> anchor)
{
    if (!panel_ || !statusItem_)
        return;
    if (panel_->isShown())
        panel_->hide();
    else
        panel_->show(anchor ? anchor : trayPlace());
}

std::optional<QRect> AppDelegate::trayPlace() const
{
    return tray_ ? tray_->place() : std::nullopt;
}

// Scripted typing of a debug run (VANTREL_TYPE), replayed when the panel
// first shows.
void AppDelegate::buildDebugTyping()
{
    debugTyping_ = DebugTyping::fromEnvironment(processEnvironment(), isDebugRun(), main_);
    if (!debugTyping_ || !panel_)
        return;
    DebugTyping* typing = debugTyping_.get();
    // Keys typed while no window of ours is active make the panel key again.
    typing->panelWindow = [panel = panel_.get()]() -> QWidget* { return &panel->panel(); };
    QObject::connect(panel_.get(), &PanelController::didShow, panel_.get(), [typing] { typing->panelDidShow(); });
}

// With --show: the panel 0.3 s after launch, hidden again --hide-after
// seconds after it showed (a zero or negative delay: on the next turn).
void AppDelegate::scheduleLaunchPanel()
{
    if (!options_.showPanelOnLaunch)
        return;
    main_.postAfter(0.3, guard_.wrap([this] {
        if (!panel_ || !statusItem_)
            return;
        panel_->show(trayPlace());
        if (!options_.hideAfterSeconds)
            return;
        main_.postAfter(std::max(0.0, *options_.hideAfterSeconds), guard_.wrap([this] {
            if (panel_ && statusItem_)
                panel_->hide();
        }));
    }));
}

// URL commands: the panel and the settings window carry them out.
void AppDelegate::showPanel()
{
    if (panel_ && statusItem_)
        panel_->show(trayPlace());
}
void AppDelegate::hidePanel()
{
    if (panel_)
        panel_->hide();
}
bool AppDelegate::isPanelShown() const
{
    return panel_ && panel_->isShown();
}
bool AppDelegate::hasSettingsTab(std::string_view urlName) const
{
    return settingsTabFromUrlName(urlName).has_value();
}
void AppDelegate::showSettings(std::optional<std::string> urlName)
{
    // Opened from the panel, the window opens on the panel's screen; else on
    // the tray item's.
    const QScreen* screen = nullptr;
    if (panel_ && panel_->isShown())
        screen = panel_->panel().screen();
    else if (const auto place = trayPlace())
        screen = QGuiApplication::screenAt(place->center());
    if (panel_)
        panel_->hide();
    if (!settingsWindow_) {
        settingsWindow_ = std::make_unique<SettingsWindowController>(
            SettingsWindowController::Dependencies{.theme = theme_,
                                                   .updates = updates(),
                                                   .events = eventModel_.get(),
                                                   .menuBar = menuBarSettings_.get(),
                                                   .defaults = settings_,
                                                   .main = main_,
                                                   .launchAtLogin = launchAtLogin_,
                                                   .debugRun = isDebugRun(),
                                                   .environment = [](const char* name) -> std::optional<std::string> {
                                                       const char* value = std::getenv(name);
                                                       return value ? std::optional<std::string>(value) : std::nullopt;
                                                   },
                                                   .appVersion = VANTREL_VERSION,
                                                   .now = [] { return currentInstant(); },
                                                   .sampleMode = sampleMode_,
                                                   .sampleDefaults = sampleDefaults_.get(),
                                                   .tray = trayShown(tray_.get())});
        MainMenu::addTo(settingsWindow_->window(), *mainMenu_);
    }
    std::optional<SettingsTab> tab;
    if (urlName)
        tab = settingsTabFromUrlName(*urlName);
    settingsWindow_->show(tab, screen);
    snapshots_.capture(settingsWindow_->window(), "settings", 0.5);
}
void AppDelegate::selectDay(DayDate day)
{
    if (panelModel_)
        panelModel_->select(day);
}

// What the editing coordinator asks of the application.
void AppDelegate::showToast(std::string text, std::string symbol)
{
    toast_.show(std::move(text), std::move(symbol), trayPlace());
}
bool AppDelegate::resignPanelTextFocus()
{
    return panel_ && resignTextFocus(panel_->panel());
}
void AppDelegate::openDay(DayDate day)
{
    openDay_(day);
}
void AppDelegate::openMeeting(MeetingLink link)
{
    MeetingJoiner::join(link, sayCannotOpen("No application can open this meeting link."));
}
void AppDelegate::openComposer(EventDraft draft, std::optional<ReminderDraft> reminder)
{
    if (composer_ && panel_)
        composer_->open(ComposerFormModel::Mode::newItem(), draft, std::move(reminder), panel_->panel().screen());
}
void AppDelegate::openComposerEdit(std::string id)
{
    if (composer_ && panel_)
        composer_->openEdit(id, panel_->panel().screen());
}
void AppDelegate::onLeftClick(std::optional<QRect> anchor)
{
    togglePanel(anchor);
}
void AppDelegate::openSettings(std::optional<std::string> tab)
{
    showSettings(std::move(tab));
}
void AppDelegate::checkForUpdates()
{
    updates().checkNow(true);
}
void AppDelegate::refresh()
{
    eventModel_->refresh();
}
void AppDelegate::requestCalendarAccess()
{
    calendarAccess_->request();
}

// "Open Online Accounts": the desktop's Online Accounts settings, as the
// Calendars tab opens them; without them, that tab.
void AppDelegate::openAccessSettings()
{
    if (!CalendarsSettingsView::openOnlineAccounts())
        showSettings(std::string("calendars"));
}

// Every Quit of the user's comes here: the main menu's and the panel's
// Ctrl+Q, the panel's and the tray menu's "Quit Vantrel". A composer with
// changes asks first; the quit goes on after Discard. Then the user's
// changes under way (a delete, a completion, an undo just made) are waited
// for, and past a moment the user is told so: one that fails is told, and
// the application stays, saying why.
void AppDelegate::quit()
{
    if (composer_ && !composer_->closeForQuit(guard_.wrap([this] { quit(); })))
        return;
    quit_.request(false);
}

void AppDelegate::quitOnSignal()
{
    quit_.request(true);
}

} // namespace vantrel
