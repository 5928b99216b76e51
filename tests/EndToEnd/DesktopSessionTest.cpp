// The assembled application on a desktop session of the test's own (see
// DesktopSession.h): each test starts the X server, window manager, bus,
// calendar service and tray host, runs vantrel in a debug run and drives it
// as a person would, from other processes (URL commands, --dump-events),
// with real key presses (XTEST) and with a second calendar client.
//
// Each test leaves its screenshots, the application's window snapshots and
// its log in <build>/e2e-pictures/<test>/, and prints its figures (time to
// show the panel, quick entry to the calendar store, resident memory); the
// figures are reported, never asserted.

#include "EndToEnd/DesktopSessionFixture.h"
#include "EndToEnd/XTestInput.h"

#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Eds/EdsEventStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef VANTREL_EXE
#error "VANTREL_EXE must name the vantrel executable"
#endif

using namespace vantrel;
using namespace vantrel::e2e;
using namespace std::chrono_literals;

namespace {
namespace VANTREL_TEST_FILE {

class DesktopSessionTest : public DesktopSessionFixture {};

// Waits until the application's visible window of this title is on the
// screen, the application has handled what it had queued for it (its
// main thread answers a ping), and the window manager has framed it and
// holds it still (the same place on two looks in a row); its whole
// frame, title bar included.
std::optional<Frame> wholeFrame(DesktopSession& session, XTestInput& x, const std::string& title)
{
    std::optional<xcb_window_t> shown;
    waitFor([&] {
        for (const auto& window : x.windows(session.vantrel().pid()))
            if (window.title == title)
                shown = window.id;
        return shown.has_value();
    });
    if (!shown || !x.ping(*shown, 30s))
        return std::nullopt;
    std::optional<Frame> last;
    std::optional<Frame> found;
    waitFor([&] {
        std::optional<Frame> now;
        for (const auto& window : x.windows(session.vantrel().pid()))
            if (window.title == title) {
                // Windows that bypass the window manager have no frame.
                const auto extents =
                    window.overrideRedirect ? std::optional(FrameExtents{}) : x.frameExtents(window.id);
                if (extents)
                    now = XTestInput::outerFrame(window.frame, *extents);
            }
        const bool still = now && last && now->crop() == last->crop();
        last = now;
        if (still)
            found = now;
        return still;
    });
    return found;
}

// Counts the colours of a picture (ImageMagick's %k).
int colourCount(DesktopSession& session, const fs::path& picture)
{
    const fs::path out = session.root() / "colours.txt";
    Child child({"sh", "-c", "convert '" + picture.string() + "' -format %k info: > '" + out.string() + "'"}, {});
    child.wait();
    return std::atoi(readFile(out).c_str());
}

// The mean luminance of a picture, or of the part `crop` (ImageMagick
// geometry), from 0 (black) to 1 (white).
double meanLuminance(DesktopSession& session, const fs::path& picture, const std::string& crop = {})
{
    const fs::path out = session.root() / "luminance.txt";
    const std::string part = crop.empty() ? std::string() : " -crop " + crop + " +repage";
    Child child({"sh", "-c",
                 "convert '" + picture.string() + "'" + part + " -colorspace Gray -format '%[fx:mean]' info: > '" +
                     out.string() + "'"},
                {});
    child.wait();
    return std::atof(readFile(out).c_str());
}

// The contrast ratio (as WCAG counts it, 1 to 21) between the darkest and the
// lightest pixel of a tray area's picture, within the panel's 30 rows: the
// tray and whatever the badge puts on it.
double contrastRange(DesktopSession& session, const fs::path& picture)
{
    const fs::path out = session.root() / "range.txt";
    Child child({"sh", "-c",
                 "convert '" + picture.string() +
                     "' -crop x30+0+0 +repage -colorspace LinearGray -format '%[fx:minima] %[fx:maxima]' info: > '" +
                     out.string() + "'"},
                {});
    child.wait();
    double darkest = 0;
    double lightest = 0;
    std::istringstream(readFile(out)) >> darkest >> lightest;
    return (lightest + 0.05) / (darkest + 0.05);
}

// A window's frame as the log writes it: four numbers after `prefix`,
// separated by ", ", "x" and brackets.
std::optional<Frame> windowFrame(const std::string& line, const std::string& prefix)
{
    const auto at = line.find(prefix);
    if (at == std::string::npos)
        return std::nullopt;
    Frame f;
    std::string numbers = line.substr(at + prefix.size());
    for (char& c : numbers)
        if (c == '{' || c == '}' || c == '(' || c == ')' || c == ',' || c == 'x')
            c = ' ';
    std::istringstream in(numbers);
    double x = 0, y = 0, width = 0, height = 0; // the log writes "(x, y, width, height)" with fractions
    if (!(in >> x >> y >> width >> height))
        return std::nullopt;
    f.x = static_cast<int>(std::lround(x));
    f.y = static_cast<int>(std::lround(y));
    f.width = static_cast<int>(std::lround(width));
    f.height = static_cast<int>(std::lround(height));
    return f;
}

TEST_F(DesktopSessionTest, StartShowsTheBadgeInTheTrayAndLogsTheAccessState)
{
    inASessionOfItsOwn([&] {
        session_->screenshot("1-before-start");
        const int emptyTray = colourCount(*session_, session_->pictures() / "1-before-start-tray.png");

        ASSERT_EQ(session_->startVantrel(), "");
        const std::string item = registeredItem();
        EXPECT_FALSE(item.empty());
        EXPECT_EQ(session_->bus().registeredItems().size(), 1u);
        EXPECT_TRUE(session_->logLine("started; calendar access granted").has_value()) << session_->log();

        // The tray host draws the badge: the tray area gains the icon's colours.
        int shownTray = emptyTray;
        EXPECT_TRUE(waitFor([&] {
            session_->screenshot("1-started");
            shownTray = colourCount(*session_, session_->pictures() / "1-started-tray.png");
            return shownTray > emptyTray + 4;
        })) << "the tray area did not change: "
            << emptyTray << " colours before, " << shownTray << " after";
        const auto tip = session_->bus().itemString(item, "Title");
        EXPECT_TRUE(tip.has_value());

        // The first start shows the welcome panel, in the middle of the screen
        // below the tray's panel, where the application put it.
        ASSERT_TRUE(session_->waitForLog("welcome shown at ")) << session_->log();
        const auto placed = windowFrame(session_->logLine("welcome shown at ").value_or(""), "welcome shown at ");
        ASSERT_TRUE(placed.has_value()) << session_->log();
        EXPECT_EQ(placed->x, (session_->screen().width - placed->width) / 2);
        std::optional<Frame> onScreen;
        const bool inPlace = waitFor([&] {
            onScreen = session_->windowGeometry("Welcome to Vantrel");
            return onScreen && onScreen->x == placed->x && onScreen->y == placed->y;
        });
        figure("welcome panel on screen",
               (onScreen ? std::to_string(onScreen->x) + "," + std::to_string(onScreen->y) : std::string("not found")) +
                   (inPlace ? " (where it was put)"
                            : " (put at " + std::to_string(placed->x) + "," + std::to_string(placed->y) + ")"));
        EXPECT_TRUE(inPlace) << session_->log();
        session_->screenshot("1-welcome");

        // The badge in every style on the dark tray and on the light one: each
        // a picture and a contrast figure, and readable on both (at least 3:1,
        // what a graphic needs against what surrounds it).
        struct Look {
            const char* name;
            const char* settings;
        };
        const Look looks[] = {
            {"outlined", R"("menubar.icon.style": "outlined")"},
            {"glyph", R"("menubar.icon.style": "glyph")"},
            {"filled-weekday-month",
             R"("menubar.icon.style": "filled", "menubar.icon.showWeekday": true, "menubar.icon.showMonth": true)"},
            {"filled", R"("menubar.icon.style": "filled")"},
        };
        std::string before = readFile(session_->pictures() / "1-welcome-tray.png");
        for (const Look& look : looks) {
            const std::size_t from = session_->logSize();
            session_->seedSettings(std::string(R"({"updates.automaticChecks": false, "hasSeenWelcome": true, )") +
                                   look.settings + "}\n");
            EXPECT_TRUE(session_->waitForLog("status item (settings)", from)) << look.name;
            // The host draws the new picture when it has read it; then the same
            // tray on a light background.
            double contrast[2] = {0, 0};
            for (const bool light : {false, true}) {
                const std::string name = std::string("1-badge-") + look.name + (light ? "-light" : "-dark");
                EXPECT_TRUE(session_->setLightTray(light));
                EXPECT_TRUE(waitFor([&] {
                    session_->screenshot(name);
                    return readFile(session_->pictures() / (name + "-tray.png")) != before;
                })) << name;
                before = readFile(session_->pictures() / (name + "-tray.png"));
                contrast[light] = contrastRange(*session_, session_->pictures() / (name + "-tray.png"));
            }
            EXPECT_TRUE(session_->setLightTray(false));
            const double dark = contrast[0];
            const double light = contrast[1];
            std::ostringstream text;
            text.precision(3);
            text << dark << ":1 on the dark tray, " << light << ":1 on the light tray";
            figure(std::string("badge contrast, ") + look.name, text.str());
            EXPECT_GE(dark, 3.0) << look.name;
            EXPECT_GE(light, 3.0) << look.name;
        }
    });
}

TEST_F(DesktopSessionTest, UrlCommandsAndTheGlobalShortcutToggleThePanel)
{
    inASessionOfItsOwn([&] {
        ASSERT_EQ(session_->startVantrel(), "");
        registeredItem();

        const long cold = showPanel();
        const std::string ax = panelSnapshot(1);
        session_->screenshot("2-shown");
        // The month grid's days and the agenda's rows are named.
        const DayDate today = DayDate::containing(nowInstant(), utcCalendar());
        EXPECT_NE(ax.find("Grouping label \"Month grid, "), std::string::npos) << ax;
        EXPECT_NE(ax.find(", " + std::to_string(today.day()) + " "), std::string::npos) << ax;
        EXPECT_NE(ax.find("today, selected\""), std::string::npos) << ax;
        EXPECT_NE(ax.find("List label \"Agenda\""), std::string::npos) << ax;
        EXPECT_NE(ax.find("ListItem label \"Nothing scheduled for the next 7 days\""), std::string::npos) << ax;
        EXPECT_TRUE(fs::file_size(session_->snapshots() / "panel-1.png") > 0);

        hidePanel();
        session_->screenshot("2-hidden");
        const long warm = showPanel();
        panelSnapshot(2);
        hidePanel();

        // The global shortcut Super+Shift+C, pressed through XTEST.
        std::size_t from = session_->logSize();
        EXPECT_EQ(session_->tool({"xdotool", "key", "super+shift+c"}), 0);
        EXPECT_TRUE(session_->waitForLog("panel shown at", from)) << session_->log();
        session_->screenshot("2-shortcut-shown");
        from = session_->logSize();
        EXPECT_EQ(session_->tool({"xdotool", "key", "super+shift+c"}), 0);
        EXPECT_TRUE(session_->waitForLog("panel hidden", from)) << session_->log();
        session_->screenshot("2-shortcut-hidden");

        // A shortcut another program holds (as another Vantrel on the display
        // would): one line says so, and none claims the grab.
        XTestInput otherProgram(session_->display());
        ASSERT_TRUE(otherProgram.grabKey("super+shift+k"));
        from = session_->logSize();
        session_->seedSettings(R"({"updates.automaticChecks": false, "hasSeenWelcome": true, )"
                               R"("shortcut.togglePanel": {"carbonKeyCode": 40, "carbonModifiers": 4608}})"
                               "\n");
        EXPECT_TRUE(session_->waitForLog("global shortcut: Super+Shift+K is already taken by another program", from))
            << session_->log();
        // Lines written after it are written after anything of the grab.
        showPanel();
        hidePanel();
        EXPECT_FALSE(session_->logLine("global shortcut: grabbed", from).has_value()) << session_->log();

        figure("vantrel://show to panel shown, cold", std::to_string(cold) + " ms");
        figure("vantrel://show to panel shown, warm", std::to_string(warm) + " ms");
    });
}

// What a screen reader hears, through the session's accessibility bus (its
// launcher, which starts the registry) read with pyatspi: opening the panel
// focuses today's day in the grid, inside a window (AT-SPI's frame); an
// arrow focuses the day it moves to.
TEST_F(DesktopSessionTest, AScreenReaderHearsTheDayEachArrowMovesTo)
{
    inASessionOfItsOwn([&] {
        const fs::path script = session_->root() / "reader.py";
        const fs::path heard = session_->snapshots() / "reader.txt";
        std::ofstream(script) << R"(import sys
import pyatspi
from gi.repository import GLib
out = open(sys.argv[1], 'a', buffering=1)
def top(accessible):
    while accessible.parent and accessible.parent.getRoleName() != 'application':
        accessible = accessible.parent
    return accessible
def focused(event):
    if event.detail1 != 1:
        return
    try:
        window = top(event.source)
        out.write('focused %s | %s | in %s | %s\n' % (event.source.getRoleName(), event.source.name,
                                                     window.getRoleName(), window.name))
    except Exception as error:
        out.write('gone %s\n' % error)
pyatspi.Registry.registerEventListener(focused, 'object:state-changed:focused')
GLib.idle_add(lambda: out.write('ready\n') and False)
GLib.timeout_add_seconds(120, lambda: pyatspi.Registry.stop() or False)
pyatspi.Registry.start()
)";
        const auto hearing = [&](const std::string& words) {
            return waitFor([&] { return readFile(heard).find(words) != std::string::npos; }, 30s,
                           ("the reader hearing " + words).c_str());
        };
        Child bus({"/usr/libexec/at-spi-bus-launcher", "--launch-immediately"}, session_->root() / "a11y-bus.log");
        ASSERT_TRUE(waitFor(
            [&] {
                return session_->tool({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                                       "/org/a11y/bus", "org.a11y.Bus.GetAddress"}) == 0;
            },
            30s, "the accessibility bus"));
        // Debian's Python, which python3-pyatspi installs for (whatever else PATH names).
        Child reader({"/usr/bin/python3", script.string(), heard.string()}, session_->root() / "reader.log");
        ASSERT_TRUE(hearing("ready")) << readFile(session_->root() / "reader.log");
        ASSERT_EQ(session_->startVantrel({{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}}), "");
        showPanel();
        EXPECT_TRUE(hearing("today, selected | in frame | Vantrel")) << readFile(heard);
        XTestInput x(session_->display());
        ASSERT_TRUE(x.usable());
        ASSERT_TRUE(x.key("Right"));
        // The next day, selected (and not today), is the last one focused.
        EXPECT_TRUE(waitFor(
            [&] {
                const std::string all = readFile(heard);
                const auto at = all.rfind("focused push button | ");
                const auto end = all.find('\n', at);
                const std::string line = at == std::string::npos ? std::string() : all.substr(at, end - at);
                return line.find("selected | in frame | Vantrel") != std::string::npos &&
                       line.find("today") == std::string::npos;
            },
            30s, "the next day focused"))
            << readFile(heard);
    });
}

TEST_F(DesktopSessionTest, QuickEntryWritesTheEventAndUndoRemovesIt)
{
    inASessionOfItsOwn([&] {
        // The keyboard starts in the month grid; Return there moves it into quick entry.
        ASSERT_EQ(session_->startVantrel({{"VANTREL_TYPE", "\\nLunch with Vod tomorrow 1pm 45m\\n"}}), "");
        registeredItem();
        showPanel();
        ASSERT_TRUE(session_->waitForLog("created event")) << session_->log();
        session_->waitForLog("debug typing: done");
        panelSnapshot(1);
        session_->screenshot("3-saved");

        const PlatformCalendar calendar = utcCalendar();
        const DayDate tomorrow = DayDate::containing(nowInstant(), calendar).addingDays(1);
        const Instant dayStart = tomorrow.startOfDay(calendar);
        const auto saved = eventsTitled("Lunch with Vod", dayStart, dayStart + 24h);
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].start, dayStart + 13h);
        EXPECT_EQ(saved[0].end, dayStart + 13h + 45min);
        EXPECT_EQ(saved[0].calendarIdentifier, store().defaultCalendarID(EventEntity::event).value_or("?"));

        const auto [status, dump] = session_->runVantrel({"--dump-events", "2"});
        EXPECT_EQ(status, 0);
        EXPECT_NE(dump.find("13:00 to 13:45   Lunch with Vod  (Personal)"), std::string::npos) << dump;

        // Return (the typed key) to the store's answer, from the log's stamps.
        const auto typed = session_->logLine("debug typing: return");
        const auto created = session_->logLine("created event");
        if (typed && created && stampMilliseconds(*typed) && stampMilliseconds(*created))
            figure("Return in quick entry to the event in the calendar store",
                   std::to_string(between(*stampMilliseconds(*typed), *stampMilliseconds(*created))) + " ms");

        // Ctrl+Z from the keyboard (XTEST) undoes the save in the store.
        const std::size_t from = session_->logSize();
        EXPECT_EQ(session_->tool({"xdotool", "key", "ctrl+z"}), 0);
        EXPECT_TRUE(session_->waitForLog("undo/redo performed: Add Event", from)) << session_->log();
        EXPECT_TRUE(waitFor([&] { return eventsTitled("Lunch with Vod", dayStart, dayStart + 24h).empty(); }));
        session_->screenshot("3-undone");
    });
}

