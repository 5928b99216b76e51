#include "support/QtTestApplication.h"
#include "support/StandInSystemStore.h"
#include "support/StderrCapture.h"

#include "EventService/Store/InMemoryEventStore.h"
#include "Platform/Log.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/App/AppDelegate.h"
#include "Vantrel/App/WelcomeController.h"
#include "Vantrel/Composer/ComposerForm.h"
#include "Vantrel/Composer/QuickEntryField.h"
#include "Vantrel/Integration/EditingCoordinator.h"
#include "Vantrel/Integration/EventComposerStore.h"
#include "Vantrel/MenuBar/StatusItemController.h"
#include "Vantrel/MenuBar/TrayItem.h"
#include "Vantrel/Panel/Model/PanelModel.h"
#include "Vantrel/Panel/PanelController.h"
#include "Vantrel/Settings/SettingsWindowController.h"
#include "Vantrel/Shell/AppSettings.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include <stdlib.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

using test::processEventsUntil;

class AppDelegateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::unsetenv("VANTREL_SAMPLE");
        ::unsetenv("VANTREL_DEBUG");
        AppSettings::registerDefaults(settings_);
        settings_.setBool(AppSettings::hasSeenWelcome, true);
        // No network in tests: a feed address that never starts a check.
        settings_.setString(UpdateController::feedKey, "http://127.0.0.1:9/none");
        Log::setEnabled(true);
    }
    void TearDown() override { Log::setEnabled(false); }

    // Over a system store with full access; in the sample mode named, when
    // one is, with the sample settings in `settingsDirectory`.
    std::unique_ptr<AppDelegate> make(LaunchOptions options = {}, const char* sampleMode = nullptr,
                                      const std::string& settingsDirectory = "/nonexistent")
    {
        AppDelegate::Environment environment{
            settings_, settingsDirectory, testsupport::standInSystemStore(), {}, testsupport::standInCalendarApp()};
        if (sampleMode != nullptr)
            ::setenv("VANTREL_SAMPLE", sampleMode, 1);
        auto delegate = std::make_unique<AppDelegate>(options, environment);
        ::unsetenv("VANTREL_SAMPLE");
        return delegate;
    }

    MemorySettingsStore settings_;
};

// A delegate made without a seam that reaches the user's data (their
// calendar service, their calendar application) does not start: the
// application and its tests pass each one, and one forgotten is named.
TEST_F(AppDelegateTest, AnEnvironmentWithoutASeamToTheUsersDataIsRefusedByName)
{
    struct Case {
        const char* forgotten;
        AppDelegate::Environment environment;
    };
    const Case cases[] = {
        {"makeSystemStore", {settings_, "/nonexistent", {}, {}, testsupport::standInCalendarApp()}},
        {"openDay", {settings_, "/nonexistent", testsupport::standInSystemStore(), {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.forgotten);
        try {
            AppDelegate delegate(LaunchOptions{}, c.environment);
            ADD_FAILURE() << "made without " << c.forgotten;
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find(std::string("has no ") + c.forgotten + ":"), std::string::npos)
                << error.what();
        }
    }
}

// Until the first snapshot, the composer store answers reminder access from
// the store behind the service: in sample mode the sample store's (full
// access in every mode), not the system's, here denied.
TEST_F(AppDelegateTest, InSampleModeTheComposerStoresFirstReminderAccessIsTheSampleStores)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    for (const char* mode : {"full", "notasked", "denied"}) {
        SCOPED_TRACE(mode);
        AppDelegate::Environment environment{settings_,
                                             directory.path().toStdString(),
                                             testsupport::standInSystemStore(EventSnapshot::AccessState::denied),
                                             {},
                                             testsupport::standInCalendarApp()};
        ::setenv("VANTREL_SAMPLE", mode, 1);
        auto delegate = std::make_unique<AppDelegate>(LaunchOptions{}, environment);
        ::unsetenv("VANTREL_SAMPLE");
        delegate->finishLaunching();
        ASSERT_NE(delegate->composerStore(), nullptr);
        ASSERT_TRUE(delegate->eventModel().snapshot()->isPlaceholder());
        EXPECT_EQ(delegate->composerStore()->reminderAccess(), ComposerReminderAccess::granted);
        delegate->willTerminate();
    }
}

