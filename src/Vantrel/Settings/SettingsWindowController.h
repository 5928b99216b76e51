#pragma once

// The settings window: one window with a tab per page (General, Calendars,
// Appearance, Menu bar), each page in a vertical scroll area 500 points
// wide. The window takes the height of the selected page, capped so that it
// fits the screen (visible height minus 32 points, the content never less
// than 200 points) or, in a debug run, VANTREL_SETTINGS_MAX_HEIGHT; the rest
// scrolls. It first shows centred for its tallest page; a resize keeps its
// top-left corner and moves it up only when that is needed to keep its whole
// frame inside the screen's available area. While the window shows, it moves
// to a new height in a window's resize time, 0.2 s for every 150 points (at
// once with reduced motion); the tabs and the page keep their place under
// the title bar meanwhile, the bottom edge uncovering or covering the page.
//
// The controller is made on the first settings request and kept for the rest
// of the run: closing the window only hides it, and the next show() brings
// back the same pages and models, on the tab shown last unless one is asked
// for. It owns the models the pages share: the defaults model, the calendar
// settings, the menu-bar settings when none is given, and the transfer
// model, whose debug-run import and export run once, when the window exists.
//
// Main thread only.

#include "CalendarCore/Time/Instant.h"
#include "EventService/Sample/SampleMode.h"
#include "Platform/Executor.h"
#include "Platform/SettingsStore.h"
#include "Vantrel/Settings/MenuBarSettingsView.h"
#include "Vantrel/Settings/SettingsTab.h"
#include "Vantrel/Shell/WindowPlacer.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QScreen;
class QScrollArea;
class QTabBar;
class QVariantAnimation;
class QVBoxLayout;

namespace vantrel {

class CalendarSettingsAccess;
class CalendarsSettingsModel;
class MenuBarPreviewModel;
class TimeZoneEditorState;
class EventSnapshotModel;
class LaunchAtLogin;
class MenuBarSettings;
class GeneralSettingsView;
class MenuBarSettingsView;
class SettingsDefaultsModel;
class SettingsFilePanels;
class SettingsTransferModel;
class ThemeController;
class UpdateController;

// The window itself: a tab bar over the selected page.
class SettingsWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageWidth = 500;

    // `maximumContentHeight` is asked at each resize.
    explicit SettingsWindow(std::function<int(const QWidget&)> maximumContentHeight);

    void addPage(SettingsTab tab, QWidget* page);
    void select(SettingsTab tab);
    SettingsTab selected() const { return selected_; }
    QScrollArea* scrollArea(SettingsTab tab) const;
    QWidget* page(SettingsTab tab) const;
    QTabBar* tabBar() const { return tabBar_; }

    // Sizes the window to the selected page (see the controller's comment).
    void resizeToFit();
    // How long a visible window takes to change its height by `distance`.
    static int resizeMilliseconds(int distance);
    // Centres the window on the screen's available area (the primary
    // screen's without one) for the tallest page, so that the pages fit
    // without moving it.
    void placeForTallestPage(const QScreen* screen);
    // Calls `then` once with the window's frame when it stands where the
    // window manager put it (WindowPlacer::whenPlaced()); call after show().
    void whenPlaced(std::function<void(Rect frame)> then) { placer_.whenPlaced(*this, std::move(then)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPage(int index);
    // The content height a page takes in the window: its own height, capped.
    int pageHeight(const QScrollArea& area) const;
    int barHeight() const;
    // Gives the window that height, keeping it on the screen.
    void applyHeight(int height);

    std::function<int(const QWidget&)> maximumContentHeight_;
    WindowPlacer placer_;
    QTabBar* tabBar_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    std::vector<QScrollArea*> areas_;
    SettingsTab selected_ = SettingsTab::general;
    QScrollArea* shown_ = nullptr;
    // The move to a new height under way.
    QPointer<QVariantAnimation> resizing_;
};

class SettingsWindowController {
public:
    struct Dependencies {
        ThemeController& theme;
        UpdateController& updates;
        // The application's snapshot model; null when there is none.
        EventSnapshotModel* events = nullptr;
        // The status item's menu-bar settings; null makes one over `defaults`.
        MenuBarSettings* menuBar = nullptr;
        SettingsStore& defaults;
        Executor& main;
        LaunchAtLogin& launchAtLogin;
        bool debugRun = false;
        // Reads an environment variable; none when unset.
        std::function<std::optional<std::string>(const char*)> environment;
        std::string appVersion;
        std::function<Instant()> now;
        // The sample mode and its settings suite, when the app runs on
        // sample data: the Calendars tab then works on that suite.
        std::optional<SampleMode> sampleMode;
        SettingsStore* sampleDefaults = nullptr;
        // Where the item shows (see setTray).
        MenuBarSettingsView::Tray tray = MenuBarSettingsView::Tray::withoutLabels;
    };

    explicit SettingsWindowController(Dependencies dependencies);
    ~SettingsWindowController();
    SettingsWindowController(const SettingsWindowController&) = delete;
    SettingsWindowController& operator=(const SettingsWindowController&) = delete;

    SettingsWindow& window() const { return *window_; }
    SettingsDefaultsModel& settings() const { return *settings_; }
    SettingsTransferModel& transfer() const { return *transfer_; }
    CalendarSettingsAccess& calendars() const;
    CalendarsSettingsModel& calendarsModel() const { return *calendars_; }
    MenuBarPreviewModel& preview() const { return *preview_; }
    MenuBarSettings& menuBar() const { return *menuBar_; }

    // Brings the window forward, on `tab` when given; clears the keyboard
    // focus so that no field starts focused. The first time it shows on
    // `screen` (the panel's, when opened from it; else the primary screen).
    // A window minimised or left on another workspace comes back restored,
    // on the current workspace, raised and active.
    void show(std::optional<SettingsTab> tab, const QScreen* screen = nullptr);

    // The tray's host changed: the Menu bar tab says what the desktop shows
    // (nothing without a tray; only the icon where the tray draws no labels),
    // and without a tray the General tab offers no place under its icon.
    void setTray(MenuBarSettingsView::Tray tray);

    // The tallest page content the window shows: VANTREL_SETTINGS_MAX_HEIGHT
    // in a debug run when it is a finite number of at least 1; else the
    // screen's available height minus 32 and `chrome`, at least 200; no
    // limit without a screen.
    static int maximumContentHeight(const QScreen* screen, int chrome, bool debugRun,
                                    const std::function<std::optional<std::string>(const char*)>& environment);

private:
    Dependencies deps_;
    std::unique_ptr<SettingsDefaultsModel> settings_;
    std::unique_ptr<CalendarsSettingsModel> calendars_;
    std::unique_ptr<MenuBarSettings> ownMenuBar_;
    MenuBarSettings* menuBar_ = nullptr;
    std::unique_ptr<MenuBarPreviewModel> preview_;
    std::unique_ptr<TimeZoneEditorState> zoneState_;
    std::unique_ptr<SettingsTransferModel> transfer_;
    std::unique_ptr<SettingsFilePanels> panels_;
    std::unique_ptr<SettingsWindow> window_;
    GeneralSettingsView* generalView_ = nullptr;
    MenuBarSettingsView* menuBarView_ = nullptr;
    bool placed_ = false;
};

} // namespace vantrel
