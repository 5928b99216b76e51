// `vantrel --dump-events 3` over a private Evolution Data Server: a session
// bus of the test's own under a temporary HOME, a calendar seeded through
// the EDS store, and the report the executable prints for it.
#include "CalendarCore/DateRangeFormatting.h"
#include "CalendarCore/DayDate.h"
#include "EventService/EdsEventStore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#ifndef VANTREL_EXE
#error "VANTREL_EXE must name the vantrel executable"
#endif

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

// Collects output until the other end closes, a read fails or nothing arrives for timeoutMs. The
// limit holds for one wait and not for the whole, so a slow but steady writer is read to its end;
// after a time-out the text so far is returned.
std::string readAll(int fd, int timeoutMs)
{
    std::string text;
    pollfd poller{fd, POLLIN, 0};
    while (poll(&poller, 1, timeoutMs) > 0) {
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

class EdsDumpEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, since mkdtemp puts the final name in place of the X characters.
        char pattern[] = "/tmp/vantrel-eds-dump-XXXXXX";
        root_ = mkdtemp(pattern);
        for (const char* sub : {"config", "data", "cache", "run"})
            std::filesystem::create_directories(root_ / sub);
        // The runtime directory must be open to its owner alone.
        chmod((root_ / "run").c_str(), 0700);
        // Fixes what the report depends on: UTC and British English for times and names, and
        // directories under root_ in place of the user's own.
        environment_ = {"HOME=" + root_.string(),
                        "XDG_CONFIG_HOME=" + (root_ / "config").string(),
                        "XDG_DATA_HOME=" + (root_ / "data").string(),
                        "XDG_CACHE_HOME=" + (root_ / "cache").string(),
                        "XDG_RUNTIME_DIR=" + (root_ / "run").string(),
                        "GSETTINGS_BACKEND=memory",
                        "PATH=/usr/bin:/bin",
                        "TZ=UTC",
                        "LANG=en_GB.UTF-8"};
        // The store runs in this process and the executable in a child, so the settings go into
        // both environments. This comes before the fork below, so the bus and the services it
        // starts inherit them. "TZ=UTC" is split at position 2 into "TZ" and "UTC".
        for (const auto& entry : environment_) {
            const auto equals = entry.find('=');
            setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
        }
        unsetenv("DISPLAY");

        int fds[2];
        // A plain pipe without close-on-exec: dbus-daemon has to inherit the write end to report
        // its address there.
        ASSERT_EQ(pipe(fds), 0);
        bus_ = fork();
        ASSERT_GE(bus_, 0);
        if (bus_ == 0) {
            // A process group of its own, so that TearDown can end the daemon and the services in
            // its group with one signal.
            setpgid(0, 0);
            // The bus (and so the EDS services on it) ends with the test.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(fds[0]);
            if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0) {
                dup2(quiet, STDOUT_FILENO);
                dup2(quiet, STDERR_FILENO);
            }
            // Passes the number of the descriptor on which the daemon writes its address.
            const std::string print = "--print-address=" + std::to_string(fds[1]);
            // With --nofork the daemon keeps the process id in bus_, which the signal and waitpid
            // rely on.
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", print.c_str(), static_cast<char*>(nullptr));
            // _exit skips the exit handlers and stream buffers copied from the test process.
            _exit(127);
        }
        // Done by parent and child alike, because either may run first and the group must exist
        // before it is used.
        setpgid(bus_, bus_);
        // While this copy of the write end stayed open, a daemon that failed to start would not be
        // seen as end of file, and the loop would sit out its 10 s.
        close(fds[1]);
        std::string address;
        pollfd poller{fds[0], POLLIN, 0};
        // The address may arrive in pieces; the line break marks it as complete.
        while (address.find('\n') == std::string::npos && poll(&poller, 1, 10'000) > 0) {
            char buffer[256];
            const ssize_t got = read(fds[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            address.append(buffer, static_cast<std::size_t>(got));
        }
        close(fds[0]);
        ASSERT_NE(address.find('\n'), std::string::npos) << "dbus-daemon did not start";
        address.erase(address.find('\n'));
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        environment_.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
    }

    void TearDown() override
    {
        if (bus_ > 0) {
            // A negative number addresses the whole group. The check above matters because bus_ is
            // still -1 when SetUp stopped before the fork.
            kill(-bus_, SIGKILL);
            waitpid(bus_, nullptr, 0);
        }
        std::error_code ignored;
        // Comes after the bus has ended, and takes an error code so that a failed removal does not
        // throw.
        std::filesystem::remove_all(root_, ignored);
    }

    // Runs the executable to its end and returns its exit code and standard output, with -1 as the
    // code when a signal ended it. Standard error is dropped.
    std::pair<int, std::string> runVantrel(const std::vector<std::string>& arguments)
    {
        int out[2];
        // Close-on-exec shuts the child's spare copies of the pipe; the copy that dup2 makes on
        // standard output stays open.
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        std::vector<std::string> argumentStrings = {VANTREL_EXE};
        argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
        // Filled once argumentStrings is complete, since a later insertion could move the strings
        // these pointers refer to. Both arrays are built before the fork, so the child has no
        // memory to allocate.
        std::vector<char*> argv;
        for (auto& s : argumentStrings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& s : environment_)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            dup2(out[1], STDOUT_FILENO);
            if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0)
                dup2(quiet, STDERR_FILENO);
            execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
        // Without this the parent would hold the pipe open itself and readAll would not see its
        // end.
        close(out[1]);
        std::string text = readAll(out[0], 30'000);
        close(out[0]);
        int status = 0;
        // Waits after the output has been read; a child blocked on a full pipe would not finish
        // otherwise.
        waitpid(child, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
    }

    std::filesystem::path root_;
    std::vector<std::string> environment_;
    pid_t bus_ = -1;
};

TEST_F(EdsDumpEventsTest, ReportsASeededCalendar)
{
    const PlatformCalendar calendar("en_GB", PlatformTimeZone::utc());
    EdsEventStore::Options options;
    options.makeCalendar = [calendar] { return calendar; };
    options.connectTimeout = 10s;
    EdsEventStore store(options);
    // Given in lower case, the colour appears as #3366CC in the report.
    const std::string team = store.addLocalCalendar("Team", "#3366cc", EventEntity::event);

    const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    const DayDate today = DayDate::containing(now, calendar);
    // Eight digits and the terminating zero fill the nine characters: March 5, 2024 becomes
    // 20240305, the form iCalendar uses.
    const auto stamp = [](DayDate day) {
        char text[9];
        std::snprintf(text, sizeof text, "%04d%02d%02d", static_cast<int>(day.year()), static_cast<int>(day.month()),
                      static_cast<int>(day.day()));
        return std::string(text);
    };
    store.importICalendar(team,
                          "BEGIN:VEVENT\r\nUID:planning\r\nSUMMARY:Planning\r\nLOCATION:Room 4\r\n"
                          "DTSTART:" + stamp(today) + "T090000Z\r\nDTEND:" + stamp(today) + "T100000Z\r\nEND:VEVENT\r\n",
                          EventEntity::event);
    // DTEND is exclusive for whole days, so the event covers tomorrow alone and the third day of
    // the report stays empty.
    store.importICalendar(team,
                          "BEGIN:VEVENT\r\nUID:offsite\r\nSUMMARY:Offsite\r\nDTSTART;VALUE=DATE:" +
                              stamp(today.addingDays(1)) + "\r\nDTEND;VALUE=DATE:" + stamp(today.addingDays(2)) +
                              "\r\nEND:VEVENT\r\n",
                          EventEntity::event);

    const auto [status, out] = runVantrel({"--dump-events", "3"});
    EXPECT_EQ(status, 0);

    const DateRangeFormatting formatting("en_GB", PlatformTimeZone::utc(), calendar);
    const auto header = [&](DayDate day) {
        return day.description() + " " + formatting.format(day.noon(calendar), "EEEdMMM");
    };
    // Team is the one calendar added here. The Personal entries and the birthdays come with a new
    // data server, which makes three event calendars and one reminder list.
    const std::string expected = "events: fullAccess\n"
                                 "reminders: fullAccess\n"
                                 "calendars: 3 event, 1 reminder lists; 3 selected\n"
                                 "  On This Computer calendars:\n"
                                 "    Personal #BECEDD [selected]\n"
                                 "    Team #3366CC [selected]\n"
                                 "  Contacts calendars:\n"
                                 "    Birthdays & Anniversaries #FED4D3 [selected, read-only]\n"
                                 "  On This Computer reminder lists:\n"
                                 "    Personal #BECEDD [selected]\n" +
                                 header(today) + "  today\n" +
                                 "  09:00 to 10:00   Planning  (Team)  [Room 4]\n" + header(today.addingDays(1)) +
                                 "\n" + "  all-day          Offsite  (Team)\n" + header(today.addingDays(2)) + "\n" +
                                 "  (nothing)\n";
    EXPECT_EQ(out, expected);
}

} // namespace
