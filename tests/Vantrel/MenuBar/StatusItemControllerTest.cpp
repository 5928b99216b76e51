/*
 * Drives a StatusItemController from its inputs to what a tray host would see: settings and event
 * items go in, and a D-Bus client reads back the label, tooltip, pictures and menu. The fixture
 * starts a session bus once, and start() then builds watcher, tray item, settings, controller and
 * client in that order; stop() undoes it. Time is simulated: one hand-advanced clock feeds the
 * wall time, the alarm and the ticker, so timed work runs without waiting. The debug tests also
 * raise real signals and write snapshot files to temporary directories.
 */
#include "Vantrel/MenuBar/StatusItemController.h"

#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Vantrel/MenuBar/TrayItem.h"
#include "Vantrel/Shell/DebugSnapshot.h"
#include "Vantrel/Shell/SettingSwitches.h"
#include "support/PrivateEdsSession.h"
#include "support/QtTestApplication.h"
#include "support/RecordingApplicationCommands.h"
#include "support/TestStatusNotifierWatcher.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <stdlib.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// The call is what counts; the value is not read again here.
const bool withApplication = test::wantApplication(__FILE__);

// Hours may run past 23: utc(24, 0) is the midnight that ends the day. Fractions of a second are
// added separately, because the base is counted in whole seconds.
Instant utc(int hour, int minute, double second = 0)
{
    // 2026-12-14 (a Monday) in UTC.
    return addingSeconds(instantFromWholeSeconds(1'797'206'400 + hour * 3600 + minute * 60), second);
}

// Answers requests from a list the test sets, either inside the call or, when deferred, later and
// in whatever order the test picks.
class ListSource final : public NextEventSource {
public:
    void nextEventItems(Instant, Completion done) override
    {
        ++asked;
        if (deferred)
            pending.push_back(std::move(done));
        else
            done(items);
    }
    std::vector<DayItem> items;
    bool deferred = false;
    // Completions stay here after they are called, so an index is the request's number: the third
    // request is pending[2] even when the others have been answered.
    std::vector<Completion> pending;
    int asked = 0;
};

class StatusItemControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The bus must be up before a test calls start(), because fresh() reads its address from
        // the environment.
        session_ = std::make_unique<PrivateEdsSession>("vantrel-status");
        ASSERT_TRUE(session_->startBus());
        registerDBusTrayTypes();
    }
    static void TearDownTestSuite() { session_.reset(); }

    // Opens a connection under a name not used before. Qt returns the existing connection when a
    // name is already open, so the counter, which never restarts, keeps watcher, item and client
    // apart. The names are kept for stop() to disconnect.
    QDBusConnection fresh(const QString& role)
    {
        static int counter = 0;
        const QString name = role + QString::number(++counter);
        names_.append(name);
        return QDBusConnection::connectToBus(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), name);
    }

    void TearDown() override { stop(); }

    // Ends the item and its bus connections, so that start() can run again.
    void stop()
    {
        // Users go before what they use: the client and the controller first, then the tray, and
        // the connections last. settings_ stays until the next start() replaces it, which works
        // because the controller referring to it is already gone.
        client_.reset();
        controller_.reset();
        tray_.reset();
        watcher_.reset();
        for (const auto& name : names_)
            QDBusConnection::disconnectFromBus(name);
        names_.clear();
    }

    Instant wall() const
    {
        // Wall time is the origin plus the fake clock's reading. start() does not reset that
        // clock, so a second start() with the same origin begins later: after advance(30.0), an
        // origin of 10:00 gives 10:00:30.
        return origin_ + std::chrono::duration_cast<std::chrono::milliseconds>(main_.clock()->now());
    }

    // A debug run with these environment variables, snapshots going to `snapshots`.
    struct DebugRun {
        std::map<std::string, std::string> variables;
        DebugSnapshot* snapshots = nullptr;
    };

    void start(Instant origin, std::optional<DebugRun> debug = std::nullopt)
    {
        // Set first, because the alarm and the controller's clocks go through wall(), which adds
        // to it.
        origin_ = origin;
        watcher_ = std::make_unique<TestStatusNotifierWatcher>(fresh("watcher"));
        ASSERT_TRUE(watcher_->start());
        tray_ = std::make_unique<TrayItem>(fresh("item"), [] { return false; });
        // Registration crosses the bus, so the event loop has to turn until the item has found the
        // watcher.
        ASSERT_TRUE(test::processEventsUntil([&] { return tray_->host() == TrayItem::Host::statusNotifier; }));
        // Reads store_ as it stands, so a test's earlier writes count from the first render.
        // Writes made after start() need main_.runUntilIdle() or settings_->reload().
        settings_ = std::make_unique<MenuBarSettings>(store_, main_);
        const auto zone = PlatformTimeZone::utc();
        // A DebugRun without variables is still a debug run, because the flag below is
        // debug.has_value(), not whether the map holds anything.
        const auto variables = debug ? debug->variables : std::map<std::string, std::string>{};
        // The variables are captured by value, as the controller keeps the lookup after this
        // function's locals are gone. The locale is read from locale_ at each call.
        StatusItemController::Environment environment{
            [this] { return locale_; }, [zone] { return PlatformCalendar::gregorian(zone); }, [zone] { return zone; },
            [variables](std::string_view name) -> std::optional<std::string> {
                if (const auto found = variables.find(std::string(name)); found != variables.end())
                    return found->second;
                return std::nullopt;
            },
            debug.has_value()};
        // Both clocks come from the same fake clock, so wall time and elapsed time cannot drift
        // apart.
        controller_ = std::make_unique<StatusItemController>(StatusItemController::Dependencies{
            *settings_, &source_, *tray_, alarm_, systemEvents_, main_,
            BoundaryTicker::Clocks{[this] { return wall(); }, [this] { return main_.clock()->now(); }}, environment,
            QApplication::font(), Qt::white, debug ? debug->snapshots : nullptr});
        // Finds the item by its service name, so the tray item must already exist.
        client_ = std::make_unique<TrayClient>(fresh("client"), tray_->statusNotifier().serviceName());
    }

    // Moves the fake clock to the instant, waking the item as it goes.
    void runUntil(Instant at) { main_.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(at - wall())); }

    static inline std::unique_ptr<PrivateEdsSession> session_;
    std::string locale_ = "en_US";
    QStringList names_;
    Instant origin_{};
    // The store and the executor stand before settings_, which refers to them: members are
    // destroyed in reverse order, so the settings go first.
    MemorySettingsStore store_;
    ManualExecutor main_;
    SystemEventSource systemEvents_;
    ExecutorWallClockAlarm alarm_{main_, [this] { return wall(); }};
    ListSource source_;
    std::unique_ptr<MenuBarSettings> settings_;
    std::unique_ptr<TestStatusNotifierWatcher> watcher_;
    std::unique_ptr<TrayItem> tray_;
    // Outlives the controller.
    testsupport::RecordingApplicationCommands host_;
    std::unique_ptr<StatusItemController> controller_;
    std::unique_ptr<TrayClient> client_;
};

