// `vantrel --dump-events 3` over a private Evolution Data Server: a session
// bus of the test's own under a temporary HOME, a calendar seeded through
// the EDS store, and the report the executable prints for it.
#include "CalendarCore/Time/DateRangeFormatting.h"
#include "CalendarCore/Time/DayDate.h"
#include "EventService/Eds/EdsEventStore.h"
#include "support/EdsTestCalendars.h"
#include "support/PrivateEdsSession.h"
#include "support/ProcessOfItsOwn.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/BesideTestPrograms.h"

#ifndef VANTREL_EXE
#error "VANTREL_EXE must name the vantrel executable"
#endif

using namespace vantrel;
using namespace std::chrono_literals;

namespace {
namespace VANTREL_TEST_FILE {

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
        session_ = std::make_unique<PrivateEdsSession>("vantrel-eds-dump");
        ASSERT_FALSE(session_->root().empty());
        session_->set("PATH", "/usr/bin:/bin");
        session_->set("TZ", "UTC");
        session_->set("LANG", "en_GB.UTF-8");
        unsetenv("DISPLAY");
        ASSERT_TRUE(session_->startBus()) << "dbus-daemon did not start";
    }

    void TearDown() override { session_.reset(); }

    std::pair<int, std::string> runVantrel(const std::vector<std::string>& arguments)
    {
        int out[2];
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        std::vector<std::string> argumentStrings = {VANTREL_EXE};
        argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& s : argumentStrings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = session_->environment();
        std::vector<char*> envp;
        for (auto& s : environment)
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
        close(out[1]);
        std::string text = readAll(out[0], 30'000);
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
    }

    std::unique_ptr<PrivateEdsSession> session_;
};

TEST_F(EdsDumpEventsTest, ReportsASeededCalendar)
{
    // In a process of its own: the store below connects this process to
    // the private bus, and GLib keeps one session-bus connection per
    // process, to the bus of the first that asked. After an earlier test of
    // this program had one made, the store would write to that bus instead.
    test::inAProcessOfItsOwn(
        [&] {
            const PlatformCalendar calendar("en_GB", PlatformTimeZone::utc());
            EdsEventStore::Options options;
            options.makeCalendar = [calendar] { return calendar; };
            options.connectTimeout = test::edsConnectTimeout;
            EdsEventStore store(options);
            const std::string team = store.addLocalCalendar("Team", "#3366cc", EventEntity::event);

            const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
            const DayDate today = DayDate::containing(now, calendar);
            // The iCalendar basic date form: the day's text without its dashes.
            const auto stamp = [](DayDate day) {
                std::string text = day.description();
                std::erase(text, '-');
                return text;
            };
            EdsTestCalendars::importICalendar(store, team,
                                              "BEGIN:VEVENT\r\nUID:planning\r\nSUMMARY:Planning\r\nLOCATION:Room 4\r\n"
                                              "DTSTART:" +
                                                  stamp(today) + "T090000Z\r\nDTEND:" + stamp(today) +
                                                  "T100000Z\r\nEND:VEVENT\r\n",
                                              EventEntity::event);
            EdsTestCalendars::importICalendar(
                store, team,
                "BEGIN:VEVENT\r\nUID:offsite\r\nSUMMARY:Offsite\r\nDTSTART;VALUE=DATE:" + stamp(today.addingDays(1)) +
                    "\r\nDTEND;VALUE=DATE:" + stamp(today.addingDays(2)) + "\r\nEND:VEVENT\r\n",
                EventEntity::event);

            const auto [status, out] = runVantrel({"--dump-events", "3"});
            EXPECT_EQ(status, 0);

            const DateRangeFormatting formatting("en_GB", PlatformTimeZone::utc(), calendar);
            const auto header = [&](DayDate day) {
                return day.description() + " " + formatting.format(day.noon(calendar), "EEEdMMM");
            };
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
                                         "  09:00 to 10:00   Planning  (Team)  [Room 4]\n" +
                                         header(today.addingDays(1)) + "\n" + "  all-day          Offsite  (Team)\n" +
                                         header(today.addingDays(2)) + "\n" + "  (nothing)\n";
            EXPECT_EQ(out, expected);
        },
        [&] { session_.reset(); });
}

} // namespace VANTREL_TEST_FILE
} // namespace
