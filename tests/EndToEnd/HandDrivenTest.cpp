// The application driven by hand on a desktop session of its own (see
// DesktopSession.h): the pointer and the keyboard move through XTEST, as a
// person's would, over calendars with events and a reminder list.
//
// - The mouse scenario walks the panel: every agenda row's detail, the row
//   menu, the composer from a detail, delete and undo, the month grid's
//   tooltips, days and arrows, the go-to-date popover, a reminder's
//   checkbox. It finds what to point at in the debug snapshots' frames
//   (each element's place on the screen) and checks the calendar store
//   through a second client.
// - The exerciser plays a list of random but legal actions that a seed
//   alone decides (clicks, presses, releases, double and right clicks,
//   wheel steps, keys of the panel's key map, text) on whatever window of
//   the application is on top, while a second client changes the calendars
//   underneath, and the calendar service crashes three times (at a quarter,
//   half and three quarters of the run; the bus starts it again). It fails
//   on a crash, a sanitizer report (the leak check at the end included), a
//   main thread that does not answer a ping within two seconds (six under
//   AddressSanitizer), or a panel that no longer opens with vantrel://show.
//   VANTREL_EXERCISE_SEED replays a seed, VANTREL_EXERCISE_SECONDS runs
//   longer than the default two minutes.

#include "EndToEnd/DesktopSessionFixture.h"
#include "EndToEnd/SnapshotFrames.h"
#include "EndToEnd/XTestInput.h"
#include "support/ReminderDueDates.h"
#include "support/SanitizerOptions.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace vantrel;
using namespace vantrel::e2e;
using namespace std::chrono_literals;

namespace {
namespace VANTREL_TEST_FILE {

using testsupport::dueOn;

constexpr std::array<const char*, 12> monthNames = {"January",   "February", "March",    "April",
                                                    "May",       "June",     "July",     "August",
                                                    "September", "October",  "November", "December"};

// What a sanitizer writes when it finds something.
std::optional<std::string> sanitizerReport(const std::string& log)
{
    for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                             "runtime error:", "WARNING: AddressSanitizer", "ERROR: UndefinedBehaviorSanitizer"}) {
        if (const auto at = log.find(mark); at != std::string::npos) {
            const auto begin = log.rfind('\n', at);
            return log.substr(begin == std::string::npos ? 0 : begin + 1, 6000);
        }
    }
    return std::nullopt;
}

// The agenda row of an item: a button that opens its detail (placeholders
// and headings are list items).
std::optional<FramedElement> agendaRow(const SnapshotFrames& panel, const std::string& title)
{
    return panel.find("Button", ", " + title + ", ");
}

class HandDrivenTest : public DesktopSessionFixture {
protected:
    void start() override
    {
        DesktopSessionFixture::start();
        if (HasFatalFailure())
            return;
        hand_ = std::make_unique<XTestInput>(session_->display());
        ASSERT_TRUE(hand_->usable()) << "no XTEST on " << session_->display();
    }

    void TearDown() override
    {
        hand_.reset();
        DesktopSessionFixture::TearDown();
    }

    XTestInput& hand() { return *hand_; }

    // The calendars of the scenarios: two event calendars besides the
    // default one, and a reminder list, with events over the next days.
    void addCalendarData()
    {
        const PlatformCalendar calendar = utcCalendar();
        today_ = DayDate::containing(nowInstant(), calendar);
        const std::string personal = store().defaultCalendarID(EventEntity::event).value_or("");
        const std::string work = store().addLocalCalendar("Work", "#3366cc", EventEntity::event);
        const std::string home = store().addLocalCalendar("Home", "#cc6633", EventEntity::event);
        const std::string errands = store().addLocalCalendar("Errands", "#66aa33", EventEntity::reminder);
        const auto add = [&](const std::string& calendarID, const std::string& title, int days, int hour, int minutes,
                             bool allDay = false) {
            EventRecord record;
            record.calendarIdentifier = calendarID;
            record.title = title;
            record.start = today_.addingDays(days).startOfDay(calendar) + std::chrono::hours(hour);
            record.end = record.start + std::chrono::minutes(minutes);
            record.isAllDay = allDay;
            if (allDay)
                record.end = today_.addingDays(days + 1).startOfDay(calendar);
            else
                record.timeZone = PlatformTimeZone::utc();
            EXPECT_FALSE(store().saveEvent(record, EventSpan::thisEvent).empty()) << title;
        };
        add(work, "Design review", 1, 9, 30);
        add(home, "Lunch with Ada", 1, 12, 60);
        add(personal, "Team retro", 2, 16, 45);
        add(home, "Dentist", 2, 10, 30);
        add(work, "Conference", 3, 0, 0, true);
        ReminderRecord milk;
        milk.calendarIdentifier = errands;
        milk.title = "Buy milk";
        milk.dueDate = dueOn(today_.addingDays(1));
        reminderID_ = store().saveReminder(milk);
        EXPECT_FALSE(reminderID_.empty());
    }

    void startWithReminders(const std::vector<std::pair<std::string, std::string>>& extra = {})
    {
        session_->seedSettings("{\"updates.automaticChecks\": false, \"hasSeenWelcome\": true, "
                               "\"calendars.showReminders\": true}\n");
        ASSERT_EQ(session_->startVantrel(extra), "");
        registeredItem();
    }

    // Waits for the application's next snapshot of the base name written
    // after log byte `from`; the frames of its elements (empty on timeout).
    SnapshotFrames nextFrames(const std::string& base, std::size_t from, std::string* accessibility = nullptr)
    {
        const std::string mark = "snapshot: " + base + "-";
        if (!session_->waitForLog(mark, from)) {
            ADD_FAILURE() << "no snapshot " << base << " after byte " << from;
            return {};
        }
        const std::string line = session_->logLine(mark, from).value_or("");
        const auto at = line.find(mark) + mark.size();
        const std::string name = base + "-" + line.substr(at, line.find(".png", at) - at);
        const fs::path frames = session_->snapshots() / (name + "-frames.txt");
        EXPECT_TRUE(waitFor([&] { return fs::exists(frames); }, 10s)) << frames;
        if (accessibility)
            *accessibility = readFile(session_->snapshots() / (name + "-ax.txt"));
        return SnapshotFrames(readFile(frames));
    }

    // The panel's window, found while it is on screen.
    std::optional<xcb_window_t> panelWindow()
    {
        for (const auto& window : hand().windows(session_->vantrel().pid()))
            if (window.title == "Vantrel" && !window.overrideRedirect)
                return window.id;
        return std::nullopt;
    }

    // Waits until the application handled everything sent so far: its main
    // thread answers a ping sent after the input.
    void settle()
    {
        hand().sync();
        if (!session_->vantrel().running()) {
            if (pingTarget_)
                ADD_FAILURE() << "vantrel ended:\n" << session_->log();
            pingTarget_.reset();
            return;
        }
        if (pingTarget_) {
            EXPECT_TRUE(hand().ping(*pingTarget_, 30s).has_value()) << "the main thread does not answer";
        }
    }

    void clickOn(const FramedElement& element, int button = 1)
    {
        hand().clickAt(element.centerX(), element.centerY(), button);
        settle();
    }

    void key(const std::string& chord)
    {
        EXPECT_TRUE(hand().key(chord)) << chord;
        settle();
    }