// A joinable meeting from 10:02:30 to 11:00. The start at half a minute shows how the countdown
// rounds: at 10:00 there are 150 seconds to go, which reads as "in 3m".
DayItem designReview()
{
    DayItem item;
    item.sourceIdentifier = "review";
    item.title = "Design review";
    item.calendarTitle = "Work";
    item.day = *DayDate::make(2026, 12, 14);
    item.start = utc(10, 2, 30);
    item.end = utc(11, 0);
    item.startsToday = item.endsToday = true;
    item.meetingLink =
        MeetingLink{"https://meet.example.org/abc", "meet", "Meet", std::nullopt, MeetingLink::Source::location};
    return item;
}

TEST_F(StatusItemControllerTest, LabelAndToolTipFollowThePlanThroughAMeeting)
{
    store_.setBool("menubar.next.enabled", true);
    source_.items = {designReview()};
    start(utc(10, 0));
    // A thin space separates the camera from the text.
    const QString glyph = TitleComposer::videoGlyph + QStringLiteral("\u2009");

    EXPECT_EQ(client_->label(), glyph + QStringLiteral("Design review in 3m"));
    EXPECT_EQ(client_->toolTip().title, glyph + QStringLiteral("Design review in 3m"));
    EXPECT_EQ(client_->toolTip().description, QStringLiteral("Monday, December 14, 2026"));
    EXPECT_EQ(client_->toolTip().iconPixmap.size(), 2); // the camera beside the tooltip
    // Minutes are rounded up, so "3m" holds until exactly 120 seconds are left, at 10:00:30.
    EXPECT_EQ(controller_->shownPlan()->nextChange, utc(10, 0, 30));
    // The ticker aims 5 ms past the change, so that the new text is already due when it wakes.
    EXPECT_EQ(controller_->ticker().fireDate(), utc(10, 0, 30.005));

    runUntil(utc(10, 20, 10));
    // 39 minutes and 50 seconds are left, rounded up to 40; the text changes at 10:21, when 39
    // remain.
    EXPECT_EQ(client_->label(), glyph + QStringLiteral("Design review \u00B7 40m left"));
    EXPECT_EQ(controller_->shownPlan()->nextChange, utc(10, 21));

    runUntil(utc(10, 59, 20));
    // In the last minute the count gives way to a word, which holds until the end at 11:00.
    EXPECT_EQ(client_->label(), glyph + QStringLiteral("Design review \u00B7 ending"));
    EXPECT_EQ(controller_->shownPlan()->nextChange, utc(11, 0));

    runUntil(utc(11, 0, 1));
    EXPECT_EQ(client_->label(), QString());
    // With the meeting over, the tooltip falls back to the program's name and its camera picture
    // goes too.
    EXPECT_EQ(client_->toolTip().title, QStringLiteral("Vantrel"));
    EXPECT_TRUE(client_->toolTip().iconPixmap.isEmpty());
    EXPECT_EQ(controller_->shownPlan()->cadence, MenuBarTitlePlan::Cadence::none);
    // No text is left to count down, but the date still turns at midnight, so the ticker stays
    // armed for it.
    EXPECT_EQ(controller_->ticker().fireDate(), utc(24, 0, 0.005));
    EXPECT_EQ(controller_->accessibilityTitle(), "Vantrel, Monday December 14 2026");
    // The spoken title reaches the hosts; the item's title stays "Vantrel".
    EXPECT_EQ(client_->item(QStringLiteral("IconAccessibleDesc")).toString(),
              QStringLiteral("Vantrel, Monday December 14 2026"));
    EXPECT_EQ(client_->item(QStringLiteral("Title")).toString(), QStringLiteral("Vantrel"));
}

