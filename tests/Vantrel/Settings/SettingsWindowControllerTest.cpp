#include "Vantrel/Settings/SettingsWindowController.h"

#include "support/AccessibleAncestry.h"
#include "support/DefaultLocale.h"
#include "support/DrawnContrast.h"
#include "support/FrameSheet.h"
#include "support/ManualAnimationClock.h"
#include "support/QtTestApplication.h"
#include "support/ReducedMotionOverride.h"
#include "support/ReturnKeySpy.h"
#include "support/SettingsTestSupport.h"
#include "support/StderrCapture.h"

#include "CalendarCore/SettingsFile/SettingsExport.h"
#include "Platform/Log.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/Settings/AppearanceSettingsView.h"
#include "Vantrel/Settings/GeneralSettingsView.h"
#include "Vantrel/Settings/InfoButton.h"
#include "Vantrel/Settings/MenuBarSettingsView.h"
#include "Vantrel/Settings/SettingsForm.h"
#include "Vantrel/Settings/SettingsMessage.h"
#include "Vantrel/Settings/ShortcutRecorder.h"
#include "Vantrel/Shell/LaunchAtLogin.h"
#include "Vantrel/Shell/ReducedMotion.h"
#include "Vantrel/Shell/SegmentedControl.h"
#include "Vantrel/Shell/ToggleShortcut.h"
#include "Vantrel/Shell/UpdateController.h"
#include "Vantrel/Shell/WindowPlacer.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

class SettingsWindowTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    MemorySettingsStore store;
    ManualExecutor main;
    ThemeController theme{store, nullptr};
    UpdateController updates{store, main, *AppVersion::parse("0.1.0")};
    LaunchAtLogin login{std::filesystem::path(dir.path().toStdString()) / "autostart", "/usr/bin/vantrel"};
    std::map<std::string, std::string> env;
    std::unique_ptr<SettingsWindowController> controller;

    void SetUp() override
    {
        AppSettings::registerDefaults(store);
        store.setString(UpdateController::feedKey, "http://127.0.0.1:9/none"); // never checks
    }
    void TearDown() override
    {
        Log::setEnabled(false);
        controller.reset();
        theme.setAppearance(AppAppearance::light);
    }

    SettingsWindowController& make(bool debugRun = false)
    {
        controller = std::make_unique<SettingsWindowController>(SettingsWindowController::Dependencies{
            .theme = theme,
            .updates = updates,
            .events = nullptr,
            .menuBar = nullptr,
            .defaults = store,
            .main = main,
            .launchAtLogin = login,
            .debugRun = debugRun,
            .environment = [this](const char* name) -> std::optional<std::string> {
                const auto it = env.find(name);
                return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
            },
            .appVersion = "0.1.0",
            .now = [] { return instantFromMilliseconds(1'738'315'000'000); }});
        return *controller;
    }

    GeneralSettingsView& general() const
    {
        return *static_cast<GeneralSettingsView*>(controller->window().page(SettingsTab::general));
    }
    AppearanceSettingsView& appearance() const
    {
        return *static_cast<AppearanceSettingsView*>(controller->window().page(SettingsTab::appearance));
    }

    // Saves the window when VANTREL_SETTINGS_PICTURES names a directory.
    void picture(const std::string& name) const
    {
        QCoreApplication::processEvents();
        if (const char* pictures = std::getenv("VANTREL_SETTINGS_PICTURES"))
            controller->window().grab().save(QString::fromUtf8(pictures) + "/" + QString::fromStdString(name) + ".png");
    }
};

// The room under the last section of a page: its bottom margin.
int bottomMargin(const QWidget& page)
{
    int bottom = 0;
    for (const SettingsSection* section : page.findChildren<SettingsSection*>()) {
        if (section->isVisibleTo(&page))
            bottom = std::max(bottom, section->mapTo(&page, QPoint(0, section->height())).y());
    }
    return page.height() - bottom;
}

// Notes that appear on the Tray tab (a problem with the pattern, what the
// tray leaves to its tooltip) make the window taller by their own height:
// the margin under the last section stays the same.
// A screen reader finds the settings as a window, and each page's section
// boxes as groupings inside it: walking up from any control of the Calendars
// tab, the first window it meets is the settings window.
TEST_F(SettingsWindowTest, AssistiveTechnologyFindsTheWindowAboveEachControl)
{
    SettingsWindowController& c = make();
    c.show(SettingsTab::calendars);
    QCoreApplication::processEvents();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&c.window());
    EXPECT_EQ(window->role(), QAccessible::Window);
    int controls = 0;
    QWidget& page = *c.window().page(SettingsTab::calendars);
    for (QWidget* control : page.findChildren<QWidget*>()) {
        if (control->focusPolicy() == Qt::NoFocus || !control->isVisibleTo(&c.window()))
            continue;
        ++controls;
        const auto roles = testsupport::ancestorRoles(control);
        ASSERT_FALSE(roles.empty());
        EXPECT_EQ(roles.back(), QAccessible::Window) << control->metaObject()->className();
        EXPECT_EQ(std::count_if(roles.begin(), roles.end(), testsupport::isWindowRole), 1)
            << control->metaObject()->className() << " " << control->accessibleName().toStdString();
    }
    EXPECT_GE(controls, 1);
    const auto sections = c.window().findChildren<SettingsSection*>();
    ASSERT_FALSE(sections.empty());
    for (SettingsSection* section : sections)
        EXPECT_EQ(QAccessible::queryAccessibleInterface(section)->role(), QAccessible::Grouping);
}

TEST_F(SettingsWindowTest, TheBottomMarginStaysTheSameAsNotesAppear)
{
    SettingsWindowController& c = make();
    c.show(SettingsTab::menuBar);
    QCoreApplication::processEvents();
    QWidget& page = *c.window().page(SettingsTab::menuBar);
    const int margin = bottomMargin(page);
    EXPECT_GE(margin, 18);
    EXPECT_LE(margin, 22);
    std::vector<int> margins;
    const auto settle = [&] {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        margins.push_back(bottomMargin(page));
    };
    auto* pattern = page.findChild<QLineEdit*>();
    ASSERT_NE(pattern, nullptr);
    QTest::keyClicks(pattern, "HH:mm t"); // "t" is no date letter: the problem shows
    settle();
    std::vector<QCheckBox*> boxes;
    for (QCheckBox* box : page.findChildren<QCheckBox*>()) {
        if (box->accessibleName() == "Show month" || box->accessibleName() == "Show weekday")
            boxes.push_back(box);
    }
    ASSERT_EQ(boxes.size(), 2u);
    for (QCheckBox* box : boxes) {
        QTest::mouseClick(box, Qt::LeftButton);
        settle();
    }
    // Every note shown whole.
    int shown = 0;
    for (const SettingsMessage* message : page.findChildren<SettingsMessage*>()) {
        if (!message->isVisibleTo(&page))
            continue;
        ++shown;
        EXPECT_GE(message->height(), message->heightForWidth(message->width())) << message->text().toStdString();
    }
    EXPECT_GE(shown, 2);
    for (const int m : margins)
        EXPECT_EQ(m, margin);
    EXPECT_EQ(c.window().scrollArea(SettingsTab::menuBar)->verticalScrollBar()->maximum(), 0);
}