TEST_F(DesktopSessionTest, AnotherClientsEventReachesTheAgendaAndTheTray)
{
    inASessionOfItsOwn([&] {
        // The tray item shows the next event beside the badge.
        session_->seedSettings(
            "{\"updates.automaticChecks\": false, \"hasSeenWelcome\": true, \"menubar.next.enabled\": true}\n");
        ASSERT_EQ(session_->startVantrel(), "");
        const std::string item = registeredItem();
        showPanel();
        panelSnapshot(1);

        // An event that starts soon, added by another client of the service.
        const Instant now = nowInstant();
        const Instant start = std::chrono::time_point_cast<std::chrono::minutes>(now) + 40min;
        EventRecord record;
        record.calendarIdentifier = store().defaultCalendarID(EventEntity::event).value_or("");
        record.title = "Design review";
        record.start = start;
        record.end = start + 30min;
        record.timeZone = PlatformTimeZone::utc();
        const std::size_t from = session_->logSize();
        const long added = nowMilliseconds();
        store().saveEvent(record, EventSpan::thisEvent);

        // The service's next fetch after the change carries it to the panel.
        ASSERT_TRUE(session_->waitForLog("events: fetched", from)) << session_->log();
        const auto fetched = session_->logLine("events: fetched", from);
        if (fetched && stampMilliseconds(*fetched))
            figure("another client's event to the application's fetch",
                   std::to_string(between(added, *stampMilliseconds(*fetched))) + " ms");
        hidePanel();
        showPanel();
        const std::string ax = panelSnapshot(2);
        EXPECT_NE(ax.find("Design review"), std::string::npos) << ax;
        session_->screenshot("4-agenda");

        // The tray's label names the next event.
        std::string label;
        EXPECT_TRUE(waitFor([&] {
            label = session_->bus().itemString(item, "XAyatanaLabel").value_or("");
            return label.find("Design review") != std::string::npos;
        })) << "label: "
            << label;
        std::cout << "[ tray label ] " << label << std::endl;
        hidePanel();
        session_->screenshot("4-tray-label");
    });
}