// The label may be shortened to its width budget, and with the default
// settings a joinable meeting shows only the camera glyph: the tooltip and
// the menu's first entry still say what the item is about.
TEST_F(StatusItemControllerTest, ToolTipAndMenuCarryTheWholeTitle)
{
    // Asks the client anew on each call, so the same helpers serve before and after a change. A
    // menu without entries gives an empty map, whose "visible" reads as false and whose "label"
    // reads as empty.
    const auto titleEntry = [&] {
        const auto children = client_->layout().children;
        return children.isEmpty() ? QVariantMap() : children.front().properties;
    };
    const auto tip = [&] { return client_->toolTip().title.toStdString(); };
    const auto entry = [&] { return titleEntry().value("label").toString().toStdString(); };
    DayItem review = designReview();
    review.title = "Design review with the whole platform team and guests from the Lisbon office";
    source_.items = {review};

    // Defaults: the next event off, the video glyph on.
    start(utc(10, 0));
    EXPECT_EQ(client_->label().toStdString(), TitleComposer::videoGlyph.toStdString());
    EXPECT_EQ(tip(), "Vantrel");
    EXPECT_EQ(client_->toolTip().description, QStringLiteral("Monday, December 14, 2026"));
    EXPECT_EQ(client_->toolTip().iconPixmap.size(), 2); // the camera beside the tooltip
    // The entry gives the event's title, so it is hidden while the next event is switched off.
    EXPECT_FALSE(titleEntry().value("visible").toBool());

    // The next event named, in the narrowest width: the label is cut, the
    // tooltip and the first entry are not.
    store_.setBool("menubar.next.enabled", true);
    store_.setString("menubar.next.width", "compact");
    // Delivers the store's notification without moving the clock, so it is still 10:00 and the
    // countdown still says 3m.
    main_.runUntilIdle();
    const std::string whole =
        (TitleComposer::videoGlyph + QStringLiteral("\u2009")).toStdString() + review.title + " in 3m";
    EXPECT_TRUE(client_->label().contains(QStringLiteral("\u2026"))) << client_->label().toStdString();
    EXPECT_EQ(tip(), whole);
    EXPECT_EQ(entry(), whole);
    EXPECT_TRUE(titleEntry().value("visible").toBool());

    // A clock beside it: the whole title holds every part.
    store_.setString("menubar.clock.pattern", "HH:mm");
    main_.runUntilIdle();
    // The clock comes first, and two spaces part it from the event.
    EXPECT_EQ(tip(), "10:00  " + whole);
    EXPECT_EQ(entry(), "10:00  " + whole);
}