    // The application's open popup (a popover or a menu) as the server
    // sees it: the topmost window that bypasses the window manager and is
    // no tooltip.
    std::optional<xcb_window_t> openPopup()
    {
        std::optional<xcb_window_t> top;
        for (const auto& window : hand().windows(session_->vantrel().pid()))
            if (window.overrideRedirect && window.type != "TOOLTIP")
                top = window.id;
        return top;
    }

    // Presses the chord that closes the open popup and waits until the
    // server has unmapped it. The popup's pointer grab ends only then: a
    // click sent earlier goes to the closed popup and is lost. settle()
    // does not show it, since Qt answers the ping as it reads it, before it
    // delivers the key read with it, and the unmap goes out after that.
    void closePopupWith(const std::string& chord)
    {
        std::optional<xcb_window_t> popup;
        EXPECT_TRUE(waitFor([&] { return (popup = openPopup()).has_value(); }, 10s)) << "no popup is open";
        key(chord);
        if (!popup)
            return;
        EXPECT_TRUE(waitFor(
            [&] {
                for (const auto& window : hand().windows(session_->vantrel().pid()))
                    if (window.id == *popup)
                        return false;
                return true;
            },
            10s))
            << "a popup is still open after " << chord;
    }

    // Shows the panel and waits for its snapshot's frames.
    SnapshotFrames showPanelFrames()
    {
        const std::size_t from = session_->logSize();
        showPanel();
        SnapshotFrames frames = nextFrames("panel", from);
        if (!pingTarget_)
            pingTarget_ = panelWindow();
        return frames;
    }

    // The panel shown afresh (hidden first when it is on screen), for a
    // snapshot of the rows as they are now.
    SnapshotFrames freshPanelFrames()
    {
        if (panelWindow()) {
            const std::size_t from = session_->logSize();
            EXPECT_EQ(session_->runVantrel({"vantrel://hide"}).first, 0);
            session_->waitForLog("panel hidden", from, 10s);
        }
        return showPanelFrames();
    }

    void expectNoSanitizerReport()
    {
        const auto report = sanitizerReport(session_->log());
        EXPECT_FALSE(report.has_value()) << *report;
    }

    std::unique_ptr<XTestInput> hand_;
    std::optional<xcb_window_t> pingTarget_;
    DayDate today_ = DayDate::minimum;
    std::string reminderID_;

    // Rounds of: the composer from the panel (Ctrl+N on today), a title,
    // then a click on Save and Ctrl+Q at once. Each round starts the
    // program again and expects it to end, the event stored once.
    void quitRightAfterAClickOnSave(int rounds)
    {
        const DayDate today = DayDate::containing(nowInstant(), utcCalendar());
        const std::string todayCell =
            ", " + std::to_string(today.day()) + " " + monthNames[static_cast<std::size_t>(today.month() - 1)];
        int ended = 0;
        for (int round = 0; round < rounds; ++round) {
            const std::string title = "Lunch " + std::to_string(round + 1);
            SCOPED_TRACE(title);
            if (round == 0)
                startWithReminders();
            else
                ASSERT_EQ(session_->startVantrel(), "");
            const SnapshotFrames panel = showPanelFrames();
            const auto cell = panel.find("Button", todayCell);
            ASSERT_TRUE(cell.has_value()) << "no cell for today";
            clickOn(*cell);
            EXPECT_TRUE(waitFor([&] { return panelWindow() && hand().focus() == *panelWindow(); }, 10s));
            const std::size_t from = session_->logSize();
            key("ctrl+n");
            const SnapshotFrames form = nextFrames("composer", from);
            const auto save = form.find("Button", "label \"Save\"");
            ASSERT_TRUE(save.has_value()) << session_->log();
            std::optional<xcb_window_t> composer;
            ASSERT_TRUE(waitFor(
                [&] {
                    for (const auto& window : hand().windows(session_->vantrel().pid()))
                        if (window.title == "New event")
                            composer = window.id;
                    return composer && hand().focus() == *composer;
                },
                10s))
                << "the composer does not have the keyboard";
            pingTarget_ = composer;
            hand().type(title);
            settle();
            // The click and the key reach the server together: it serves
            // no other program meanwhile, so both go to the composer as it
            // stands, whatever the pace of the program, the calendar service
            // and the window manager afterwards.
            hand().holdServer();
            hand().clickAt(save->centerX(), save->centerY());
            EXPECT_TRUE(hand().key("ctrl+q"));
            hand().releaseServer();
            const bool gone = waitFor([&] { return !session_->vantrel().running(); }, 30s);
            EXPECT_TRUE(gone) << "vantrel still runs\n" << session_->log();
            if (!gone) {
                session_->screenshot("still-running-" + std::to_string(round + 1));
                session_->vantrel().stop();
            } else {
                EXPECT_EQ(session_->vantrel().wait(std::chrono::milliseconds(1)), 0);
                ++ended;
            }
            pingTarget_.reset();
            const Instant start = today.startOfDay(utcCalendar());
            EXPECT_EQ(eventsTitled(title, start - 48h, start + 72h).size(), 1u) << "stored once";
            expectNoSanitizerReport();
        }
        figure("rounds in which Ctrl+Q right after a click on Save ended the program",
               std::to_string(ended) + " of " + std::to_string(rounds));
    }
};