TEST_F(AppDelegateTest, UrlCommandsBeforeLaunchRunAfterItInArrivalOrder)
{
    settings_.setBool(AppSettings::allowURLCommands, true);
    auto delegate = make();
    test::StderrCapture capture;
    delegate->openUrls({"vantrel://date/2025-03-14"});
    delegate->openUrls({"vantrel://nope", "vantrel://date/2025-03-15"});
    EXPECT_EQ(capture.text().find("url "), std::string::npos) << "nothing runs before launch";
    delegate->finishLaunching();
    const std::string text = capture.text();
    const auto first = text.find("url date 2025-03-14 selected 2025-03-14");
    const auto second = text.find("url vantrel://nope: unknown command");
    const auto third = text.find("url date 2025-03-15 selected 2025-03-15");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    ASSERT_NE(third, std::string::npos) << text;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

TEST_F(AppDelegateTest, WithoutTheSettingUrlCommandsAreIgnoredWithOneLine)
{
    auto delegate = make();
    delegate->finishLaunching();
    test::StderrCapture capture;
    delegate->openUrls({"vantrel://show", "vantrel://date/2025-03-14"});
    EXPECT_EQ(capture.text(), "url ignored: allowURLCommands is off\n");
}

TEST_F(AppDelegateTest, LaunchNamesTheAccessState)
{
    test::StderrCapture capture;
    auto delegate = make();
    delegate->finishLaunching();
    EXPECT_TRUE(
        processEventsUntil([&] { return capture.text().find("started; calendar access ") != std::string::npos; }));
    const std::string text = capture.text();
    EXPECT_EQ(text.find("shell only"), std::string::npos) << text;
    EXPECT_NE(text.find("started; calendar access granted\n"), std::string::npos) << text;
    EXPECT_NE(text.find("updater did not start: feed address http://127.0.0.1:9/none is not https\n"),
              std::string::npos);
}

// Sample mode shows the sample store's data, but calendar access is the
// system's: a write-only sample store does not make access read as denied.
TEST_F(AppDelegateTest, InSampleModeLaunchNamesTheSystemsAccessState)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    test::StderrCapture capture;
    auto delegate = make({}, "writeonly", directory.path().toStdString());
    ASSERT_TRUE(delegate->sampleMode().has_value());
    delegate->finishLaunching();
    EXPECT_TRUE(
        processEventsUntil([&] { return capture.text().find("started; calendar access ") != std::string::npos; }));
    const std::string text = capture.text();
    EXPECT_NE(text.find("event service: sample store (writeonly)"), std::string::npos) << text;
    EXPECT_NE(text.find("started; calendar access granted\n"), std::string::npos) << text;
    delegate->willTerminate();
}

// Until the first snapshot the panel shows the sample store's access, not
// the system's (which calendar access reads, here granted).
TEST_F(AppDelegateTest, InSampleModeThePanelStandsInWithTheSampleStoresAccess)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    auto delegate = make({}, "denied", directory.path().toStdString());
    ASSERT_TRUE(processEventsUntil([&] { return delegate->calendarAccess().hasRead(); }));
    EXPECT_EQ(delegate->calendarAccess().state(), CalendarAccess::State::granted);
    delegate->finishLaunching();
    EXPECT_EQ(delegate->panel()->model().accessState(), PanelAccessState::denied);
    delegate->willTerminate();
}