TEST_F(StatusItemControllerTest, BadgePicturesHoldEachSizeAndChangeAtMidnight)
{
    start(utc(23, 59, 0));
    const auto before = client_->pixmaps();
    ASSERT_EQ(before.size(), static_cast<qsizetype>(StatusItemController::iconSizes.size()));
    for (std::size_t i = 0; i < StatusItemController::iconSizes.size(); ++i) {
        EXPECT_EQ(before[static_cast<qsizetype>(i)].height, StatusItemController::iconSizes[i]);
        // A badge may be wider than it is high, but never narrower.
        EXPECT_GE(before[static_cast<qsizetype>(i)].width, StatusItemController::iconSizes[i]);
    }
    // Taken after start(), so that signals sent while the item was set up do not count.
    const int signalsBefore = tray_->statusNotifier().iconSignals();
    runUntil(utc(23, 59, 59));
    EXPECT_EQ(tray_->statusNotifier().iconSignals(), signalsBefore); // date only: no wake-up before midnight
    runUntil(utc(24, 0, 1));
    const auto after = client_->pixmaps();
    ASSERT_EQ(after.size(), before.size());
    // The day number turns from 14 to 15, so the pixels must differ; one size is compared for all.
    EXPECT_NE(after[1].data, before[1].data);
    // Midnight sends one signal for the whole set of sizes, not one for each.
    EXPECT_EQ(tray_->statusNotifier().iconSignals(), signalsBefore + 1);
}

// "Show icon" off leaves only the label, which Plasma's and Xfce's trays do
// not show: there the badge stays, so the item can still be seen and clicked.
TEST_F(StatusItemControllerTest, WithTheIconHiddenTheBadgeStaysWhereTheHostShowsNoLabel)
{
    // The variable belongs to the whole process, so it is put back at the end for the tests that
    // follow.
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    SettingSwitches::write(store_, SettingKey::iconHidden, true);
    store_.setString(MenuBarSettings::clockPatternKey, "HH:mm");
    struct Case {
        const char* desktop;
        bool badge;
    };
    // The variable may list several names parted by colons, so "ubuntu:GNOME" has to count as
    // GNOME. An empty value counts as a host without labels and keeps the badge.
    const Case cases[] = {{"ubuntu:GNOME", false}, {"Unity", false}, {"KDE", true}, {"XFCE", true}, {"", true}};
    start(utc(10, 0));
    for (const auto& c : cases) {
        qputenv("XDG_CURRENT_DESKTOP", c.desktop);
        // Changing an environment variable raises no event, so the controller has to be told to
        // look at the host again.
        controller_->trayHostChanged();
        EXPECT_EQ(!client_->pixmaps().isEmpty(), c.badge) << c.desktop;
        // The label is sent to every host, including those that do not draw it.
        EXPECT_EQ(client_->label(), QStringLiteral("10:00")) << c.desktop;
    }
    qputenv("XDG_CURRENT_DESKTOP", desktop);
}