TEST_F(HandDrivenTest, TheMouseOpensEveryRowTheMenusTheComposerAndTheMonthGrid)
{
    inASessionOfItsOwn([&] {
        addCalendarData();
        startWithReminders();
        SnapshotFrames panel = showPanelFrames();
        ASSERT_TRUE(pingTarget_.has_value()) << "the panel's window is not on screen";
        const std::vector<std::string> titles = {"Design review", "Lunch with Ada", "Dentist",
                                                 "Team retro",    "Conference",     "Buy milk"};
        for (const auto& title : titles)
            ASSERT_TRUE(agendaRow(panel, title).has_value()) << title << " is not in the agenda";

        // Every row in turn opens its detail; Escape closes it.
        for (const auto& title : titles) {
            const std::size_t from = session_->logSize();
            clickOn(*agendaRow(panel, title));
            std::string ax;
            nextFrames("EventDetailPopover", from, &ax);
            EXPECT_NE(ax.find(title), std::string::npos) << ax;
            closePopupWith("Escape");
        }
        session_->screenshot("7-details-done");

        // A right click opens the row's menu; Escape closes it; a click opens the detail.
        ASSERT_TRUE(session_->vantrel().running());
        {
            const auto row = *agendaRow(panel, "Design review");
            std::size_t from = session_->logSize();
            clickOn(row, 3);
            const SnapshotFrames menu = nextFrames("QMenu", from);
            EXPECT_TRUE(menu.find("MenuItem", "Delete").has_value());
            closePopupWith("Escape");
            from = session_->logSize();
            clickOn(row);
            std::string ax;
            nextFrames("EventDetailPopover", from, &ax);
            EXPECT_NE(ax.find("Design review"), std::string::npos) << ax;
            closePopupWith("Escape");
        }

        // The composer from a detail: a new title, saved to the store.
        ASSERT_TRUE(session_->vantrel().running());
        {
            std::size_t from = session_->logSize();
            clickOn(*agendaRow(panel, "Lunch with Ada"));
            const SnapshotFrames detail = nextFrames("EventDetailPopover", from);
            const auto edit = detail.find("Button", "label \"Edit\"");
            ASSERT_TRUE(edit.has_value());
            from = session_->logSize();
            clickOn(*edit);
            const SnapshotFrames composer = nextFrames("composer", from);
            const auto title = composer.find("EditableText", "label \"Title\"");
            const auto save = composer.find("Button", "label \"Save\"");
            ASSERT_TRUE(title.has_value() && save.has_value()) << session_->log();
            // The window manager gives the composer the keyboard.
            const auto composerWindow = [&] {
                for (const auto& window : hand().windows(session_->vantrel().pid()))
                    if (window.title == "Edit event")
                        return window.id;
                return xcb_window_t{XCB_NONE};
            };
            clickOn(*title);
            EXPECT_TRUE(waitFor([&] { return hand().focus() == composerWindow(); }, 10s));
            settle();
            key("ctrl+a");
            hand().type("Lunch with Ada and Bo");
            settle();
            session_->screenshot("7-composer-edited");
            clickOn(*save);
            const Instant from2 = today_.startOfDay(utcCalendar());
            EXPECT_TRUE(waitFor([&] { return eventsTitled("Lunch with Ada and Bo", from2, from2 + 96h).size() == 1; }))
                << session_->log();
            EXPECT_TRUE(eventsTitled("Lunch with Ada", from2, from2 + 96h).empty());
        }

        // Delete from the row's menu, then undo with the keyboard.
        {
            panel = freshPanelFrames();
            const auto row = agendaRow(panel, "Dentist");
            ASSERT_TRUE(row.has_value());
            std::size_t from = session_->logSize();
            clickOn(*row, 3);
            const SnapshotFrames menu = nextFrames("QMenu", from);
            const auto remove = menu.find("MenuItem", "Delete");
            ASSERT_TRUE(remove.has_value());
            from = session_->logSize();
            clickOn(*remove);
            const Instant start = today_.startOfDay(utcCalendar());
            EXPECT_TRUE(waitFor([&] { return eventsTitled("Dentist", start, start + 96h).empty(); }))
                << session_->log();
            // Ctrl+Z after the application took the delete in (its undo step
            // is registered when the service answers).
            EXPECT_TRUE(session_->waitForLog("deleted event", from)) << session_->log();
            settle();
            from = session_->logSize();
            key("ctrl+z");
            EXPECT_TRUE(session_->waitForLog("undo/redo performed", from)) << session_->log();
            EXPECT_TRUE(waitFor([&] { return eventsTitled("Dentist", start, start + 96h).size() == 1; }))
                << session_->log();
        }

        // The month grid: hovering a day with events shows its tooltip; days
        // and the month arrows take clicks.
        {
            panel = freshPanelFrames();
            const DayDate tomorrow = today_.addingDays(1);
            const std::string month = monthNames[static_cast<std::size_t>(tomorrow.month() - 1)];
            const auto day = [&](DayDate date) {
                return panel.find("Button", ", " + std::to_string(date.day()) + " " +
                                                monthNames[static_cast<std::size_t>(date.month() - 1)]);
            };
            ASSERT_TRUE(day(tomorrow).has_value()) << "no cell for " << tomorrow.description();
            std::size_t from = session_->logSize();
            for (const DayDate date : {today_, tomorrow, today_.addingDays(2), tomorrow}) {
                if (const auto cell = day(date)) {
                    hand().move(cell->centerX(), cell->centerY());
                    settle();
                }
            }
            EXPECT_TRUE(session_->waitForLog("snapshot: ToolTip-", from)) << "no day tooltip";
            session_->screenshot("7-day-tooltip");
            clickOn(*day(today_.addingDays(2)));
            for (const char* arrow : {"Next month", "Next month", "Previous month"}) {
                const auto button = panel.find("Button", std::string("label \"") + arrow + "\"");
                ASSERT_TRUE(button.has_value()) << arrow;
                clickOn(*button);
            }
            session_->screenshot("7-next-month");
            const auto today = panel.find("Button", "label \"Go to today\"");
            ASSERT_TRUE(today.has_value());
            clickOn(*today);
            if (const auto cell = day(tomorrow))
                clickOn(*cell);

            // The go-to-date popover from the month title's menu, closed with Escape.
            const auto title = panel.find(
                "Button", "label \"" + std::string(monthNames[static_cast<std::size_t>(today_.month() - 1)]) + " " +
                              std::to_string(today_.year()) + ",");
            ASSERT_TRUE(title.has_value());
            from = session_->logSize();
            clickOn(*title, 3);
            const SnapshotFrames menu = nextFrames("QMenu", from);
            const auto goTo = menu.find("MenuItem", "Go to date");
            ASSERT_TRUE(goTo.has_value());
            from = session_->logSize();
            clickOn(*goTo);
            const SnapshotFrames popover = nextFrames("GoToDatePopover", from);
            EXPECT_TRUE(popover.find("EditableText", "Go to date").has_value());
            session_->screenshot("7-go-to-date");
            closePopupWith("Escape");
            EXPECT_FALSE(openPopup().has_value()) << "another popup is open";
        }

        // The reminder's checkbox completes it in the store.
        {
            panel = freshPanelFrames();
            auto checkbox = panel.find("CheckBox", "Complete Buy milk");
            if (!checkbox) {
                // The agenda may still start on the day clicked last: back to
                // today, where the reminder is due.
                key("t");
                settle();
                panel = freshPanelFrames();
                checkbox = panel.find("CheckBox", "Complete Buy milk");
            }
            ASSERT_TRUE(checkbox.has_value());
            hand().clickAt(checkbox->centerX(), checkbox->centerY());
            settle();
            EXPECT_TRUE(waitFor([&] {
                const auto reminder = store().reminderRecord(reminderID_);
                return reminder && reminder->isCompleted;
            })) << session_->log();
            session_->screenshot("7-reminder-done");
        }

        EXPECT_TRUE(session_->vantrel().running());
        expectNoSanitizerReport();
    });
}

// Quit ends the program wherever the hand gives it: Ctrl+Q in the panel's
// month grid and in its quick-entry field, the gear menu's "Quit Vantrel",
// and the tray menu's with the panel pinned. Each time the process exits
// with status 0, and the scenario starts it again for the next.
TEST_F(HandDrivenTest, QuitEndsTheProgramFromThePanelItsMenuAndTheTray)
{
    inASessionOfItsOwn([&] {
        startWithReminders();
        const DayDate today = DayDate::containing(nowInstant(), utcCalendar());
        const std::string todayCell =
            ", " + std::to_string(today.day()) + " " + monthNames[static_cast<std::size_t>(today.month() - 1)];
        // The panel on screen with the keyboard in its month grid.
        const auto panelWithTheKeyboard = [&] {
            SnapshotFrames panel = showPanelFrames();
            const auto cell = panel.find("Button", todayCell);
            EXPECT_TRUE(cell.has_value()) << "no cell for today";
            if (cell)
                clickOn(*cell);
            EXPECT_TRUE(waitFor([&] { return panelWindow() && hand().focus() == *panelWindow(); }, 10s));
            return panel;
        };
        // The process ended by itself, with status 0.
        const auto ended = [&](const std::string& route) {
            EXPECT_TRUE(waitFor([&] { return !session_->vantrel().running(); }, 30s))
                << route << ": vantrel still runs\n"
                << session_->log();
            EXPECT_EQ(session_->vantrel().wait(std::chrono::milliseconds(1)), 0) << route;
            expectNoSanitizerReport();
            pingTarget_.reset();
        };
        const auto again = [&] {
            ASSERT_EQ(session_->startVantrel(), "");
            registeredItem();
        };

        struct Route {
            std::string name;
            std::function<void(const SnapshotFrames& panel)> quit;
        };
        const Route routes[] = {
            {"Ctrl+Q in the month grid", [&](const SnapshotFrames&) { EXPECT_TRUE(hand().key("ctrl+q")); }},
            {"Ctrl+Q in the quick-entry field",
             [&](const SnapshotFrames& panel) {
                 const auto field = panel.find("EditableText", "Add an event");
                 ASSERT_TRUE(field.has_value()) << "no quick-entry field";
                 clickOn(*field);
                 hand().type("Lunch tomorrow");
                 settle();
                 EXPECT_TRUE(hand().key("ctrl+q"));
             }},
            {"the gear menu's Quit Vantrel",
             [&](const SnapshotFrames& panel) {
                 auto gear = panel.find("ButtonMenu", "More actions");
                 if (!gear)
                     gear = panel.find("Button", "More actions");
                 ASSERT_TRUE(gear.has_value()) << "no gear button";
                 const std::size_t from = session_->logSize();
                 clickOn(*gear);
                 const auto quit = nextFrames("QMenu", from).find("MenuItem", "Quit Vantrel");
                 ASSERT_TRUE(quit.has_value()) << "no Quit Vantrel in the gear menu";
                 session_->screenshot("8-gear-menu");
                 hand().clickAt(quit->centerX(), quit->centerY());
             }},
            {"the tray menu's Quit Vantrel with the panel pinned",
             [&](const SnapshotFrames&) {
                 key("p");
                 session_->screenshot("8-pinned");
                 EXPECT_TRUE(session_->bus().clickMenuEntry(registeredItem(), "Quit Vantrel"));
             }},
        };
        bool first = true;
        for (const Route& route : routes) {
            SCOPED_TRACE(route.name);
            if (!first)
                again();
            first = false;
            route.quit(panelWithTheKeyboard());
            ended(route.name);
        }
    });
}