TEST_F(DesktopSessionTest, ThePanelOutlivesAnOutageOfTheCalendarService)
{
    inASessionOfItsOwn([&] {
        // An event the panel shows before the service goes away.
        const PlatformCalendar calendar = utcCalendar();
        const DayDate today = DayDate::containing(nowInstant(), calendar);
        EventRecord record;
        record.calendarIdentifier = store().defaultCalendarID(EventEntity::event).value_or("");
        record.title = "Standup";
        record.start = today.startOfDay(calendar) + 23h;
        record.end = record.start + 15min;
        record.timeZone = PlatformTimeZone::utc();
        store().saveEvent(record, EventSpan::thisEvent);
        store_.reset();

        // The typed line starts 3 s after the panel showed (1 s, then four
        // pauses), well after the service went away.
        ASSERT_EQ(
            session_->startVantrel({{"VANTREL_TYPE", "<pause><pause><pause><pause>\\nOutage check tomorrow 3pm\\n"}}),
            "");
        registeredItem();
        ASSERT_TRUE(session_->waitForLog("events: fetched")) << session_->log();

        // The service dies while the panel is open and cannot start again.
        showPanel();
        session_->stopCalendarServices();
        ASSERT_TRUE(session_->waitForLog("events: calendar service lost")) << session_->log();
        const std::string ax = panelSnapshot(1);
        EXPECT_NE(ax.find("Standup"), std::string::npos) << ax;
        // The write goes to the store, whose message the field shows; the
        // calendars are stale during the outage, not gone. The message is a
        // sentence; why the service is away is in the log.
        EXPECT_TRUE(session_->waitForLog("quick entry failed: ")) << session_->log();
        const std::string failed = session_->logLine("quick entry failed: ").value_or("");
        EXPECT_NE(failed.find("quick entry failed: " + std::string(EdsEventStore::unavailableMessage)),
                  std::string::npos)
            << failed;
        EXPECT_TRUE(session_->logLine("events: change refused, the calendar service is away: ").has_value())
            << session_->log();
        EXPECT_EQ(failed.find("None of your calendars can be edited here."), std::string::npos) << failed;
        session_->waitForLog("debug typing: done");
        session_->screenshot("5-write-failed");
        EXPECT_FALSE(session_->logLine("created event").has_value()) << session_->log();

        // The service can start again: the store connects again, a new snapshot
        // is published and a write from the keyboard (XTEST) works.
        const std::size_t from = session_->logSize();
        session_->installCalendarServices();
        EXPECT_TRUE(session_->waitForLog("events: calendar service back", from, 90s)) << session_->log();
        EXPECT_TRUE(session_->waitForLog("events: fetched", from, 30s)) << session_->log();
        const std::size_t again = session_->logSize();
        EXPECT_EQ(session_->tool({"xdotool", "key", "ctrl+a"}), 0);
        EXPECT_EQ(session_->tool({"xdotool", "type", "--delay", "30", "After outage tomorrow 4pm"}), 0);
        EXPECT_EQ(session_->tool({"xdotool", "key", "Return"}), 0);
        EXPECT_TRUE(session_->waitForLog("created event", again)) << session_->log();
        session_->screenshot("5-after-outage");
    });
}