// The tray's icon shows the day alone; where the host draws the label, the
// month and the weekday the icon leaves out lead it (words the clock already
// shows are not said twice); where it draws none, the label is the title
// alone and the tooltip gives the whole date.
TEST_F(StatusItemControllerTest, WhereTheHostDrawsLabelsTheDateWordsTheIconLeavesOutLeadTheLabel)
{
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP");
    store_.setBool("menubar.icon.showMonth", true);
    store_.setBool("menubar.icon.showWeekday", true);
    store_.setString(MenuBarSettings::clockPatternKey, "HH:mm");
    struct Case {
        const char* desktop;
        const char* pattern;
        const char* label;
        const char* guide;
    };
    // The date words lead with two spaces after them, in the guide as well as in the label. "E
    // HH:mm" already prints "Mon", so only "Dec" leads there. A null guide leaves the guide
    // unchecked for that row.
    const Case cases[] = {
        {"GNOME", "HH:mm", "Mon Dec  10:00", "Mon Dec  23:59"},
        {"GNOME", "", "Mon Dec", "Mon Dec"},
        {"GNOME", "E HH:mm", "Dec  Mon 10:00", nullptr},
        {"XFCE", "HH:mm", "10:00", "23:59"},
        {"XFCE", "", "", ""},
    };
    start(utc(10, 0));
    for (const auto& c : cases) {
        qputenv("XDG_CURRENT_DESKTOP", c.desktop);
        controller_->trayHostChanged();
        store_.setString(MenuBarSettings::clockPatternKey, c.pattern);
        // Takes the new pattern in at once; the executor then delivers the store's own
        // notification, so it does not run into the next case.
        settings_->reload();
        main_.runUntilIdle();
        EXPECT_EQ(client_->label(), QString::fromUtf8(c.label)) << c.desktop << " " << c.pattern;
        if (c.guide) {
            EXPECT_EQ(client_->guide(), QString::fromUtf8(c.guide)) << c.desktop << " " << c.pattern;
        }
        EXPECT_TRUE(client_->toolTip().description.contains("December")) << c.desktop;
    }
    qputenv("XDG_CURRENT_DESKTOP", desktop);
}

// A Thai clock reads the Buddhist year; the spoken title and the tooltip's
// date name the same year as the clock.
TEST_F(StatusItemControllerTest, TheSpokenAndTheTooltipsDateReadInTheClocksCalendar)
{
    // The environment's calendar stays Gregorian, so the Buddhist year follows from this locale
    // alone: 2026 + 543 = 2569.
    locale_ = "th_TH";
    store_.setString(MenuBarSettings::clockPatternKey, "d MMM y HH:mm");
    start(utc(10, 0));
    EXPECT_TRUE(client_->label().contains(QStringLiteral("2569"))) << client_->label().toStdString();
    EXPECT_TRUE(client_->toolTip().description.contains(QStringLiteral("2569")))
        << client_->toolTip().description.toStdString();
    EXPECT_FALSE(client_->toolTip().description.contains(QStringLiteral("2026")));
    EXPECT_NE(controller_->accessibilityTitle().find("2569"), std::string::npos) << controller_->accessibilityTitle();
    EXPECT_EQ(controller_->accessibilityTitle().find("2026"), std::string::npos) << controller_->accessibilityTitle();
}

TEST_F(StatusItemControllerTest, ClockOnlyTitleCarriesTheWidestClockAsGuide)
{
    store_.setString("menubar.clock.pattern", "HH:mm");
    start(utc(10, 0, 12));
    EXPECT_EQ(client_->label(), QStringLiteral("10:00"));
    // The guide is the widest text the pattern can give, not the current time, so it stays the
    // same as the minutes pass.
    EXPECT_EQ(client_->guide(), QStringLiteral("23:59"));
    const int fullRenders = controller_->fullRenderCount();
    // Crosses 10:01, 10:02 and 10:03. The extra half second leaves room for the ticker, which
    // fires just after the boundary.
    runUntil(utc(10, 3, 0.5));
    EXPECT_EQ(client_->label(), QStringLiteral("10:03"));
    EXPECT_EQ(controller_->fullRenderCount(), fullRenders + 3); // one per minute
}

