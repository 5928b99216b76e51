#include "support/QtTestApplication.h"
#include "support/StandInSystemStore.h"

#include "support/AccessibilityEventLog.h"
#include "support/ForwardingEventStore.h"

#include "EventService/Store/InMemoryEventStore.h"
#include "Platform/Log.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/App/AppDelegate.h"
#include "Vantrel/Composer/ComposerForm.h"
#include "Vantrel/Composer/ComposerWindowController.h"
#include "Vantrel/Composer/QuickEntryField.h"
#include "Vantrel/MenuBar/TrayItem.h"
#include "Vantrel/Panel/Model/PanelModel.h"
#include "Vantrel/Panel/PanelController.h"
#include "Vantrel/Panel/Views/ChromeIconButton.h"
#include "Vantrel/Panel/Views/PanelChrome.h"
#include "Vantrel/Panel/Views/PanelView.h"
#include "Vantrel/Settings/GeneralSettingsView.h"
#include "Vantrel/Settings/SettingsWindowController.h"
#include "Vantrel/Shell/AppSettings.h"
#include "Vantrel/Shell/ReducedMotion.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <stdlib.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

using test::processEventsUntil;

// Counts the heights a window is resized to.
class ResizeRecorder final : public QObject {
public:
    explicit ResizeRecorder(QWidget& window) { window.installEventFilter(this); }
    std::vector<int> heights;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            heights.push_back(static_cast<QResizeEvent*>(event)->size().height());
        return false;
    }
};

// Whether the line edit runs a timer (the caret's blink is one): a timer
// that wakes the process without anything to show is a fault in itself.
bool runsATimer(const QLineEdit& edit)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher->registeredTimers(const_cast<QLineEdit*>(&edit)).isEmpty())
        return true;
    for (QObject* child : edit.findChildren<QObject*>())
        if (!dispatcher->registeredTimers(child).isEmpty())
            return true;
    return false;
}

// The calendar store as the application reaches it: every call passes on,
// and saves are counted and wait while the gate is closed (a calendar
// service slow to answer). Once the service has gone away, access reads
// denied, as the calendar store answers when it cannot reach the service.
class GatedSaveStore final : public testsupport::ForwardingEventStore {
public:
    using ForwardingEventStore::ForwardingEventStore;
    AccessState authorizationStatus(EventEntity entity) override
    {
        if (gone_)
            return AccessState::denied;
        return ForwardingEventStore::authorizationStatus(entity);
    }
    void goAway() { gone_ = true; }
    std::string saveEvent(const EventRecord& record, EventSpan span) override
    {
        {
            std::unique_lock lock(mutex_);
            ++saves_;
            opened_.wait(lock, [this] { return open_; });
        }
        return ForwardingEventStore::saveEvent(record, span);
    }
    void close()
    {
        const std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open()
    {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    int saves() const
    {
        const std::lock_guard lock(mutex_);
        return saves_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = true;
    int saves_ = 0;
    std::atomic<bool> gone_ = false;
};

// The panel of the assembled application with quick entry, over an
// in-memory calendar store with one event today, driven by real keys.
class AppDelegatePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::unsetenv("VANTREL_SAMPLE");
        ::unsetenv("VANTREL_DEBUG");
        AppSettings::registerDefaults(settings);
        settings.setBool(AppSettings::hasSeenWelcome, true);
        settings.setString(UpdateController::feedKey, "http://127.0.0.1:9/none"); // never checks
        const PlatformCalendar calendar = PlatformCalendar::current();
        const DayDate today = DayDate::containing(
            std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()), calendar);
        store = std::make_shared<InMemoryEventStore>(
            calendar, access, access,
            std::vector<CalendarInfo>{CalendarInfo{"work", "Work", RGBAColor::neutral, "On This Computer",
                                                   CalendarInfo::SourceKind::local, true, false}});
        EventRecord standup;
        standup.calendarIdentifier = "work";
        standup.title = "Stand-up";
        standup.start = calendar.instant(today.year(), today.month(), today.day(), 23, 0).value();
        standup.end = calendar.instant(today.year(), today.month(), today.day(), 23, 15).value();
        store->seedEvent(standup);
        gate = std::make_shared<GatedSaveStore>(store);
        if (sampleMode)
            ::setenv("VANTREL_SAMPLE", sampleMode, 1);
        delegate = std::make_unique<AppDelegate>(
            LaunchOptions{}, AppDelegate::Environment{settings,
                                                      sampleMode ? sampleSettings.path().toStdString() : "/nonexistent",
                                                      [this] { return gate; },
                                                      {},
                                                      testsupport::standInCalendarApp()});
        ::unsetenv("VANTREL_SAMPLE");
        // What the settings portal says: animations off.
        delegate->desktopSettings().set({.animations = false});
        delegate->finishLaunching();
        ASSERT_NE(delegate->panel(), nullptr);
    }
    void TearDown() override
    {
        gate->open();
        delegate->willTerminate();
        delegate.reset();
        ::unsetenv("VANTREL_REDUCE_MOTION");
    }