// The composer's "Open Online Accounts" opens them as the Calendars tab
// does; on a desktop without them, the Calendars tab itself.
TEST_F(AppDelegateTest, TheComposersAccessButtonOpensOnlineAccountsOrTheCalendarsTab)
{
    QTemporaryDir emptyPath;
    ASSERT_TRUE(emptyPath.isValid());
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    auto delegate = make();
    delegate->finishLaunching();
    ASSERT_NE(delegate->editing(), nullptr);
    ::setenv("PATH", emptyPath.path().toUtf8().constData(), 1); // no gnome-control-center
    delegate->editing()->openAccessSettings();
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_NE(delegate->settingsWindow(), nullptr);
    EXPECT_EQ(delegate->settingsWindow()->window().selected(), SettingsTab::calendars);
}

// A meeting or a release-notes page that nothing on the desktop opens is
// told in a toast, as other failures are, instead of nothing at all.
TEST_F(AppDelegateTest, ALinkNothingCanOpenIsToldInAToast)
{
    auto delegate = make();
    delegate->finishLaunching();
    ASSERT_NE(delegate->panel(), nullptr);
    MeetingLink link;
    link.url = "ftp://files.example.com/meeting";
    delegate->panel()->actions().openMeeting(link);
    ASSERT_NE(delegate->toast().window(), nullptr);
    EXPECT_TRUE(delegate->toast().isVisible());
    EXPECT_EQ(delegate->toast().window()->text(), "No application can open this meeting link.");

    // No application registers this scheme: GIO answers that nothing opens it.
    ASSERT_NE(delegate->updates().host(), nullptr);
    delegate->updates().host()->openLink(QUrl(QStringLiteral("x-vantrel-nothing:release-notes")));
    EXPECT_TRUE(processEventsUntil(
        [&] { return delegate->toast().window()->text() == "No application can open the release notes."; }));
}