// Ctrl+Q pressed at once after a save began, by a click on Save or by
// Return, ends the program once the event is stored, and stores it once:
// with the calendar service answering as usual, and with it slow to answer
// (stopped until the keys have reached the application). The save closes
// the composer, the process exits with status 0.
TEST_F(HandDrivenTest, QuitPressedDuringASaveEndsTheProgramOnceTheEventIsStored)
{
    inASessionOfItsOwn([&] {
        const DayDate today = DayDate::containing(nowInstant(), utcCalendar());
        const std::string todayCell =
            ", " + std::to_string(today.day()) + " " + monthNames[static_cast<std::size_t>(today.month() - 1)];
        struct Route {
            std::string title;
            bool clickSave;
            bool slowService;
        };
        const Route routes[] = {
            {"Lunch by Save", true, false},
            {"Gym by Return", false, false},
            {"Dinner by Save slowly", true, true},
            {"Tea by Return slowly", false, true},
        };
        bool first = true;
        for (const Route& route : routes) {
            SCOPED_TRACE(route.title);
            if (first)
                startWithReminders();
            else
                ASSERT_EQ(session_->startVantrel(), "");
            first = false;
            const SnapshotFrames panel = showPanelFrames();
            const auto cell = panel.find("Button", todayCell);
            ASSERT_TRUE(cell.has_value()) << "no cell for today";
            clickOn(*cell);
            EXPECT_TRUE(waitFor([&] { return panelWindow() && hand().focus() == *panelWindow(); }, 10s));

            // Ctrl+N: the composer, the keyboard in its title.
            const std::size_t from = session_->logSize();
            key("ctrl+n");
            const SnapshotFrames form = nextFrames("composer", from);
            const auto save = form.find("Button", "label \"Save\"");
            ASSERT_TRUE(save.has_value()) << session_->log();
            std::optional<xcb_window_t> composer;
            ASSERT_TRUE(waitFor(
                [&] {
                    for (const auto& window : hand().windows(session_->vantrel().pid()))
                        if (window.title == "New event")
                            composer = window.id;
                    return composer && hand().focus() == *composer;
                },
                10s))
                << "the composer does not have the keyboard";
            pingTarget_ = composer;
            hand().type(route.title);
            settle();

            std::vector<pid_t> stopped;
            if (route.slowService) {
                stopped = session_->calendarServices();
                ASSERT_FALSE(stopped.empty()) << "no calendar service runs";
                for (const pid_t pid : stopped)
                    kill(pid, SIGSTOP);
            }
            // The save, and at once the quit, both pressed in the composer:
            // the server takes no request of the program's meanwhile, so
            // the composer cannot close between them (a save can end within
            // the few milliseconds between two keys). The program reads the
            // keys as they come, at its own pace.
            hand().holdServer();
            if (route.clickSave)
                hand().clickAt(save->centerX(), save->centerY());
            else
                EXPECT_TRUE(hand().key("Return"));
            EXPECT_TRUE(hand().key("ctrl+q"));
            hand().releaseServer();
            if (route.slowService) {
                settle();
                session_->screenshot("quit-while-saving-" + std::to_string(&route - routes));
                EXPECT_TRUE(session_->vantrel().running()) << "the quit did not wait for the save";
                for (const pid_t pid : stopped)
                    kill(pid, SIGCONT);
            }
            EXPECT_TRUE(waitFor([&] { return !session_->vantrel().running(); }, 30s)) << "vantrel still runs\n"
                                                                                      << session_->log();
            EXPECT_EQ(session_->vantrel().wait(std::chrono::milliseconds(1)), 0);
            pingTarget_.reset();
            const Instant start = today.startOfDay(utcCalendar());
            EXPECT_EQ(eventsTitled(route.title, start - 48h, start + 72h).size(), 1u) << "stored once";
            expectNoSanitizerReport();
            if (HasFailure())
                return;
        }
    });
}

// A click on the composer's Save with Ctrl+Q right behind it, with the
// calendar service answering as usual: the program ends once the event is
// stored, and stores it once, every time, under the window manager given.
// The key may reach the program while the composer saves, once it has
// closed (it stays on screen a moment for such keys), or before the click:
// a window manager that takes a click on a window to focus or raise it
// before passing it on (openbox) lets the key through meanwhile, and the
// Quit then asks about the changes while the click is on its way to Save.
// (A key pressed only once the composer has left the screen goes to another
// window, as it should: xdotool's click and key, 100 ms apart, came that
// late on a busy machine.)
class HandDrivenQuitTest : public HandDrivenTest, public ::testing::WithParamInterface<const char*> {
protected:
    void start() override
    {
        const std::string manager = GetParam();
        if (manager == "xfwm4")
            windowManager_ = {"xfwm4", "--compositor=off", "--sm-client-disable"};
        HandDrivenTest::start();
    }
};

TEST_P(HandDrivenQuitTest, QuitRightAfterAClickOnSaveEndsTheProgram)
{
    inASessionOfItsOwn([&] { quitRightAfterAClickOnSave(10); });
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, HandDrivenQuitTest, ::testing::Values("openbox", "xfwm4"),
                         [](const ::testing::TestParamInfo<const char*>& each) { return std::string(each.param); });

