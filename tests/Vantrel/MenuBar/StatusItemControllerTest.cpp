#include "Vantrel/MenuBar/StatusItemController.h"

#include "Platform/ManualExecutor.h"
#include "Vantrel/MenuBar/TrayItem.h"
#include "support/PrivateEdsSession.h"
#include "support/TestStatusNotifierWatcher.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

Instant utc(int hour, int minute, double second = 0)
{
    // 2026-12-14 (a Monday) in UTC.
    return addingSeconds(instantFromWholeSeconds(1'797'206'400 + hour * 3600 + minute * 60), second);
}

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
    std::vector<Completion> pending;
    int asked = 0;
};

class StatusItemControllerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        session_ = std::make_unique<PrivateEdsSession>("vantrel-status");
        ASSERT_TRUE(session_->startBus());
        static int argc = 1;
        static char name[] = "StatusItemControllerTest";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        registerDBusTrayTypes();
    }
    static void TearDownTestSuite()
    {
        app_.reset();
        session_.reset();
    }

    QDBusConnection fresh(const QString& role)
    {
        static int counter = 0;
        const QString name = role + QString::number(++counter);
        names_.append(name);
        return QDBusConnection::connectToBus(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")), name);
    }

    void TearDown() override
    {
        controller_.reset();
        tray_.reset();
        watcher_.reset();
        for (const auto& name : names_)
            QDBusConnection::disconnectFromBus(name);
    }

    Instant wall() const
    {
        return origin_ + std::chrono::duration_cast<std::chrono::milliseconds>(main_.clock()->now());
    }

    void start(Instant origin)
    {
        origin_ = origin;
        watcher_ = std::make_unique<TestStatusNotifierWatcher>(fresh("watcher"));
        ASSERT_TRUE(watcher_->start());
        tray_ = std::make_unique<TrayItem>(fresh("item"), [] { return false; });
        ASSERT_TRUE(waitUntil([&] { return tray_->host() == TrayItem::Host::statusNotifier; }));
        settings_ = std::make_unique<MenuBarSettings>(store_, main_);
        const auto zone = PlatformTimeZone::utc();
        StatusItemController::Environment environment{
            [] { return std::string("en_US"); }, [zone] { return PlatformCalendar::gregorian(zone); },
            [zone] { return zone; }, [](std::string_view) { return std::optional<std::string>(); }, false};
        controller_ = std::make_unique<StatusItemController>(StatusItemController::Dependencies{
            *settings_, &source_, *tray_, alarm_, systemEvents_, main_,
            BoundaryTicker::Clocks{[this] { return wall(); }, [this] { return main_.clock()->now(); }}, environment,
            QApplication::font()});
        client_ = std::make_unique<TrayClient>(fresh("client"), tray_->statusNotifier().serviceName());
    }

    // Moves the fake clock to the instant, waking the item as it goes.
    void runUntil(Instant at) { main_.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(at - wall())); }

    static inline std::unique_ptr<PrivateEdsSession> session_;
    static inline std::unique_ptr<QApplication> app_;
    QStringList names_;
    Instant origin_{};
    MemorySettingsStore store_;
    ManualExecutor main_;
    SystemEventSource systemEvents_;
    ExecutorWallClockAlarm alarm_{main_, [this] { return wall(); }};
    ListSource source_;
    std::unique_ptr<MenuBarSettings> settings_;
    std::unique_ptr<TestStatusNotifierWatcher> watcher_;
    std::unique_ptr<TrayItem> tray_;
    std::unique_ptr<StatusItemController> controller_;
    std::unique_ptr<TrayClient> client_;
};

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
    const QString glyph = TitleComposer::videoGlyph + QStringLiteral("\u2009");

    EXPECT_EQ(client_->label(), glyph + QStringLiteral("Design review in 3m"));
    EXPECT_EQ(client_->toolTip().title, glyph + QStringLiteral("Design review in 3m"));
    EXPECT_EQ(client_->toolTip().description, QStringLiteral("Monday, December 14, 2026"));
    EXPECT_EQ(client_->toolTip().iconPixmap.size(), 2); // the camera beside the tooltip
    EXPECT_EQ(controller_->shownPlan()->nextChange, utc(10, 0, 30));
    EXPECT_EQ(controller_->ticker().fireDate(), utc(10, 0, 30.005));

    runUntil(utc(10, 20, 10));
    EXPECT_EQ(client_->label(), glyph + QStringLiteral("Design review \u00B7 40m left"));
    EXPECT_EQ(controller_->shownPlan()->nextChange, utc(10, 21));

    runUntil(utc(10, 59, 20));
    EXPECT_EQ(client_->label(), glyph + QStringLiteral("Design review \u00B7 ending"));
    EXPECT_EQ(controller_->shownPlan()->nextChange, utc(11, 0));

    runUntil(utc(11, 0, 1));
    EXPECT_EQ(client_->label(), QString());
    EXPECT_EQ(client_->toolTip().title, QStringLiteral("Vantrel"));
    EXPECT_TRUE(client_->toolTip().iconPixmap.isEmpty());
    EXPECT_EQ(controller_->shownPlan()->cadence, MenuBarTitlePlan::Cadence::none);
    EXPECT_EQ(controller_->ticker().fireDate(), utc(24, 0, 0.005));
    EXPECT_EQ(controller_->accessibilityTitle(), "Vantrel, Monday December 14 2026");
}