TEST_F(StatusItemControllerTest, SecondsClockReplansOnlyOncePerMinute)
{
    store_.setString("menubar.clock.pattern", "HH:mm:ss");
    start(utc(10, 0, 58.5));
    const int fullRenders = controller_->fullRenderCount();
    const int applies = controller_->applyCount();
    // Stopping at half a second lets the tick for :10 fire but not the one for :11.
    runUntil(utc(10, 1, 10.5)); // 12 ticks: 10:00:59, then 10:01:00 ... 10:01:10
    EXPECT_EQ(client_->label(), QStringLiteral("10:01:10"));
    // Every tick updates the label, but only two of the twelve make a full plan; the other ten
    // build on the minute's plan.
    EXPECT_EQ(controller_->applyCount(), applies + 12);
    // Full plans: the first tick (no minute work yet) and the first of the new minute.
    EXPECT_EQ(controller_->fullRenderCount(), fullRenders + 2);
}

TEST_F(StatusItemControllerTest, ClockChangeAndWakeReplanAtOnce)
{
    start(utc(10, 0));
    // Remembers how many reasons start() left behind, so that only the later ones are compared.
    const auto reasons = controller_->renderReasons().size();
    alarm_.simulateClockChange();
    systemEvents_.notify(SystemEvent::wake);
    main_.runUntilIdle();
    systemEvents_.notify(SystemEvent::day);
    main_.runUntilIdle();
    // The two iterators come from separate calls, so renderReasons() must return a reference to
    // one and the same vector.
    const std::vector<std::string> tail(controller_->renderReasons().begin() + static_cast<long>(reasons),
                                        controller_->renderReasons().end());
    EXPECT_EQ(tail, (std::vector<std::string>{"clockChanged", "wake", "dayChanged"}));
    EXPECT_TRUE(controller_->ticker().fireDate()); // re-armed
}

TEST_F(StatusItemControllerTest, ActivateTogglesAndMenuEntriesReachTheHost)
{
    start(utc(10, 0));
    // Without a host, clicks and menu entries do nothing.
    client_->itemCall(QStringLiteral("Activate"), {1510, 12});
    client_->menuEvent(TrayMenu::quit);

    // Clicks made before a host is set are dropped, not kept: the lists checked below hold only
    // what follows.
    controller_->setHost(&host_);
    client_->itemCall(QStringLiteral("Activate"), {1510, 12});
    client_->itemCall(QStringLiteral("Activate"));
    client_->itemCall(QStringLiteral("SecondaryActivate"), {1490, 988});
    client_->menuEvent(TrayMenu::showCalendar);
    // The click's place goes to the owner (the panel opens under it); hosts
    // that send (0, 0) and menu entries give none.
    EXPECT_EQ(host_.clicks, (std::vector<std::optional<QRect>>{QRect(1510, 12, 1, 1), std::nullopt,
                                                               QRect(1490, 988, 1, 1), std::nullopt}));
    client_->menuEvent(TrayMenu::settings);
    client_->menuEvent(TrayMenu::checkForUpdates);
    client_->menuEvent(TrayMenu::quit);
    // Both Activate calls, SecondaryActivate and the calendar entry all arrive as the same click.
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"click", "click", "click", "click", "settings -",
                                                     "check for updates", "quit"}));

    controller_->setUpdateTitle(QStringLiteral("Update to 1.2\u2026"));
    // The index counts the hidden title entry and the separators: title 0, calendar 1, separator
    // 2, settings 3, separator 4, updates 5.
    EXPECT_EQ(client_->layout().children.at(5).properties.value("label").toString(),
              QStringLiteral("Update to 1.2\u2026"));
}