// Denied access means the calendar service cannot be reached: the composer
// then offers no save that cannot happen (it said "None of your calendars can
// be edited here." after Save).
TEST_F(AppDelegateTest, WhileTheCalendarServiceIsAwayTheComposerOffersNoSave)
{
    AppDelegate::Environment environment{settings_,
                                         "/nonexistent",
                                         testsupport::standInSystemStore(EventSnapshot::AccessState::denied),
                                         {},
                                         testsupport::standInCalendarApp()};
    auto delegate = std::make_unique<AppDelegate>(LaunchOptions{}, environment);
    delegate->finishLaunching();
    ASSERT_TRUE(
        processEventsUntil([&] { return delegate->panel()->model().accessState() == PanelAccessState::denied; }));
    QCoreApplication::processEvents(); // the composer hears of it one turn later
    delegate->panel()->actions().newEvent(delegate->panel()->model().selectedDate());
    ASSERT_NE(delegate->composer()->form(), nullptr);
    ComposerForm& form = *delegate->composer()->form();
    QApplication::setActiveWindow(delegate->composer()->window());
    QTest::keyClicks(form.titleField(), "Dentist");
    EXPECT_FALSE(form.saveButton()->isEnabled());
    QTest::keyClick(form.titleField(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.messageLabel()->isVisibleTo(delegate->composer()->window()))
        << form.messageLabel()->text().toStdString();
    EXPECT_TRUE(delegate->composer()->window()->isVisible());
}

TEST_F(AppDelegateTest, TheWelcomeOpensPointFourSecondsAfterAFirstLaunchButNotWithShow)
{
    settings_.setBool(AppSettings::hasSeenWelcome, false);
    {
        LaunchOptions show;
        show.showPanelOnLaunch = true;
        auto delegate = make(show);
        delegate->finishLaunching();
        EXPECT_FALSE(delegate->welcome().isShown());
        EXPECT_EQ(settings_.boolValue(AppSettings::hasSeenWelcome), false);
    }
    auto delegate = make();
    delegate->finishLaunching();
    EXPECT_FALSE(delegate->welcome().isShown());
    EXPECT_TRUE(processEventsUntil([&] { return delegate->welcome().isShown(); }));
    EXPECT_EQ(settings_.boolValue(AppSettings::hasSeenWelcome), true);
}

// With no tray at all (no StatusNotifierItem watcher, no XEmbed tray) the
// welcome panel does not point at a tray: it says how the calendar opens.
TEST_F(AppDelegateTest, WithoutATrayTheWelcomeSaysHowTheCalendarOpens)
{
    settings_.setBool(AppSettings::allowURLCommands, true);
    auto delegate = make();
    delegate->finishLaunching();
    ASSERT_TRUE(processEventsUntil([&] { return delegate->tray()->hasAnswer(); }));
    ASSERT_EQ(delegate->tray()->host(), TrayItem::Host::none);
    delegate->welcome().show();
    WelcomeView* panel = delegate->welcome().panel();
    ASSERT_NE(panel, nullptr);
    QStringList texts;
    for (const QLabel* label : panel->findChildren<QLabel*>()) {
        if (label->isVisibleTo(panel))
            texts << label->text();
    }
    // (Word joiners keep the command on one line.)
    const std::string all = texts.join(QLatin1Char('\n')).remove(QChar(0x2060)).toStdString();
    EXPECT_EQ(all.find("tray"), std::string::npos) << all;
    EXPECT_NE(all.find("vantrel://show"), std::string::npos) << all;
}

TEST_F(AppDelegateTest, LaunchBuildsThePanelAndTheMenuBarItemAndTogglingShowsAndHidesThePanel)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    ::setenv("VANTREL_SAMPLE", "full", 1);
    AppDelegate::Environment environment{settings_,
                                         directory.path().toStdString(),
                                         testsupport::standInSystemStore(),
                                         {},
                                         testsupport::standInCalendarApp()};
    auto delegate = std::make_unique<AppDelegate>(LaunchOptions{}, environment);
    ::unsetenv("VANTREL_SAMPLE");
    ASSERT_TRUE(delegate->sampleMode().has_value());
    EXPECT_EQ(delegate->panel(), nullptr);
    EXPECT_EQ(delegate->statusItem(), nullptr);

    delegate->finishLaunching();
    ASSERT_NE(delegate->panel(), nullptr);
    ASSERT_NE(delegate->statusItem(), nullptr);
    PanelController& panel = *delegate->panel();
    EXPECT_FALSE(panel.isShown());

    delegate->togglePanel();
    EXPECT_TRUE(processEventsUntil([&] { return panel.isShown() && panel.panel().isVisible(); }));
    // The sample store's events reach the panel's agenda.
    EXPECT_TRUE(processEventsUntil([&] { return !panel.model().agendaRows().empty(); }));
    if (const char* pictures = std::getenv("VANTREL_PANEL_PICTURES"))
        panel.panel().grab().save(QString::fromUtf8(pictures) + "/delegate-panel.png");

    delegate->togglePanel();
    EXPECT_TRUE(processEventsUntil([&] { return !panel.isShown(); }));
    delegate->willTerminate();
}

TEST_F(AppDelegateTest, ShowOpensThePanelAfterLaunchAndHideAfterClosesItAgain)
{
    LaunchOptions options;
    options.showPanelOnLaunch = true;
    options.hideAfterSeconds = 0.0;
    auto delegate = make(options);
    delegate->finishLaunching();
    ASSERT_NE(delegate->panel(), nullptr);
    EXPECT_FALSE(delegate->panel()->isShown()) << "the panel waits for the event loop";
    bool shown = false;
    QObject::connect(delegate->panel(), &PanelController::didShow, [&] { shown = true; });
    EXPECT_TRUE(processEventsUntil([&] { return shown; }));
    EXPECT_TRUE(processEventsUntil([&] { return !delegate->panel()->isShown(); }));
}