// The Tray tab's longest note (a tray without labels, the month, the
// weekday and a clock on, "Show icon" off) is shown whole, and the window
// grows by its height.
TEST_F(SettingsWindowTest, TheLongestTrayNoteIsShownWhole)
{
    SettingsWindowController& c = make();
    c.show(SettingsTab::menuBar);
    QCoreApplication::processEvents();
    QWidget& page = *c.window().page(SettingsTab::menuBar);
    const int margin = bottomMargin(page);
    auto* pattern = page.findChild<QLineEdit*>();
    ASSERT_NE(pattern, nullptr);
    QTest::keyClicks(pattern, "HH:mm");
    for (QCheckBox* box : page.findChildren<QCheckBox*>()) {
        const QString name = box->accessibleName();
        if (name == "Show month" || name == "Show weekday" || name == "Show icon")
            QTest::mouseClick(box, Qt::LeftButton);
    }
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    auto* view = dynamic_cast<MenuBarSettingsView*>(&page);
    if (view == nullptr)
        view = page.findChild<MenuBarSettingsView*>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->trayNote()->text().endsWith(MenuBarSettingsView::keptIconNote));
    EXPECT_GE(view->trayNote()->height(), view->trayNote()->heightForWidth(view->trayNote()->width()));
    EXPECT_EQ(bottomMargin(page), margin);
}

// Where no tray runs there is no icon to open the panel under: the General
// tab's picker shows that the panel opens at the top right, cannot be
// opened by the hand, writes nothing, and a note says why. The stored choice
// comes back with a tray.
TEST_F(SettingsWindowTest, WithoutATrayTheGeneralTabOffersNoPlaceUnderTheIcon)
{
    using Tray = MenuBarSettingsView::Tray;
    SettingsWindowController& c = make();
    c.show(SettingsTab::general);
    QCoreApplication::processEvents();
    QComboBox* picker = general().panelPositionPicker();
    ASSERT_EQ(picker->currentText(), QStringLiteral("Under the tray icon"));

    c.setTray(Tray::none);
    QCoreApplication::processEvents();
    EXPECT_EQ(picker->currentText(), QStringLiteral("At the top right of the screen"));
    EXPECT_FALSE(picker->isEnabled());
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->rect().center());
    QTest::keyClick(picker, Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_FALSE(picker->view()->isVisible());
    EXPECT_EQ(store.stringValue("general.panelPosition"), std::optional<std::string>("underIcon"));
    EXPECT_TRUE(general().panelNote()->isVisibleTo(&general()));
    EXPECT_EQ(general().panelNote()->text(), GeneralSettingsView::noTrayNote);
    // A change of the setting meanwhile still shows where the panel opens.
    store.setString("general.panelPosition", "underIcon");
    main.runUntilIdle();
    EXPECT_EQ(picker->currentText(), QStringLiteral("At the top right of the screen"));

    c.setTray(Tray::withLabels);
    QCoreApplication::processEvents();
    EXPECT_TRUE(picker->isEnabled());
    EXPECT_EQ(picker->currentText(), QStringLiteral("Under the tray icon"));
    EXPECT_FALSE(general().panelNote()->isVisibleTo(&general()));
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->rect().center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(picker->view()->isVisible());
    picker->hidePopup();
}

// With VANTREL_SETTINGS_PICTURES set, writes the Tray tab with the month,
// the weekday and a clock on and "Show icon" off, as each kind of desktop
// tray shows it, and the General tab where no tray runs, in the light and
// the dark theme.
TEST_F(SettingsWindowTest, WritesTheTrayTabInEachTraySituationForReview)
{
    if (std::getenv("VANTREL_SETTINGS_PICTURES") == nullptr)
        GTEST_SKIP() << "VANTREL_SETTINGS_PICTURES is not set";
    store.set("menubar.clock.pattern", "HH:mm");
    store.set("menubar.icon.showMonth", true);
    store.set("menubar.icon.showWeekday", true);
    store.set("menubar.icon.hidden", true);
    using Tray = MenuBarSettingsView::Tray;
    const std::pair<Tray, const char*> trays[] = {
        {Tray::none, "no-tray"}, {Tray::withoutLabels, "without-labels"}, {Tray::withLabels, "with-labels"}};
    for (const auto appearance : {AppAppearance::light, AppAppearance::dark}) {
        theme.setAppearance(appearance);
        SettingsWindowController& c = make();
        c.show(SettingsTab::menuBar);
        for (const auto& [tray, name] : trays) {
            c.setTray(tray);
            for (int turn = 0; turn < 3; ++turn) {
                QCoreApplication::processEvents();
                QCoreApplication::sendPostedEvents();
            }
            picture(std::string("tray-tab-") + name + (appearance == AppAppearance::dark ? "-dark" : "-light"));
        }
        c.setTray(Tray::none);
        c.show(SettingsTab::general);
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
        picture(std::string("general-tab-no-tray") + (appearance == AppAppearance::dark ? "-dark" : "-light"));
    }
}

// Every information button's tooltip wraps its explanation into a narrow
// block beside the button, as long as the text is (the pattern's is the
// longest): none runs along the screen in one line.
TEST_F(SettingsWindowTest, EveryInformationTooltipWraps)
{
    SettingsWindowController& c = make();
    int tips = 0;
    for (const SettingsTab tab : allSettingsTabs) {
        c.show(tab);
        QCoreApplication::processEvents();
        for (InfoButton* button : c.window().page(tab)->findChildren<InfoButton*>()) {
            if (!button->isVisibleTo(c.window().page(tab)))
                continue;
            const QPoint at = button->mapToGlobal(button->rect().center());
            QHelpEvent help(QEvent::ToolTip, button->rect().center(), at);
            QApplication::sendEvent(button, &help);
            QWidget* tip = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (widget->inherits("QTipLabel") && widget->isVisible())
                    tip = widget;
            }
            ASSERT_NE(tip, nullptr) << button->text().toStdString();
            ++tips;
            const QFontMetrics metrics(tip->font());
            const int oneLine = metrics.horizontalAdvance(button->text());
            EXPECT_LE(tip->width(), 560) << button->text().toStdString();
            if (oneLine > 560) {
                EXPECT_GE(tip->height(), 2 * metrics.lineSpacing()) << button->text().toStdString();
            }
            // Near the button, not pushed against the screen's edge.
            EXPECT_LE(std::abs(tip->x() - at.x()), 40) << button->text().toStdString();
            QToolTip::hideText();
            QCoreApplication::processEvents();
        }
    }
    EXPECT_GE(tips, 8);
}