TEST_F(StatusItemControllerTest, BadgePicturesHoldEachSizeAndChangeAtMidnight)
{
    start(utc(23, 59, 0));
    const auto before = client_->pixmaps();
    ASSERT_EQ(before.size(), static_cast<qsizetype>(StatusItemController::iconSizes.size()));
    for (std::size_t i = 0; i < StatusItemController::iconSizes.size(); ++i) {
        EXPECT_EQ(before[static_cast<qsizetype>(i)].height, StatusItemController::iconSizes[i]);
        EXPECT_GE(before[static_cast<qsizetype>(i)].width, StatusItemController::iconSizes[i]);
    }
    const int signalsBefore = tray_->statusNotifier().iconSignals();
    runUntil(utc(23, 59, 59));
    EXPECT_EQ(tray_->statusNotifier().iconSignals(), signalsBefore); // date only: no wake-up before midnight
    runUntil(utc(24, 0, 1));
    const auto after = client_->pixmaps();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NE(after[1].data, before[1].data);
    EXPECT_EQ(tray_->statusNotifier().iconSignals(), signalsBefore + 1);
}

TEST_F(StatusItemControllerTest, ClockOnlyTitleCarriesTheWidestClockAsGuide)
{
    store_.setString("menubar.clock.pattern", "HH:mm");
    start(utc(10, 0, 12));
    EXPECT_EQ(client_->label(), QStringLiteral("10:00"));
    EXPECT_EQ(client_->guide(), QStringLiteral("23:59"));
    const int fullRenders = controller_->fullRenderCount();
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
    runUntil(utc(10, 1, 10.5)); // 12 ticks: 10:00:59, then 10:01:00 ... 10:01:10
    EXPECT_EQ(client_->label(), QStringLiteral("10:01:10"));
    EXPECT_EQ(controller_->applyCount(), applies + 12);
    // Full plans: the first tick (no minute work yet) and the first of the new minute.
    EXPECT_EQ(controller_->fullRenderCount(), fullRenders + 2);
}

TEST_F(StatusItemControllerTest, ClockChangeAndWakeReplanAtOnce)
{
    start(utc(10, 0));
    const auto reasons = controller_->renderReasons().size();
    alarm_.simulateClockChange();
    systemEvents_.notify(SystemEvent::wake);
    main_.runUntilIdle();
    systemEvents_.notify(SystemEvent::day);
    main_.runUntilIdle();
    const std::vector<std::string> tail(controller_->renderReasons().begin() + static_cast<long>(reasons),
                                        controller_->renderReasons().end());
    EXPECT_EQ(tail, (std::vector<std::string>{"clockChanged", "wake", "dayChanged"}));
    EXPECT_TRUE(controller_->ticker().fireDate()); // re-armed
}

TEST_F(StatusItemControllerTest, ActivateTogglesAndMenuEntriesReachCallbacks)
{
    start(utc(10, 0));
    bool panelShown = false;
    int settings = 0;
    int updates = 0;
    int quits = 0;
    controller_->onLeftClick = [&] { panelShown = !panelShown; };
    controller_->onSettings = [&] { ++settings; };
    controller_->onCheckForUpdates = [&] { ++updates; };
    controller_->onQuit = [&] { ++quits; };
    client_->itemCall(QStringLiteral("Activate"));
    EXPECT_TRUE(panelShown);
    client_->itemCall(QStringLiteral("Activate"));
    EXPECT_FALSE(panelShown);
    client_->itemCall(QStringLiteral("SecondaryActivate"));
    EXPECT_TRUE(panelShown);
    client_->menuEvent(TrayMenu::showCalendar);
    EXPECT_FALSE(panelShown);
    client_->menuEvent(TrayMenu::settings);
    client_->menuEvent(TrayMenu::checkForUpdates);
    client_->menuEvent(TrayMenu::quit);
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(quits, 1);

    controller_->setUpdateTitle(QStringLiteral("Update to 1.2\u2026"));
    EXPECT_EQ(client_->layout().children.at(5).properties.value("label").toString(),
              QStringLiteral("Update to 1.2\u2026"));
}

TEST_F(StatusItemControllerTest, SettingsAndItemsRenderOnlyOnRealChanges)
{
    source_.deferred = true;
    start(utc(10, 0));
    const auto reasons = [&] { return controller_->renderReasons(); };
    EXPECT_EQ(reasons(), std::vector<std::string>{"start"});

    store_.setString("menubar.next.window", "3h"); // the same value
    main_.runUntilIdle();
    EXPECT_EQ(reasons().size(), 1u);
    store_.setBool("menubar.next.enabled", true);
    main_.runUntilIdle();
    EXPECT_EQ(reasons().back(), "settings");

    // A newer refresh makes the older answer stale.
    controller_->refreshItems();
    ASSERT_EQ(source_.pending.size(), 2u);
    source_.pending[1]({designReview()});
    EXPECT_EQ(reasons().back(), "events");
    const auto count = reasons().size();
    source_.pending[0]({});
    EXPECT_EQ(reasons().size(), count);
    EXPECT_EQ(controller_->items().size(), 1u);
    controller_->refreshItems();
    source_.pending[2]({designReview()}); // equal items: no render
    EXPECT_EQ(reasons().size(), count);
}

} // namespace
} // namespace vantrel