// A Quit keeps nobody waiting for a calendar service that hangs. The
// calendar factory stops answering, and then the panel asks for a year it
// has not read; the store of this debug run would wait ten minutes for
// each call, far longer than the test waits for the program to end. Ctrl+Q
// in the panel, SIGTERM and SIGHUP (a terminal closed under it) each end
// the program with status 0 and no sanitizer report all the same: nothing
// of the user's was waiting to be saved. The panel leaves the screen while
// the program still ends its work (which takes over a second when the
// service hangs), not frozen on it until the end. How long each took is a
// figure.
TEST_F(HandDrivenTest, QuitEndsTheProgramWhileTheCalendarServiceHangs)
{
    inASessionOfItsOwn([&] {
        store_.reset();
        const DayDate today = DayDate::containing(nowInstant(), utcCalendar());
        const std::string todayCell =
            ", " + std::to_string(today.day()) + " " + monthNames[static_cast<std::size_t>(today.month() - 1)];
        struct Route {
            std::string name;
            std::function<void(pid_t)> quit;
        };
        const Route routes[] = {
            {"Ctrl+Q in the panel", [&](pid_t) { EXPECT_TRUE(hand().key("ctrl+q")); }},
            {"SIGTERM", [](pid_t pid) { kill(pid, SIGTERM); }},
            {"SIGHUP", [](pid_t pid) { kill(pid, SIGHUP); }},
        };
        for (const Route& route : routes) {
            SCOPED_TRACE(route.name);
            // The factory answers while the program starts and reads.
            session_->resumeCalendarFactory();
            const std::size_t from = session_->logSize();
            ASSERT_EQ(
                session_->startVantrel({{"VANTREL_EDS_READ_SECONDS", "600"}, {"VANTREL_EDS_CALL_SECONDS", "600"}}), "");
            registeredItem();
            ASSERT_TRUE(session_->waitForLog("events: fetched", from)) << session_->log();

            ASSERT_GT(session_->hangCalendarFactory(), 0) << "no calendar factory runs";
            // The panel with the keyboard in its month grid; a year ahead.
            const SnapshotFrames panel = showPanelFrames();
            const auto cell = panel.find("Button", todayCell);
            ASSERT_TRUE(cell.has_value()) << "no cell for today";
            clickOn(*cell);
            ASSERT_TRUE(waitFor([&] { return panelWindow() && hand().focus() == *panelWindow(); }, 10s));
            key("shift+j");
            session_->screenshot("9-hanging-service-" + std::to_string(&route - routes));

            const auto asked = Clock::now();
            route.quit(session_->vantrel().pid());
            // The panel leaves the screen at once, not with the process.
            waitFor([&] { return !session_->vantrel().running() || !panelWindow(); }, 120s);
            EXPECT_TRUE(session_->vantrel().running()) << "the panel stayed on screen until the program ended";
            const bool ended = waitFor([&] { return !session_->vantrel().running(); }, 120s);
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
            figure("quit with the calendar service hanging, " + route.name, std::to_string(took.count()) + " ms");
            EXPECT_TRUE(ended) << "vantrel still runs\n" << session_->log();
            EXPECT_EQ(session_->vantrel().wait(std::chrono::milliseconds(1)), 0) << session_->log();
            expectNoSanitizerReport();
            pingTarget_.reset();
        }
    });
}

// A question Quit asks comes to the user. The composer's frame has a title
// and a close button only (the window manager offers no minimise or
// maximise). Left with changes on the first workspace (minimised, where the
// window manager does that at all) while the user went on to the second,
// the tray's "Quit Vantrel" brings it to the second workspace, restored, on
// top and with the keyboard, asking "Discard changes?"; the user stays
// where they are, and Discard then ends the program.
TEST_F(HandDrivenTest, QuitsQuestionComesToTheWorkspaceTheUserIsOn)
{
    inASessionOfItsOwn([&] {
        // At once: the question shows without unfolding.
        ASSERT_EQ(session_->startVantrel({{"VANTREL_REDUCE_MOTION", "1"}}), "");
        const std::string item = registeredItem();
        const DayDate today = DayDate::containing(nowInstant(), utcCalendar());
        const SnapshotFrames panel = showPanelFrames();
        const auto cell = panel.find("Button", ", " + std::to_string(today.day()) + " " +
                                                   monthNames[static_cast<std::size_t>(today.month() - 1)]);
        ASSERT_TRUE(cell.has_value()) << "no cell for today";
        clickOn(*cell);
        EXPECT_TRUE(waitFor([&] { return panelWindow() && hand().focus() == *panelWindow(); }, 10s));

        // Ctrl+N: the composer for a new event, the keyboard in its title.
        const std::size_t from = session_->logSize();
        key("ctrl+n");
        const SnapshotFrames form = nextFrames("composer", from);
        const auto save = form.find("Button", "label \"Save\"");
        ASSERT_TRUE(save.has_value()) << session_->log();
        const auto composerWindow = [&]() -> std::optional<AppWindow> {
            for (const auto& window : hand().windows(session_->vantrel().pid()))
                if (window.title == "New event")
                    return window;
            return std::nullopt;
        };
        std::optional<AppWindow> opened;
        ASSERT_TRUE(waitFor([&] { return (opened = composerWindow()).has_value(); }, 10s));
        const xcb_window_t composer = opened->id;
        EXPECT_TRUE(waitFor([&] { return hand().focus() == composer; }, 10s));
        pingTarget_ = composer;
        hand().type("Lunch");
        settle();

        // It asks for a title and a close button only (the Motif hints:
        // flags, functions, decorations), which Openbox reads in part: it
        // keeps its minimise and maximise buttons.
        const std::vector<uint32_t> motif = hand().values32(composer, "_MOTIF_WM_HINTS", 3);
        ASSERT_EQ(motif.size(), 3u) << "no Motif hints";
        constexpr uint32_t functionsGiven = 1, decorationsGiven = 2;
        constexpr uint32_t allFunctions = 1, minimiseFunction = 8, maximiseFunction = 16, closeFunction = 32;
        constexpr uint32_t allDecorations = 1, minimiseButton = 32, maximiseButton = 64;
        EXPECT_TRUE(motif[0] & functionsGiven);
        EXPECT_EQ(motif[1] & (allFunctions | minimiseFunction | maximiseFunction), 0u) << motif[1];
        EXPECT_TRUE(motif[1] & closeFunction) << motif[1];
        EXPECT_TRUE(motif[0] & decorationsGiven);
        EXPECT_EQ(motif[2] & (allDecorations | minimiseButton | maximiseButton), 0u) << motif[2];
        session_->screenshot("1-composer-typed");
        if (const auto extents = hand().frameExtents(composer)) {
            const Frame outer = XTestInput::outerFrame(opened->frame, *extents);
            session_->tool({"convert", (session_->pictures() / "1-composer-typed.png").string(), "-crop", outer.crop(),
                            "+repage", (session_->pictures() / "1-composer-frame.png").string()});
        }

        // Minimised (as a taskbar asks), then the user goes to the next
        // workspace. The window manager handles its requests in order: once
        // the workspace changed, it has answered the first.
        const uint32_t first = hand().currentDesktop().value_or(0);
        const uint32_t second = first + 1;
        EXPECT_EQ(hand().desktopOf(composer), first);
        hand().iconify(composer);
        hand().switchDesktop(second);
        ASSERT_TRUE(waitFor([&] { return hand().currentDesktop() == second; }, 10s)) << "no second workspace";
        EXPECT_TRUE(waitFor([&] { return hand().wmState(composer) == 3u; }, 10s)) << "the composer is not minimised";
        EXPECT_TRUE(waitFor([&] { return !composerWindow().has_value(); }, 10s)) << "the composer is still in view";
        session_->screenshot("2-on-the-second-workspace");

        // The tray's Quit: the question comes here.
        ASSERT_TRUE(session_->bus().clickMenuEntry(item, "Quit Vantrel"));
        EXPECT_TRUE(waitFor(
            [&] {
                return hand().desktopOf(composer) == second && hand().wmState(composer) == 1u &&
                       hand().topmostClient() == composer && hand().focus() == composer;
            },
            10s))
            << "workspace " << hand().desktopOf(composer).value_or(99) << ", state "
            << hand().wmState(composer).value_or(0) << ", on top " << (hand().topmostClient() == composer)
            << ", keyboard " << (hand().focus() == composer);
        EXPECT_EQ(hand().currentDesktop(), second) << "the user was taken to another workspace";
        EXPECT_TRUE(session_->vantrel().running()) << "the changes went unasked";
        // The question's row takes its place under the buttons: the window grows by it.
        std::optional<AppWindow> asking;
        EXPECT_TRUE(waitFor(
            [&] {
                asking = composerWindow();
                return asking && asking->frame.height > opened->frame.height;
            },
            10s))
            << "the question did not show";
        settle();
        session_->screenshot("3-question-on-the-second-workspace");
        if (const auto extents = hand().frameExtents(composer); extents && asking) {
            const Frame outer = XTestInput::outerFrame(asking->frame, *extents);
            session_->tool({"convert", (session_->pictures() / "3-question-on-the-second-workspace.png").string(),
                            "-crop", outer.crop(), "+repage", (session_->pictures() / "3-question.png").string()});
        }
        ASSERT_TRUE(asking.has_value());

        // Discard, the right-hand answer, stands under Save, which stays
        // where it was (the window has not moved): the row and the 10
        // pixels above it are what the window grew by.
        const int grown = asking->frame.height - opened->frame.height;
        const int dx = asking->frame.x - opened->frame.x;
        const int dy = asking->frame.y - opened->frame.y;
        hand().clickAt(save->frame.x + save->frame.width - 12 + dx,
                       save->frame.y + save->frame.height + 10 + (grown - 10) / 2 + dy);
        EXPECT_TRUE(waitFor([&] { return !session_->vantrel().running(); }, 30s)) << "vantrel still runs\n"
                                                                                  << session_->log();
        EXPECT_EQ(session_->vantrel().wait(std::chrono::milliseconds(1)), 0);
        pingTarget_.reset();
        const Instant start = today.startOfDay(utcCalendar());
        EXPECT_TRUE(eventsTitled("Lunch", start - 24h, start + 72h).empty()) << "discarded, not saved";
        expectNoSanitizerReport();
    });
}

