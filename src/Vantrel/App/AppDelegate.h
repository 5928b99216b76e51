#pragma once

// The application delegate: owns every long-lived controller of the process
// and builds them in one fixed order.
//
// Phases: constructed (the constructor made what must exist before the
// event loop; URL commands are queued), launched (finishLaunching() built
// the rest; the event service starts in the background), terminating
// (willTerminate()). Everything runs on the main thread.
//
// Launch order (finishLaunching), one private step each:
//   1. main menu                      2. appearance
//   3. event service start            4. sample access (sample mode)
//   5-13. panel, its data, quick entry and the composer   -> buildPanel()
//         (quick entry, the composer and what follows edits -> buildEditing())
//   14-17. menu-bar item, answered by this delegate       -> buildStatusItem()
//   18. update controller             19. global shortcut  -> buildShortcut()
//   20. update checks start (not with --show)
//   21. "started; calendar access <state>"
//   22. welcome panel 0.4 s later (first run, not with --show)
//   23. scripted typing of a debug run                    -> buildDebugTyping()
//   24. --show: panel 0.3 s later, --hide-after           -> scheduleLaunchPanel()
//   25. URL commands that arrived before launch
// The steps marked with a function build the menu-bar item, the panel,
// quick entry and the composer. The settings window is built on the first
// settings request (the item's menu, the panel, a settings URL) and kept.
//
// The delegate builds and wires; what follows the user's edits (the panel's
// item actions, saves and deletes, their confirmations and failures) is the
// editing coordinator's, which asks the delegate for the windows and the
// shell (EditingCoordinator::Application).
//
// Closures handed to other objects are wrapped by the delegate's guard
// (`guard_`) and do nothing once the delegate is being destroyed.

#include "EventService/Sample/SampleMode.h"
#include "EventService/Service/EventService.h"
#include "EventService/Service/EventSnapshotModel.h"
#include "Platform/CurrentCalendar.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/SettingsStore.h"
#include "Platform/Signal.h"
#include "Platform/SystemEventMonitor.h"
#include "Platform/UndoManager.h"
#include "Vantrel/App/CalendarAccess.h"
#include "Vantrel/App/CommandLine.h"
#include "Vantrel/App/MainMenu.h"
#include "Vantrel/App/QtMainExecutor.h"
#include "Vantrel/App/QuitAfterChanges.h"
#include "Vantrel/App/SystemAccessibility.h"
#include "Vantrel/App/ToastController.h"
#include "Vantrel/App/UrlCommandQueue.h"
#include "Vantrel/App/WelcomeController.h"
#include "Vantrel/Composer/ComposerWindowController.h"
#include "Vantrel/Integration/DesktopApp.h"
#include "Vantrel/Integration/EditingCoordinator.h"
#include "Vantrel/Integration/LogindWakeWatcher.h"
#include "Vantrel/Integration/QuickEntryPanelWiring.h"
#include "Vantrel/MenuBar/StatusItemController.h"
#include "Vantrel/Shell/DebugSnapshot.h"
#include "Vantrel/Shell/DesktopSettings.h"
#include "Vantrel/Shell/LaunchAtLogin.h"
#include "Vantrel/Shell/ThemeController.h"
#include "Vantrel/Shell/UpdateController.h"

#include <QPointer>
#include <QRect>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class ComposerWindowController;
class DebugTyping;
class EventComposerStore;
class EventPanelDataSource;
class GlobalShortcut;
class MenuBarSettings;
class NextEventChangeRelay;
class NextEventSource;
class PanelController;
class PanelModel;
class PanelRowFlasher;
class PanelViewWiring;
class QuickEntryModel;
class SettingsWindowController;
class TimerFdAlarm;
class TrayItem;