    PanelController& panel() { return *delegate->panel(); }
    QuickEntryLineEdit* field() { return panel().panel().findChild<QuickEntryLineEdit*>(); }

    // Shows the panel and waits until it holds the keyboard with its rows.
    void show()
    {
        delegate->togglePanel();
        // The offscreen platform has no window manager: activate as one would.
        QApplication::setActiveWindow(&panel().panel());
        ASSERT_TRUE(processEventsUntil([&] {
            return panel().panel().isActiveWindow() && !panel().model().agendaRows().empty() && field();
        })) << "active "
            << panel().panel().isActiveWindow() << " rows " << panel().model().agendaRows().size() << " field "
            << (field() != nullptr);
        // What the application does one turn after showing.
        QApplication::processEvents();
    }

    void press(Qt::Key key)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &panel().panel();
        QTest::keyClick(target, key);
    }

    // What the calendar store answers (denied: the service cannot be reached).
    EventSnapshot::AccessState access = EventSnapshot::AccessState::fullAccess;
    // The sample mode to run in (VANTREL_SAMPLE), with its settings here; none: the store above.
    const char* sampleMode = nullptr;
    QTemporaryDir sampleSettings;
    MemorySettingsStore settings;
    std::shared_ptr<InMemoryEventStore> store;
    std::shared_ptr<GatedSaveStore> gate;
    std::unique_ptr<AppDelegate> delegate;
};

// Every window follows the desktop's animations setting while it changes;
// the variable counts only in a debug run.
TEST_F(AppDelegatePanelTest, ThePanelFollowsTheDesktopsAnimationsSetting)
{
    show();
    EXPECT_EQ(panel().panel().windowOpacity(), 1.0) << "animations off: at once";
    delegate->togglePanel();
    ASSERT_FALSE(panel().isShown());

    delegate->desktopSettings().set({.animations = true});
    ::setenv("VANTREL_REDUCE_MOTION", "1", 1);
    EXPECT_FALSE(delegate->accessibility().reduceMotion());
    EXPECT_FALSE(ReducedMotion::isOn());
    delegate->togglePanel();
    EXPECT_LT(panel().panel().windowOpacity(), 1.0) << "animations on: the panel fades in";
    ::unsetenv("VANTREL_REDUCE_MOTION");
}

// The desktop's increased contrast draws the grid's high-contrast form, live.
TEST_F(AppDelegatePanelTest, ThePanelFollowsTheDesktopsContrastSetting)
{
    show();
    auto* view = panel().panel().findChild<PanelView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->panelPalette().increasedContrast);
    delegate->desktopSettings().set({.animations = false, .highContrast = true});
    EXPECT_TRUE(view->panelPalette().increasedContrast);
    delegate->desktopSettings().set({.animations = false, .highContrast = false});
    EXPECT_FALSE(view->panelPalette().increasedContrast);
}

