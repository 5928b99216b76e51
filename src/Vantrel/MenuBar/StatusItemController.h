#pragma once

// Owns the application's one menu-bar item: it plans the title from the
// menu-bar settings and the next-event items, draws the badge, hands label,
// pictures, tooltip and menu to the tray, and keeps them current: the
// boundary ticker wakes it when the title can change (a clock only changes
// its clock text between minutes), settings changes and new next-event items
// re-plan at once. Clicks and menu entries reach the owner through its host.
//
// Everything is injected (settings, event source, tray, alarm, system events,
// main executor, clocks and the current locale, calendar and zone), so tests
// drive it with a manual executor and a fake wall clock. Main thread only.
//
// Debug runs: SIGUSR1 acts as a left click, SIGUSR2 opens the item's menu
// at the pointer (or closes it when open), each with the debug line
// "debug signal: left click" / "debug signal: secondary click". With a
// snapshot directory, a picture of the item (badge and title as a host that
// shows labels draws them) and its text go to "menubar" 1.5 s after start,
// and, with VANTREL_SNAPSHOT_MENUBAR_EVERY a number of seconds (at least 1),
// to menubar-1, menubar-2, ... at that period.

#include "CalendarCore/Planning/MenuBarTitlePlan.h"
#include "CalendarCore/Time/DateRangeFormatting.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/Signal.h"
#include "Vantrel/MenuBar/BoundaryTicker.h"
#include "Vantrel/MenuBar/IconBuilder.h"
#include "Vantrel/MenuBar/MenuBarSettings.h"
#include "Vantrel/MenuBar/NextEventSource.h"
#include "Vantrel/MenuBar/TitleComposer.h"
#include "Vantrel/MenuBar/TrayPresenter.h"
#include "Vantrel/MenuBar/WidthPolicy.h"
#include "Vantrel/Shell/ApplicationCommands.h"

#include <QFont>
#include <QMenu>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class DebugSnapshot;
class SignalRelay;

class StatusItemController final : private TrayPresenterHost {
public:
    // The heights in pixels of the badge pictures handed to the tray: the
    // sizes hosts ask for (16, 22, 24, 32, 48) and their doubles.
    static const std::vector<int> iconSizes;

    struct Environment {
        std::function<std::string()> locale;
        std::function<PlatformCalendar()> calendar;
        std::function<PlatformTimeZone()> timeZone;
        // Reads a variable of the process environment (none: unset).
        std::function<std::optional<std::string>(std::string_view)> variable;
        bool debugRun = false;
        // The system's current locale, calendar and zone and the process environment.
        static Environment system(bool debugRun);
    };

    struct Dependencies {
        MenuBarSettings& settings;
        // None: in a debug run with VANTREL_SAMPLE_NEXT a number of minutes,
        // the sample meetings that far ahead; otherwise no next events.
        NextEventSource* source;
        TrayPresenter& tray;
        WallClockAlarm& alarm;
        SystemEventSource& systemEvents;
        Executor& main;
        BoundaryTicker::Clocks clocks;
        Environment environment;
        QFont titleFont;
        BadgeInk ink;
        // Where the menu-bar snapshots of a debug run go (none: no snapshots).
        DebugSnapshot* snapshots = nullptr;
    };

    // What the item tells its owner: a left click (choosing the menu's title
    // or "Show Calendar" is one too), and the application's commands of its
    // menu ("Settings…" opens the tab shown last, "Check for Updates…",
    // "Quit Vantrel"), the same commands the panel and the main menu give.
    class Host : public ApplicationCommands {
    public:
        // `anchor`: the item's place on the desktop when the tray gave one.
        virtual void onLeftClick(std::optional<QRect> anchor) = 0;

    protected:
        Host() = default;
        Host(const Host&) = default;
        Host& operator=(const Host&) = default;
    };

    explicit StatusItemController(Dependencies dependencies);
    ~StatusItemController() override;
    StatusItemController(const StatusItemController&) = delete;
    StatusItemController& operator=(const StatusItemController&) = delete;