// Deleting from the panel goes through the event service (reminders) or the
// composer store (events), with its undo on the application's one stack;
// answering an invitation opens the day in the calendar application.
TEST_F(AppDelegateTest, PanelDeletesWithUndoAndRespondOpensTheDay)
{
    const PlatformCalendar calendar = PlatformCalendar::current();
    const DayDate today = DayDate::containing(
        std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()), calendar);
    const auto store = std::make_shared<InMemoryEventStore>(
        calendar, EventSnapshot::AccessState::fullAccess, EventSnapshot::AccessState::fullAccess,
        std::vector<CalendarInfo>{CalendarInfo{"work", "Work", RGBAColor::neutral, "On This Computer",
                                               CalendarInfo::SourceKind::local, true, false},
                                  CalendarInfo{"todo", "To do", RGBAColor::neutral, "On This Computer",
                                               CalendarInfo::SourceKind::local, true, true}});
    EventRecord standup;
    standup.calendarIdentifier = "work";
    standup.title = "Stand-up";
    standup.start = calendar.instant(today.year(), today.month(), today.day(), 10, 0).value();
    standup.end = calendar.instant(today.year(), today.month(), today.day(), 10, 15).value();
    standup.recurrenceRule = RecurrenceRule{.frequency = RecurrenceRule::Frequency::daily};
    store->seedEvent(standup);
    ReminderRecord milk;
    milk.calendarIdentifier = "todo";
    milk.title = "Buy milk";
    const std::string milkID = store->seedReminder(milk);

    std::vector<DayDate> opened;
    AppDelegate::Environment environment{
        settings_, "/nonexistent", [store] { return store; }, {}, [&](DayDate day) { opened.push_back(day); }};
    auto delegate = std::make_unique<AppDelegate>(LaunchOptions{}, environment);
    delegate->finishLaunching();
    ASSERT_NE(delegate->panel(), nullptr);
    PanelController& panel = *delegate->panel();
    delegate->togglePanel();
    const auto standupToday = [&]() -> std::optional<DayItem> {
        const auto& byDay = panel.model().itemsByDay();
        const auto found = byDay.find(today);
        if (found == byDay.end() || found->second->empty())
            return std::nullopt;
        return found->second->front();
    };
    ASSERT_TRUE(processEventsUntil([&] { return standupToday().has_value(); }));
    const DayItem occurrence = *standupToday();
    const Instant from = calendar.instant(today.year(), today.month(), today.day(), 0, 0).value();
    const Instant to = from + std::chrono::hours(24 * 3);
    const auto occurrences = [&] { return store->events(from, to, std::nullopt).size(); };
    ASSERT_EQ(occurrences(), 3u);

    // Respond: the day opens in the calendar application; the store stays as it is.
    panel.actions().respond(occurrence, DayItem::ParticipationStatus::accepted);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], today);
    EXPECT_EQ(occurrences(), 3u);

    // One occurrence of a repeating event: only that one goes; undo brings it back.
    UndoManager& undo = delegate->undoManager();
    panel.actions().deleteItem(occurrence, PanelActions::DeleteSpan::thisOnly);
    ASSERT_TRUE(processEventsUntil([&] { return occurrences() == 2u && undo.canUndo(); }));
    EXPECT_EQ(undo.undoActionName(), "Delete Event");
    EXPECT_TRUE(undo.undo());
    EXPECT_TRUE(processEventsUntil([&] { return occurrences() == 3u; }));

    // A reminder ignores the span; its undo is named after the reminder.
    DayItem reminder = occurrence;
    reminder.isReminder = true;
    reminder.sourceIdentifier = milkID;
    reminder.calendarIdentifier = "todo";
    reminder.title = "Buy milk";
    panel.actions().deleteItem(reminder, PanelActions::DeleteSpan::future);
    ASSERT_TRUE(processEventsUntil([&] { return !store->reminderRecord(milkID).has_value(); }));
    ASSERT_TRUE(processEventsUntil([&] { return undo.undoActionName() == "Delete Reminder"; }));
    EXPECT_TRUE(undo.undo());
    EXPECT_TRUE(processEventsUntil([&] {
        const auto ids = store->incompleteReminders({"todo"});
        return std::any_of(ids.begin(), ids.end(), [](const ReminderRecord& r) { return r.title == "Buy milk"; });
    }));

    // A failed delete reaches the user and changes nothing.
    const std::size_t before = occurrences();
    test::StderrCapture capture;
    DayItem missing = occurrence;
    missing.sourceIdentifier = "evt-none";
    panel.actions().deleteItem(missing, std::nullopt);
    EXPECT_TRUE(processEventsUntil([&] { return capture.text().find("write failed: ") != std::string::npos; }));
    EXPECT_EQ(occurrences(), before);
    delegate->togglePanel();
}