// A logout that ends the whole session at once: the X connection breaks
// (Qt's xcb plugin then ends the process with exit(1) from inside the event
// loop, so nothing of main is destroyed) while the calendar service goes and
// the event service fetches again. The process ends with that status and no
// sanitizer report (in the sanitizer build, any report of a thread reading
// what the way out already destroyed would be in the log).
TEST_F(DesktopSessionTest, TheProgramEndsCleanlyWhenTheDisplayAndTheCalendarServiceEndTogether)
{
    inASessionOfItsOwn([&] {
        store_.reset();
        ASSERT_EQ(session_->startVantrel(), "");
        registeredItem();
        ASSERT_TRUE(session_->waitForLog("events: fetched")) << session_->log();

        // The calendar service goes first; the store connects again, and
        // the bus starts the service again. Meanwhile the event service
        // fetches again, waiting for the service, when the X server and the
        // service end.
        session_->killCalendarServices();
        ASSERT_TRUE(session_->waitForLog("events: calendar service lost")) << session_->log();
        ASSERT_TRUE(waitFor([&] { return !session_->calendarServices().empty(); })) << session_->log();
        session_->endDisplayAndCalendarServices();
        const int status = session_->vantrel().wait(60s);
        const std::string log = session_->log();
        EXPECT_EQ(status, 1) << log;
        EXPECT_NE(log.find("The X11 connection broke"), std::string::npos) << log;
        for (const char* report : {"Sanitizer", "runtime error", "heap-use-after-free"})
            EXPECT_EQ(log.find(report), std::string::npos) << log;
    });
}