// --- The exerciser

struct Action {
    enum class Kind { click, press, release, rightClick, doubleClick, wheel, hover, key, text, change };
    Kind kind = Kind::click;
    // Where: which window (a fraction over the visible ones, the popup on
    // top first) and the point inside it, as fractions of its size.
    double window = 0;
    double x = 0.5;
    double y = 0.5;
    // Wheel steps (negative: up), the kind of data change.
    int amount = 0;
    // A key chord or the text typed.
    std::string text;
    // The data change's own choices.
    double pick = 0;
    int days = 0;
    int hour = 0;

    std::string describe() const
    {
        static const char* names[] = {"click", "press", "release", "right-click", "double-click",
                                      "wheel", "hover", "key",     "text",        "change"};
        std::ostringstream out;
        out << names[static_cast<int>(kind)];
        if (kind == Kind::key || kind == Kind::text)
            out << " \"" << text << "\"";
        else if (kind == Kind::change)
            out << " " << amount << " pick " << pick << " day " << days << " hour " << hour;
        else
            out << " window " << window << " at " << x << "," << y << (kind == Kind::wheel ? " steps " : "")
                << (kind == Kind::wheel ? std::to_string(amount) : "");
        return out.str();
    }
};

// Keys of the panel's key map and of the windows' fields. Not here: Ctrl+Q
// (quits) and Ctrl+O (starts the calendar application).
const std::vector<std::string>& exerciserKeys()
{
    static const std::vector<std::string> keys = {"Tab",
                                                  "shift+Tab",
                                                  "Escape",
                                                  "Escape",
                                                  "Return",
                                                  "space",
                                                  "Left",
                                                  "Right",
                                                  "Up",
                                                  "Down",
                                                  "alt+Left",
                                                  "alt+Right",
                                                  "shift+alt+Left",
                                                  "shift+alt+Right",
                                                  "h",
                                                  "j",
                                                  "k",
                                                  "l",
                                                  "H",
                                                  "J",
                                                  "K",
                                                  "L",
                                                  "t",
                                                  "p",
                                                  "w",
                                                  "period",
                                                  "1",
                                                  "2",
                                                  "0",
                                                  "ctrl+z",
                                                  "ctrl+shift+z",
                                                  "ctrl+n",
                                                  "ctrl+comma",
                                                  "ctrl+shift+t",
                                                  "ctrl+alt+r",
                                                  "ctrl+e",
                                                  "ctrl+c",
                                                  "ctrl+shift+c",
                                                  "ctrl+j",
                                                  "Delete",
                                                  "BackSpace",
                                                  "super+j",
                                                  "super+k",
                                                  "ctrl+Left",
                                                  "ctrl+Right",
                                                  "ctrl+a",
                                                  "ctrl+s",
                                                  "ctrl+w",
                                                  "Home",
                                                  "End",
                                                  "Page_Down",
                                                  "Page_Up",
                                                  "super+shift+c"};
    return keys;
}

const std::vector<std::string>& exerciserTexts()
{
    static const std::vector<std::string> texts = {"Lunch tomorrow 1pm",
                                                   "Call Bo at 4pm for 30m",
                                                   "x",
                                                   "Review 12/3 10:00",
                                                   "2026-03-10",
                                                   "Dentist next friday 9am",
                                                   "Plan trip",
                                                   "a b c",
                                                   "tomorrow",
                                                   "99",
                                                   "-1",
                                                   "Standup every monday 10am",
                                                   "remind me to buy bread",
                                                   "all day Offsite on 1 May",
                                                   "      ",
                                                   "3pm",
                                                   "next week"};
    return texts;
}

// How long the main thread may take to answer after an action. Under
// AddressSanitizer the program runs three to five times slower, and the
// settings window's first opening alone takes about two seconds on a busy
// machine; the limit grows with it.
constexpr std::chrono::milliseconds hangLimit =
    test::builtWithAddressSanitizer ? std::chrono::seconds(6) : std::chrono::seconds(2);

// The element a fraction in [0, 1) picks among `count`.
std::size_t pickIndex(double fraction, std::size_t count)
{
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(count));
    return std::min(count - 1, index);
}

// The whole run, from the seed alone.
std::vector<Action> planActions(unsigned seed, std::size_t count)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_real_distribution<double> inside(0.02, 0.98);
    const std::vector<std::pair<Action::Kind, int>> weights = {
        {Action::Kind::click, 24},     {Action::Kind::press, 4},       {Action::Kind::release, 4},
        {Action::Kind::rightClick, 5}, {Action::Kind::doubleClick, 6}, {Action::Kind::wheel, 8},
        {Action::Kind::hover, 10},     {Action::Kind::key, 28},        {Action::Kind::text, 6},
        {Action::Kind::change, 3}};
    int total = 0;
    for (const auto& [kind, weight] : weights)
        total += weight;
    std::vector<Action> actions;
    actions.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        int roll = static_cast<int>(random() % static_cast<unsigned>(total));
        Action action;
        for (const auto& [kind, weight] : weights) {
            if (roll < weight) {
                action.kind = kind;
                break;
            }
            roll -= weight;
        }
        action.window = unit(random);
        action.x = inside(random);
        action.y = inside(random);
        action.amount = static_cast<int>(random() % 7) - 3;
        action.pick = unit(random);
        action.days = static_cast<int>(random() % 14) - 3;
        action.hour = static_cast<int>(random() % 23);
        if (action.kind == Action::Kind::key)
            action.text = exerciserKeys()[random() % exerciserKeys().size()];
        if (action.kind == Action::Kind::text)
            action.text = exerciserTexts()[random() % exerciserTexts().size()];
        if (action.kind == Action::Kind::wheel && action.amount == 0)
            action.amount = 1;
        actions.push_back(std::move(action));
    }
    return actions;
}

