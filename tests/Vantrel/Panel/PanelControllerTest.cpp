#include "Vantrel/Panel/PanelController.h"
#include "support/CLibraryLocale.h"
#include "support/QtTestApplication.h"
#include "support/RecordingPanelActions.h"

#include "support/ManualAnimationClock.h"
#include "support/StderrCapture.h"

#include "Platform/Log.h"
#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/ServiceClock.h"
#include "Vantrel/Panel/PanelKeyInput.h"
#include "support/SampleDataSource.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

// The test program's QApplication (support/QtTestApplication.h) is made
// before the first test and destroyed after the last, never at exit.
QApplication& application()
{
    return *qApp;
}

// Two 1920x1080 screens side by side; the first has a 28-high top bar, the
// second a 40-high bottom panel.
std::vector<PanelPlacement::Screen> twoScreens()
{
    return {{{0, 0, 1920, 1080}, {0, 28, 1920, 1052}}, {{1920, 0, 1920, 1080}, {1920, 0, 1920, 1040}}};
}

// The panel's views as the controller sees them: whether the detail popover
// is open, and the detail requests it made.
class FakePanelViews : public PanelController::Views {
public:
    bool detailShown = false;
    // The confirmDelete flag of each showDetail() call.
    std::vector<bool> detailRequests;

    bool isDetailShown() const override { return detailShown; }
    bool isGoToDateShown() const override { return false; }
    bool detailHandleKey(QKeyEvent&) override { return false; }
    bool goToDateHandleKey(QKeyEvent&) override { return false; }
    void closeDetail() override { detailShown = false; }
    void closeGoToDate() override {}
    void hideTooltip() override {}
    void showDetail(AgendaRow, PanelEventDetail, bool confirmDelete) override
    {
        detailRequests.push_back(confirmDelete);
    }
    void showGoToDate(DayDate) override {}
    std::optional<QRect> hoverDay(DayDate) override { return std::nullopt; }
};

class PanelControllerTest : public ::testing::Test {
protected:
    PanelControllerTest()
    {
        application();
        DayItem meeting = items[0];
        meeting.sourceIdentifier = "sample-call";
        meeting.title = "Call";
        meeting.start = today.date(calendar, std::nullopt, 10, 0);
        meeting.end = today.date(calendar, std::nullopt, 10, 30);
        meeting.meetingLink = MeetingLink{"https://meet.example.com/abc", "example", "Example", std::nullopt};
        items.push_back(meeting);
        source = std::make_unique<SampleDataSource>(SampleMode::full, calendar, items,
                                                    SampleDataSource::sampleDetails(items));
        clockNow = ServiceClock::fake(main.clock(), origin).now;
        model = std::make_unique<PanelModel>(PanelModel::Dependencies{
            .dataSource = *source, .settings = settings, .main = main, .clock = clockNow, .calendar = calendar});
        controller = makeController(true);
        controller->setActions(actions);
        controller->setCommands(actions);
    }

    // A controller over the fixture's model, screens and pointer.
    std::unique_ptr<PanelController> makeController(bool reduceMotion, std::string debugKeys = {})
    {
        return std::make_unique<PanelController>(PanelController::Dependencies{
            .model = *model,
            .settings = settings,
            .main = main,
            .undo = undo,
            .clock = clockNow,
            .reduceMotion = [reduceMotion] { return reduceMotion; },
            .screens = [this] { return screens; },
            .pointer = [this] { return pointer; },
            .bars = [this] { return bars; },
            .debugKeys = std::move(debugKeys),
        });
    }

    ~PanelControllerTest() override
    {
        controller.reset();
        model.reset();
    }

    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &controller->panel();
        QTest::keyClick(target, static_cast<Qt::Key>(k), modifiers);
    }

    const AgendaRow& rowOf(const std::string& sourceID) const
    {
        for (const auto& row : model->agendaRows()) {
            if (row.item() && row.item()->sourceIdentifier == sourceID)
                return row;
        }
        throw std::runtime_error("no row " + sourceID);
    }

    static std::vector<std::pair<std::string, bool>> entries(const QMenu& menu)
    {
        std::vector<std::pair<std::string, bool>> out;
        for (const QAction* action : menu.actions())
            out.emplace_back(action->isSeparator() ? "-" : action->text().toStdString(), action->isEnabled());
        return out;
    }

    PlatformCalendar calendar = PlatformCalendar("en_GB", *PlatformTimeZone::named("Europe/London"), "gregorian");
    DayDate today = *DayDate::make(2026, 3, 14);
    Instant origin = today.date(calendar, std::nullopt, 9, 55);
    std::vector<DayItem> items = SampleDataSource::sampleItems(calendar, today);
    std::unique_ptr<SampleDataSource> source;
    MemorySettingsStore settings;
    ManualExecutor main;
    UndoManager undo;
    std::function<Instant()> clockNow;
    std::vector<PanelPlacement::Screen> screens = twoScreens();
    std::optional<Point> pointer;
    // The desktop's bars (docks): none unless a test sets them.
    std::vector<WindowPlacer::Bar> bars;
    std::unique_ptr<PanelModel> model;
    testsupport::RecordingPanelActions actions;
    // Set by the tests that need the views (the controller starts without).
    FakePanelViews views;
    std::unique_ptr<PanelController> controller;
};