TEST_F(SettingsWindowTest, EveryTabBuildsAndShowSelectsTheAskedTab)
{
    SettingsWindowController& c = make();
    for (const SettingsTab tab : allSettingsTabs) {
        ASSERT_NE(c.window().page(tab), nullptr);
        c.show(tab);
        EXPECT_TRUE(c.window().isVisible());
        EXPECT_EQ(c.window().selected(), tab);
        EXPECT_EQ(c.window().windowTitle().toStdString(), title(tab));
        EXPECT_EQ(c.window().width(), SettingsWindow::pageWidth);
        EXPECT_GT(c.window().scrollArea(tab)->height(), 0);
        EXPECT_TRUE(c.window().focusWidget() == nullptr || c.window().focusWidget() == &c.window());
    }
    c.show(std::nullopt); // keeps the tab shown last
    EXPECT_EQ(c.window().selected(), SettingsTab::menuBar);
}

// The window has a title and a close button only; one that was minimised
// all the same comes back, restored and active, when the settings are asked
// for again.
TEST_F(SettingsWindowTest, AMinimisedWindowComesBackWhenAskedForAgain)
{
    SettingsWindowController& c = make();
    const Qt::WindowFlags flags = c.window().windowFlags();
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    c.show(SettingsTab::general);
    c.window().showMinimized();
    ASSERT_TRUE(c.window().isMinimized());
    c.show(SettingsTab::calendars);
    EXPECT_FALSE(c.window().isMinimized());
    EXPECT_TRUE(c.window().isVisible());
    EXPECT_TRUE(test::processEventsUntil([&] { return QApplication::activeWindow() == &c.window(); }));
    EXPECT_EQ(c.window().selected(), SettingsTab::calendars);
}

TEST_F(SettingsWindowTest, TheWindowTakesThePageHeightUpToTheCap)
{
    env["VANTREL_SETTINGS_MAX_HEIGHT"] = "300";
    SettingsWindowController& c = make(true);
    c.show(SettingsTab::appearance);
    EXPECT_EQ(c.window().scrollArea(SettingsTab::appearance)->height(), 300);
    EXPECT_GT(c.window().page(SettingsTab::appearance)->sizeHint().height(), 300); // the rest scrolls

    // Outside a debug run the variable is not read.
    controller.reset();
    SettingsWindowController& d = make(false);
    d.show(SettingsTab::appearance);
    EXPECT_EQ(d.window().scrollArea(SettingsTab::appearance)->height(),
              std::min(d.window().page(SettingsTab::appearance)->sizeHint().height(),
                       SettingsWindowController::maximumContentHeight(QGuiApplication::primaryScreen(), 0, false, {})));
}

TEST_F(SettingsWindowTest, TheDebugLogGivesHeightsAsLengthsAndTheFrameAsARectangle)
{
    test::ManualAnimationClock animations;
    SettingsWindowController& c = make();
    c.show(SettingsTab::general);
    const int before = c.window().height();
    Log::setEnabled(true);
    test::StderrCapture capture;
    c.show(SettingsTab::appearance);
    // Where the window stands as it shows, before it moves to the page's height.
    const QRect shown = c.window().frameGeometry();
    animations.advance(2000);
    const std::string log = capture.text();
    Log::setEnabled(false);
    ASSERT_NE(before, c.window().height()) << "the tabs differ in height";
    EXPECT_NE(log.find("settings resizing from " + Log::text(double(before)) + " to " +
                       Log::text(double(c.window().height())) + "\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(settings shown on Appearance at \((-?\d+\.0, ){3}\d+\.0\)\n)")))
        << log;
    // The window's whole frame, title bar included.
    EXPECT_NE(log.find("settings shown on Appearance at " + Log::text(WindowPlacer::toRect(shown)) + "\n"),
              std::string::npos)
        << log;
}

// Choosing another tab with the mouse moves the window to the new page's
// height in the window's resize time (0.2 s for every 150 points), its top
// edge kept; with reduced motion it takes the height at once. The window
// half way goes to VANTREL_PICTURES_DIR, light and dark.
TEST_F(SettingsWindowTest, ChoosingATabResizesTheWindowInItsResizeTime)
{
    test::ManualAnimationClock animations;
    const QString pictures = qEnvironmentVariable("VANTREL_PICTURES_DIR");
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The window is made in the theme's colours, as when the app switched first.
        QApplication::setPalette(dark ? ThemeController::darkPalette() : ThemeController::lightPalette());
        SettingsWindowController& c = make();
        SettingsWindow& window = c.window();
        QTabBar* bar = window.tabBar();
        const auto choose = [&](SettingsTab tab) {
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(static_cast<int>(tab)).center());
            animations.advance(0);
        };
        c.show(SettingsTab::general);
        animations.advance(0);
        const QRect general = window.geometry();

        // Reduced motion: at once, both ways.
        QRect appearance;
        {
            const testsupport::ReducedMotionOverride reducedMotion(true);
            choose(SettingsTab::appearance);
            appearance = window.geometry();
            ASSERT_GT(std::abs(appearance.height() - general.height()), 40) << "the pages differ in height";
            EXPECT_EQ(appearance.top(), general.top());
            choose(SettingsTab::general);
            EXPECT_EQ(window.geometry(), general);
        }

        const int distance = std::abs(appearance.height() - general.height());
        const int duration = static_cast<int>(std::lround(200.0 * distance / 150.0));
        choose(SettingsTab::appearance);
        EXPECT_EQ(window.geometry(), general) << "starts where it was";
        animations.advance(duration / 2);
        const QRect half = window.geometry();
        EXPECT_EQ(half.top(), general.top());
        EXPECT_EQ(half.width(), general.width());
        EXPECT_NEAR(half.height(), (general.height() + appearance.height()) / 2.0, distance / 10.0 + 2);
        if (!pictures.isEmpty()) {
            QDir().mkpath(pictures);
            EXPECT_TRUE(window.grab().save(
                pictures + QStringLiteral("/settings-resize-%1-middle.png").arg(dark ? "dark" : "light")));
        }
        animations.advance(duration - duration / 2 - 2);
        EXPECT_NE(window.geometry().height(), appearance.height()) << "not there before its time";
        animations.advance(2);
        EXPECT_EQ(window.geometry(), appearance) << "there after " << duration << " ms";
        if (!pictures.isEmpty()) {
            const QString end = QStringLiteral("/settings-resize-%1-end.png").arg(dark ? "dark" : "light");
            EXPECT_TRUE(window.grab().save(pictures + end));
        }
        choose(SettingsTab::general);
        animations.advance(duration);
        EXPECT_EQ(window.geometry(), general);
        controller.reset();
    }
    QApplication::setPalette(original);
}