unsigned exerciseSeed()
{
    if (const char* text = std::getenv("VANTREL_EXERCISE_SEED"); text && *text)
        return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
    return 34;
}

double exerciseSeconds()
{
    if (const char* text = std::getenv("VANTREL_EXERCISE_SECONDS"); text && *text) {
        const double seconds = std::atof(text);
        if (seconds > 0)
            return seconds;
    }
    return 120;
}

// The environment the exercised application gets: no snapshots (pictures
// would slow every popup down), and none of the sanitizer options ctest
// gives: in a sanitizer tree it runs on the options built into it, as when
// it is started by hand.
const std::vector<std::pair<std::string, std::string>> exercisedEnvironment{
    {"VANTREL_SNAPSHOT_DIR", ""}, {"ASAN_OPTIONS", ""}, {"LSAN_OPTIONS", ""}, {"UBSAN_OPTIONS", ""}};

// The exerciser's run over one session.
class Exerciser {
public:
    Exerciser(DesktopSession& session, XTestInput& hand, EdsEventStore& store)
        : session_(session), hand_(hand), store_(store)
    {}

    // Sums of the run, printed at the end.
    std::size_t done = 0;
    std::size_t changes = 0;
    std::size_t reshows = 0;
    std::size_t restarts = 0;
    std::size_t outages = 0;
    std::size_t dialogsClosed = 0;
    long slowestPing = 0;
    std::vector<std::string> faults;

    void run(const std::vector<Action>& actions, Clock::time_point deadline)
    {
        const auto start = Clock::now();
        for (const Action& action : actions) {
            if (Clock::now() > deadline || !faults.empty())
                break;
            if (!aliveOrRestarted())
                break;
            if (outages < outageCount &&
                Clock::now() >= start + (deadline - start) * (outages + 1) / (outageCount + 1)) {
                session_.killCalendarServices();
                ++outages;
            }
            perform(action);
            recent_.push_back(std::to_string(done) + ": " + action.describe());
            if (recent_.size() > 25)
                recent_.pop_front();
            ++done;
            answerWithin(hangLimit, action);
            if (done % 200 == 0)
                checkLog();
        }
        finish();
    }

    std::string recentActions() const
    {
        std::string text;
        for (const auto& line : recent_)
            text += "  " + line + "\n";
        return text;
    }

private:
    static constexpr std::size_t outageCount = 3;

    pid_t pid() const { return session_.vantrel().pid(); }

    // A clean quit (the panel's menu has "Quit Vantrel") starts the
    // application again; any other end is a fault.
    bool aliveOrRestarted()
    {
        if (session_.vantrel().running())
            return true;
        const int status = session_.vantrel().wait();
        if (status != 0 || sanitizerReport(session_.log())) {
            faults.push_back("vantrel ended with status " + std::to_string(status) + " after action " +
                             std::to_string(done));
            return false;
        }
        ++restarts;
        pingTarget_.reset();
        const std::string problem = session_.startVantrel(exercisedEnvironment);
        if (!problem.empty()) {
            faults.push_back("vantrel did not start again: " + problem);
            return false;
        }
        return true;
    }

    // The windows input may go to: no tooltips, no notifications.
    std::vector<AppWindow> targets()
    {
        std::vector<AppWindow> windows;
        for (auto& window : hand_.windows(pid()))
            if (window.type != "TOOLTIP" && window.type != "NOTIFICATION" && window.frame.width > 4 &&
                window.frame.height > 4)
                windows.push_back(std::move(window));
        for (const auto& window : windows)
            if (window.title == "Vantrel" && !window.overrideRedirect)
                pingTarget_ = window.id;
        return windows;
    }

    void perform(const Action& action)
    {
        if (action.kind == Action::Kind::change) {
            change(action);
            return;
        }
        std::vector<AppWindow> windows = targets();
        // The file dialogs of the settings are closed with their close
        // button, not clicked in: they reach the real file system.
        for (const auto& window : windows) {
            if (window.title == "Export settings" || window.title == "Import settings") {
                hand_.close(window.id);
                ++dialogsClosed;
                return;
            }
        }
        const bool pointer = action.kind != Action::Kind::key && action.kind != Action::Kind::text;
        if (windows.empty() || !pingTarget_) {
            // Nothing of the application is on screen: the global shortcut
            // brings the panel back.
            ++reshows;
            hand_.key("super+shift+c");
            hand_.sync();
            if (!waitFor([&] { return !targets().empty(); }, std::chrono::seconds(5)))
                session_.runVantrel({"vantrel://show"});
            waitFor([&] { return !targets().empty(); }, std::chrono::seconds(10));
            windows = targets();
            if (windows.empty() && pointer)
                return;
        }
        if (pointer) {
            const AppWindow& target = pick(windows, action.window);
            const int x = target.frame.x + static_cast<int>(action.x * target.frame.width);
            const int y = target.frame.y + static_cast<int>(action.y * target.frame.height);
            hand_.move(x, y);
        }
        switch (action.kind) {
        case Action::Kind::click:
            hand_.click(1);
            break;
        case Action::Kind::press:
            if (!held_)
                hand_.button(1, true);
            held_ = true;
            break;
        case Action::Kind::release:
            if (held_)
                hand_.button(1, false);
            held_ = false;
            break;
        case Action::Kind::rightClick:
            hand_.click(3);
            break;
        case Action::Kind::doubleClick:
            hand_.click(1, 2);
            break;
        case Action::Kind::wheel:
            hand_.click(action.amount < 0 ? 4 : 5, std::abs(action.amount));
            break;
        case Action::Kind::hover:
            break;
        case Action::Kind::key:
            hand_.key(action.text);
            break;
        case Action::Kind::text:
            hand_.type(action.text);
            break;
        case Action::Kind::change:
            break;
        }
    }

    // The popup on top takes most of the pointer's actions, as a person's
    // eye goes to it; otherwise any visible window.
    static const AppWindow& pick(const std::vector<AppWindow>& windows, double choice)
    {
        if (windows.back().overrideRedirect && choice < 0.7)
            return windows.back();
        const auto index = pickIndex(choice, windows.size());
        return windows[index];
    }