TEST_F(StatusItemControllerTest, SettingsAndItemsRenderOnlyOnRealChanges)
{
    // Answers are held back, so the test decides which request is answered first.
    source_.deferred = true;
    start(utc(10, 0));
    const auto reasons = [&] { return controller_->renderReasons(); };
    EXPECT_EQ(reasons(), std::vector<std::string>{"start"});

    // "3h" is the stored word for the default window, so the store changes but the decoded values
    // do not.
    store_.setString("menubar.next.window", "3h"); // the same value
    main_.runUntilIdle();
    EXPECT_EQ(reasons().size(), 1u);
    store_.setBool("menubar.next.enabled", true);
    main_.runUntilIdle();
    EXPECT_EQ(reasons().back(), "settings");

    // A newer refresh makes the older answer stale.
    controller_->refreshItems();
    // One request comes from start() and one from refreshItems(); the settings changes asked for
    // none.
    ASSERT_EQ(source_.pending.size(), 2u);
    source_.pending[1]({designReview()});
    EXPECT_EQ(reasons().back(), "events");
    const auto count = reasons().size();
    // This late answer is empty. Were it accepted, it would wipe the meeting that the newer answer
    // brought.
    source_.pending[0]({});
    EXPECT_EQ(reasons().size(), count);
    EXPECT_EQ(controller_->items().size(), 1u);
    controller_->refreshItems();
    source_.pending[2]({designReview()}); // equal items: no render
    EXPECT_EQ(reasons().size(), count);
}

// Gives an empty string when the file cannot be opened.
std::string readFile(const std::filesystem::path& file)
{
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
}

// Passing no new action makes sigaction() only report the current one. An ignored signal counts as
// not handled, just like one left at its default.
bool handlesSignal(int number)
{
    struct sigaction current {};
    ::sigaction(number, nullptr, &current);
    return current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
}

TEST_F(StatusItemControllerTest, OutsideADebugRunNoSignalIsHandled)
{
    // Keeps the current setting of the signal to restore it afterwards. The checks also hold when
    // an earlier debug run has left the signals ignored.
    struct sigaction before {};
    ::sigaction(SIGUSR1, nullptr, &before);
    start(utc(10, 0));
    EXPECT_FALSE(handlesSignal(SIGUSR1));
    EXPECT_FALSE(handlesSignal(SIGUSR2));
    ::sigaction(SIGUSR1, &before, nullptr);
}

TEST_F(StatusItemControllerTest, DebugSignalsClickAndOpenAndCloseTheMenu)
{
    start(utc(10, 0), DebugRun{});
    // By default these signals end the process, so the test must stop here rather than raise one
    // without a handler.
    ASSERT_TRUE(handlesSignal(SIGUSR1));
    ASSERT_TRUE(handlesSignal(SIGUSR2));
    controller_->setHost(&host_);
    const std::vector<std::optional<QRect>>& clicks = host_.clicks;

    ASSERT_EQ(::raise(SIGUSR1), 0);
    EXPECT_TRUE(test::processEventsUntil([&] { return clicks.size() == 1; }));
    // A signal has no place on the screen, so the click comes without one.
    EXPECT_EQ(clicks.front(), std::nullopt);
    EXPECT_FALSE(controller_->menuIsOpen());

    ASSERT_EQ(::raise(SIGUSR2), 0);
    ASSERT_TRUE(test::processEventsUntil([&] { return controller_->menuIsOpen(); }));
    // The pointer is used again after the menu has closed, so closing must hide the menu and not
    // delete it.
    QMenu* menu = controller_->popUpMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    QStringList shown;
    // Hidden entries are left out, so the title entry does not appear in the list.
    for (QAction* action : menu->actions()) {
        if (action->isVisible())
            shown.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Show Calendar"), QStringLiteral("-"),
                                  QStringLiteral("Settings\u2026"), QStringLiteral("-"),
                                  QStringLiteral("Check for Updates\u2026"), QStringLiteral("Quit Vantrel")}));

    // The same signal that opened the menu closes it.
    ASSERT_EQ(::raise(SIGUSR2), 0);
    EXPECT_TRUE(test::processEventsUntil([&] { return !controller_->menuIsOpen(); }));
    EXPECT_FALSE(menu->isVisible());

    // A menu opened again works like the tray's.
    ASSERT_EQ(::raise(SIGUSR2), 0);
    ASSERT_TRUE(test::processEventsUntil([&] { return controller_->menuIsOpen(); }));
    // Action 3 is Settings, because the hidden title entry counts here although the list above
    // leaves it out.
    controller_->popUpMenu()->actions().at(3)->trigger();
    EXPECT_EQ(host_.count("settings -"), 1);
    EXPECT_EQ(clicks.size(), 1u);

    // The controller gone, the signals stay harmless (ignored).
    controller_.reset();
    EXPECT_FALSE(handlesSignal(SIGUSR1));
    struct sigaction current {};
    ::sigaction(SIGUSR1, nullptr, &current);
    // Ignored rather than put back to the default, under which a late signal would end the
    // process.
    EXPECT_EQ(current.sa_handler, SIG_IGN);
}