// The keyboard starts in the month grid: the field shows no caret and runs no
// blink timer; Return moves the keyboard into it, and then it does.
TEST_F(AppDelegatePanelTest, OnlyTheFocusedFieldShowsACaret)
{
    show();
    QuickEntryLineEdit* edit = field();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(panel().model().focus(), PanelKeyMap::Focus::grid);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_FALSE(runsATimer(*edit));

    press(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return edit->hasFocus(); }));
    EXPECT_TRUE(runsATimer(*edit));

    // Escape on the empty field hands the keyboard back to the grid.
    press(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return !edit->hasFocus(); }));
    EXPECT_FALSE(runsATimer(*edit));

    // Hidden and shown again, the keyboard is in the grid once more.
    press(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return edit->hasFocus(); }));
    delegate->togglePanel();
    ASSERT_TRUE(processEventsUntil([&] { return !panel().panel().isVisible(); }));
    // From the first moment of the new showing, before any later turn.
    delegate->togglePanel();
    QApplication::setActiveWindow(&panel().panel());
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_FALSE(runsATimer(*edit));
    EXPECT_EQ(panel().model().focus(), PanelKeyMap::Focus::grid);
    ASSERT_TRUE(processEventsUntil([&] { return panel().panel().isActiveWindow(); }));
    QApplication::processEvents();
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_FALSE(runsATimer(*edit));
}

// Quick entry's hint row is a notification: a screen reader reads it each
// time it is shown. Entering the field shows the tip once; leaving it hides
// the row without showing it again on the way.
TEST_F(AppDelegatePanelTest, TheQuickEntryTipIsReadOutOnceOnEnteringAndNotOnLeaving)
{
    show();
    testsupport::AccessibilityEventLog log;
    const auto notificationsShown = [&log] {
        std::vector<std::string> names;
        for (const auto& entry : log.of(QAccessible::ObjectShow))
            if (entry.role == QAccessible::Notification)
                names.push_back(entry.name);
        return names;
    };
    press(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return field()->hasFocus() && panel().model().showsQuickEntryHint(); }));
    QApplication::processEvents();
    const std::vector<std::string> entering = notificationsShown();
    ASSERT_EQ(entering.size(), 1u) << testing::PrintToString(entering);
    EXPECT_EQ(entering[0].rfind("Try: ", 0), 0u) << entering[0];

    press(Qt::Key_Tab);
    ASSERT_TRUE(processEventsUntil([&] { return !field()->hasFocus() && !panel().model().showsQuickEntryHint(); }));
    QApplication::processEvents();
    EXPECT_EQ(notificationsShown(), entering);
}

// A save through quick entry adds a row: the window takes the new height in
// one step and ends exactly as high as its content asks for.
TEST_F(AppDelegatePanelTest, ASaveResizesThePanelOnceToItsContent)
{
    show();
    QWidget& window = panel().panel();
    EXPECT_EQ(window.height(), window.sizeHint().height());
    press(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return field()->hasFocus(); }));
    ASSERT_TRUE(processEventsUntil([&] { return window.height() == window.sizeHint().height(); }));
    QTest::keyClicks(field(), "Lunch tomorrow 1pm");
    const auto lunchShown = [&] {
        for (const auto& row : panel().model().agendaRows())
            if (row.item() && row.item()->title == "Lunch")
                return true;
        return false;
    };
    const int before = window.height();
    ResizeRecorder resizes(window);
    press(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return lunchShown() && !panel().placement().isHeightHeld(); }));
    // Let every posted follow-up run.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    EXPECT_EQ(window.height(), window.sizeHint().height());
    EXPECT_EQ(window.geometry().height(),
              static_cast<int>(std::lround(panel().model().heightPlan(panel().model().availableHeight()).totalHeight)));
    EXPECT_LE(resizes.heights.size(), 1u) << "resized " << resizes.heights.size() << " times";
    EXPECT_NE(window.height(), before);
}

// Without the calendar service the quick-entry field cannot take text. A
// click into it and a typed sentence act on nothing: no letter becomes one
// of the panel's commands (p pins, w shows week numbers, l and h move the
// day, L the month, t goes to today). Escape leaves the field, and the
// grid's keys work again.
class AppDelegatePanelWithoutServiceTest : public AppDelegatePanelTest {
protected:
    AppDelegatePanelWithoutServiceTest() { access = EventSnapshot::AccessState::denied; }
};