    // The second client changes the calendars: adds, moves, renames or
    // removes an event, adds a reminder or completes one.
    void change(const Action& action)
    {
        ++changes;
        const PlatformCalendar calendar = utcCalendar();
        const DayDate today = DayDate::containing(nowInstant(), calendar);
        const Instant from = today.addingDays(-7).startOfDay(calendar);
        auto events = store_.events(from, from + std::chrono::hours(24 * 28), std::nullopt);
        std::sort(events.begin(), events.end(),
                  [](const EventRecord& a, const EventRecord& b) { return a.identifier < b.identifier; });
        const int kind = (action.amount + 3) % 5;
        try {
            if (kind == 0 || events.empty()) {
                EventRecord record;
                record.calendarIdentifier = store_.defaultCalendarID(EventEntity::event).value_or("");
                record.title = "Change " + std::to_string(changes);
                record.start = today.addingDays(action.days).startOfDay(calendar) + std::chrono::hours(action.hour);
                record.end = record.start + std::chrono::minutes(30 + 15 * (action.hour % 5));
                record.timeZone = PlatformTimeZone::utc();
                store_.saveEvent(record, EventSpan::thisEvent);
                return;
            }
            EventRecord& record = events[pickIndex(action.pick, events.size())];
            if (kind == 1 || kind == 2) {
                if (kind == 1) {
                    record.start += std::chrono::hours(action.days);
                    record.end += std::chrono::hours(action.days);
                } else {
                    record.title += " (renamed)";
                }
                store_.saveEvent(record, record.isRecurring() ? EventSpan::futureEvents : EventSpan::thisEvent);
            } else if (kind == 3) {
                store_.removeEvent(record.itemKey(), EventSpan::thisEvent);
            } else {
                const auto lists = store_.calendarInfos(EventEntity::reminder);
                std::vector<std::string> listIDs;
                for (const auto& list : lists)
                    listIDs.push_back(list.id);
                auto reminders = store_.incompleteReminders(listIDs);
                if (!reminders.empty() && action.hour % 2 == 0) {
                    ReminderRecord completed = reminders[pickIndex(action.pick, reminders.size())];
                    completed.isCompleted = true;
                    completed.completionDate = nowInstant();
                    store_.writeReminder(completed);
                } else if (!lists.empty()) {
                    ReminderRecord reminder;
                    reminder.calendarIdentifier = lists.front().id;
                    reminder.title = "Chore " + std::to_string(changes);
                    reminder.dueDate = dueOn(today.addingDays(action.days));
                    store_.saveReminder(reminder);
                }
            }
        } catch (const std::exception& error) {
            // The application may have changed or removed the same item.
            std::cout << "[ exerciser ] change " << changes << " refused: " << error.what() << std::endl;
        }
    }

    // The main thread answers a ping sent after the action's input.
    void answerWithin(std::chrono::milliseconds limit, const Action& action)
    {
        hand_.sync();
        if (!pingTarget_)
            return;
        const auto sent = Clock::now();
        auto answer = hand_.ping(*pingTarget_, limit);
        if (answer) {
            slowestPing = std::max(slowestPing, *answer);
            return;
        }
        if (!session_.vantrel().running())
            return;
        // The window asked may have gone with the action (a closed composer
        // or dialog) and can answer nothing: ask one that is there now.
        const auto asked = pingTarget_;
        pingTarget_.reset();
        targets();
        if (!pingTarget_)
            return;
        if (*pingTarget_ != *asked) {
            answer = hand_.ping(*pingTarget_, limit);
            if (answer) {
                slowestPing = std::max(slowestPing, *answer);
                return;
            }
        }
        // Where the main thread is while it does not answer.
        const std::string stack = mainThreadStack();
        answer = hand_.ping(*pingTarget_, std::chrono::seconds(20));
        const long waited =
            static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count());
        slowestPing = std::max(slowestPing, waited);
        faults.push_back("the main thread did not answer for " +
                         (answer ? std::to_string(waited) + " ms" : std::string("more than 20 s")) + " after action " +
                         std::to_string(done) + " (" + action.describe() + "); its stack then:\n" + stack);
    }

    std::string mainThreadStack()
    {
        const fs::path out = session_.root() / "logs" / ("stack-" + std::to_string(done) + ".txt");
        Child gdb({"gdb", "-p", std::to_string(pid()), "-batch", "-ex", "thread 1", "-ex", "bt 40"}, out);
        gdb.wait(std::chrono::seconds(120));
        const std::string text = readFile(out);
        const auto first = text.find("#0 ");
        return first == std::string::npos ? text : text.substr(first, 8000);
    }

    void checkLog()
    {
        if (const auto report = sanitizerReport(session_.log()))
            faults.push_back("sanitizer report after action " + std::to_string(done) + ":\n" + *report);
    }

    // No button stays down, no menu keeps its grab, and the panel still
    // opens with vantrel://show.
    void finish()
    {
        if (held_)
            hand_.button(1, false);
        held_ = false;
        for (int i = 0; i < 4; ++i)
            hand_.key("Escape");
        hand_.sync();
        checkLog();
        if (!session_.vantrel().running()) {
            aliveOrRestarted();
            return;
        }
        const std::size_t from = session_.logSize();
        const auto [status, out] = session_.runVantrel({"vantrel://show"});
        if (status != 0 || !session_.waitForLog("panel shown at", from))
            faults.push_back("the panel does not open with vantrel://show after the run (status " +
                             std::to_string(status) + ")");
    }

    DesktopSession& session_;
    XTestInput& hand_;
    EdsEventStore& store_;
    std::optional<xcb_window_t> pingTarget_;
    bool held_ = false;
    std::deque<std::string> recent_;
};

TEST_F(HandDrivenTest, ASeededExerciserFindsNoCrashHangOrSanitizerReport)
{
    inASessionOfItsOwn([&] {
        const unsigned seed = exerciseSeed();
        const double seconds = exerciseSeconds();
        std::cout << "[ exerciser ] seed " << seed << " (replay: VANTREL_EXERCISE_SEED=" << seed << "), up to "
                  << seconds << " s" << std::endl;
        addCalendarData();
        startWithReminders(exercisedEnvironment);
        showPanel();

        // Enough actions for the time; a replay of the seed plays the same list.
        const std::vector<Action> actions = planActions(seed, static_cast<std::size_t>(seconds * 40));
        Exerciser exerciser(*session_, hand(), store());
        const auto started = Clock::now();
        exerciser.run(actions, started + std::chrono::milliseconds(static_cast<long>(seconds * 1000)));
        const double took = std::chrono::duration<double>(Clock::now() - started).count();
        session_->screenshot("8-after-the-run");

        figure("exerciser seed", std::to_string(seed));
        figure("exerciser actions", std::to_string(exerciser.done) + " of " + std::to_string(actions.size()) +
                                        " planned, in " + std::to_string(static_cast<int>(took)) + " s");
        figure("exerciser calendar changes underneath", std::to_string(exerciser.changes));
        figure("exerciser panel brought back", std::to_string(exerciser.reshows) + " times");
        figure("exerciser restarts after Quit", std::to_string(exerciser.restarts));
        figure("exerciser crashes of the calendar service", std::to_string(exerciser.outages));
        figure("exerciser file dialogs closed", std::to_string(exerciser.dialogsClosed));
        figure("exerciser slowest answer of the main thread", std::to_string(exerciser.slowestPing) + " ms");
        for (const auto& fault : exerciser.faults)
            ADD_FAILURE() << fault << "\nseed " << seed << "; the last actions:\n" << exerciser.recentActions();
        EXPECT_GT(exerciser.done, 100u);

        // A clean end: the leak check runs at exit.
        const pid_t pid = session_->vantrel().pid();
        if (session_->vantrel().running()) {
            kill(pid, SIGTERM);
            const int status = session_->vantrel().wait(std::chrono::seconds(120));
            EXPECT_EQ(status, 0) << "vantrel did not end cleanly on SIGTERM";
        }
        expectNoSanitizerReport();
    });
}

} // namespace VANTREL_TEST_FILE
} // namespace