// The shortcut and vantrel://show open the panel where the item was last
// seen, not at the top-right fallback.
TEST_F(AppDelegateTest, ThePanelOpenedWithoutAClickGoesWhereTheItemWasLastSeen)
{
    settings_.setBool(AppSettings::allowURLCommands, true);
    auto delegate = make();
    delegate->finishLaunching();
    ASSERT_NE(delegate->panel(), nullptr);
    ASSERT_NE(delegate->tray(), nullptr);
    const QRect area = QGuiApplication::primaryScreen()->geometry();
    const QRect click(area.left() + area.width() / 4, area.top() + 2, 1, 1);
    PanelController& panel = *delegate->panel();
    delegate->tray()->statusNotifier().click(TrayPresenter::Click::primary, click);
    ASSERT_TRUE(processEventsUntil([&] { return panel.isShown(); }));
    const QRect underTheItem = panel.panel().geometry();
    delegate->togglePanel();
    ASSERT_TRUE(processEventsUntil([&] { return !panel.isShown(); }));

    delegate->togglePanel(); // the global shortcut
    ASSERT_TRUE(processEventsUntil([&] { return panel.isShown(); }));
    EXPECT_EQ(panel.panel().geometry(), underTheItem);
    delegate->togglePanel();
    ASSERT_TRUE(processEventsUntil([&] { return !panel.isShown(); }));

    delegate->openUrls({"vantrel://show"});
    ASSERT_TRUE(processEventsUntil([&] { return panel.isShown(); }));
    EXPECT_EQ(panel.panel().geometry(), underTheItem);
    delegate->togglePanel();
}

TEST_F(AppDelegateTest, ATrayClickOpensThePanelUnderTheClickNotAtTheFallback)
{
    auto delegate = make();
    delegate->finishLaunching();
    ASSERT_NE(delegate->panel(), nullptr);
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->geometry();
    // A click a quarter of the way along the top of the screen: the top-right
    // fallback would put the panel against the right edge instead.
    const QRect click(area.left() + area.width() / 4, area.top() + 2, 1, 1);
    delegate->togglePanel(click);
    PanelController& panel = *delegate->panel();
    ASSERT_TRUE(processEventsUntil([&] { return panel.isShown(); }));
    const QRect frame = panel.panel().geometry();
    EXPECT_LE(frame.left(), click.left()) << frame.x() << "," << frame.y() << " " << frame.width();
    EXPECT_GE(frame.right(), click.left());
    EXPECT_GT(frame.top(), click.top());
    delegate->togglePanel();
    EXPECT_TRUE(processEventsUntil([&] { return !panel.isShown(); }));
}

// The main menu's shortcuts, pressed as real keys in every window the
// application opens: Quit (Ctrl+Q) and Close Window (Ctrl+W) everywhere, the
// editing commands in the text fields.
class AppDelegateMenuKeysTest : public AppDelegateTest {
protected:
    void SetUp() override
    {
        AppDelegateTest::SetUp();
        settings_.setBool(AppSettings::allowURLCommands, true);
        delegate_ = make();
        delegate_->finishLaunching();
        // The test counts Quit instead of ending the application.
        for (QAction* command : MainMenu::commands(delegate_->mainMenu())) {
            if (command->text() == QStringLiteral("Quit Vantrel")) {
                QObject::disconnect(command, &QAction::triggered, nullptr, nullptr);
                QObject::connect(command, &QAction::triggered, [this] { ++quits_; });
            }
        }
    }
    void TearDown() override
    {
        delegate_.reset();
        QCoreApplication::processEvents();
        AppDelegateTest::TearDown();
    }

