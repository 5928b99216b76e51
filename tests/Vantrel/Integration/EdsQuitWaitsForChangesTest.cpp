// A change the user has just made is not lost to a Quit while the calendar
// service is slow: the whole application over a private Evolution Data
// Server, the calendar service stopped (SIGSTOP) before the change, and the
// way out taken at once after it; the service answers again a few seconds
// later. Every way out (Ctrl+Q, SIGTERM, SIGHUP) waits for the change until
// it is stored, then ends the event loop with status 0, and the way out's
// last step (the event work's short grace) finds nothing left to wait for.
// A Quit with nothing of the user's under way ends at once all the same.
// When the change cannot be stored in its time limit, the user is told: a
// Quit leaves the application running with the failure shown; a signal ends
// it after the failure, which the log says. Each case runs in a process of
// its own.

// GLib's headers first: they name fields after Qt's keywords.
#include "support/EdsTestCalendars.h"

#include "support/EdsAppWorld.h"

#include "CalendarCore/Time/DayDate.h"
#include "Platform/Log.h"
#include "Vantrel/App/QuitAfterChanges.h"
#include "Vantrel/App/QuitSignals.h"
#include "Vantrel/App/ToastController.h"
#include "Vantrel/Composer/ComposerDefaults.h"
#include "Vantrel/Composer/ComposerForm.h"
#include "Vantrel/Composer/ComposerWindowController.h"
#include "Vantrel/Composer/QuickEntryModel.h"
#include "Vantrel/Integration/EditingCoordinator.h"
#include "Vantrel/Integration/EventComposerStore.h"
#include "Vantrel/Integration/EventPanelDataSource.h"
#include "Vantrel/Shell/ApplicationCommands.h"
#include "Vantrel/Shell/ApplicationQuit.h"
#include "support/ProcessOfItsOwn.h"
#include "support/QtTestApplication.h"
#include "support/RecordingQuickEntryHost.h"
#include "support/ReminderDueDates.h"
#include "support/StderrCapture.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <source_location>
#include <string>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using namespace std::chrono_literals;
using World = test::EdsAppWorld;

::testing::AssertionResult eventsUntil(const std::function<bool()>& condition, std::chrono::seconds limit = 120s,
                                       std::source_location where = std::source_location::current())
{
    return test::processEventsUntil(condition, {}, limit, where);
}

enum class Change { none, deleteEvent, completeReminder, undoQuickEntry, composerTitle };
enum class WayOut { ctrlQ, terminate, hangUp };