TEST_F(AppDelegatePanelWithoutServiceTest, TypingIntoTheDisabledFieldRunsNoCommand)
{
    delegate->togglePanel();
    QApplication::setActiveWindow(&panel().panel());
    ASSERT_TRUE(processEventsUntil([&] {
        return panel().panel().isActiveWindow() && field() && !field()->isEnabled() &&
               panel().model().accessState() == PanelAccessState::denied;
    }));
    QApplication::processEvents();
    const DayDate selected = panel().model().selectedDate();
    const bool weeks = panel().model().showsWeekNumbers();

    QTest::mouseClick(field(), Qt::LeftButton, Qt::NoModifier, field()->rect().center());
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &panel().panel();
    QTest::keyClicks(target, "Lunch with Vod tomorrow 1pm");
    QApplication::processEvents();
    EXPECT_FALSE(panel().model().isPinned());
    EXPECT_EQ(panel().model().showsWeekNumbers(), weeks);
    EXPECT_EQ(panel().model().selectedDate(), selected);
    EXPECT_TRUE(panel().isShown());
    EXPECT_TRUE(field()->text().isEmpty());

    press(Qt::Key_Escape);
    EXPECT_EQ(panel().model().focus(), PanelKeyMap::Focus::grid);
    EXPECT_TRUE(panel().isShown()) << "the first Escape leaves the field";
    press(Qt::Key_P);
    EXPECT_TRUE(panel().model().isPinned()) << "in the grid, P pins";
}

// Tab and Return in the month grid stop at the quick-entry field only while
// it can take text: not in the sample modes without access ("denied", the
// calendar service cannot be reached, and "notasked"), nor after the service
// went away under the open panel. With no other stop after the grid, Tab
// comes back to it and Return stays there: the arrows and letters after them
// go on moving the day.
struct AccessCase {
    const char* name;
    const char* sampleMode;
    bool serviceGoesAway;
    PanelAccessState state;
};

void PrintTo(const AccessCase& c, std::ostream* out)
{
    *out << c.name;
}

class AppDelegatePanelAccessTest : public AppDelegatePanelTest, public ::testing::WithParamInterface<AccessCase> {
protected:
    AppDelegatePanelAccessTest() { sampleMode = GetParam().sampleMode; }
};

TEST_P(AppDelegatePanelAccessTest, TabAndReturnInTheGridPassTheFieldThatCannotTakeText)
{
    delegate->togglePanel();
    QApplication::setActiveWindow(&panel().panel());
    const auto shows = [&](PanelAccessState state) {
        return processEventsUntil([&] {
            return panel().panel().isActiveWindow() && field() &&
                   field()->isEnabled() == (state == PanelAccessState::granted) &&
                   panel().model().accessState() == state;
        });
    };
    if (GetParam().serviceGoesAway) {
        ASSERT_TRUE(shows(PanelAccessState::granted));
        gate->goAway();
        // Ctrl+Alt+R: the panel fetches again and finds the service gone.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &panel().panel(), Qt::Key_R,
                        Qt::ControlModifier | Qt::AltModifier);
    }
    ASSERT_TRUE(shows(GetParam().state)) << "access " << rawValue(panel().model().accessState());
    QApplication::processEvents();
    ASSERT_EQ(panel().model().focus(), PanelKeyMap::Focus::grid);
    const DayDate start = panel().model().selectedDate();

    press(Qt::Key_Tab);
    EXPECT_EQ(panel().model().focus(), PanelKeyMap::Focus::grid);
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    EXPECT_EQ(panel().model().selectedDate(), start.addingDays(2));

    press(Qt::Key_Return);
    EXPECT_EQ(panel().model().focus(), PanelKeyMap::Focus::grid);
    press(Qt::Key_L);
    EXPECT_EQ(panel().model().selectedDate(), start.addingDays(3));
    press(Qt::Key_P);
    EXPECT_TRUE(panel().model().isPinned());
    EXPECT_FALSE(field()->hasFocus());
    EXPECT_TRUE(panel().isShown());
}

