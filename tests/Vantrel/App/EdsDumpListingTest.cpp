// The occurrences `vantrel --dump-events 30` lists over a private Evolution
// Data Server holding a seeded data set (series with removed and changed
// occurrences, some moved to the next day, series that end, all-day and timed
// events, task lists) are exactly those a bare libecal client has EDS
// generate for the same days.
#include "CalendarCore/Time/DayDate.h"
#include "EventService/Eds/EdsEventStore.h"
#include "support/EdsBareClient.h"
#include "support/EdsDataSet.h"
#include "support/PrivateEdsSession.h"
#include "support/ProcessOfItsOwn.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <regex>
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

std::string runDump(const std::vector<std::string>& environment, int days)
{
    int out[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    std::vector<std::string> argumentStrings = {VANTREL_EXE, "--dump-events", std::to_string(days)};
    std::vector<char*> argv;
    for (auto& s : argumentStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = environment;
    for (std::string& variable : test::edsConnectTimeoutVariables())
        variables.push_back(std::move(variable));
    std::vector<char*> envp;
    for (auto& s : variables)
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
    std::string text;
    pollfd poller{out[0], POLLIN, 0};
    while (poll(&poller, 1, 120'000) > 0) {
        char buffer[4096];
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    return text;
}

// "day|time text|title|calendar" of every item line under the day lines.
std::vector<std::string> dumpedItems(const std::string& report)
{
    static const std::regex dayLine("^(\\d{4}-\\d{2}-\\d{2}) .*");
    std::vector<std::string> items;
    std::string day;
    std::size_t begin = 0;
    while (begin < report.size()) {
        std::size_t end = report.find('\n', begin);
        if (end == std::string::npos)
            end = report.size();
        const std::string line = report.substr(begin, end - begin);
        begin = end + 1;
        std::smatch match;
        if (std::regex_match(line, match, dayLine)) {
            day = match[1];
            continue;
        }
        if (day.empty() || line.rfind("  ", 0) != 0 || line == "  (nothing)" || line.size() < 19)
            continue;
        std::string time = line.substr(2, 16);
        time.erase(time.find_last_not_of(' ') + 1);
        std::string rest = line.substr(19);
        if (!rest.empty() && rest.back() == ']')
            rest.erase(rest.rfind("  ["));
        const std::size_t open = rest.rfind("  (");
        items.push_back(day + "|" + time + "|" + rest.substr(0, open) + "|" +
                        rest.substr(open + 3, rest.size() - open - 4));
    }
    std::sort(items.begin(), items.end());
    return items;
}

std::vector<std::string> bareItems(int days)
{
    std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    parts.tm_hour = parts.tm_min = parts.tm_sec = 0;
    parts.tm_isdst = -1;
    const std::time_t from = std::mktime(&parts);
    parts.tm_mday += days;
    parts.tm_isdst = -1;
    const std::time_t to = std::mktime(&parts);
    const auto dayOf = [](std::time_t at) {
        std::tm local{};
        localtime_r(&at, &local);
        char text[40];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
        return std::string(text);
    };
    const std::string first = dayOf(from);
    const std::string end = dayOf(to);
    std::size_t count = 0;
    std::vector<std::string> items;
    // EDS also hands out all-day events of the day before, whose floating
    // day overlaps the window in UTC: they are not the window's days.
    for (const auto& instance : EdsBareClient::instances(from, to, count))
        if (instance.day >= first && instance.day < end)
            items.push_back(instance.day + "|" +
                            (instance.start.empty() ? std::string("all-day") : instance.start + " to " + instance.end) +
                            "|" + instance.summary + "|" + instance.calendar);
    std::sort(items.begin(), items.end());
    return items;
}

TEST(EdsDumpListingTest, ListsTheInstancesEdsGenerates)
{
    // In a process of its own: the store and the client below connect this
    // process to the private bus, and GLib keeps one session-bus connection
    // per process, to the bus of the first that asked. After an earlier test
    // of this program had one made, they would use that bus instead.
    test::inAProcessOfItsOwn([&] {
        PrivateEdsSession session("vantrel-eds-listing");
        ASSERT_FALSE(session.root().empty());
        session.set("PATH", "/usr/bin:/bin");
        session.set("TZ", EdsDataSet::zone);
        session.set("LANG", "en_GB.UTF-8");
        tzset();
        unsetenv("DISPLAY");
        ASSERT_TRUE(session.startBus()) << "dbus-daemon did not start";

        const PlatformCalendar calendar("en_GB", *PlatformTimeZone::named(EdsDataSet::zone));
        EdsEventStore::Options options;
        options.makeCalendar = [calendar] { return calendar; };
        options.connectTimeout = test::edsConnectTimeout;
        std::size_t changed = 0;
        {
            EdsEventStore store(options);
            EdsDataSetShape shape;
            shape.calendars = 3;
            shape.events = 500;
            shape.series = 60;
            shape.changedOccurrences = 12;
            shape.taskLists = 1;
            shape.tasks = 40;
            const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
            const auto calendars = EdsDataSet::generate(shape, DayDate::containing(now, calendar));
            for (const auto& one : calendars)
                changed += one.changedOccurrences.size();
            ASSERT_TRUE(EdsDataSet::write(calendars, store));
        }

        const auto expected = bareItems(30);
        ASSERT_GT(expected.size(), 300u);
        ASSERT_GT(changed, 5u);
        ASSERT_EQ(static_cast<std::size_t>(
                      std::count_if(expected.begin(), expected.end(),
                                    [](const std::string& item) { return item.find("(moved)") != std::string::npos; })),
                  changed);
        const auto listed = dumpedItems(runDump(session.environment(), 30));
        EXPECT_EQ(listed, expected);
    });
}

} // namespace VANTREL_TEST_FILE
} // namespace