TEST_F(DesktopSessionTest, SettingsOpenOnTheirTab)
{
    inASessionOfItsOwn([&] {
        // A light start, and a pinned panel: it stays open while the settings
        // window has the keyboard.
        session_->seedSettings("{\"updates.automaticChecks\": false, \"hasSeenWelcome\": true, "
                               "\"appearanceTheme\": \"light\", \"panel.pinned\": true}\n");
        ASSERT_EQ(session_->startVantrel(), "");
        registeredItem();
        showPanel();
        panelSnapshot(1);
        const double lightPanel = meanLuminance(*session_, session_->snapshots() / "panel-1.png");
        session_->screenshot("6-panel-light");

        // A second process hands the URL over; the window opens on Appearance.
        std::size_t from = session_->logSize();
        EXPECT_EQ(session_->runVantrel({"vantrel://settings/appearance"}).first, 0);
        ASSERT_TRUE(session_->waitForLog("settings shown on ", from)) << session_->log();
        const std::string shown = session_->logLine("settings shown on ", from).value_or("");
        EXPECT_NE(shown.find("settings shown on Appearance at "), std::string::npos) << shown;
        // The line gives the frame the window has on the screen.
        XTestInput x(session_->display());
        ASSERT_TRUE(x.usable());
        const auto appearance = wholeFrame(*session_, x, "Appearance");
        ASSERT_TRUE(appearance.has_value());
        const auto logged = windowFrame(shown, "settings shown on Appearance at ");
        EXPECT_EQ(logged ? logged->crop() : "no line", appearance->crop()) << shown;
        EXPECT_TRUE(session_->waitForLog("snapshot: settings-1.png", from)) << session_->log();
        const fs::path settingsText = session_->snapshots() / "settings-1-ax.txt";
        EXPECT_TRUE(waitFor([&] { return fs::exists(settingsText); }, 10s));
        const std::string settingsAx = readFile(settingsText);
        // The window is titled after the shown tab, and only the shown page is
        // in the tree: its theme and accent rows.
        EXPECT_EQ(settingsAx.rfind("Window label \"Appearance\"\n", 0), 0u) << settingsAx;
        EXPECT_NE(settingsAx.find("StaticText label \"Theme\""), std::string::npos) << settingsAx;
        EXPECT_NE(settingsAx.find("RadioButton label \"Dark\""), std::string::npos) << settingsAx;
        EXPECT_NE(settingsAx.find("StaticText label \"Accent colour\""), std::string::npos) << settingsAx;
        session_->screenshot("6-settings-appearance");

        // The settings window hid the panel; it opens again beside the window.
        showPanel();
        const auto frame = windowFrame(session_->logLine("panel shown at", from).value_or(""), "panel shown at (");
        ASSERT_TRUE(frame.has_value()) << session_->log();
        panelSnapshot(2);
        double lightOnScreen = 0;
        EXPECT_TRUE(waitFor([&] {
            session_->screenshot("6-both-open");
            lightOnScreen = meanLuminance(*session_, session_->pictures() / "6-both-open.png", frame->crop());
            return lightOnScreen > 0.6;
        })) << "the open panel is not light: "
            << lightOnScreen;

        // As a person would: a click into the settings window (beside its tab
        // bar), Tab to the theme control, the arrow key to "Dark". The window
        // manager placed the window: the click goes where it is on screen.
        EXPECT_EQ(session_->tool({"xdotool", "search", "--onlyvisible", "--name", "^Appearance$", "mousemove",
                                  "--window", "%1", "12", "12", "click", "1"}),
                  0);
        // Tab goes to the tab bar, then the first segment ("System"; the
        // page's scroll area is no stop); Right moves to "Light", then picks
        // "Dark".
        EXPECT_EQ(session_->tool({"xdotool", "key", "--delay", "80", "Tab", "Tab", "Right", "Right", "space"}), 0);
        std::string dump;
        EXPECT_TRUE(waitFor([&] {
            dump = session_->runVantrel({"--settings-dump"}).second;
            return dump.find("\"appearanceTheme\": \"dark\"") != std::string::npos;
        })) << dump;
        session_->screenshot("6-dark");

        // The open panel took the dark style at once.
        double darkOnScreen = lightOnScreen;
        EXPECT_TRUE(waitFor([&] {
            session_->screenshot("6-dark-panel");
            darkOnScreen = meanLuminance(*session_, session_->pictures() / "6-dark-panel.png", frame->crop());
            return darkOnScreen < lightOnScreen - 0.3;
        })) << "the open panel did not darken: "
            << lightOnScreen << " before, " << darkOnScreen << " after";

        // And its next snapshot shows it dark.
        hidePanel();
        showPanel();
        panelSnapshot(3);
        const double darkPanel = meanLuminance(*session_, session_->snapshots() / "panel-3.png");
        EXPECT_GT(lightPanel, 0.6);
        EXPECT_LT(darkPanel, 0.4);
        std::cout << "[ luminance ] panel snapshot " << lightPanel << " light, " << darkPanel << " dark; on screen "
                  << lightOnScreen << " light, " << darkOnScreen << " dark" << std::endl;
    });
}

