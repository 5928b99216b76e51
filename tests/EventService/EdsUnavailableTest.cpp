// The EDS store without a reachable calendar service: no session bus, and a
// session bus on which EDS cannot be activated. It answers denied, quickly,
// and neither reads nor writes anything. (Its own binary: the session bus
// connection is process-wide.)
#include "EventService/EdsEventStore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

using AccessState = EventStoreProtocol::AccessState;

// Runs the store through its reading, saving, subscribing and reset calls and expects each to give
// up in its own way: denied, false, empty or an exception. Both tests share it, so the two kinds
// of missing service must look the same to a caller.
void expectDenied(EdsEventStore& store)
{
    // Taken before the first call, so the time spent trying to connect counts towards the limit at
    // the end.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(store.authorizationStatus(EventEntity::event), AccessState::denied);
    EXPECT_EQ(store.authorizationStatus(EventEntity::reminder), AccessState::denied);
    EXPECT_FALSE(store.requestFullAccess(EventEntity::event));
    EXPECT_FALSE(store.connectionProblem().empty());
    EXPECT_TRUE(store.calendarInfos(EventEntity::event).empty());
    EXPECT_FALSE(store.defaultCalendarID(EventEntity::event));
    EXPECT_TRUE(store.events(Instant{}, addingSeconds(Instant{}, std::int64_t{86'400}), std::nullopt).empty());
    EXPECT_FALSE(store.eventRecord(ItemKey("a/b")));
    EXPECT_TRUE(store.incompleteReminders({"a"}).empty());
    EventRecord record;
    record.calendarIdentifier = "system-calendar";
    record.title = "x";
    // Reads answer with nothing, but a save must throw, or the caller would believe the event was
    // stored. ADD_FAILURE does not end the function, so the remaining checks still run.
    try {
        store.saveEvent(record, EventSpan::thisEvent);
        ADD_FAILURE() << "saved without a calendar service";
    } catch (const EventServiceError& error) {
        EXPECT_EQ(error.kind(), EventServiceError::Kind::accessNotGranted);
    }
    // Subscribing must work without a connection too, and the subscription is still held while the
    // store is reset.
    auto subscription = store.changeNotifications([] {});
    store.reset();
    // Both callers set a connect timeout of 3 s. The limit leaves room for two full timeouts, 6 s,
    // but not for three, 9 s, so calls that each waited afresh would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
}

TEST(EdsUnavailableTest, WithoutASessionBusTheStoreIsDenied)
{
    // No socket exists at this path, so connecting fails. The final 1 replaces any address
    // inherited from the user's session.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantrel-test-bus", 1);
    unsetenv("DISPLAY");
    EdsEventStore::Options options;
    options.connectTimeout = 3s;
    EdsEventStore store(options);
    expectDenied(store);
}

TEST(EdsUnavailableTest, WithoutTheCalendarServiceOnTheBusTheStoreIsDenied)
{
    char pattern[] = "/tmp/vantrel-eds-none-XXXXXX";
    const std::filesystem::path root = mkdtemp(pattern);
    // A bus that can activate nothing.
    {
        // The inner scope closes the stream, so the whole configuration is on disk before the
        // daemon reads it.
        std::ofstream config(root / "bus.conf");
        // The configuration names no service directory, so the bus knows nothing it could start.
        // The policy allows all traffic and names, so the denial comes from the absent service and
        // not from a refused message.
        config << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                  "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                  "<busconfig><type>session</type><listen>unix:dir="
               << root.string()
               << "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The kernel kills the bus if the test process dies first, so a crash leaves no daemon
        // behind. The setting survives execlp.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(fds[0]);
        if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0)
            dup2(quiet, STDERR_FILENO);
        const std::string configArgument = "--config-file=" + (root / "bus.conf").string();
        const std::string print = "--print-address=" + std::to_string(fds[1]);
        execlp("dbus-daemon", "dbus-daemon", configArgument.c_str(), "--nofork", print.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    // With this copy closed, a daemon that exits early shows up as end of file in the loop instead
    // of a 10 s wait.
    close(fds[1]);
    std::string address;
    pollfd poller{fds[0], POLLIN, 0};
    while (address.find('\n') == std::string::npos && poll(&poller, 1, 10'000) > 0) {
        char buffer[256];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        address.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    ASSERT_NE(address.find('\n'), std::string::npos);
    address.erase(address.find('\n'));
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    {
        // The store lives in an inner scope, so it is destroyed while its bus is still running.
        EdsEventStore::Options options;
        options.connectTimeout = 3s;
        EdsEventStore store(options);
        expectDenied(store);
    }
    kill(pid, SIGTERM);
    // Reaps the daemon before the directory that holds its socket is removed.
    waitpid(pid, nullptr, 0);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

} // namespace