// While the window moves to the height of another tab, the tabs and the
// page keep their place under the title bar on every frame: the page takes
// its height at once and the window's bottom edge uncovers it (growing, Tray
// from General) or closes over it (shrinking, General from Tray). Each
// motion's frames go to VANTREL_PICTURES_DIR as a sheet, light and dark.
TEST_F(SettingsWindowTest, ThePageKeepsItsPlaceUnderTheTitleBarWhileTheWindowMoves)
{
    test::ManualAnimationClock animations;
    const QString pictures = qEnvironmentVariable("VANTREL_PICTURES_DIR");
    const QPalette original = QApplication::palette();
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? ThemeController::darkPalette() : ThemeController::lightPalette());
        SettingsWindowController& c = make();
        SettingsWindow& window = c.window();
        QTabBar* bar = window.tabBar();
        c.show(SettingsTab::menuBar);
        animations.advance(5000);
        for (const auto& [name, to] : {std::pair{"shrink-tray-to-general", SettingsTab::general},
                                       std::pair{"grow-general-to-tray", SettingsTab::menuBar}}) {
            SCOPED_TRACE(std::string(name) + (dark ? ", dark" : ", light"));
            const QRect before = window.geometry();
            const int barAtRest = bar->mapTo(&window, QPoint(0, 0)).y();
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(static_cast<int>(to)).center());
            QScrollArea* page = window.scrollArea(to);
            // The page's place at rest: where it stands once the window is there.
            struct Frame {
                QRect window;
                int bar;
                int page;
            };
            std::vector<Frame> frames;
            std::vector<QImage> shots;
            const auto record = [&] {
                QApplication::processEvents();
                frames.push_back(
                    {window.geometry(), bar->mapTo(&window, QPoint(0, 0)).y(), page->mapTo(&window, QPoint(0, 0)).y()});
                shots.push_back(window.grab().toImage());
            };
            animations.advance(0);
            record();
            while (frames.size() < 40 &&
                   (frames.size() < 2 || frames.back().window != frames[frames.size() - 2].window)) {
                animations.advance(25);
                record();
            }
            const Frame& rest = frames.back();
            ASSERT_GT(std::abs(rest.window.height() - before.height()), 40) << "the tabs differ in height";
            int moving = 0;
            for (std::size_t i = 0; i < frames.size(); ++i) {
                const Frame& f = frames[i];
                SCOPED_TRACE("frame " + std::to_string(i) + ", " + std::to_string(f.window.height()) + " high");
                if (f.window.height() != before.height() && f.window.height() != rest.window.height())
                    ++moving;
                EXPECT_EQ(f.window.top(), before.top());
                EXPECT_EQ(f.bar, barAtRest);
                EXPECT_EQ(f.page, rest.page);
            }
            EXPECT_GE(moving, 3) << "frames in between";
            if (!pictures.isEmpty()) {
                const int tallest = std::max(before.height(), rest.window.height());
                test::FrameSheet sheet(QRect(before.left() - 16, before.top() - 24, before.width() + 32, tallest + 48),
                                       before.top() - 1, dark ? QColor(40, 60, 90) : QColor(170, 190, 220));
                for (std::size_t i = 0; i < frames.size(); ++i)
                    sheet.add(shots[i], frames[i].window.topLeft());
                QDir().mkpath(pictures);
                EXPECT_TRUE(sheet.sheet().save(
                    pictures +
                    QStringLiteral("/settings-%1-%2.png").arg(QString::fromLatin1(name), dark ? "dark" : "light")));
            }
        }
        controller.reset();
    }
    QApplication::setPalette(original);
}

TEST_F(SettingsWindowTest, MaximumHeightAcceptsOnlyAFiniteNumberOfAtLeastOne)
{
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"300", 300},          {"1", 1},
        {"250.7", 250},        {"0", std::nullopt},
        {"0.5", std::nullopt}, {"-5", std::nullopt},
        {"inf", std::nullopt}, {"nan", std::nullopt},
        {"abc", std::nullopt}, {"300px", std::nullopt},
        {"", std::nullopt},    {"1e300", std::numeric_limits<int>::max()},
    };
    for (const auto& [text, expected] : cases) {
        const std::string value = text;
        const auto environment = [&value](const char*) -> std::optional<std::string> { return value; };
        const int screenCap = SettingsWindowController::maximumContentHeight(nullptr, 0, true, environment);
        EXPECT_EQ(screenCap, expected.value_or(std::numeric_limits<int>::max())) << text;
    }
    // From the screen: its available height less 32 and the chrome, never below 200.
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(SettingsWindowController::maximumContentHeight(screen, 60, false, {}),
              std::max(screen->availableGeometry().height() - 92, 200));
    EXPECT_EQ(SettingsWindowController::maximumContentHeight(screen, 100000, false, {}), 200);
}

TEST_F(SettingsWindowTest, DebugTransferRunsOnceWhenTheWindowIsMade)
{
    const std::string out = (std::filesystem::path(dir.path().toStdString()) / "dump.json").string();
    env["VANTREL_SETTINGS_EXPORT"] = out;
    make(true);
    EXPECT_TRUE(std::filesystem::exists(out));
}