    // Set by the owner; without one (null) clicks and menu entries do
    // nothing. The host outlives the controller or unsets itself.
    void setHost(Host* host) { host_ = host; }

    MenuBarSettings& settings() { return settings_; }
    // The next-event items may have changed: ask the source again.
    void refreshItems();
    // Draws the badge in another ink (the desktop's colour scheme changed).
    void setInk(const BadgeInk& ink);
    // The tray's host changed: whether it shows labels may have too.
    void trayHostChanged();
    // Retitles the menu's update entry ("Update to 1.2…").
    void setUpdateTitle(const QString& title);

    // What is shown now (none before the first apply).
    const std::optional<MenuBarTitlePlan>& shownPlan() const { return shownPlan_; }
    const QString& label() const { return label_; }
    const std::string& accessibilityTitle() const { return accessibilityTitle_; }
    const BoundaryTicker& ticker() const { return ticker_; }
    const std::vector<DayItem>& items() const { return items_; }
    int applyCount() const { return applyCount_; }
    int fullRenderCount() const { return fullRenderCount_; }
    // The reasons of the full renders so far, in order.
    const std::vector<std::string>& renderReasons() const { return renderReasons_; }
    IconBuilder& iconBuilder() { return iconBuilder_; }
    // True while the menu opened by SIGUSR2 is on screen.
    bool menuIsOpen() const { return menuIsOpen_; }
    QMenu* popUpMenu() const { return popUpMenu_.get(); }
    // The item as a host that shows labels draws it: the badge and the title.
    QImage picture() const;

private:
    // What the tray tells: a click (either button) is a left click for the
    // host; a chosen entry is the menu's.
    void onClick(TrayPresenter::Click click, std::optional<QRect> anchor) override;
    void onMenuEntry(int id) override;
    void tick(const BoundaryTicker::Tick& tick);
    void render(const std::string& reason, Instant now);
    void renderClockOnly(Instant now);
    void apply(const MenuBarTitlePlan& plan, const MenuBarTitlePlan::Options& options, Instant now);
    void menuEntry(int id);
    void exportIconSamples(const std::string& directory);
    void installDebugSignals();
    void debugSignal(int signalNumber);
    void openMenu();
    void scheduleMenuBarSnapshots();
    void repeatMenuBarSnapshot(double period);
    void snapshotMenuBar(const std::string& name);
    std::string logLine(const std::string& reason, const MenuBarTitlePlan& plan) const;

    MenuBarSettings& settings_;
    std::unique_ptr<NextEventSource> ownSource_;
    NextEventSource& source_;
    TrayPresenter& tray_;
    Executor& main_;
    BoundaryTicker::Clocks clocks_;
    Environment environment_;
    IconBuilder iconBuilder_;
    TitleComposer composer_;
    BoundaryTicker ticker_;
    std::shared_ptr<const MenuBarTitlePlan::Context> context_;
    std::vector<DayItem> items_;
    std::optional<MenuBarTitlePlan> shownPlan_;
    std::optional<MenuBarTitlePlan::Options> shownOptions_;
    std::optional<std::tuple<std::optional<std::string>, MenuBarTitlePlan::IconStyle, bool>> shownIcon_;
    QString label_;
    std::string accessibilityTitle_;
    TrayMenu menu_ = TrayMenu::standard();
    std::uint64_t refreshGeneration_ = 0;
    int applyCount_ = 0;
    int fullRenderCount_ = 0;
    std::vector<std::string> renderReasons_;
    DebugSnapshot* snapshots_ = nullptr;
    Host* host_ = nullptr;
    std::unique_ptr<SignalRelay> debugSignals_;
    std::unique_ptr<QMenu> popUpMenu_;
    bool menuIsOpen_ = false;
    QImage badge_; // the 22 px badge last handed to the tray (null when hidden)
    Executor::TaskId firstSnapshot_ = 0;
    Executor::TaskId nextSnapshot_ = 0;
    Connection settingsObserver_;
    LifetimeGuard guard_;
};

} // namespace vantrel