// Runs a shell command line of ImageMagick tools; what it prints.
std::string magick(DesktopSession& session, const std::string& command)
{
    const fs::path out = session.root() / "magick.txt";
    Child child({"sh", "-c", command + " > '" + out.string() + "' 2>&1"}, {});
    child.wait();
    return readFile(out);
}

// Writes one of an item's pictures as a PNG (the protocol's A, R, G, B
// bytes reordered for ImageMagick's RGBA).
void writePixmap(DesktopSession& session, const Bus::Pixmap& pixmap, const fs::path& png)
{
    std::string rgba(pixmap.argb.size(), '\0');
    for (std::size_t i = 0; i + 3 < pixmap.argb.size(); i += 4) {
        rgba[i] = pixmap.argb[i + 1];
        rgba[i + 1] = pixmap.argb[i + 2];
        rgba[i + 2] = pixmap.argb[i + 3];
        rgba[i + 3] = pixmap.argb[i];
    }
    const fs::path raw = png.string() + ".rgba";
    std::ofstream(raw, std::ios::binary) << rgba;
    magick(session, "convert -size " + std::to_string(pixmap.width) + "x" + std::to_string(pixmap.height) +
                        " -depth 8 'rgba:" + raw.string() + "' '" + png.string() + "'");
    fs::remove(raw);
}

// How far two pictures differ (ImageMagick's normalised mean absolute
// error, 0 alike to 1).
double difference(DesktopSession& session, const fs::path& a, const fs::path& b)
{
    const std::string text = magick(session, "compare -metric MAE '" + a.string() + "' '" + b.string() + "' null:");
    const auto open = text.find('(');
    return open == std::string::npos ? 1.0 : std::atof(text.c_str() + open + 1);
}

// The picture the Xfce tray shows at each icon size, with the weekday and
// the month on. Each size is screenshotted on the dark and the light panel;
// the badge is cut out of the tray area, checked to fill a square of that
// size, and compared with each of the item's pictures scaled to that size
// (as the host scales them) and laid on the same panel colour: the closest
// is the one the tray took, and it must match what the tray shows. That
// every picture the item offers reads at every tray size once scaled is
// IconBuilderTest's EveryPictureStaysReadableInWhicheverTraySizeAHostShrinksItTo.
// Measured here: Xfce's tray takes the largest (96 px) at every size.
TEST_F(DesktopSessionTest, TheTrayShowsOneOfTheItemsPicturesScaledToItsIconSize)
{
    inASessionOfItsOwn([&] {
        session_->seedSettings(R"({"updates.automaticChecks": false, "hasSeenWelcome": true, )"
                               R"("menubar.icon.style": "filled", "menubar.icon.showWeekday": true, )"
                               R"("menubar.icon.showMonth": true})"
                               "\n");
        ASSERT_EQ(session_->startVantrel(), "");
        const std::string item = registeredItem();
        ASSERT_FALSE(item.empty());
        // A panel tall enough for the largest icon size.
        EXPECT_EQ(session_->tool({"xfconf-query", "-c", "xfce4-panel", "-p", "/panels/panel-1/size", "-n", "-t", "uint",
                                  "-s", "40"}),
                  0);
        std::string before;
        for (const bool light : {false, true}) {
            EXPECT_TRUE(session_->setLightTray(light));
            for (const int size : {16, 22, 24, 32}) {
                SCOPED_TRACE(std::to_string(size) + " px, " + (light ? "light" : "dark") + " panel");
                // The status tray's own largest icon size.
                EXPECT_EQ(session_->tool({"xfconf-query", "-c", "xfce4-panel", "-p", "/plugins/plugin-2/icon-size",
                                          "-n", "-t", "uint", "-s", std::to_string(size)}),
                          0);
                const std::string name = "size-" + std::to_string(size) + (light ? "-light" : "-dark");
                const fs::path tray = session_->pictures() / (name + "-tray.png");
                // The badge as the tray shows it: what differs from the panel.
                std::string geometry;
                const bool shown = waitFor([&] {
                    session_->screenshot(name);
                    if (readFile(tray) == before)
                        return false;
                    geometry =
                        magick(*session_, "convert '" + tray.string() +
                                              "' -crop x40+0+0 +repage -fuzz 6% -trim -format '%w %h %X %Y' info:");
                    int w = 0;
                    int h = 0;
                    return std::sscanf(geometry.c_str(), "%d %d", &w, &h) == 2 && w >= size - 2 && w <= size &&
                           h >= size - 2 && h <= size;
                });
                EXPECT_TRUE(shown) << "the tray shows no badge of " << size << " px: " << geometry;
                before = readFile(tray);
                int w = 0;
                int h = 0;
                int x = 0;
                int y = 0;
                if (std::sscanf(geometry.c_str(), "%d %d %d %d", &w, &h, &x, &y) != 4)
                    continue;
                // The square the badge fills (the trim may leave out a clear edge).
                const fs::path cut = session_->pictures() / (name + "-shown.png");
                const std::string square = std::to_string(size) + "x" + std::to_string(size) + "+" +
                                           std::to_string(x - (size - w) / 2) + "+" +
                                           std::to_string(y - (size - h) / 2);
                magick(*session_,
                       "convert '" + tray.string() + "' -crop " + square + " +repage '" + cut.string() + "'");
                const std::string ground =
                    magick(*session_, "convert '" + tray.string() + "' -format '%[pixel:p{0,0}]' info:");

                std::string picked;
                double closest = 2;
                double own = 2;
                for (const auto& pixmap : session_->bus().itemPixmaps(item)) {
                    const fs::path offered =
                        session_->pictures() / (name + "-offered-" + std::to_string(pixmap.width) + ".png");
                    writePixmap(*session_, pixmap, offered);
                    const fs::path onPanel =
                        session_->pictures() / (name + "-offered-" + std::to_string(pixmap.width) + "-on-panel.png");
                    magick(*session_, "convert '" + offered.string() + "' -resize " + std::to_string(size) + "x" +
                                          std::to_string(size) + "! -background '" + ground + "' -flatten '" +
                                          onPanel.string() + "'");
                    const double d = difference(*session_, cut, onPanel);
                    if (d < closest) {
                        closest = d;
                        picked = std::to_string(pixmap.width) + " px";
                    }
                    if (pixmap.width == size)
                        own = d;
                }
                figure("Xfce tray at " + std::to_string(size) + " px, " + (light ? "light" : "dark") + " panel",
                       "shows the " + picked + " picture (difference " + std::to_string(closest) +
                           "; from the item's own " + std::to_string(size) + " px picture " + std::to_string(own) +
                           ")");
                EXPECT_LT(closest, 0.035) << "the tray shows none of the item's pictures";
            }
        }
        EXPECT_TRUE(session_->setLightTray(false));
    });
}