TEST_F(SettingsWindowTest, ShortcutRecorderAcceptsOneChordWithAModifierAndRefusesOthers)
{
    SettingsWindowController& c = make();
    c.show(SettingsTab::general);
    ShortcutRecorder& recorder = *general().shortcutRecorder();
    QWidget* editor = recorder.editor();

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::optional<CarbonShortcut> stored; // none: refused, nothing changes
    };
    const CarbonShortcut before = *ToggleShortcut::current(store);
    const Case cases[] = {
        {Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier,
         CarbonShortcut{40, ToggleShortcut::commandMask | ToggleShortcut::shiftMask}},
        {Qt::Key_K, Qt::NoModifier, std::nullopt},
        {Qt::Key_K, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_F5, Qt::NoModifier, CarbonShortcut{96, 0}},
        {Qt::Key_Space, Qt::AltModifier, CarbonShortcut{49, ToggleShortcut::optionMask}},
        {Qt::Key_C, Qt::MetaModifier | Qt::ShiftModifier, ToggleShortcut::defaultShortcut},
    };
    std::optional<CarbonShortcut> expected = before;
    for (const auto& c2 : cases) {
        SCOPED_TRACE(QKeySequence(QKeyCombination(c2.modifiers, c2.key)).toString().toStdString());
        editor->setFocus();
        QTest::keyClick(editor, c2.key, c2.modifiers);
        if (c2.stored) {
            expected = c2.stored;
            EXPECT_TRUE(recorder.refusal().isEmpty());
            EXPECT_FALSE(editor->hasFocus()); // recording ended after one chord
        } else {
            EXPECT_EQ(recorder.refusal(), ShortcutRecorder::refusalText);
        }
        EXPECT_EQ(ToggleShortcut::current(store), expected);
    }
    recorder.clearButton()->click();
    EXPECT_EQ(ToggleShortcut::current(store), std::nullopt);
}

// Every text the window shows (labels, buttons, menus, explanations,
// accessible names) speaks of the tray and the Super key, as the rest of the
// desktop does; the settings keys keep their names.
TEST_F(SettingsWindowTest, EveryShownTextUsesTheDesktopWords)
{
    SettingsWindowController& c = make();
    c.show(SettingsTab::general);
    EXPECT_EQ(general().shortcutRecorder()->shownText(), QStringLiteral("Super+Shift+C"));
    QTest::keyClick(general().shortcutRecorder()->editor(), Qt::Key_K, Qt::MetaModifier | Qt::AltModifier);
    EXPECT_EQ(general().shortcutRecorder()->shownText(), QStringLiteral("Super+Alt+K"));

    const QRegularExpression macWords(QStringLiteral("menu.?bar|\\bMeta\\b|\\bMac\\b|macOS|System Settings"),
                                      QRegularExpression::CaseInsensitiveOption);
    std::vector<std::string> found;
    const auto check = [&](const QString& text, const QObject& where) {
        if (macWords.match(text).hasMatch())
            found.push_back(where.metaObject()->className() + std::string(": ") + text.toStdString());
    };
    for (int i = 0; i < c.window().tabBar()->count(); ++i)
        check(c.window().tabBar()->tabText(i), *c.window().tabBar());
    for (const SettingsTab tab : allSettingsTabs) {
        c.show(tab);
        check(c.window().windowTitle(), c.window());
        for (const QWidget* widget : c.window().page(tab)->findChildren<QWidget*>()) {
            check(widget->toolTip(), *widget);
            check(widget->accessibleName(), *widget);
            if (const auto* label = qobject_cast<const QLabel*>(widget))
                check(label->text(), *widget);
            if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
                check(button->text(), *widget);
            if (const auto* info = qobject_cast<const InfoButton*>(widget))
                check(info->text(), *widget);
            if (const auto* field = qobject_cast<const QLineEdit*>(widget))
                check(field->text() + QLatin1Char(' ') + field->placeholderText(), *widget);
            if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
                for (int i = 0; i < combo->count(); ++i)
                    check(combo->itemText(i), *widget);
            }
        }
    }
    EXPECT_TRUE(found.empty()) << ::testing::PrintToString(found);
}

// Moving the keyboard through the shortcut field with Tab leaves it as it
// was: the shortcut still reads with the Super key, and nothing is recorded.
// (Qt writes the field again when it loses the focus.)
TEST_F(SettingsWindowTest, TabbingThroughTheShortcutFieldKeepsItsText)
{
    SettingsWindowController& c = make();
    c.show(SettingsTab::general);
    QApplication::setActiveWindow(&c.window());
    ShortcutRecorder& recorder = *general().shortcutRecorder();
    const std::optional<CarbonShortcut> stored = ToggleShortcut::current(store);
    // A key pressed in one widget is released in the next one.
    const auto tab = [](Qt::Key key, Qt::KeyboardModifiers modifiers) {
        QTest::keyPress(QApplication::focusWidget(), key, modifiers);
        QTest::keyRelease(QApplication::focusWidget(), key, modifiers);
    };
    recorder.editor()->previousInFocusChain()->setFocus(Qt::TabFocusReason);
    tab(Qt::Key_Tab, Qt::NoModifier);
    ASSERT_TRUE(recorder.editor()->hasFocus());
    EXPECT_EQ(recorder.shownText(), QStringLiteral("Super+Shift+C"));
    tab(Qt::Key_Tab, Qt::NoModifier);
    EXPECT_FALSE(recorder.editor()->hasFocus());
    EXPECT_EQ(recorder.shownText(), QStringLiteral("Super+Shift+C"));
    tab(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(recorder.editor()->hasFocus());
    EXPECT_EQ(recorder.shownText(), QStringLiteral("Super+Shift+C"));
    EXPECT_TRUE(recorder.refusal().isEmpty());
    EXPECT_EQ(ToggleShortcut::current(store), stored);
}

// Runs an action of the control's accessible interface, as a screen reader
// or switch control does through AT-SPI.
void doAction(QWidget* control, const QString& action)
{
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(control);
    ASSERT_TRUE(element && element->actionInterface());
    ASSERT_TRUE(element->actionInterface()->actionNames().contains(action))
        << element->actionInterface()->actionNames().join(", ").toStdString();
    element->actionInterface()->doAction(action);
}

// The shortcut field takes the focus in the text field inside it: that one
// carries the row's label, which a screen reader says.
TEST_F(SettingsWindowTest, TheShortcutFieldIsNamedByItsLabel)
{
    SettingsWindowController& c = make();
    c.show(SettingsTab::general);
    QApplication::setActiveWindow(&c.window());
    general().shortcutRecorder()->editor()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QApplication::focusWidget());
    QAccessibleInterface* focused = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
    EXPECT_EQ(focused->text(QAccessible::Name), "Open the calendar");
    QAccessibleInterface* position = QAccessible::queryAccessibleInterface(general().panelPositionPicker());
    EXPECT_EQ(position->text(QAccessible::Name), "Open the panel");
    EXPECT_EQ(position->text(QAccessible::Value), "Under the tray icon");
}

