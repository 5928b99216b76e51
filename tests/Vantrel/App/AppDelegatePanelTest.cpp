#include "support/QtTestApplication.h"

#include "EventService/Store/InMemoryEventStore.h"
#include "Platform/Log.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/App/AppDelegate.h"
#include "Vantrel/Composer/QuickEntryField.h"
#include "Vantrel/Panel/Model/PanelModel.h"
#include "Vantrel/Panel/PanelController.h"
#include "Vantrel/Panel/Views/PanelView.h"
#include "Vantrel/Shell/AppSettings.h"
#include "Vantrel/Shell/ReducedMotion.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QResizeEvent>
#include <QTest>

#include <chrono>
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
        delegate = std::make_unique<AppDelegate>(
            LaunchOptions{}, AppDelegate::Environment{settings, "/nonexistent", [this] { return store; }});
        // What the settings portal says: animations off.
        delegate->desktopSettings().set({.animations = false});
        delegate->finishLaunching();
        ASSERT_NE(delegate->panel(), nullptr);
    }
    void TearDown() override
    {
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
        ASSERT_TRUE(processEventsUntil(
            [&] { return panel().panel().isActiveWindow() && !panel().model().agendaRows().empty() && field(); }, 50))
            << "active " << panel().panel().isActiveWindow() << " rows " << panel().model().agendaRows().size()
            << " field " << (field() != nullptr);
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
    MemorySettingsStore settings;
    std::shared_ptr<InMemoryEventStore> store;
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
    ASSERT_TRUE(processEventsUntil([&] { return panel().panel().isActiveWindow(); }, 50));
    QApplication::processEvents();
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_FALSE(runsATimer(*edit));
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
    ASSERT_TRUE(processEventsUntil([&] { return lunchShown() && !panel().placement().isHeightHeld(); }, 100));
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
    ASSERT_TRUE(processEventsUntil(
        [&] {
            return panel().panel().isActiveWindow() && field() && !field()->isEnabled() &&
                   panel().model().accessState() == PanelAccessState::denied;
        },
        50));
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

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