// The task list of Xfce's panel lists the windows a person works in: the
// composer and the settings window are there, the drop-down panel is not
// (nor in a pager), and toasts, popovers and tooltips bypass the window
// manager. Each step leaves a picture of the task list.
TEST_F(DesktopSessionTest, OnlyTheWorkingWindowsAreInTheTaskList)
{
    inASessionOfItsOwn([&] {
        ASSERT_EQ(session_->startVantrel(), "");
        registeredItem();
        XTestInput x(session_->display());
        ASSERT_TRUE(x.usable());
        const auto taskListPicture = [&](const std::string& name) {
            session_->screenshot(name);
            session_->tool({"convert", (session_->pictures() / (name + ".png")).string(), "-crop", "640x30+0+0",
                            "+repage", (session_->pictures() / (name + "-task-list.png")).string()});
        };
        const auto has = [](const std::vector<std::string>& states, const std::string& state) {
            return std::find(states.begin(), states.end(), state) != states.end();
        };
        // The window of this title once the window manager manages it.
        const auto managed = [&](const std::string& title) {
            std::optional<AppWindow> found;
            waitFor([&] {
                for (const auto& window : x.windows(session_->vantrel().pid()))
                    if (window.title == title && !window.overrideRedirect && x.frameExtents(window.id))
                        found = window;
                return found.has_value();
            });
            return found;
        };
        // Every window on the screen is the panel, out of the task list, a
        // working window in it, or one that bypasses the window manager.
        const auto everyWindowInItsPlace = [&](const std::string& step) {
            for (const auto& window : x.windows(session_->vantrel().pid())) {
                SCOPED_TRACE(step + ": \"" + window.title + "\" " + window.type);
                if (window.overrideRedirect)
                    continue;
                const bool working = window.title == "New event" || window.title == "General";
                EXPECT_NE(has(window.states, "SKIP_TASKBAR"), working);
                EXPECT_NE(has(window.states, "SKIP_PAGER"), working);
            }
        };

        showPanel();
        const auto panel = managed("Vantrel");
        ASSERT_TRUE(panel.has_value());
        EXPECT_TRUE(waitFor([&] {
            const auto again = managed("Vantrel");
            return again && has(again->states, "SKIP_TASKBAR") && has(again->states, "SKIP_PAGER");
        })) << "the panel's states: "
            << testing::PrintToString(panel->states);
        taskListPicture("8-panel");
        everyWindowInItsPlace("panel");

        // The composer from the panel is a window of its own in the list.
        std::size_t from = session_->logSize();
        EXPECT_TRUE(x.key("ctrl+n"));
        ASSERT_TRUE(session_->waitForLog("composer opened (New event)", from)) << session_->log();
        const auto composer = managed("New event");
        ASSERT_TRUE(composer.has_value());
        EXPECT_FALSE(has(composer->states, "SKIP_TASKBAR"));
        taskListPicture("8-composer");
        everyWindowInItsPlace("composer");

        // Saved with the panel hidden: the toast bypasses the window manager.
        x.type("Task list check");
        EXPECT_TRUE(x.key("ctrl+s"));
        EXPECT_TRUE(session_->waitForLog("composer closed", from)) << session_->log();
        bool toast = false;
        EXPECT_TRUE(waitFor([&] {
            for (const auto& window : x.windows(session_->vantrel().pid()))
                toast = toast || (window.overrideRedirect && window.type == "TOOLTIP");
            return toast;
        })) << "no toast";
        everyWindowInItsPlace("toast");

        from = session_->logSize();
        EXPECT_EQ(session_->runVantrel({"vantrel://settings/general"}).first, 0);
        ASSERT_TRUE(session_->waitForLog("settings shown on General", from)) << session_->log();
        const auto settings = managed("General");
        ASSERT_TRUE(settings.has_value());
        EXPECT_FALSE(has(settings->states, "SKIP_TASKBAR"));
        showPanel();
        ASSERT_TRUE(managed("Vantrel").has_value());
        taskListPicture("8-settings-and-panel");
        everyWindowInItsPlace("settings and panel");
    });
}

// A laptop's screen, 1366 x 768, with the tray's panel along its top edge.
class LaptopScreenTest : public DesktopSessionFixture {
protected:
    LaptopScreenTest() { screen_ = ScreenSize{1366, 768}; }

    static bool inside(const Frame& frame, const Frame& area)
    {
        return frame.x >= area.x && frame.y >= area.y && frame.x + frame.width <= area.x + area.width &&
               frame.y + frame.height <= area.y + area.height;
    }

    // Waits until no window of this title is visible.
    bool gone(XTestInput& x, const std::string& title)
    {
        return waitFor([&] {
            for (const auto& window : x.windows(session_->vantrel().pid()))
                if (window.title == title)
                    return false;
            return true;
        });
    }
};