// A toggle action does what a click does: "Open at login" and the automatic
// checks are stored; a style segment of the Tray tab is a radio button whose
// action chooses the style.
TEST_F(SettingsWindowTest, ActionsThroughAssistiveTechnologyStoreTheirSettings)
{
    SettingsWindowController& c = make();
    c.show(SettingsTab::general);
    ASSERT_FALSE(login.isEnabled());
    doAction(general().launchAtLoginToggle(), QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(login.isEnabled());
    EXPECT_TRUE(general().launchAtLoginToggle()->isChecked());
    const bool automatic = store.boolValue(UpdateController::automaticChecksKey).value_or(true);
    doAction(general().automaticChecksToggle(), QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(store.boolValue(UpdateController::automaticChecksKey), std::optional<bool>(!automatic));

    auto& tray = *static_cast<MenuBarSettingsView*>(c.window().page(SettingsTab::menuBar));
    QAbstractButton* outlined = tray.styleControl()->button(1);
    QAccessibleInterface* segment = QAccessible::queryAccessibleInterface(outlined);
    EXPECT_EQ(segment->role(), QAccessible::RadioButton);
    EXPECT_EQ(segment->text(QAccessible::Name), "Outlined");
    EXPECT_FALSE(segment->state().checked);
    doAction(outlined, QAccessibleActionInterface::toggleAction());
    EXPECT_EQ(store.stringValue("menubar.icon.style"), std::optional<std::string>("outlined"));
    EXPECT_TRUE(segment->state().checked);
}

// No tab adds an unnamed scroll area to the Tab order; section titles are
// headings; every info button shown has a name of its own, and a
// description without markup.
TEST_F(SettingsWindowTest, EveryTabTellsItsPartsApart)
{
    SettingsWindowController& c = make();
    QStringList infoNames;
    for (const SettingsTab tab : allSettingsTabs) {
        SCOPED_TRACE(std::string(title(tab)));
        c.show(tab);
        QWidget* page = c.window().page(tab);
        for (QAbstractScrollArea* area : c.window().findChildren<QAbstractScrollArea*>()) {
            if (!area->isVisible() || area->focusPolicy() == Qt::NoFocus)
                continue;
            EXPECT_FALSE(QAccessible::queryAccessibleInterface(area)->text(QAccessible::Name).isEmpty())
                << area->metaObject()->className();
        }
        int headings = 0;
        for (QLabel* label : page->findChildren<QLabel*>())
            headings += QAccessible::queryAccessibleInterface(label)->role() == QAccessible::Heading ? 1 : 0;
        EXPECT_GT(headings, tab == SettingsTab::menuBar ? -1 : 0);
        for (InfoButton* button : page->findChildren<InfoButton*>()) {
            if (!button->isVisibleTo(page)) // one of two labels of a row, shown by turns
                continue;
            QAccessibleInterface* element = QAccessible::queryAccessibleInterface(button);
            infoNames << element->text(QAccessible::Name);
            EXPECT_FALSE(element->text(QAccessible::Description).contains("<qt>"));
        }
    }
    QStringList repeated;
    for (const QString& name : infoNames) {
        if (infoNames.count(name) > 1 && !repeated.contains(name))
            repeated << name;
    }
    EXPECT_TRUE(repeated.isEmpty()) << repeated.join(", ").toStdString();
    EXPECT_FALSE(infoNames.contains("More about this setting"));
}

// Return after ticking "Open at login" leaves it on: the switch never sees
// the key (some desktops' themes make Return press the focused button).
TEST_F(SettingsWindowTest, ReturnLeavesTheLoginSwitchAsItWas)
{
    SettingsWindowController& c = make();
    c.show(SettingsTab::general);
    QApplication::setActiveWindow(&c.window());
    QCheckBox* toggle = general().launchAtLoginToggle();
    test::ReturnKeySpy spy(*toggle);
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(toggle->isChecked());
    ASSERT_EQ(QApplication::focusWidget(), toggle);
    QTest::keyClick(toggle, Qt::Key_Return);
    EXPECT_EQ(spy.presses, 0);
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(login.isEnabled());
}

TEST_F(SettingsWindowTest, GeneralTabWritesAtOnceAndShowsTheTransferMessage)
{
    SettingsWindowController& c = make();
    c.show(SettingsTab::general);
    GeneralSettingsView& view = general();
    EXPECT_EQ(view.versionTitle(), QStringLiteral("Vantrel 0.1.0"));
    EXPECT_EQ(view.updateButton()->text(), QStringLiteral("Check for Updates…"));

    view.launchAtLoginToggle()->click();
    EXPECT_TRUE(login.isEnabled());
    view.launchAtLoginToggle()->click();
    EXPECT_FALSE(login.isEnabled());

    Q_EMIT view.panelPositionPicker()->activated(1);
    EXPECT_EQ(store.stringValue("general.panelPosition"), std::optional<std::string>("topRight"));
    store.setString("general.panelPosition", "elsewhere");
    main.runUntilIdle();
    EXPECT_EQ(view.panelPositionPicker()->currentIndex(), 0);

    view.automaticChecksToggle()->click();
    EXPECT_EQ(store.boolValue(UpdateController::automaticChecksKey), std::optional<bool>(false));

    EXPECT_FALSE(view.messageRow()->isVisible());
    c.transfer().exportTo(std::filesystem::path(dir.path().toStdString()) / "mine.json");
    EXPECT_TRUE(view.messageRow()->isVisible());
    EXPECT_EQ(view.messageRow()->text(), QStringLiteral("Settings exported to “mine.json”."));
    EXPECT_EQ(view.messageRow()->tone(), SettingsMessage::Tone::success);
    picture("general-light");
    theme.setAppearance(AppAppearance::dark);
    picture("general-dark");
}

// The room between a push button's text and its left and right edges, as
// drawn: from the button's outer edge to the first and last column of its
// label's ink.
std::pair<int, int> textRoom(QPushButton& button)
{
    const QImage picture = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor fill = picture.pixelColor(picture.width() / 2, 3);
    int left = picture.width();
    int right = -1;
    // The frame takes the outer three columns and rows.
    for (int y = 3; y < picture.height() - 3; ++y)
        for (int x = 3; x < picture.width() - 3; ++x)
            if (test::wcagRatio(picture.pixelColor(x, y), fill) >= 1.5) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, picture.width() - 1 - right};
}

// The shown child window of that type (one closed may still wait for its
// deletion).
template <typename Window>
Window* shownChild(const QWidget& parent)
{
    for (Window* window : parent.findChildren<Window*>()) {
        if (window->isVisible())
            return window;
    }
    return nullptr;
}

// A settings file is outside input: the import's alert and its debug line
// quote its text without its control characters (escape sequences, BEL, NUL)
// and with its directional controls neutralised, so it can neither steer the
// terminal nor reverse the alert's words. Through the window: Import…
// clicked, the file's path typed into the file dialog, Return.
TEST_F(SettingsWindowTest, AnImportQuotesTheFilesTextNeutralised)
{
    struct Row {
        const char* name;
        std::string value;
        std::string quoted;
    };
    const Row rows[] = {
        {"escapes and an override", "red\x1b]0;TITLE-SET\x07\x1b[2J\u202Egreen",
         "red\uFFFD]0;TITLE-SET\uFFFD\uFFFD[2J\uFFFDgreen"},
        {"a NUL", std::string("red\0green", 9), "red\uFFFDgreen"},
        // Right-to-left text keeps its own direction inside an isolate.
        {"right-to-left text", "\u05D0\u05D3\u05D5\u05DD 2", "\u200E\u2068\u05D0\u05D3\u05D5\u05DD 2\u2069"},
    };
    SettingsWindowController& c = make();
    c.show(SettingsTab::general);
    const std::string expectation = SettingsExport::kind(SettingKey::accentTheme).expectation();
    const AccentTheme before = theme.accent();
    int file = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.filePath(QStringLiteral("accent-%1.json").arg(++file)).toStdString();
        std::ofstream(path) << nlohmann::json{{"format", "vantrel-settings"},
                                              {"version", 1},
                                              {"settings", {{"accentTheme", row.value}}}}
                                   .dump();
        Log::setEnabled(true);
        test::StderrCapture capture;
        QTest::mouseClick(general().importButton(), Qt::LeftButton);
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(test::processEventsUntil([&] { return (dialog = shownChild<QFileDialog>(c.window())) != nullptr; },
                                             "the file dialog"));
        // The offscreen platform has no window manager: activate as one would.
        QApplication::setActiveWindow(dialog);
        ASSERT_TRUE(test::processEventsUntil([&] { return dialog->isActiveWindow(); }, "the file dialog active"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, QString::fromStdString(path));
        QTest::keyClick(name, Qt::Key_Return);
        QMessageBox* alert = nullptr;
        ASSERT_TRUE(test::processEventsUntil([&] { return (alert = shownChild<QMessageBox>(c.window())) != nullptr; },
                                             "the alert"));
        const auto* text = alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(text, nullptr);
        const std::string description =
            "The setting accentTheme is out of range: expected " + expectation + ", found " + row.quoted + ".";
        EXPECT_EQ(text->textFormat(), Qt::PlainText);
        EXPECT_EQ(text->text().toStdString(), description);
        EXPECT_EQ(alert->text(), QStringLiteral("The settings could not be imported."));
        QTest::keyClick(alert, Qt::Key_Return);
        EXPECT_TRUE(test::processEventsUntil([&] { return shownChild<QMessageBox>(c.window()) == nullptr; },
                                             "the alert closed"));

        const std::string log = capture.text();
        Log::setEnabled(false);
        // The application's lines (the offscreen platform adds notes of its
        // own).
        std::string lines;
        for (std::size_t start = 0; start < log.size();) {
            const std::size_t end = std::min(log.find('\n', start), log.size());
            if (log.compare(start, 9, "settings ") == 0)
                lines += log.substr(start, end - start) + "\n";
            start = end + 1;
        }
        EXPECT_EQ(lines, "settings import failed: " + description + "\n");
        for (std::size_t i = 0; i < log.size(); ++i) {
            const auto byte = static_cast<unsigned char>(log[i]);
            EXPECT_FALSE((byte < 0x20 && byte != '\n') || byte == 0x7F) << "byte " << i << " of " << log;
            EXPECT_FALSE(byte == 0xC2 && i + 1 < log.size() && static_cast<unsigned char>(log[i + 1]) < 0xA0)
                << "byte " << i << " of " << log;
        }
        EXPECT_EQ(log.find("\u202E"), std::string::npos) << log;
        EXPECT_EQ(theme.accent(), before);
    }
}

// "Check for Updates…" (and "Update…") keep the room Export… and Import…
// have around their text, in both looks.
TEST_F(SettingsWindowTest, TheGeneralTabsButtonsKeepRoomAroundTheirText)
{
    SettingsWindowController& c = make();
    c.show(SettingsTab::general);
    GeneralSettingsView& view = general();
    for (const AppAppearance look : {AppAppearance::light, AppAppearance::dark}) {
        theme.setAppearance(look);
        QCoreApplication::processEvents();
        for (const QString& title : {QStringLiteral("Update…"), QStringLiteral("Check for Updates…")}) {
            view.updateButton()->setText(title);
            QCoreApplication::processEvents();
            std::vector<QPushButton*> buttons{view.updateButton()};
            for (QPushButton* button : view.findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("Export…") || button->text() == QStringLiteral("Import…"))
                    buttons.push_back(button);
            ASSERT_EQ(buttons.size(), 3u);
            for (QPushButton* button : buttons) {
                const auto [left, right] = textRoom(*button);
                std::cout << std::string(rawValue(look)) << " " << button->text().toStdString() << ": " << left
                          << " px left, " << right << " px right of its text\n";
                EXPECT_GE(left, 12) << button->text().toStdString();
                EXPECT_GE(right, 12) << button->text().toStdString();
            }
        }
        picture("general-buttons-" + std::string(rawValue(look)));
    }
}

// A shaded weekday of the Appearance tab shows its white letter on the
// accent: it reads 4.5:1 on the fill drawn, for every accent in both looks.
TEST_F(SettingsWindowTest, AShadedWeekdaysLetterReadsOnEveryAccent)
{
    // Latin letters in a font with strokes thicker than a hairline: the
    // measure takes the core of a stroke, which the hairlines of a small CJK
    // symbol (or of the font a CJK locale picks) never reach.
    testsupport::ScopedDefaultLocale american("en_US");
    SettingsWindowController& c = make();
    c.show(SettingsTab::appearance);
    AppearanceSettingsView& view = appearance();
    QAbstractButton* saturday = view.shadeToggles()->button(Weekday::saturday);
    ASSERT_NE(saturday, nullptr);
    saturday->setFont(QFont(QStringLiteral("DejaVu Sans"), saturday->font().pointSize()));
    QTest::mouseClick(saturday, Qt::LeftButton);
    ASSERT_EQ(store.object("appearance.highlightedWeekdays"), SettingsStore::Value::parse("[7]"));
    for (const AppAppearance look : {AppAppearance::light, AppAppearance::dark}) {
        theme.setAppearance(look);
        for (const AccentTheme accent : allAccentThemes) {
            SCOPED_TRACE(std::string(rawValue(look)) + ", " + std::string(rawValue(accent)));
            theme.setAccent(accent);
            view.shadeToggles()->refresh();
            QCoreApplication::processEvents();
            const QImage picture = saturday->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The letter is centred; the left edge shows the fill alone.
            const test::DrawnContrast letter =
                test::drawnContrast(picture, picture.rect().adjusted(5, 4, -5, -4), QPoint(3, picture.height() / 2));
            std::cout << "shaded weekday " << rawValue(look) << " " << rawValue(accent) << ": " << letter.describe()
                      << "\n";
            EXPECT_GE(letter.ratio, 4.5) << letter.describe();
        }
    }
}

// A screen reader names a row's control after the row's label: the title it
// shows, on every tab. Only a push button keeps its own title, which says
// what it does.
TEST_F(SettingsWindowTest, EveryRowControlIsNamedAfterItsLabel)
{
    SettingsWindowController& c = make();
    const auto shownTitle = [](const QWidget& label) {
        if (const auto* plain = qobject_cast<const QLabel*>(&label))
            return plain->text();
        const QLabel* title = label.findChild<QLabel*>();
        return title != nullptr ? title->text() : QString();
    };
    std::vector<std::string> misnamed;
    for (const SettingsTab tab : allSettingsTabs) {
        std::size_t named = 0;
        for (const SettingsSection* section : c.window().page(tab)->findChildren<SettingsSection*>()) {
            for (const auto& [label, control] : section->labelledRows()) {
                if (qobject_cast<const QPushButton*>(control) != nullptr) {
                    EXPECT_EQ(control->accessibleName(), QString()) << shownTitle(*label).toStdString();
                    continue;
                }
                const QString shown = shownTitle(*label);
                if (shown.isEmpty() || control->accessibleName() != shown)
                    misnamed.push_back(std::string(title(tab)) + ": " + shown.toStdString() + " / " +
                                       control->metaObject()->className() + " \"" +
                                       control->accessibleName().toStdString() + "\"");
                ++named;
            }
        }
        EXPECT_GE(named, 5u) << title(tab);
    }
    EXPECT_EQ(misnamed, std::vector<std::string>{});
}

// "System (…)" names the region's first weekday as the calendar gives it
// when the tab is read, not when it was built.
TEST_F(SettingsWindowTest, TheSystemFirstWeekdayFollowsALocaleChange)
{
    testsupport::ScopedDefaultLocale american("en_US");
    SettingsWindowController& c = make();
    c.show(SettingsTab::appearance);
    AppearanceSettingsView& view = appearance();
    EXPECT_EQ(view.firstWeekdayPicker()->itemText(0), QStringLiteral("System (Sunday)"));
    {
        testsupport::ScopedDefaultLocale british("en_GB");
        store.setBool("appearance.showWeekNumbers", true);
        main.runUntilIdle();
        EXPECT_EQ(view.firstWeekdayPicker()->itemText(0), QStringLiteral("System (Monday)"));
    }
    c.show(SettingsTab::general);
    c.show(SettingsTab::appearance);
    EXPECT_EQ(view.firstWeekdayPicker()->itemText(0), QStringLiteral("System (Sunday)"));
}

TEST_F(SettingsWindowTest, AppearanceTabReadsSanitisedValuesAndWritesAtOnce)
{
    store.setInt("appearance.gridRows", 12);
    store.setInt("appearance.firstWeekday", 9);
    SettingsWindowController& c = make();
    c.show(SettingsTab::appearance);
    AppearanceSettingsView& view = appearance();
    EXPECT_EQ(view.rowsPicker()->currentText(), QStringLiteral("6"));
    EXPECT_EQ(view.firstWeekdayPicker()->currentIndex(), 0);
    EXPECT_TRUE(view.firstWeekdayPicker()->currentText().startsWith(QStringLiteral("System (")));

    Q_EMIT view.rowsPicker()->activated(4);
    EXPECT_EQ(store.intValue("appearance.gridRows"), 10);

    // Choosing Sunday stores 1 and the shade row starts with Sunday.
    Q_EMIT view.firstWeekdayPicker()->activated(1);
    EXPECT_EQ(store.intValue("appearance.firstWeekday"), 1);
    main.runUntilIdle();
    EXPECT_EQ(view.shadeToggles()->order().front(), Weekday::sunday);
    store.setInt("appearance.firstWeekday", 2);
    main.runUntilIdle();
    EXPECT_EQ(view.shadeToggles()->order().front(), Weekday::monday);

    // Shading keeps the stored list sorted whatever the click order.
    QTest::mouseClick(view.shadeToggles()->button(Weekday::saturday), Qt::LeftButton);
    QTest::mouseClick(view.shadeToggles()->button(Weekday::monday), Qt::LeftButton);
    EXPECT_EQ(store.object("appearance.highlightedWeekdays"), SettingsStore::Value::parse("[2,7]"));
    QTest::mouseClick(view.shadeToggles()->button(Weekday::saturday), Qt::LeftButton);
    EXPECT_EQ(store.object("appearance.highlightedWeekdays"), SettingsStore::Value::parse("[2]"));
    QTest::mouseClick(view.shadeToggles()->button(Weekday::saturday), Qt::LeftButton);

    // Theme and accent.
    QTest::mouseClick(view.themePicker()->button(2), Qt::LeftButton);
    EXPECT_EQ(theme.appearance(), AppAppearance::dark);
    EXPECT_EQ(store.stringValue("appearanceTheme"), std::optional<std::string>("dark"));
    AccentSwatch* green = view.swatches()[7];
    EXPECT_EQ(green->accessibleName(), QStringLiteral("Green accent"));
    QTest::mouseClick(green, Qt::LeftButton);
    EXPECT_EQ(store.stringValue("accentTheme"), std::optional<std::string>("green"));
    EXPECT_TRUE(green->isCurrent());
    picture("appearance-dark");
    QTest::mouseClick(view.themePicker()->button(1), Qt::LeftButton);
    EXPECT_EQ(theme.appearance(), AppAppearance::light);
    picture("appearance-light");
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