    // Makes the widget's window the active one and gives the widget the focus.
    static void focus(QWidget& widget)
    {
        QApplication::setActiveWindow(widget.window());
        widget.setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
    }

    std::unique_ptr<AppDelegate> delegate_;
    int quits_ = 0;
};

TEST_F(AppDelegateMenuKeysTest, CtrlQQuitsFromEveryWindow)
{
    struct Window {
        std::string name;
        std::function<QWidget*()> open;
    };
    const Window windows[] = {
        {"settings window",
         [&]() -> QWidget* {
             delegate_->openUrls({"vantrel://settings/general"});
             return &delegate_->settingsWindow()->window();
         }},
        {"composer's title field",
         [&]() -> QWidget* {
             delegate_->panel()->actions().newEvent(delegate_->panel()->model().selectedDate());
             return delegate_->composer()->form()->titleField();
         }},
        {"welcome panel",
         [&]() -> QWidget* {
             delegate_->welcome().show();
             return delegate_->welcome().panel()->primaryButton();
         }},
    };
    for (const Window& window : windows) {
        SCOPED_TRACE(window.name);
        QWidget* target = window.open();
        ASSERT_NE(target, nullptr);
        focus(*target);
        const int before = quits_;
        QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(quits_, before + 1);
        target->window()->hide();
        QCoreApplication::processEvents();
    }
}

TEST_F(AppDelegateMenuKeysTest, CtrlWClosesTheWindowButNotThePanel)
{
    delegate_->openUrls({"vantrel://settings/general"});
    QWidget& settings = delegate_->settingsWindow()->window();
    focus(settings);
    QTest::keyClick(&settings, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(settings.isVisible());

    delegate_->panel()->actions().newEvent(delegate_->panel()->model().selectedDate());
    QLineEdit* title = delegate_->composer()->form()->titleField();
    focus(*title);
    QTest::keyClick(title, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(processEventsUntil([&] { return !delegate_->composer()->window(); }));

    delegate_->welcome().show();
    WelcomeView* welcome = delegate_->welcome().panel();
    focus(*welcome);
    QTest::keyClick(welcome, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(delegate_->welcome().isShown());

    // The panel has no close command: only hiding takes it off screen.
    delegate_->togglePanel();
    ASSERT_TRUE(processEventsUntil([&] { return delegate_->panel()->isShown(); }));
    auto* field = delegate_->panel()->panel().findChild<QuickEntryLineEdit*>();
    ASSERT_NE(field, nullptr);
    focus(*field);
    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_TRUE(delegate_->panel()->isShown());
    EXPECT_TRUE(delegate_->panel()->panel().isVisible());
    delegate_->togglePanel();
}

// The editing commands act on the focused text field; in the composer, Undo
// with the focus on a control that has none reaches the composer's own undo
// (the application's undo stack), as before the menu took Ctrl+Z.
TEST_F(AppDelegateMenuKeysTest, EditingKeysActInTheTextFieldsAndUndoReachesTheComposer)
{
    delegate_->panel()->actions().newEvent(delegate_->panel()->model().selectedDate());
    QLineEdit* title = delegate_->composer()->form()->titleField();
    focus(*title);
    QTest::keyClicks(title, QStringLiteral("Dentist"));
    QTest::keyClick(title, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(title->selectedText(), QStringLiteral("Dentist"));

    int undone = 0;
    delegate_->undoManager().registerUndo([&] { ++undone; });
    QPushButton* cancel = delegate_->composer()->form()->cancelButton();
    focus(*cancel);
    ASSERT_EQ(QApplication::focusWidget(), cancel);
    QTest::keyClick(cancel, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undone, 1);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
