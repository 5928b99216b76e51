#include "support/QtTestApplication.h"
#include "support/RecordingApplicationCommands.h"
#include "support/SampleDataSource.h"

#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/ServiceClock.h"
#include "Platform/WallClockAlarm.h"
#include "Vantrel/App/MainMenu.h"
#include "Vantrel/MenuBar/MenuBarSettings.h"
#include "Vantrel/MenuBar/StatusItemController.h"
#include "Vantrel/Panel/PanelController.h"
#include "Vantrel/Panel/PanelKeyCommands.h"
#include "Vantrel/Panel/Views/PanelChrome.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// Evaluated during static initialization, before a test body runs. The test below builds a panel,
// menus and actions, which need a Qt application.
const bool withApplication = test::wantApplication(__FILE__);

// A tray that shows nothing; the test chooses its menu entries.
class SilentTray final : public TrayPresenter {
public:
    // Goes through the reporting function inherited from TrayPresenter, so it is the controller's
    // own handling that turns the entry number into a command.
    void choose(int entry) const { reportMenuEntry(entry); }
    void setIcons(const QList<QImage>&) override {}
    void setLabel(const QString&, const QString&) override {}
    void setToolTip(const QString&, const QString&, const QList<QImage>&) override {}
    void setMenu(const TrayMenu&) override {}
};

// Compares the whole visible title, so a reworded entry counts as missing. That is recorded as a
// failure without ending the test, and null comes back, so callers check the result before they
// trigger it.
QAction* find(const QList<QAction*>& actions, const QString& title)
{
    for (QAction* action : actions) {
        if (action->text() == title)
            return action;
    }
    ADD_FAILURE() << "no command " << title.toStdString();
    return nullptr;
}

// Settings, Check for Updates and Quit are one set of commands, whichever
// way the user gives them: the tray item's menu, the panel (its gear menu and
// its keys) and the main menu all reach the same interface.
TEST(ApplicationCommandsTest, TheTrayThePanelAndTheMainMenuReachTheSameCommands)
{
    testsupport::RecordingApplicationCommands commands;
    ManualExecutor main;
    MemorySettingsStore store;
    const auto zone = PlatformTimeZone::utc();
    const PlatformCalendar calendar = PlatformCalendar::gregorian(zone);
    const Instant origin = instantFromWholeSeconds(1'797'206'400);
    // Follows the executor's clock, cut to milliseconds, so the wall time and the running time
    // given to the controllers stay in step.
    const auto wall = [&] {
        return origin + std::chrono::duration_cast<std::chrono::milliseconds>(main.clock()->now());
    };

    // The tray item's menu.
    MenuBarSettings menuBar(store, main);
    SilentTray tray;
    ExecutorWallClockAlarm alarm(main, wall);
    SystemEventSource systemEvents;
    // The objects passed in are locals declared earlier, so they are destroyed after the
    // controller.
    StatusItemController item(StatusItemController::Dependencies{
        menuBar, nullptr, tray, alarm, systemEvents, main,
        BoundaryTicker::Clocks{wall, [&] { return main.clock()->now(); }},
        StatusItemController::Environment{
            [] { return std::string("en_US"); }, [calendar] { return calendar; }, [zone] { return zone; }, {}, false},
        QApplication::font(), Qt::white});
    // Comes before the first entry is chosen: the recorder has to be the host by then to see the
    // command.
    item.setHost(&commands);
    for (const int entry : {TrayMenu::settings, TrayMenu::checkForUpdates, TrayMenu::quit})
        tray.choose(entry);
    // The order of the entries chosen above; the gear menu has to produce the same list.
    const std::vector<std::string> given = {"settings -", "check for updates", "quit"};
    EXPECT_EQ(commands.calls, given);

    // The panel's gear menu and its keys.
    commands.calls.clear();
    const DayDate today = DayDate::containing(origin, calendar);
    SampleDataSource source(SampleMode::full, calendar, SampleDataSource::sampleItems(calendar, today));
    // The model's clock starts from the same origin as wall, so the model, the panel and the
    // sample items agree on the day.
    PanelModel model(PanelModel::Dependencies{.dataSource = source,
                                              .settings = store,
                                              .main = main,
                                              .clock = ServiceClock::fake(main.clock(), origin).now,
                                              .calendar = calendar});
    UndoManager undo;
    PanelController panel(PanelController::Dependencies{.model = model,
                                                        .settings = store,
                                                        .main = main,
                                                        .undo = undo,
                                                        .clock = wall,
                                                        .reduceMotion = [] { return true; },
                                                        .screens = {},
                                                        .pointer = {},
                                                        .debugKeys = {}});
    // Has to precede the bar, whose constructor is given panel.commands().
    panel.setCommands(commands);
    TopBarView bar(TopBarContent{}, panel.keys(), panel.commands(), nullptr);
    // Two of these titles end in the single ellipsis character, not three dots, hence the
    // conversion from UTF-8.
    for (const char* title : {"Settings…", "Check for Updates…", "Quit Vantrel"}) {
        if (QAction* action = find(bar.gearMenu()->actions(), QString::fromUtf8(title)))
            action->trigger();
    }
    EXPECT_EQ(commands.calls, given);
    commands.calls.clear();
    // The shortcut is tried on the open panel, with the list emptied first, so the one call
    // expected can come only from the key.
    panel.show();
    QTest::keyClick(&panel.panel(), Qt::Key_Comma, Qt::ControlModifier);
    panel.hide();
    EXPECT_EQ(commands.calls, std::vector<std::string>{"settings -"});

    // The main menu (it offers Quit alone).
    commands.calls.clear();
    const auto menu = MainMenu::make(QStringLiteral("Vantrel"), commands);
    if (QAction* quit = find(MainMenu::commands(*menu), QStringLiteral("Quit Vantrel")))
        quit->trigger();
    // Comparing the whole list also shows that one trigger gives one call and no other command
    // with it.
    EXPECT_EQ(commands.calls, std::vector<std::string>{"quit"});
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