TEST_F(PanelControllerTest, ShowHideAndToggle)
{
    QSignalSpy shown(controller.get(), &PanelController::didShow);
    QSignalSpy hidden(controller.get(), &PanelController::didHide);
    controller->hide();
    EXPECT_EQ(hidden.count(), 0);

    controller->show(QRect(1000, 2, 24, 24));
    EXPECT_TRUE(controller->isShown());
    EXPECT_TRUE(controller->panel().isVisible());
    EXPECT_TRUE(controller->panel().windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(controller->panel().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(controller->panel().windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(shown.count(), 1);
    controller->show(QRect(1000, 2, 24, 24));
    EXPECT_EQ(shown.count(), 2);

    controller->toggle();
    EXPECT_FALSE(controller->isShown());
    EXPECT_FALSE(controller->panel().isVisible());
    EXPECT_EQ(hidden.count(), 1);
    controller->toggle();
    EXPECT_TRUE(controller->isShown());
}

TEST(PanelDebugKeys, TokensBecomeKeyInputs)
{
    using M = PanelKeyMap::Modifiers;
    using K = PanelKeyMap::KeyCode;
    struct Row {
        const char* token;
        std::optional<PanelKeyMap::Input> expected;
    };
    const Row rows[] = {
        {"tab", PanelKeyMap::Input{K::tab, "\t", M::none}},
        {"shift-tab", PanelKeyMap::Input{K::tab, "\t", M::shift}},
        {"Left", PanelKeyMap::Input{K::left, "", M::none}},
        {"opt-down", PanelKeyMap::Input{K::down, "", M::option}},
        {"space", PanelKeyMap::Input{K::space, " ", M::none}},
        {"return", PanelKeyMap::Input{K::returnKey, "\r", M::none}},
        {"esc", PanelKeyMap::Input{K::escape, "\x1b", M::none}},
        {"cmd-delete", PanelKeyMap::Input{K::deleteKey, "\x7f", M::command}},
        {"3", PanelKeyMap::Input{0, "3", M::none}},
        {"j", PanelKeyMap::Input{0, "j", M::none}},
        {"T", PanelKeyMap::Input{0, "T", M::shift}},
        {"cmd-shift-t", PanelKeyMap::Input{0, "T", M::command | M::shift}},
        {"ctrl-c", PanelKeyMap::Input{0, "c", M::control}},
        {"-", PanelKeyMap::Input{0, "-", M::none}},
        {"hyper-x", std::nullopt},
        {"pageup", std::nullopt},
        {"---", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(debugKeyInput(row.token), row.expected) << row.token;
    // Empty pieces are dropped, so "cmd--" names the key "cmd": not a key.
    EXPECT_EQ(debugKeyInput("cmd--"), std::nullopt);
}

// Key and modifier names are ASCII words: Turkish case rules, where the C
// library lowers "I" and upper-cases "i" to themselves, change nothing.
TEST(PanelDebugKeys, TokensReadTheSameInTurkish)
{
    testsupport::ScopedCLibraryLocale turkish("tr_TR.UTF-8");
    if (!turkish.installed())
        GTEST_SKIP() << "tr_TR.UTF-8 is not installed";
    using M = PanelKeyMap::Modifiers;
    using K = PanelKeyMap::KeyCode;
    const std::pair<const char*, PanelKeyMap::Input> rows[] = {
        {"SHIFT-TAB", PanelKeyMap::Input{K::tab, "\t", M::shift}},
        {"shift-i", PanelKeyMap::Input{0, "I", M::shift}},
        {"I", PanelKeyMap::Input{0, "I", M::shift}},
        {"CMD-SHIFT-i", PanelKeyMap::Input{0, "I", M::command | M::shift}},
        {"OPT-i", PanelKeyMap::Input{0, "i", M::option}},
    };
    for (const auto& [token, expected] : rows)
        EXPECT_EQ(debugKeyInput(token), expected) << token;
}

TEST_F(PanelControllerTest, DebugKeyScriptRunsOnceAfterTheFirstShow)
{
    controller.reset();
    controller = makeController(true, "  3 right hover-14 nonsense ");
    Log::setEnabled(true);
    test::StderrCapture capture;
    controller->show();
    main.runUntilIdle();
    EXPECT_EQ(model->selectedDate(), today) << "the script waits half a second";
    main.advance(0.5);
    for (int i = 0; i < 10; ++i)
        main.advance(0.06);
    const std::string log = capture.text();
    Log::setEnabled(false);
    EXPECT_EQ(model->selectedDate(), today.addingDays(3));
    EXPECT_NE(log.find("panel keys: 3 with focus grid -> consumed"), std::string::npos) << log;
    EXPECT_NE(log.find("panel keys: right with focus grid -> moveDays(3)"), std::string::npos) << log;
    EXPECT_NE(log.find("panel keys: unknown token hover-14"), std::string::npos) << "no grid: like any token";
    EXPECT_NE(log.find("panel keys: unknown token nonsense"), std::string::npos) << log;
    EXPECT_NE(log.find("panel keys done: selected 2026-03-17, month 2026-03-01, rows "), std::string::npos) << log;
    EXPECT_NE(log.find(", focus grid, row none, pinned false, weeks "), std::string::npos) << log;

    controller->hide();
    controller->show();
    main.advance(2.0);
    EXPECT_EQ(model->selectedDate(), today.addingDays(3)) << "once per process";
}

TEST_F(PanelControllerTest, TheClockTicksOnlyWhileThePanelShows)
{
    EXPECT_FALSE(model->isMinuteTicking());
    const Instant before = model->now();
    main.advance(180.0);
    EXPECT_EQ(model->now(), before) << "a hidden panel's clock does not tick";

    controller->show();
    EXPECT_TRUE(model->isMinuteTicking());
    EXPECT_EQ(model->now(), clockNow()) << "showing reads the time first";
    const Instant shown = model->now();
    main.advance(60.0);
    EXPECT_GT(model->now(), shown);

    controller->hide();
    EXPECT_FALSE(model->isMinuteTicking());
    const Instant hidden = model->now();
    main.advance(600.0);
    EXPECT_EQ(model->now(), hidden);
}

TEST_F(PanelControllerTest, ComesBackOnTodayAfterTenMinutesHidden)
{
    controller->show();
    model->select(today.addingDays(3));
    controller->hide();
    main.advance(300.0);
    controller->show();
    EXPECT_EQ(model->selectedDate(), today.addingDays(3));
    controller->hide();
    main.advance(601.0);
    controller->show();
    EXPECT_EQ(model->selectedDate(), today);
}

TEST_F(PanelControllerTest, HidesWhenAnotherWindowBecomesActive)
{
    QWidget other;
    other.setWindowTitle("Other");
    other.show();
    controller->show();
    QApplication::setActiveWindow(&controller->panel());
    main.advance(1.0); // past the settling of the opening click

    views.detailShown = true;
    controller->setViews(&views);
    QApplication::setActiveWindow(&other);
    main.runUntilIdle();
    EXPECT_TRUE(controller->isShown()) << "a popover keeps the panel open";

    views.detailShown = false;
    model->togglePin();
    QApplication::setActiveWindow(&controller->panel());
    QApplication::setActiveWindow(&other);
    main.runUntilIdle();
    EXPECT_TRUE(controller->isShown()) << "a pinned panel stays";

    model->togglePin();
    QApplication::setActiveWindow(&controller->panel());
    QApplication::setActiveWindow(&other);
    main.runUntilIdle();
    EXPECT_FALSE(controller->isShown());
}

TEST_F(PanelControllerTest, KeyTableThroughRealKeyEvents)
{
    struct Row {
        const char* name;
        std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
        PanelKeyMap::Focus focus;
        std::function<void(PanelModel&)> check;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const std::vector<Row> rows = {
        {"right",
         {{Qt::Key_Right, none}},
         PanelKeyMap::Focus::grid,
         [&](PanelModel& m) { EXPECT_EQ(m.selectedDate(), today.addingDays(1)); }},
        {"3 left",
         {{Qt::Key_3, none}, {Qt::Key_Left, none}},
         PanelKeyMap::Focus::grid,
         [&](PanelModel& m) { EXPECT_EQ(m.selectedDate(), today.addingDays(-3)); }},
        {"j",
         {{Qt::Key_J, none}},
         PanelKeyMap::Focus::grid,
         [&](PanelModel& m) { EXPECT_EQ(m.selectedDate(), today.addingDays(7)); }},
        {"shift-L",
         {{Qt::Key_L, Qt::ShiftModifier}},
         PanelKeyMap::Focus::grid,
         [&](PanelModel& m) { EXPECT_EQ(m.selectedDate(), today.addingMonths(1)); }},
        {"alt-right",
         {{Qt::Key_Right, Qt::AltModifier}},
         PanelKeyMap::Focus::grid,
         [&](PanelModel& m) { EXPECT_EQ(m.selectedDate(), today.addingMonths(1)); }},
        {"alt-shift-right",
         {{Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier}},
         PanelKeyMap::Focus::grid,
         [&](PanelModel& m) { EXPECT_EQ(m.selectedDate(), today.addingMonths(12)); }},
        {"super-j",
         {{Qt::Key_J, Qt::MetaModifier}},
         PanelKeyMap::Focus::grid,
         [&](PanelModel& m) { EXPECT_EQ(m.rowCount(), 7); }},
        {"t after moving",
         {{Qt::Key_Right, none}, {Qt::Key_T, none}},
         PanelKeyMap::Focus::grid,
         [&](PanelModel& m) { EXPECT_EQ(m.selectedDate(), today); }},
        {"p", {{Qt::Key_P, none}}, PanelKeyMap::Focus::grid, [&](PanelModel& m) { EXPECT_TRUE(m.isPinned()); }},
        {"w",
         {{Qt::Key_W, none}},
         PanelKeyMap::Focus::agenda,
         [&](PanelModel& m) { EXPECT_TRUE(m.showsWeekNumbers()); }},
        {"tab to agenda",
         {{Qt::Key_Tab, none}},
         PanelKeyMap::Focus::grid,
         [&](PanelModel& m) {
             EXPECT_EQ(m.focus(), PanelKeyMap::Focus::agenda);
             EXPECT_EQ(m.focusedRowID(), m.focusableRowIDs().front());
         }},
        {"backtab",
         {{Qt::Key_Backtab, Qt::ShiftModifier}},
         PanelKeyMap::Focus::agenda,
         [&](PanelModel& m) { EXPECT_EQ(m.focus(), PanelKeyMap::Focus::grid); }},
        {"agenda down",
         {{Qt::Key_Down, none}, {Qt::Key_Down, none}},
         PanelKeyMap::Focus::agenda,
         [&](PanelModel& m) { EXPECT_EQ(m.focusedRowID(), m.focusableRowIDs()[1]); }},
        {"ctrl-n",
         {{Qt::Key_N, Qt::ControlModifier}},
         PanelKeyMap::Focus::agenda,
         [&](PanelModel&) { EXPECT_EQ(actions.count("new"), 1); }},
        {"ctrl-o",
         {{Qt::Key_O, Qt::ControlModifier}},
         PanelKeyMap::Focus::grid,
         [&](PanelModel&) { EXPECT_EQ(actions.openedDays.back(), today); }},
        {"escape hides",
         {{Qt::Key_Escape, none}},
         PanelKeyMap::Focus::grid,
         [&](PanelModel&) { EXPECT_FALSE(controller->isShown()); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        settings.removeAll();
        main.runUntilIdle();
        model->select(today);
        actions.calls.clear();
        controller->show();
        model->setFocus(row.focus);
        for (const auto& [k, modifiers] : row.keys)
            key(k, modifiers);
        row.check(*model);
        controller->hide();
    }
}

TEST_F(PanelControllerTest, EscapeCascadeAndUndo)
{
    controller->setQuickEntry(&actions);
    actions.quickEntryText = true;
    controller->show();
    model->setTravelOffsetMinutes(90);
    key(Qt::Key_Escape);
    EXPECT_EQ(actions.count("clear quick entry"), 1);
    EXPECT_EQ(model->travelOffsetMinutes(), 90);
    key(Qt::Key_Escape);
    EXPECT_EQ(model->travelOffsetMinutes(), 0);
    EXPECT_TRUE(controller->isShown());

    key(Qt::Key_Z, Qt::ControlModifier); // nothing to undo: a beep
    EXPECT_EQ(actions.count("undo"), 0);
    undo.registerUndo([] {});
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(actions.count("undo"), 1);

    key(Qt::Key_Escape);
    EXPECT_FALSE(controller->isShown());
}

// The quick-entry field is a stop for Tab and Return only while it can take
// text. Without calendar access (denied, not asked) its field is disabled;
// without a quick-entry view there is none. Tab from the grid, with no agenda
// rows and no time zones to reach, comes back to the grid, Return stays
// there, and the grid's keys go on moving the day.
TEST_F(PanelControllerTest, TabAndReturnStopAtTheQuickEntryFieldOnlyWhenItTakesText)
{
    struct Case {
        const char* name;
        SampleMode mode;
        bool withField;
    };
    for (const Case c : {Case{"denied", SampleMode::denied, true}, Case{"not asked", SampleMode::notasked, true},
                         Case{"no quick-entry view", SampleMode::full, false}}) {
        SCOPED_TRACE(c.name);
        controller.reset();
        model.reset();
        settings.removeAll();
        // With access the agenda would be the stop after the grid: none here.
        settings.setInt(PanelSettings::Key::agendaDays, 0);
        source = std::make_unique<SampleDataSource>(c.mode, calendar, items, SampleDataSource::sampleDetails(items));
        model = std::make_unique<PanelModel>(PanelModel::Dependencies{
            .dataSource = *source, .settings = settings, .main = main, .clock = clockNow, .calendar = calendar});
        controller = makeController(true);
        controller->setActions(actions);
        controller->setCommands(actions);
        if (c.withField)
            controller->setQuickEntry(&actions);
        actions.calls.clear();
        main.runUntilIdle();
        controller->show();
        ASSERT_EQ(model->focus(), PanelKeyMap::Focus::grid);

        key(Qt::Key_Tab);
        EXPECT_EQ(model->focus(), PanelKeyMap::Focus::grid);
        key(Qt::Key_Right);
        key(Qt::Key_Right);
        EXPECT_EQ(model->selectedDate(), today.addingDays(2));

        key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(model->focus(), PanelKeyMap::Focus::grid);
        key(Qt::Key_Return);
        EXPECT_EQ(model->focus(), PanelKeyMap::Focus::grid);
        key(Qt::Key_L);
        EXPECT_EQ(model->selectedDate(), today.addingDays(3));
        EXPECT_EQ(actions.count("focus quick entry"), 0);
        EXPECT_TRUE(controller->isShown());
        controller->hide();
    }
}

TEST_F(PanelControllerTest, RepeatCountLapsesAfterThreeSeconds)
{
    controller->show();
    key(Qt::Key_3);
    main.advance(3.1);
    key(Qt::Key_Right);
    EXPECT_EQ(model->selectedDate(), today.addingDays(1));
}

TEST_F(PanelControllerTest, MenusPerItemKind)
{
    const auto day = controller->dayMenu(today);
    ASSERT_EQ(day->actions().size(), 3);
    EXPECT_TRUE(day->actions()[0]->text().startsWith("New event on "));
    EXPECT_TRUE(day->actions()[0]->text().endsWith(QString::fromUtf8("…")));
    EXPECT_EQ(day->actions()[1]->text(), "Open in Calendar");
    EXPECT_EQ(day->actions()[2]->text(), "Copy date");

    const auto standup = controller->rowMenu(rowOf("sample-standup"));
    const auto standupEntries = entries(*standup);
    ASSERT_EQ(standupEntries.size(), 10u);
    EXPECT_EQ(standupEntries[5].first, "Accept");
    EXPECT_TRUE(standup->actions()[5]->isChecked());
    EXPECT_EQ(standupEntries[6].first, "Maybe");
    EXPECT_FALSE(standup->actions()[6]->isChecked());

    // Each row's entries, "-" for a separator, with whether each is enabled.
    struct Case {
        std::string row;
        int daysAfterToday; // the day selected to show the row
        std::vector<std::pair<std::string, bool>> entries;
    };
    const Case cases[] = {
        {"sample-lunch",
         0,
         {{"Open", true}, {"Edit…", true}, {"Copy", true}, {"Open in Calendar", true}, {"-", true}, {"Delete…", true}}},
        {"sample-call",
         0,
         {{"Open", true},
          {"Edit…", true},
          {"Join meeting", true},
          {"Copy", true},
          {"Copy meeting link", true},
          {"Open in Calendar", true},
          {"-", true},
          {"Delete…", true}}},
        {"sample-reminder-open",
         0,
         {{"Open", true},
          {"Edit…", true},
          {"Copy", true},
          {"Open in Calendar", true},
          {"-", true},
          {"Mark as completed", true},
          {"-", true},
          {"Delete…", true}}},
        // A read-only calendar: no editing, no deleting.
        {"sample-holiday",
         2,
         {{"Open", true},
          {"Edit…", false},
          {"Copy", true},
          {"Open in Calendar", true},
          {"-", true},
          {"Delete…", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        model->select(today.addingDays(c.daysAfterToday));
        EXPECT_EQ(entries(*controller->rowMenu(rowOf(c.row))), c.entries);
    }

    for (const auto& row : model->agendaRows()) {
        if (!row.item()) {
            EXPECT_EQ(controller->rowMenu(row), nullptr);
        }
    }
}

TEST_F(PanelControllerTest, DeletingAndEditingReadOnlyItemsBeepsInsteadOfActing)
{
    model->select(today.addingDays(2));
    const AgendaRow holiday = rowOf("sample-holiday");
    controller->deleteItem(*holiday.item(), holiday);
    controller->edit(*holiday.item());
    EXPECT_EQ(actions.count("delete"), 0);
    EXPECT_EQ(actions.count("edit"), 0);

    model->select(today);
    const AgendaRow lunch = rowOf("sample-lunch");
    controller->deleteItem(*lunch.item(), lunch);
    EXPECT_EQ(actions.count("delete"), 1);

    // A repeating item opens its detail on the delete choice.
    actions.recurring = true;
    controller->setViews(&views);
    controller->deleteItem(*lunch.item(), lunch);
    EXPECT_EQ(views.detailRequests, std::vector<bool>{true});
    EXPECT_EQ(actions.count("delete"), 1);
    EXPECT_EQ(model->focusedRowID(), lunch.id());
}

TEST_F(PanelControllerTest, JoinNextMeetingFromTenMinutesBefore)
{
    controller->show();
    model->togglePin();
    controller->joinNextMeeting(); // 09:55, the call starts at 10:00
    EXPECT_EQ(actions.joined, std::vector<std::string>{"https://meet.example.com/abc"});
    EXPECT_TRUE(controller->isShown()) << "pinned";
    model->togglePin();
    controller->joinNextMeeting();
    EXPECT_FALSE(controller->isShown());

    main.advance(40.0 * 60); // 10:35: the call has ended
    model->refreshClock();
    controller->show();
    controller->joinNextMeeting();
    EXPECT_EQ(actions.joined.size(), 2u);
}

TEST_F(PanelControllerTest, PlacementFrames)
{
    const int width = static_cast<int>(model->metrics().panelWidth());
    // Tray in the top bar of the first screen.
    QRect top = controller->placement().targetFrame(QRect(1000, 2, 24, 24));
    EXPECT_EQ(top.y(), 28 + 6);
    EXPECT_EQ(top.x() + top.width() / 2, 1012);
    EXPECT_EQ(top.width(), width);
    // Near the right edge: kept 8 inside.
    QRect right = controller->placement().targetFrame(QRect(1890, 2, 24, 24));
    EXPECT_EQ(right.x() + right.width(), 1920 - 8);
    // Tray at the bottom of the second screen: above the bottom panel.
    QRect bottom = controller->placement().targetFrame(QRect(3000, 1048, 24, 24));
    EXPECT_EQ(bottom.y() + bottom.height(), 1040 - 6);
    EXPECT_GE(bottom.x(), 1920);
    EXPECT_EQ(model->availableHeight(), 1040.0);
    // No geometry: the pointer's screen, top right.
    pointer = Point{2500, 500};
    QRect fallback = controller->placement().targetFrame(std::nullopt);
    EXPECT_EQ(fallback.x() + fallback.width(), 3840 - 8);
    EXPECT_EQ(fallback.y(), 8);
}

// A change of a screen's resolution or usable area re-places the open panel
// at once (here the first screen's top bar grows from 28 to 48 high); a
// hidden panel stays as it is.
TEST_F(PanelControllerTest, AScreensGeometryOrUsableAreaChangeReplacesTheOpenPanel)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    controller->show(QRect(1000, 2, 24, 24));
    ASSERT_EQ(controller->panel().geometry().y(), 28 + 6);

    screens[0].available = {0, 48, 1920, 1032};
    emit screen->availableGeometryChanged(QRect(0, 48, 1920, 1032));
    EXPECT_EQ(controller->panel().geometry().y(), 48 + 6);

    screens[0] = {{0, 0, 1280, 720}, {0, 28, 1280, 692}};
    emit screen->geometryChanged(QRect(0, 0, 1280, 720));
    EXPECT_EQ(controller->panel().geometry().y(), 28 + 6);
    EXPECT_LE(controller->panel().geometry().right(), 1280 - 8);

    controller->hide();
    const QRect hidden = controller->panel().geometry();
    screens[0].available = {0, 60, 1280, 660};
    emit screen->availableGeometryChanged(QRect(0, 60, 1280, 660));
    EXPECT_EQ(controller->panel().geometry(), hidden);
}

// The tray tells its place only with a click: when the bar that holds it
// moves (the desktop's panel moved from the top of the screen to its bottom)
// or grows with its screen (xrandr 1024x700 to 1280x800, the panel along the
// bottom), the open panel is placed again where the tray is now, above a
// tray at the bottom, and not left at the old place or mid-screen.
TEST_F(PanelControllerTest, TheOpenPanelFollowsTheTraysBarWhenTheBarOrTheScreenChanges)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const int width = static_cast<int>(model->metrics().panelWidth());
    screens = {{{0, 0, 1024, 700}, {0, 28, 1024, 672}}};
    bars = {WindowPlacer::Bar{7, {0, 0, 1024, 28}}};
    // A click on the tray: the host gives the pointer's place.
    controller->show(QRect(1000, 10, 1, 1));
    QRect frame = controller->panel().geometry();
    ASSERT_EQ(frame.top(), 28 + 6);
    ASSERT_EQ(frame.right(), 1024 - 8 - 1);

    // The desktop's panel moves to the bottom: the work area moves up.
    bars = {WindowPlacer::Bar{7, {0, 672, 1024, 28}}};
    screens = {{{0, 0, 1024, 700}, {0, 0, 1024, 672}}};
    emit screen->availableGeometryChanged(QRect(0, 0, 1024, 672));
    frame = controller->panel().geometry();
    EXPECT_EQ(frame.bottom() + 1, 672 - 6) << "above the tray at the bottom";
    EXPECT_EQ(frame.right(), 1024 - 8 - 1);
    EXPECT_TRUE(controller->placement().opensAbove());

    // The screen grows; the panel along its bottom grows with it, the tray
    // at its right end.
    bars = {WindowPlacer::Bar{7, {0, 772, 1280, 28}}};
    screens = {{{0, 0, 1280, 800}, {0, 0, 1280, 772}}};
    emit screen->geometryChanged(QRect(0, 0, 1280, 800));
    frame = controller->panel().geometry();
    EXPECT_EQ(frame.bottom() + 1, 772 - 6);
    EXPECT_EQ(frame.right(), 1280 - 8 - 1) << "under the tray at the right end, not mid-screen";
    EXPECT_EQ(frame.width(), width);
    ASSERT_TRUE(controller->placement().anchor());
    EXPECT_EQ(controller->placement().anchor()->x(), 1256);

    // Back to the top: below the tray again.
    bars = {WindowPlacer::Bar{7, {0, 0, 1280, 28}}};
    screens = {{{0, 0, 1280, 800}, {0, 28, 1280, 772}}};
    emit screen->availableGeometryChanged(QRect(0, 28, 1280, 772));
    frame = controller->panel().geometry();
    EXPECT_EQ(frame.top(), 28 + 6);
    EXPECT_FALSE(controller->placement().opensAbove());
    controller->hide();
}

// With motion the panel opens growing from its top edge: from 98 % of its
// size, top edge and centre kept, to its frame over 0.12 s; with reduced
// motion it takes its frame at once.
TEST_F(PanelControllerTest, OpensWithASmallScaleFromTheTopEdge)
{
    test::ManualAnimationClock animations;
    controller->show(QRect(1000, 2, 24, 24));
    const QRect frame = controller->panel().geometry();
    EXPECT_EQ(controller->placement().opening(), nullptr) << "reduced motion";
    controller->hide();

    controller.reset();
    controller = makeController(false);
    controller->show(QRect(1000, 2, 24, 24));
    QPropertyAnimation* opening = controller->placement().opening();
    ASSERT_NE(opening, nullptr);
    EXPECT_EQ(opening->targetObject(), &controller->placement());
    EXPECT_EQ(opening->propertyName(), QByteArray("frame"));
    EXPECT_EQ(opening->duration(), 120);
    EXPECT_EQ(opening->endValue().toRect(), frame);
    const QRect from = opening->startValue().toRect();
    EXPECT_EQ(from.top(), frame.top());
    EXPECT_NEAR(from.center().x(), frame.center().x(), 1);
    EXPECT_EQ(from.width(), static_cast<int>(std::lround(frame.width() * 0.98)));
    EXPECT_EQ(from.height(), static_cast<int>(std::lround(frame.height() * 0.98)));
    EXPECT_EQ(controller->panel().geometry(), from) << "starts small";

    // A new frame meanwhile (the content grew) ends the growth where it is,
    // and the window moves on from there to the new height.
    model->setRowCount(10);
    main.runUntilIdle();
    EXPECT_EQ(controller->placement().opening(), nullptr);
    EXPECT_EQ(controller->panel().geometry(), from);
    animations.advance(PanelWindowPlacement::heightChangeMilliseconds);
    EXPECT_EQ(controller->panel().geometry().top(), frame.top());
    EXPECT_GT(controller->panel().geometry().height(), frame.height());
    controller->hide();
    animations.advance(1000); // the fade is over
}

TEST_F(PanelControllerTest, PlacementAndHeightLinesOfTheDebugLog)
{
    Log::setEnabled(true);
    test::StderrCapture capture;
    controller->show(QRect(1000, 2, 24, 24));
    const QRect before = controller->panel().geometry();
    model->setRowCount(10);
    main.runUntilIdle();
    const std::string log = capture.text();
    Log::setEnabled(false);
    const std::regex placed(
        R"(panel anchor \(1000\.0, 2\.0, 24\.0, 24\.0\), visible \(0\.0, 28\.0, 1920\.0, 1052\.0\), )"
        R"(plan HeightPlan\(fixedHeight: \d+\.\d+, agendaContentHeight: \d+\.\d+, )"
        R"(agendaHeight: \d+\.\d+, totalHeight: (\d+\.\d+), agendaScrolls: false\)\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(log, match, placed)) << log;
    EXPECT_EQ(std::stod(match[1]), double(before.height()));
    const double grown = model->heightPlan(model->availableHeight()).totalHeight;
    EXPECT_NE(log.find("panel height " + Log::text(double(before.height())) + " to " + Log::text(grown) + "\n"),
              std::string::npos)
        << log;
}

TEST_F(PanelControllerTest, HeightFollowsTheContentKeepingTheTopEdge)
{
    controller->show(QRect(1000, 2, 24, 24));
    const QRect before = controller->panel().geometry();
    model->setRowCount(10);
    main.runUntilIdle();
    const QRect after = controller->panel().geometry();
    EXPECT_EQ(after.y(), before.y());
    EXPECT_GT(after.height(), before.height());
    EXPECT_EQ(after.center().x(), before.center().x());
}

// A change of the content's height while the panel shows moves the window
// to its new height over 0.12 s, slowly at first, fast in the middle and
// slowly again at the end, keeping the edge that faces the tray: the top
// edge under a tray at the top of the screen, the bottom edge over a tray at
// the bottom. With reduced motion the window takes its height at once.
TEST_F(PanelControllerTest, AHeightChangeMovesOverATenthOfASecondKeepingTheEdgeByTheTray)
{
    test::ManualAnimationClock clock;
    struct Case {
        const char* name;
        QRect tray;
        bool reduced;
    };
    for (const Case& c : {Case{"tray at the top", QRect(1000, 2, 24, 24), false},
                          Case{"tray at the bottom", QRect(3000, 1048, 24, 24), false},
                          Case{"tray at the top, reduced motion", QRect(1000, 2, 24, 24), true}}) {
        SCOPED_TRACE(c.name);
        const bool trayAtTop = c.tray.top() < 540;
        controller.reset();
        controller = makeController(c.reduced);
        model->setRowCount(6);
        controller->show(c.tray);
        main.runUntilIdle();
        clock.advance(1000); // the opening is over
        const QRect before = controller->panel().geometry();

        model->setRowCount(10);
        main.runUntilIdle();
        const int planned = static_cast<int>(std::lround(model->heightPlan(model->availableHeight()).totalHeight));
        ASSERT_GT(planned, before.height() + 40);
        std::vector<QRect> frames;
        for (const int step : {0, 30, 30, 30, 30}) {
            clock.advance(step);
            frames.push_back(controller->panel().geometry());
        }
        const int grown = planned - before.height();
        for (const QRect& frame : frames) {
            EXPECT_EQ(frame.width(), before.width());
            EXPECT_EQ(frame.center().x(), before.center().x());
            // The edge by the tray stays.
            EXPECT_EQ(trayAtTop ? frame.top() : frame.bottom(), trayAtTop ? before.top() : before.bottom());
        }
        if (c.reduced) {
            EXPECT_EQ(frames.front().height(), planned) << "at once";
            continue;
        }
        EXPECT_EQ(frames[0].height(), before.height()) << "starts where it was";
        // A quarter of the time: an eighth of the way (easing in); half the
        // time: half the way; three quarters: seven eighths (easing out).
        EXPECT_NEAR(frames[1].height() - before.height(), grown / 8.0, 2.0);
        EXPECT_NEAR(frames[2].height() - before.height(), grown / 2.0, 2.0);
        EXPECT_NEAR(frames[3].height() - before.height(), grown * 7 / 8.0, 2.0);
        EXPECT_LT(frames[3].height(), planned);
        EXPECT_EQ(frames[4].height(), planned) << "after 0.12 s";

        // A second change while the window moves measures from where it goes.
        model->setRowCount(6);
        main.runUntilIdle();
        clock.advance(60);
        model->setRowCount(10);
        main.runUntilIdle();
        clock.advance(200);
        EXPECT_EQ(controller->panel().geometry().height(), planned);
        controller->hide();
        clock.advance(1000); // the fade is over
    }
    controller->hide();
    model->setRowCount(6);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
