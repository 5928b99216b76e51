// The application started where the session set up no D-Bus session bus
// (no DBUS_SESSION_BUS_ADDRESS, no bus socket in XDG_RUNTIME_DIR), on an X
// server: the D-Bus libraries would start a bus of their own for whoever asks
// for one (autolaunch runs dbus-launch, found through PATH), and nothing may
// ask. The calendar service is then not reachable, as when it is not
// running.

#include "EndToEnd/DesktopSession.h"
#include "support/VantrelProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include <poll.h>
#include <unistd.h>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {
namespace VANTREL_TEST_FILE {

namespace fs = std::filesystem;

// An X server of the test's own; its display name, empty when it did not
// come up.
std::string startXServer(e2e::Child& server, const fs::path& log)
{
    const std::string display = e2e::startXvfb(server, 1280, 800, log);
    if (display.empty())
        return {};
    if (!e2e::waitFor([&] { return e2e::acceptsClients(display); }, 60s))
        return {};
    return display;
}

TEST(NoSessionBusTest, NothingAsksForABusToBeStartedAndTheCalendarServiceReadsAsNotReachable)
{
    testsupport::Sandbox sandbox;
    e2e::Child server;
    const std::string display = startXServer(server, sandbox.root() / "xvfb.log");
    ASSERT_FALSE(display.empty()) << "Xvfb did not come up";

    // A dbus-launch that only says it was asked.
    const fs::path bin = sandbox.root() / "bin";
    const fs::path asked = sandbox.root() / "autolaunch-asked";
    fs::create_directories(bin);
    std::ofstream(bin / "dbus-launch") << "#!/bin/sh\necho \"$@\" >> '" << asked.string() << "'\nexit 1\n";
    fs::permissions(bin / "dbus-launch", fs::perms::owner_all);

    testsupport::Process vantrel(sandbox, {"--log-level", "debug"},
                                 {"QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY=" + display,
                                  "PATH=" + bin.string() + ":/usr/bin:/bin"});
    // Past the start (the calendar store's first attempt, the tray, the
    // menu, the accessibility bridge) to the welcome panel on the screen.
    ASSERT_TRUE(vantrel.waitForError("started; calendar access denied"));
    ASSERT_TRUE(vantrel.waitForError("welcome shown"));
    vantrel.signal(SIGTERM);
    const testsupport::RunResult result = vantrel.wait();

    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("events: calendar store unavailable: no session bus"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(asked)) << testsupport::readFile(asked);
    for (const char* report : {"Sanitizer", "runtime error"})
        EXPECT_EQ(result.err.find(report), std::string::npos) << result.err;
}

// The panel tells why the calendar service is out of reach: the session has
// no bus, which no Evolution Data Server would cure.
TEST(NoSessionBusTest, ThePanelSaysTheSessionHasNoBus)
{
    testsupport::Sandbox sandbox;
    e2e::Child server;
    const std::string display = startXServer(server, sandbox.root() / "xvfb.log");
    ASSERT_FALSE(display.empty()) << "Xvfb did not come up";

    const fs::path snapshots = sandbox.root() / "snapshots";
    testsupport::Process vantrel(sandbox, {"--log-level", "debug", "--show"},
                                 {"QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY=" + display,
                                  "VANTREL_DEBUG=1", "VANTREL_SNAPSHOT_DIR=" + snapshots.string()});
    ASSERT_TRUE(vantrel.waitForError("snapshot: panel-1.png"));
    const fs::path text = snapshots / "panel-1-ax.txt";
    EXPECT_TRUE(e2e::waitFor([&] { return fs::exists(text); }, 10s, "the panel's accessibility text"));
    const std::string shown = testsupport::readFile(text);
    EXPECT_NE(shown.find("Calendar service not available"), std::string::npos) << shown;
    EXPECT_NE(shown.find("This session has no D-Bus session bus. Start Vantrel in a session with one."),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("Evolution Data Server"), std::string::npos) << shown;
    vantrel.signal(SIGTERM);
    const testsupport::RunResult result = vantrel.wait();
    EXPECT_EQ(result.status, 0) << result.err;
}

} // namespace VANTREL_TEST_FILE
} // namespace