struct Case {
    const char* name;
    Change change;
    WayOut way;
    // The service answers again this long after the change; none: only
    // after the way out ended (the change runs out of its time limit).
    std::optional<std::chrono::milliseconds> answersAfter;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

const Case cases[] = {
    {"DeleteThenCtrlQ", Change::deleteEvent, WayOut::ctrlQ, 3000ms},
    {"DeleteThenSigterm", Change::deleteEvent, WayOut::terminate, 3000ms},
    {"DeleteThenSighup", Change::deleteEvent, WayOut::hangUp, 3000ms},
    {"CompleteThenCtrlQ", Change::completeReminder, WayOut::ctrlQ, 3000ms},
    {"QuickEntryUndoThenCtrlQ", Change::undoQuickEntry, WayOut::ctrlQ, 3000ms},
    {"ComposerTitleSavedThenSigterm", Change::composerTitle, WayOut::terminate, 3000ms},
    {"NothingThenCtrlQ", Change::none, WayOut::ctrlQ, 3000ms},
    {"DeleteTimesOutThenCtrlQ", Change::deleteEvent, WayOut::ctrlQ, std::nullopt},
    {"DeleteTimesOutThenSigterm", Change::deleteEvent, WayOut::terminate, std::nullopt},
};

// How long the store waits for one answer of the service in the cases where
// it never answers in time (the others keep the application's own limit).
constexpr auto shortReadLimit = 2s;
// What the loop's status is when the test, not the application, ended it.
constexpr int endedByTheTest = 7;

// The application's Quit as Ctrl+Q gives it: the main menu's command.
QAction* quitCommand(AppDelegate& app)
{
    for (QAction* action : app.mainMenu().findChildren<QAction*>())
        if (action->shortcut() == QKeySequence(ApplicationCommands::quitKey))
            return action;
    return nullptr;
}

class EdsQuitWaitsForChangesTest : public ::testing::TestWithParam<Case> {};

TEST_P(EdsQuitWaitsForChangesTest, TheChangeIsStoredBeforeTheEnd)
{
    const Case& tried = GetParam();
    test::inAProcessOfItsOwn([&] {
        const bool timesOut = !tried.answersAfter.has_value();
        World world("Europe/Berlin",
                    timesOut ? std::optional<std::chrono::milliseconds>(shortReadLimit) : std::nullopt);
        ASSERT_TRUE(world.started());
        AppDelegate& app = *world.delegate;
        const PlatformCalendar calendar = world.calendar();
        const DayDate today = DayDate::containing(
            std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now()), calendar);
        ASSERT_TRUE(eventsUntil([&] {
            return !app.composerStore()->calendarGroups().empty() && !app.composerStore()->reminderListGroups().empty();
        })) << "no calendar";
        bool shown = false;
        app.events().setShowsReminders(true, [&](bool) { shown = true; });
        ASSERT_TRUE(eventsUntil([&] { return shown; }));

        // An event and a reminder today, where every snapshot looks.
        EventRecord standup;
        standup.calendarIdentifier = world.store->defaultCalendarID(EventEntity::event).value_or("");
        standup.title = "Standup";
        standup.start = today.startOfDay(calendar) + 10h;
        standup.end = standup.start + 15min;
        standup.timeZone = PlatformTimeZone::named("Europe/Berlin");
        const std::string standupID = world.store->saveEvent(standup, EventSpan::thisEvent);
        ASSERT_FALSE(standupID.empty());
        ReminderRecord milk;
        milk.calendarIdentifier = world.store->defaultCalendarID(EventEntity::reminder).value_or("");
        milk.title = "Buy milk";
        milk.dueDate = testsupport::dueOn(today);
        ASSERT_FALSE(world.store->writeReminder(milk).identifier.empty());
        app.eventModel().refresh();
        const auto itemTitled = [&](const std::string& title) -> std::optional<DayItem> {
            for (const DayItem& item : app.eventModel().snapshot()->items(today))
                if (item.title == title)
                    return item;
            return std::nullopt;
        };
        ASSERT_TRUE(eventsUntil([&] { return itemTitled("Standup") && itemTitled("Buy milk"); }))
            << "the panel's day does not show what was stored";
        const Instant from = today.startOfDay(calendar);
        const Instant to = today.endOfDay(calendar);

        // Quick entry as the panel's field drives it, and the composer on the
        // stored event: what their changes need before the service stops.
        const std::shared_ptr<ComposerStore> composerStore(app.composerStore(), [](ComposerStore*) {});
        QuickEntryModel quick(
            composerStore, app.calendar(), QuickEntryScale::medium,
            [&world] {
                return ComposerDefaults::current(std::nullopt, world.calendar().timeZoneId(), world.settings());
            },
            [&app] { return &app.undoManager(); }, app.mainQueue());
        testsupport::RecordingQuickEntryHost host;
        quick.setHost(&host);
        if (tried.change == Change::undoQuickEntry) {
            quick.setFocused(true);
            quick.setText("Tea today 5pm");
            ASSERT_TRUE(eventsUntil([&] { return quick.hint().kind == QuickEntryHint::Kind::chips; }));
            quick.submit(false);
            ASSERT_TRUE(eventsUntil([&] { return !host.saves.empty() && app.undoManager().canUndo(); }));
            ASSERT_EQ(world.eventsTitled("Tea", from, to).size(), 1u);
        }
        if (tried.change == Change::composerTitle) {
            app.editing()->editItem(*itemTitled("Standup"));
            ASSERT_TRUE(eventsUntil([&] { return app.composer()->window() != nullptr; }));
            QApplication::setActiveWindow(app.composer()->window());
            QLineEdit* field = app.composer()->form()->titleField();
            field->setFocus(Qt::OtherFocusReason);
            field->selectAll();
            QTest::keyClicks(field, "Standup moved");
        }

        std::optional<QuitSignals> quitSignals;
        if (tried.way != WayOut::ctrlQ) {
            quitSignals.emplace(*qApp);
            ASSERT_TRUE(quitSignals->installed());
            quitSignals->setQuit([&app] { app.quitOnSignal(); });
        }
        Log::setEnabled(true);
        test::StderrCapture log;
        ASSERT_FALSE(world.calendarServices().empty()) << "no calendar service runs";
        test::StoppedProcesses hung(world.calendarServices());
        bool answered = false;
        QTimer::singleShot(0, [&] {
            switch (tried.change) {
            case Change::none:
                break;
            case Change::deleteEvent:
                app.editing()->deleteItem(*itemTitled("Standup"), std::nullopt);
                break;
            case Change::completeReminder:
                app.panelData()->setCompleted(*itemTitled("Buy milk"), true);
                break;
            case Change::undoQuickEntry:
                app.undoManager().undo();
                break;
            case Change::composerTitle:
                QTest::keyClick(app.composer()->form()->titleField(), Qt::Key_Return);
                break;
            }
            switch (tried.way) {
            case WayOut::ctrlQ:
                quitCommand(app)->trigger();
                break;
            case WayOut::terminate:
                ::raise(SIGTERM);
                break;
            case WayOut::hangUp:
                ::raise(SIGHUP);
                break;
            }
        });
        if (tried.answersAfter)
            QTimer::singleShot(*tried.answersAfter, [&] {
                hung.resume();
                answered = true;
            });
        // A Quit that stays: the test ends the loop once the failure is told.
        QTimer failureTold;
        if (timesOut && tried.way == WayOut::ctrlQ) {
            QObject::connect(&failureTold, &QTimer::timeout, [&] {
                if (log.text().find("write failed: ") != std::string::npos) {
                    failureTold.stop();
                    QTimer::singleShot(1s, [] { QCoreApplication::exit(endedByTheTest); });
                }
            });
            failureTold.setSingleShot(false);
            failureTold.start(100);
        }
        // Whatever happens, the test ends (well past every time limit here).
        QTimer::singleShot(90s, [] { QCoreApplication::exit(endedByTheTest + 1); });
        ASSERT_NE(quitCommand(app), nullptr);
        const auto began = std::chrono::steady_clock::now();
        const int status = QApplication::exec();
        const auto took = std::chrono::steady_clock::now() - began;
        failureTold.stop();
        std::cout << tried.name << ": the loop ended after "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms" << std::endl;

        if (timesOut) {
            const std::string said = log.text();
            EXPECT_NE(said.find("write failed: "), std::string::npos) << said;
            if (tried.way == WayOut::ctrlQ) {
                EXPECT_EQ(status, endedByTheTest) << "the Quit did not stay after the change failed";
                ASSERT_NE(app.toast().window(), nullptr);
                const std::string told = app.toast().window()->text();
                std::cout << "told: " << told << std::endl;
                const std::string_view stayed = QuitAfterChanges::stayedOpen;
                ASSERT_EQ(told.substr(0, stayed.size()), stayed) << "the toast does not say Vantrel stayed open";
                const std::string why = told.substr(stayed.size());
                EXPECT_FALSE(why.empty());
                EXPECT_NE(said.find("write failed: " + why), std::string::npos)
                    << "the toast does not tell the failure";
            } else {
                EXPECT_EQ(status, 0);
            }
            hung.resume();
            return;
        }
        EXPECT_EQ(status, 0);
        if (tried.change == Change::none) {
            EXPECT_FALSE(answered) << "a Quit with nothing under way waited for the calendar service";
            EXPECT_LT(took, 2s);
            hung.resume();
            return;
        }
        EXPECT_TRUE(answered) << "the way out ended before the change reached the calendar service";
        // The way out's last step: nothing of the user's is left to wait for.
        EXPECT_TRUE(app.finishEventWork(std::chrono::steady_clock::now() + ApplicationQuit::eventWorkGrace))
            << "the process would end with the change unsent";
        hung.resume();

        // What the calendar keeps, read afresh.
        EdsEventStore::Options options;
        options.connectTimeout = test::edsConnectTimeout;
        EdsEventStore reader(options);
        const auto titled = [&](const std::string& title) {
            std::size_t count = 0;
            for (const EventRecord& record : reader.events(from, to, std::nullopt))
                count += record.title == title ? 1u : 0u;
            return count;
        };
        switch (tried.change) {
        case Change::none:
            break;
        case Change::deleteEvent:
            EXPECT_EQ(titled("Standup"), 0u) << "the delete was not stored";
            break;
        case Change::completeReminder: {
            std::size_t open = 0;
            for (const CalendarInfo& list : reader.calendarInfos(EventEntity::reminder))
                for (const ReminderRecord& record : reader.incompleteReminders({list.id}))
                    open += record.title == "Buy milk" ? 1u : 0u;
            EXPECT_EQ(open, 0u) << "the completion was not stored";
            break;
        }
        case Change::undoQuickEntry:
            EXPECT_EQ(titled("Tea"), 0u) << "the undo was not stored";
            break;
        case Change::composerTitle:
            EXPECT_EQ(titled("Standup moved"), 1u) << "the save was not stored";
            EXPECT_EQ(titled("Standup"), 0u);
            break;
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Ways, EdsQuitWaitsForChangesTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& each) { return std::string(each.param.name); });

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