TEST_F(StatusItemControllerTest, MenuBarSnapshotsAfterStartThenAtTheChosenPeriod)
{
    // mkdtemp() writes the name it chose over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/vantrel-menubar-shots-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path directory = pattern;
    DebugSnapshot snapshots(directory, main_);
    start(utc(10, 0), DebugRun{{{"VANTREL_SNAPSHOT_MENUBAR_EVERY", "10"}}, &snapshots});

    // The first snapshot is due 1.5 seconds after the start: not yet at 1.4, but there 0.1 later.
    main_.advance(1.4);
    EXPECT_FALSE(std::filesystem::exists(directory / "menubar.png"));
    main_.advance(0.1);
    ASSERT_TRUE(std::filesystem::exists(directory / "menubar.png"));
    const std::string text = readFile(directory / "menubar.txt");
    const QImage badge = controller_->picture();
    EXPECT_FALSE(badge.isNull());
    // Compares the first line with its line break. Without a break in the text, find() + 1 wraps
    // to 0 and the empty result fails the check.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "title: " + controller_->label().toStdString() + "\n");
    EXPECT_NE(text.find("\nimage: "), std::string::npos) << text;
    EXPECT_NE(text.find("\nlength: -1.0\naccessibility label: " + controller_->accessibilityTitle() +
                        "\naccessibility help: Opens the calendar\n"),
              std::string::npos)
        << text;

    // The period counts from the start, not from the first snapshot: nothing at 9.9 seconds, the
    // second at 10.0 and the third at 20.0.
    main_.advance(8.4);
    EXPECT_FALSE(std::filesystem::exists(directory / "menubar-1.png"));
    main_.advance(0.1);
    EXPECT_TRUE(std::filesystem::exists(directory / "menubar-1.png"));
    EXPECT_TRUE(std::filesystem::exists(directory / "menubar-1.txt"));
    main_.advance(10.0);
    EXPECT_TRUE(std::filesystem::exists(directory / "menubar-2.png"));
    EXPECT_FALSE(std::filesystem::exists(directory / "menubar-3.png"));
    // The controller was given a pointer to the local snapshots object, which is gone before
    // TearDown() runs, so the controller has to go first.
    controller_.reset();
    std::filesystem::remove_all(directory);
}

TEST_F(StatusItemControllerTest, RepeatedMenuBarSnapshotsNeedAFiniteNumberOfAtLeastOneSecond)
{
    // Covers values below one, words, numbers that are not finite, a number with trailing text and
    // an empty value. Each turns off only the repeats; the first snapshot is still written.
    for (const std::string value : {"0.5", "0", "-3", "ten", "inf", "nan", "10s", ""}) {
        char pattern[] = "/tmp/vantrel-menubar-shots-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        const std::filesystem::path directory = pattern;
        DebugSnapshot snapshots(directory, main_);
        start(utc(10, 0), DebugRun{{{"VANTREL_SNAPSHOT_MENUBAR_EVERY", value}}, &snapshots});
        // Long enough to show a repeat if one were running: a period of 10 would have written
        // three by now.
        main_.advance(30.0);
        EXPECT_TRUE(std::filesystem::exists(directory / "menubar.png")) << value;
        EXPECT_FALSE(std::filesystem::exists(directory / "menubar-1.png")) << value;
        // Ends this run before its snapshots object leaves the scope, and clears the way for the
        // next start().
        stop();
        std::filesystem::remove_all(directory);
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