INSTANTIATE_TEST_SUITE_P(WithoutAccess, AppDelegatePanelAccessTest,
                         ::testing::Values(AccessCase{"denied", "denied", false, PanelAccessState::denied},
                                           AccessCase{"notasked", "notasked", false, PanelAccessState::notDetermined},
                                           AccessCase{"serviceGone", nullptr, true, PanelAccessState::denied}),
                         [](const ::testing::TestParamInfo<AccessCase>& row) { return std::string(row.param.name); });

// Quitting for real, as a hand does it: the keys and clicks go in while the
// application's event loop runs (exec(), as main() runs it), and the quit
// took when that loop ended with status 0: main() then returns and the
// process ends.
class AppDelegateQuitTest : public AppDelegatePanelTest {
protected:
    void SetUp() override
    {
        AppDelegatePanelTest::SetUp();
        // As the application: no quit when the last window closes.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override
    {
        AppDelegatePanelTest::TearDown();
        QApplication::setQuitOnLastWindowClosed(true);
    }

    // Runs the event loop with the hand's steps as its first work. True when
    // they ended it; false when it went on to its next turn (there a call
    // posted after the steps ends it with status 1). A quit ends the loop
    // before that turn.
    static bool quitsWhile(const std::function<void()>& hand)
    {
        auto running = std::make_shared<bool>(true);
        QMetaObject::invokeMethod(
            qApp,
            [hand, running] {
                hand();
                QMetaObject::invokeMethod(
                    qApp,
                    [running] {
                        if (*running)
                            QCoreApplication::exit(1);
                    },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
        const int status = QCoreApplication::exec();
        *running = false;
        return status == 0;
    }

    // As quitsWhile(), for a quit that waits for work the hand started (a
    // save): the loop runs until `ended` holds, and a turn later ends with
    // status 1 when nothing quit it.
    static bool quitsOnceEnded(const std::function<void()>& hand, const std::function<bool()>& ended)
    {
        auto running = std::make_shared<bool>(true);
        QTimer watch; // a look at each turn of the loop
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&watch, ended, running] {
            if (!ended())
                return;
            watch.stop();
            QMetaObject::invokeMethod(
                qApp,
                [running] {
                    if (*running)
                        QCoreApplication::exit(1);
                },
                Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(
            qApp,
            [hand, &watch] {
                hand();
                watch.start();
            },
            Qt::QueuedConnection);
        const int status = QCoreApplication::exec();
        *running = false;
        watch.stop();
        return status == 0;
    }

    static QPushButton* button(QWidget& window, const QString& text)
    {
        for (QPushButton* candidate : window.findChildren<QPushButton*>())
            if (candidate->text() == text && candidate->isVisible())
                return candidate;
        return nullptr;
    }

    // Opens the composer for a new event and types a title into it.
    ComposerForm& composerWithChanges(const QString& title = QStringLiteral("Lunch"))
    {
        panel().actions().newEvent(panel().model().selectedDate());
        ComposerForm* form = delegate->composer()->form();
        EXPECT_NE(form, nullptr);
        QApplication::setActiveWindow(form->window());
        form->titleField()->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(form->titleField(), title);
        EXPECT_TRUE(delegate->composer()->model()->isDirty());
        return *form;
    }

    // Ctrl+Q in the composer's title field, then a click on the answer to
    // "Discard changes?".
    static void quitThenAnswer(ComposerForm& form, const QString& answer)
    {
        QTest::keyClick(form.titleField(), Qt::Key_Q, Qt::ControlModifier);
        QPushButton* choice = nullptr;
        ASSERT_TRUE(processEventsUntil([&] { return (choice = button(*form.window(), answer)) != nullptr; }))
            << "no \"" << answer.toStdString() << "\" after Ctrl+Q";
        QTest::mouseClick(choice, Qt::LeftButton);
    }
};

TEST_F(AppDelegateQuitTest, CtrlQInThePanelsGridQuits)
{
    show();
    ASSERT_EQ(panel().model().focus(), PanelKeyMap::Focus::grid);
    EXPECT_TRUE(quitsWhile([&] {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &panel().panel(), Qt::Key_Q,
                        Qt::ControlModifier);
    }));
}

TEST_F(AppDelegateQuitTest, CtrlQInThePanelsQuickEntryFieldQuits)
{
    show();
    press(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return field()->hasFocus(); }));
    QTest::keyClicks(field(), QStringLiteral("Lunch"));
    EXPECT_TRUE(quitsWhile([&] { QTest::keyClick(field(), Qt::Key_Q, Qt::ControlModifier); }));
}

// Ctrl+Q in the dialog a check for updates ends with ("No update feed is
// set."), opened by a click on "Check for Updates…" in the settings window.
TEST_F(AppDelegateQuitTest, CtrlQInTheUpdateCheckDialogQuits)
{
    settings.setString(UpdateController::feedKey, "");
    settings.setBool(AppSettings::allowURLCommands, true);
    delegate->openUrls({"vantrel://settings/general"});
    SettingsWindowController* settingsWindow = delegate->settingsWindow();
    ASSERT_NE(settingsWindow, nullptr);
    auto* general = static_cast<GeneralSettingsView*>(settingsWindow->window().page(SettingsTab::general));
    ASSERT_NE(general, nullptr);
    QApplication::setActiveWindow(&settingsWindow->window());
    QTest::mouseClick(general->updateButton(), Qt::LeftButton);
    QMessageBox* dialog = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible())
            dialog = box;
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->text().startsWith(QStringLiteral("No update feed is set.")));
    // The offscreen platform has no window manager: activate as one would.
    QApplication::setActiveWindow(dialog);
    ASSERT_TRUE(processEventsUntil([&] { return dialog->isActiveWindow(); }));
    QWidget* focus = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
    EXPECT_TRUE(quitsWhile([&] { QTest::keyClick(focus, Qt::Key_Q, Qt::ControlModifier); }));
}