TEST_F(LaptopScreenTest, WindowsKeepTitleBarsInsideTheWorkArea)
{
    inASessionOfItsOwn([&] {
        // A first start, and the composer's place saved where its title bar
        // would lie under the top panel.
        session_->seedSettings(R"({"updates.automaticChecks": false, "hasSeenWelcome": false, )"
                               R"("composer.windowTopLeft": "492.0,11.0"})"
                               "\n");
        ASSERT_EQ(session_->startVantrel(), "");
        registeredItem();
        XTestInput x(session_->display());
        ASSERT_TRUE(x.usable());
        const auto area = x.workArea();
        ASSERT_TRUE(area.has_value());
        EXPECT_GE(area->y, 30) << "no panel along the top";
        const auto text = [](const Frame& f) { return f.crop(); };

        ASSERT_TRUE(session_->waitForLog("welcome shown at ")) << session_->log();
        const auto welcome = wholeFrame(*session_, x, "Welcome to Vantrel");
        ASSERT_TRUE(welcome.has_value());
        EXPECT_TRUE(inside(*welcome, *area)) << text(*welcome) << " in " << text(*area);
        // Each window's debug line gives the frame the window has on the
        // screen, written once the window manager placed it.
        const auto logged = [&](const std::string& prefix, std::size_t from) {
            const auto frame = windowFrame(session_->logLine(prefix, from).value_or(""), prefix);
            return frame ? text(*frame) : std::string("no line");
        };
        EXPECT_EQ(logged("welcome shown at ", 0), text(*welcome)) << session_->log();
        session_->screenshot("7-welcome");
        EXPECT_TRUE(x.key("Escape"));
        EXPECT_TRUE(gone(x, "Welcome to Vantrel"));

        // The composer from the panel's Ctrl+N, six times: the first moved
        // inside the work area, each later one where the last was closed (the
        // second one moved first).
        std::optional<Frame> closedAt;
        for (int round = 1; round <= 6; ++round) {
            showPanel();
            EXPECT_TRUE(waitFor([&] {
                const xcb_window_t focus = x.focus();
                for (const auto& window : x.windows(session_->vantrel().pid()))
                    if (window.title == "Vantrel" && window.id == focus)
                        return true;
                return false;
            })) << "the panel did not take the keyboard";
            const std::size_t from = session_->logSize();
            EXPECT_TRUE(x.key("ctrl+n"));
            ASSERT_TRUE(session_->waitForLog("composer opened (New event)", from)) << session_->log();
            auto composer = wholeFrame(*session_, x, "New event");
            ASSERT_TRUE(composer.has_value()) << "round " << round;
            EXPECT_EQ(logged("composer opened (New event) at ", from), text(*composer)) << "round " << round;
            if (round == 1 || round == 6)
                session_->screenshot("7-composer-" + std::to_string(round));
            EXPECT_TRUE(inside(*composer, *area))
                << "round " << round << ": " << text(*composer) << " in " << text(*area);
            if (closedAt) {
                EXPECT_EQ(text(*composer), text(*closedAt)) << "round " << round;
            }
            if (round == 2) {
                // Moved down and left, as a taskbar or the user moves it.
                for (const auto& window : x.windows(session_->vantrel().pid()))
                    if (window.title == "New event")
                        x.moveFrame(window.id, composer->x - 150, composer->y + 140);
                const std::string before = text(*composer);
                EXPECT_TRUE(waitFor([&] {
                    composer = wholeFrame(*session_, x, "New event");
                    return composer && text(*composer) != before;
                })) << "the composer did not move";
            }
            closedAt = composer;
            if (round < 6) {
                EXPECT_TRUE(x.key("Escape"));
                EXPECT_TRUE(session_->waitForLog("composer closed", from)) << session_->log();
            }
        }
        // The saved place is the frame's top-left corner.
        const std::string saved = "\"" + std::to_string(closedAt->x) + ".0," + std::to_string(closedAt->y) + ".0\"";
        EXPECT_TRUE(waitFor([&] {
            return readFile(session_->root() / "config/vantrel/vantrel.json").find(saved) != std::string::npos;
        })) << saved;

        // Saved with the panel hidden: the toast at the tray item.
        std::size_t from = session_->logSize();
        x.type("Placement check");
        EXPECT_TRUE(x.key("ctrl+s"));
        EXPECT_TRUE(session_->waitForLog("composer closed", from)) << session_->log();
        std::optional<Frame> toast;
        EXPECT_TRUE(waitFor([&] {
            for (const auto& window : x.windows(session_->vantrel().pid()))
                if (window.overrideRedirect && window.type == "TOOLTIP")
                    toast = window.frame;
            return toast.has_value();
        }));
        if (toast) {
            EXPECT_TRUE(inside(*toast, *area)) << text(*toast) << " in " << text(*area);
        }
        session_->screenshot("7-toast");

        // The settings window, shown and closed six times.
        std::optional<Frame> settings;
        for (int round = 1; round <= 6; ++round) {
            from = session_->logSize();
            EXPECT_EQ(session_->runVantrel({"vantrel://settings/general"}).first, 0);
            ASSERT_TRUE(session_->waitForLog("settings shown on General", from)) << session_->log();
            const auto shown = wholeFrame(*session_, x, "General");
            ASSERT_TRUE(shown.has_value()) << "round " << round;
            EXPECT_EQ(logged("settings shown on General at ", from), text(*shown)) << "round " << round;
            if (round == 1)
                session_->screenshot("7-settings");
            EXPECT_TRUE(inside(*shown, *area)) << "round " << round << ": " << text(*shown) << " in " << text(*area);
            if (!settings)
                settings = shown;
            EXPECT_EQ(text(*shown), text(*settings)) << "round " << round;
            for (const auto& window : x.windows(session_->vantrel().pid()))
                if (window.title == "General")
                    x.close(window.id);
            EXPECT_TRUE(gone(x, "General"));
        }
    });
}

} // namespace VANTREL_TEST_FILE
} // namespace