class AppDelegate final : private UrlCommandTarget,
                          private EditingCoordinator::Application,
                          private StatusItemController::Host,
                          private UpdateController::Host {
public:
    // Where the delegate gets its settings, its calendar store and the
    // calendar application. Nothing that reaches the user's calendars has a
    // default: the program passes the real ones where it starts (AppMain),
    // a test its stand-ins, and a delegate made without one throws
    // std::invalid_argument naming what is missing. The sample mode
    // (VANTREL_SAMPLE) still asks the system store for calendar access.
    struct Environment {
        SettingsStore& settings;
        // The settings directory (the sample mode keeps its suite there).
        std::filesystem::path settingsDirectory;
        // The system calendar store (the program: makeSystemEventStore).
        std::function<std::shared_ptr<EventStoreProtocol>()> makeSystemStore;
        // The system's time zone, at launch and after each change the system
        // events report. Empty: ICU's default (the system's).
        std::function<PlatformTimeZone()> systemZone;
        // Shows a day in the calendar application (the program:
        // CalendarAppOpener::open).
        std::function<void(DayDate)> openDay;
    };

    AppDelegate(LaunchOptions options, Environment environment);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // True when VANTREL_DEBUG is exactly "1".
    static bool isDebugRun();

    // Builds the rest, in the order above. Call once, from the event loop.
    void finishLaunching();
    // Removes the sample mode's settings in sample mode; nothing otherwise.
    void willTerminate();
    // The way out, after willTerminate(): ends the event services' work
    // (EventService::finish), waiting for it until `deadline` at most. True
    // when it ended: the delegate may be destroyed. False when a call into
    // the calendar service still runs: the process must end without
    // destroying the delegate (ApplicationQuit::endProcessNow).
    bool finishEventWork(std::chrono::steady_clock::time_point deadline);
    // SIGINT, SIGTERM and SIGHUP: the way out asks nobody, but waits for the
    // user's changes under way as quit() does, and ends once they are
    // stored or have failed (each within its time limit; a failure is in
    // the log as every write's is).
    void quitOnSignal();
    // One list of URL commands (the command line's, or a later process's):
    // gated at arrival, kept until launch finished, then run in order.
    void openUrls(std::vector<std::string> urls);

    bool isLaunched() const { return launched_; }
    const LaunchOptions& options() const { return options_; }
    Executor& mainQueue() { return main_; }
    EventService& events() { return *events_; }
    EventSnapshotModel& eventModel() { return *eventModel_; }
    DebugSnapshot& snapshots() { return snapshots_; }
    CalendarAccess& calendarAccess() { return *calendarAccess_; }
    ThemeController& theme() { return theme_; }
    ToastController& toast() { return toast_; }
    // The main menu (made at launch): windows add its commands with
    // MainMenu::addTo(window, mainMenu()).
    const QMenuBar& mainMenu() const { return *mainMenu_; }
    // The update checks, made on first use.
    UpdateController& updates();
    // The welcome panel's controller, made on first use.
    WelcomeController& welcome();
    const SystemAccessibility& accessibility() const { return accessibility_; }
    // What the desktop says (tests stand in for the settings portal here).
    DesktopSettings& desktopSettings() { return desktop_; }
    // A debug run's scripted typing (VANTREL_TYPE); null otherwise.
    DebugTyping* debugTyping() { return debugTyping_.get(); }
    // The user's current calendar (it follows the system's time zone).
    const CurrentCalendar& calendar() const { return calendar_; }
    SystemEventSource& systemEvents() { return systemEvents_; }
    // The composer's window controller (none before launch).
    ComposerWindowController* composer() const { return composer_.get(); }
    // The store behind quick entry and the composer (none before launch).
    EventComposerStore* composerStore() const { return composerStore_.get(); }
    // What answers the panel's item actions, quick entry and the composer (none before launch).
    EditingCoordinator* editing() const { return editing_.get(); }
    const std::optional<SampleMode>& sampleMode() const { return sampleMode_; }
    // The panel's data over the event service (none before launch).
    EventPanelDataSource* panelData() const { return dataSource_.get(); }
    // The panel and the menu-bar item (none before launch).
    PanelController* panel() const { return panel_.get(); }
    StatusItemController* statusItem() const { return statusItem_.get(); }
    TrayItem* tray() const { return tray_.get(); }
    // The one application-wide undo stack (the Edit actions' Undo and Redo).
    UndoManager& undoManager() { return undo_; }
    // Shows the panel when it is hidden (under the anchor, the tray item's
    // place, when given), hides it otherwise.
    void togglePanel(std::optional<QRect> anchor = std::nullopt);
    // The settings window's controller, none before the first request.
    SettingsWindowController* settingsWindow() const { return settingsWindow_.get(); }

private:
    // `environment`, or std::invalid_argument naming the seam it lacks.
    static const Environment& complete(const Environment& environment);
    // Where the menu-bar item was last seen: the anchor of a panel shown
    // without a click and of every toast; none while nothing is known.
    std::optional<QRect> trayPlace() const;
    WelcomeView::Opening welcomeOpening() const;
    // Launch steps whose controllers live in their own folders.
    void buildPanel();
    void buildEditing();
    // The system's access as calendar access last read it (also in sample
    // mode), for readers that answer before the first snapshot.
    std::function<EventSnapshot::Authorization()> systemAuthorization();
    void buildStatusItem();
    void buildShortcut();
    void buildDebugTyping();
    void scheduleLaunchPanel();
    void logStart();
    // Says `text` in a toast when the desktop could not open a link.
    DesktopApp::Failure sayCannotOpen(std::string text);
    void wireQuickEntry();
    EventDraft::Defaults composerDefaults() const;

    // What URL commands act on; the panel's window and the settings window
    // are also what the editing coordinator asks for.
    void showPanel() override;
    void hidePanel() override;
    bool isPanelShown() const override;
    bool hasSettingsTab(std::string_view urlName) const override;
    void showSettings(std::optional<std::string> urlName) override;
    void selectDay(DayDate day) override;

    // The rest of what the editing coordinator asks of the application.
    void showToast(std::string text, std::string symbol) override;
    bool resignPanelTextFocus() override;
    void openDay(DayDate day) override;
    void openMeeting(MeetingLink link) override;
    void openComposer(EventDraft draft, std::optional<ReminderDraft> reminder) override;
    void openComposerEdit(std::string id) override;
    void requestCalendarAccess() override;
    void openAccessSettings() override;

    // The tray item's left click: toggles the panel under it.
    void onLeftClick(std::optional<QRect> anchor) override;
    // The application's commands, which the tray item, the panel and the
    // main menu give (requestCalendarAccess, above, is one of them).
    void openSettings(std::optional<std::string> tab) override;
    void checkForUpdates() override;
    void refresh() override;
    // The one way the user quits (the main menu, the panel, the tray menu):
    // an open composer with changes asks "Discard changes?" first, and the
    // quit goes on after Discard; then, once the user's changes under way
    // have been stored, the event loop ends. When one of them fails, the
    // failure is told and the application stays.
    void quit() override;

    // What the update checks tell: a newer version a scheduled check found
    // (the tray menu's update entry and a toast), and release notes to open.
    void onUpdateFound(const std::string& version) override;
    void openLink(const QUrl& url) override;

    // Members are declared so that destruction, the reverse order, takes
    // down each part before what it uses: the guard first (no closure handed
    // out reaches a half-destroyed delegate), then the settings window, the
    // menu-bar item, the composer and the panel, the editing coordinator,
    // quick entry, the composer store, the shell, and last the event service
    // and the system-event sources it listens to.
    LaunchOptions options_;
    SettingsStore& settings_;
    std::function<void(DayDate)> openDay_;
    QtMainExecutor main_;
    SystemEventMonitor systemEvents_;
    // The user's current calendar, one for every part that works with it,
    // moved by the system's time-zone changes before any other listener of
    // the system events hears of them.
    CurrentCalendar calendar_;
    SystemEventSource::Subscription calendarFollower_;
    std::unique_ptr<LogindWakeWatcher> wakeWatcher_;
    std::optional<SampleMode> sampleMode_;
    std::unique_ptr<SettingsStore> sampleDefaults_;
    std::unique_ptr<EventService> events_;
    std::unique_ptr<EventSnapshotModel> eventModel_;
    // In sample mode a service over the system's store that is never
    // started: calendar access reports the system's state, not the sample's.
    std::unique_ptr<EventService> systemAccessService_;
    std::unique_ptr<EventServiceAccessSource> accessSource_;
    std::unique_ptr<CalendarAccess> calendarAccess_;
    DesktopSettings desktop_;
    SystemAccessibility accessibility_{&desktop_};
    ThemeController theme_;
    ToastController toast_;
    LaunchAtLogin launchAtLogin_;
    std::unique_ptr<UpdateController> updates_;
    std::unique_ptr<WelcomeController> welcome_;
    // Made by the constructor: its Quit is this delegate's quit().
    std::unique_ptr<QMenuBar> mainMenu_;
    DebugSnapshot snapshots_;
    UndoManager undo_;
    // Quick entry is made after the panel's model but outlives the panel:
    // the panel reaches the quick-entry model (through quickEntryViews_)
    // until the panel is gone. The editing coordinator answers the panel's
    // item actions, quick entry and the composer: it outlives them all, and
    // the models it works on outlive it.
    std::shared_ptr<EventComposerStore> composerStore_;
    std::unique_ptr<QuickEntryModel> quickEntry_;
    std::unique_ptr<QuickEntryPanelWiring> quickEntryViews_;
    std::unique_ptr<EventPanelDataSource> dataSource_;
    std::unique_ptr<PanelModel> panelModel_;
    std::unique_ptr<PanelRowFlasher> flasher_;
    std::unique_ptr<EditingCoordinator> editing_;
    std::unique_ptr<PanelController> panel_;
    // The views hold the quick-entry field: they go before the model.
    std::unique_ptr<PanelViewWiring> panelViews_;
    std::unique_ptr<ComposerWindowController> composer_;
    Connection panelObserver_;
    Connection quickEntryObserver_;
    Connection settledObserver_;
    std::unique_ptr<MenuBarSettings> menuBarSettings_;
    std::unique_ptr<TimerFdAlarm> alarm_;
    std::unique_ptr<TrayItem> tray_;
    std::unique_ptr<NextEventSource> nextEvents_;
    std::unique_ptr<StatusItemController> statusItem_;
    std::unique_ptr<NextEventChangeRelay> nextEventRelay_;
    std::unique_ptr<GlobalShortcut> shortcut_;
    std::unique_ptr<DebugTyping> debugTyping_;
    std::unique_ptr<SettingsWindowController> settingsWindow_;
    UrlCommandQueue urlCommands_;
    bool launched_ = false;
    // Ends the event loop once no change of the user's is under way (at
    // once when none is), saying so past a moment. A failed change keeps
    // the application running, and the toast says so and why, unless the
    // way out is a signal.
    QuitAfterChanges quit_;
    LifetimeGuard guard_;
};

} // namespace vantrel