TEST_F(AppDelegateQuitTest, TheGearMenusQuitVantrelQuits)
{
    show();
    auto* view = panel().panel().findChild<PanelView*>();
    ASSERT_NE(view, nullptr);
    QMenu* menu = view->topBar()->gearMenu();
    QToolButton* gear = nullptr;
    for (QToolButton* candidate : view->topBar()->findChildren<QToolButton*>())
        if (candidate->menu() == menu)
            gear = candidate;
    ASSERT_NE(gear, nullptr);
    QAction* quit = menu->actions().back();
    ASSERT_EQ(quit->text(), QStringLiteral("Quit Vantrel"));
    EXPECT_TRUE(quitsWhile([&] {
        // The menu opens on the press and runs until it is answered: the
        // click on its last entry comes from inside.
        QMetaObject::invokeMethod(
            qApp,
            [menu, quit] {
                if (processEventsUntil([menu] { return menu->isVisible(); }))
                    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(quit).center());
            },
            Qt::QueuedConnection);
        QTest::mouseClick(gear, Qt::LeftButton);
    }));
}

TEST_F(AppDelegateQuitTest, TheTrayMenusQuitQuitsWithThePanelPinned)
{
    show();
    auto* view = panel().panel().findChild<PanelView*>();
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->monthHeader()->pinButton(), Qt::LeftButton);
    ASSERT_TRUE(panel().model().isPinned());
    // The tray asks for the item's menu (ContextMenu), and the hand picks Quit.
    QMenu& menu = delegate->tray()->contextMenu();
    QAction* quit = menu.actions().back();
    ASSERT_EQ(quit->text(), QStringLiteral("Quit Vantrel"));
    EXPECT_TRUE(quitsWhile([&] {
        delegate->tray()->statusNotifier().contextMenu(QRect(40, 0, 24, 24));
        ASSERT_TRUE(processEventsUntil([&] { return menu.isVisible(); }));
        ASSERT_TRUE(panel().isShown());
        QTest::mouseClick(&menu, Qt::LeftButton, {}, menu.actionGeometry(quit).center());
    }));
}

// A composer with changes asks first: the quit goes on after Discard, and not
// after "Keep editing" (nor after a later Discard of the user's own Cancel).
TEST_F(AppDelegateQuitTest, CtrlQInAComposerWithChangesQuitsAfterDiscardOnly)
{
    show();
    ComposerForm& form = composerWithChanges();
    EXPECT_FALSE(quitsWhile([&] { quitThenAnswer(form, QStringLiteral("Keep editing")); }));
    ASSERT_NE(delegate->composer()->form(), nullptr) << "Keep editing keeps the composer";
    EXPECT_EQ(delegate->composer()->form()->titleField()->text(), QStringLiteral("Lunch"));

    EXPECT_FALSE(quitsWhile([&] {
        QTest::mouseClick(form.cancelButton(), Qt::LeftButton);
        QPushButton* discard = nullptr;
        ASSERT_TRUE(processEventsUntil([&] { return (discard = button(*form.window(), "Discard")) != nullptr; }));
        QTest::mouseClick(discard, Qt::LeftButton);
    })) << "Cancel then Discard closes the composer only";
    EXPECT_EQ(delegate->composer()->form(), nullptr);

    ComposerForm& again = composerWithChanges();
    EXPECT_TRUE(quitsWhile([&] { quitThenAnswer(again, QStringLiteral("Discard")); }));
    EXPECT_EQ(delegate->composer()->form(), nullptr);
}

// Return or a click on Save, and then Ctrl+Q at once, where the keyboard is
// then (a click gives the button the keyboard, which the save then moves on):
// the quit waits for the save, which stores the event once, and then ends the
// program without asking, also when the calendar service is slow to answer.
TEST_F(AppDelegateQuitTest, AQuitDuringASaveWaitsForItThenQuitsWithoutAsking)
{
    struct Case {
        const char* title;
        bool slow;
        bool clickSave;
    };
    show();
    for (const Case c : {Case{"Lunch", false, false}, Case{"Gym", true, false}, Case{"Dinner", true, true},
                         Case{"Tea", false, true}}) {
        SCOPED_TRACE(c.title);
        bool asked = false;
        const bool quit = quitsOnceEnded(
            [&] {
                ComposerForm& form = composerWithChanges(QString::fromUtf8(c.title));
                if (c.slow)
                    gate->close();
                if (c.clickSave)
                    QTest::mouseClick(form.saveButton(), Qt::LeftButton);
                else
                    QTest::keyClick(form.titleField(), Qt::Key_Return);
                QWidget* keyboard = QApplication::focusWidget() ? QApplication::focusWidget() : form.window();
                EXPECT_EQ(keyboard->window(), form.window());
                QTest::keyClick(keyboard, Qt::Key_Q, Qt::ControlModifier);
                if (c.slow)
                    QApplication::processEvents();
                const ComposerFormModel* model = delegate->composer()->model();
                asked = (model && model->confirmingDiscard()) || button(*form.window(), "Discard");
                gate->open();
            },
            [&] { return delegate->composer()->window() == nullptr; });
        EXPECT_FALSE(asked) << "nothing would be discarded";
        EXPECT_TRUE(quit) << "the quit was lost";
        int stored = 0;
        const Instant now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
        for (const EventRecord& record :
             store->events(now - std::chrono::hours(72), now + std::chrono::hours(72), std::nullopt))
            stored += record.title == c.title;
        EXPECT_EQ(stored, 1);
    }
    EXPECT_EQ(gate->saves(), 4);
}

// A composer without changes holds nothing back.
TEST_F(AppDelegateQuitTest, CtrlQInAnUntouchedComposerQuits)
{
    show();
    panel().actions().newEvent(panel().model().selectedDate());
    ComposerForm* form = delegate->composer()->form();
    ASSERT_NE(form, nullptr);
    QApplication::setActiveWindow(form->window());
    form->titleField()->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(quitsWhile([&] { QTest::keyClick(form->titleField(), Qt::Key_Q, Qt::ControlModifier); }));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
