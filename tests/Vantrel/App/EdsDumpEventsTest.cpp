// `vantrel --dump-events 3` over a private Evolution Data Server: a session
// bus of the test's own under a temporary HOME, a calendar seeded through
// the EDS store, and the report the executable prints for it.
#include "CalendarCore/Time/DateRangeFormatting.h"
#include "CalendarCore/Time/DayDate.h"
#include "EventService/Eds/EdsEventStore.h"
#include "support/EdsTestCalendars.h"
#include "support/OtherCalendarLocales.h"
#include "support/PrivateEdsSession.h"
#include "support/ProcessOfItsOwn.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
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

// Collects what arrives on fd until end of file, a read error, or timeoutMs with no activity. The
// limit starts afresh at each poll, so it bounds a silence and not the whole run. All three
// endings return the text gathered so far, and the caller cannot tell them apart.
std::string readAll(int fd, int timeoutMs)
{
    std::string text;
    pollfd poller{fd, POLLIN, 0};
    // A closed write end also wakes poll, and read then returns 0, which is how a normal run ends
    // the loop.
    while (poll(&poller, 1, timeoutMs) > 0) {
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

// Gives each test its own session, started in SetUp and handed to the program through runVantrel.
// Tests change session_'s variables between runs, and the next run picks them up because the
// environment is read anew each time.
class EdsDumpEventsTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body but still call TearDown, so the
    // bodies can rely on a root folder and a running bus.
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

    // Resetting a pointer that is already empty does nothing, so this also holds after a test's
    // own callback has dropped the session.
    void TearDown() override { session_.reset(); }

    // Runs the executable with the session's environment and returns its exit status with its
    // standard output. The status is -1 if a signal ended it and 127 if it could not be executed.
    // Standard error is discarded, so it never mixes into the compared report.
    std::pair<int, std::string> runVantrel(const std::vector<std::string>& arguments)
    {
        int out[2];
        // Both descriptors close at exec, so the program does not inherit the spare pipe ends. The
        // copy dup2 makes on standard output does not carry the flag and stays open.
        EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
        // argv will point into these strings, so the vector must be complete before the pointers
        // are taken and must outlive the execve call. Growing it later could move the strings and
        // leave the pointers dangling.
        std::vector<std::string> argumentStrings = {VANTREL_EXE};
        argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& s : argumentStrings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        std::vector<std::string> environment = session_->environment();
        // Added before envp is filled, for the same reason as with the arguments.
        for (std::string& variable : test::edsConnectTimeoutVariables())
            environment.push_back(std::move(variable));
        std::vector<char*> envp;
        for (auto& s : environment)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        // Everything that allocates is done before the fork. The child of a process that may have
        // other threads should make only simple system calls until it executes the new program.
        const pid_t child = fork();
        if (child == 0) {
            dup2(out[1], STDOUT_FILENO);
            if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0)
                dup2(quiet, STDERR_FILENO);
            execve(argv[0], argv.data(), envp.data());
            // Reached only if execve failed. _exit skips the exit handlers and stdio buffers
            // copied from the test process, which would otherwise run or be written twice.
            _exit(127);
        }
        // The parent must drop its own write end. While it is open, the pipe never reaches end of
        // file and readAll would sit out its full 120 seconds.
        close(out[1]);
        std::string text = readAll(out[0], 120'000);
        // Closed before the wait: if reading stopped on the timeout, a child still writing gets an
        // error or SIGPIPE and does not block on a full pipe.
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
    }

    // Owned by the fixture and shared by SetUp, runVantrel and the test bodies.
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
            // Same zone and language as SetUp gives the program, so the days and words computed
            // here can match the report's.
            const PlatformCalendar calendar("en_GB", PlatformTimeZone::utc());
            EdsEventStore::Options options;
            // Captured by value, so the function carries its own calendar and does not refer to
            // the local one.
            options.makeCalendar = [calendar] { return calendar; };
            options.connectTimeout = test::edsConnectTimeout;
            EdsEventStore store(options);
            const std::string team = store.addLocalCalendar("Team", "#3366cc", EventEntity::event);

            const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
            const DayDate today = DayDate::containing(now, calendar);
            // The iCalendar basic date form: the day's text without its dashes.
            const auto stamp = [](DayDate day) {
                // For example, 2025-03-14 becomes 20250314.
                std::string text = day.description();
                std::erase(text, '-');
                return text;
            };
            // The trailing Z marks the times as UTC, which is also the program's zone here, so
            // they are listed unchanged as 09:00 to 10:00.
            EdsTestCalendars::importICalendar(store, team,
                                              "BEGIN:VEVENT\r\nUID:planning\r\nSUMMARY:Planning\r\nLOCATION:Room 4\r\n"
                                              "DTSTART:" +
                                                  stamp(today) + "T090000Z\r\nDTEND:" + stamp(today) +
                                                  "T100000Z\r\nEND:VEVENT\r\n",
                                              EventEntity::event);
            // DTEND is exclusive in iCalendar: from tomorrow to the day after is one all-day event
            // on tomorrow alone. That leaves the third listed day empty, which covers the
            // "(nothing)" line.
            EdsTestCalendars::importICalendar(
                store, team,
                "BEGIN:VEVENT\r\nUID:offsite\r\nSUMMARY:Offsite\r\nDTSTART;VALUE=DATE:" + stamp(today.addingDays(1)) +
                    "\r\nDTEND;VALUE=DATE:" + stamp(today.addingDays(2)) + "\r\nEND:VEVENT\r\n",
                EventEntity::event);

            const auto [status, out] = runVantrel({"--dump-events", "3"});
            EXPECT_EQ(status, 0);

            const DateRangeFormatting formatting("en_GB", PlatformTimeZone::utc(), calendar);
            // Noon is well inside the day, so the formatted date cannot slip to a neighbouring one
            // as an instant at midnight might.
            const auto header = [&](DayDate day) {
                return day.description() + " " + formatting.format(day.noon(calendar), "EEEdMMM");
            };
            // Only Team is seeded here; the other lists are expected in a fresh session. The three
            // event calendars are Personal, Team and Birthdays & Anniversaries, and "3 selected"
            // counts just those, although the reminder list is marked too. Team's colour was given
            // in lower case and is reported in upper case.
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

// In Bangkok with Thai as the language, and in Persian, Pashto and Arabic,
// whose regions count years in another calendar: each Gregorian day is
// headed with its date and the locale's words for it, and lists its
// events, the all-day one too.
TEST_F(EdsDumpEventsTest, ReportsGregorianDaysInLocalesWithAnotherCalendar)
{
    // Needs a process of its own for the same reason as the first test: the store ties the process
    // to one session bus.
    test::inAProcessOfItsOwn(
        [&] {
            const PlatformTimeZone bangkok = *PlatformTimeZone::named("Asia/Bangkok");
            const PlatformCalendar calendar = PlatformCalendar::gregorian(bangkok);
            EdsEventStore::Options options;
            options.makeCalendar = [calendar] { return calendar; };
            options.connectTimeout = test::edsConnectTimeout;
            EdsEventStore store(options);
            const std::string team = store.addLocalCalendar("Team", "#3366cc", EventEntity::event);

            const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
            const DayDate today = DayDate::containing(now, calendar);
            const auto dayStamp = [](DayDate day) {
                std::string text = day.description();
                std::erase(text, '-');
                return text;
            };
            // The Z requires UTC parts. Bangkok is seven hours ahead, so 09:00 there on 2025-03-14
            // is written 20250314T020000Z.
            const auto utcStamp = [](Instant at) {
                const auto c = PlatformCalendar::gregorian().components(at).value();
                char text[32];
                std::snprintf(text, sizeof text, "%04d%02d%02dT%02d%02d%02dZ", c.year, c.month, c.day, c.hour, c.minute,
                              c.second);
                return std::string(text);
            };
            const Instant nine = today.date(calendar, std::nullopt, 9, 0);
            const Instant ten = today.date(calendar, std::nullopt, 10, 0);
            EdsTestCalendars::importICalendar(store, team,
                                              "BEGIN:VEVENT\r\nUID:planning\r\nSUMMARY:Planning\r\n"
                                              "LOCATION:Room 4\r\nDTSTART:" +
                                                  utcStamp(nine) + "\r\nDTEND:" + utcStamp(ten) + "\r\nEND:VEVENT\r\n",
                                              EventEntity::event);
            EdsTestCalendars::importICalendar(store, team,
                                              "BEGIN:VEVENT\r\nUID:offsite\r\nSUMMARY:Offsite\r\nDTSTART;VALUE=DATE:" +
                                                  dayStamp(today.addingDays(1)) + "\r\nDTEND;VALUE=DATE:" +
                                                  dayStamp(today.addingDays(2)) + "\r\nEND:VEVENT\r\n",
                                              EventEntity::event);

            // Replaces the UTC from SetUp for the runs below. The events are seeded once, and each
            // pass changes only the language.
            session_->set("TZ", "Asia/Bangkok");
            for (const std::string& locale : testsupport::systemLocalesWithAnotherCalendar()) {
                SCOPED_TRACE(locale);
                session_->set("LANG", locale);
                const auto [status, out] = runVantrel({"--dump-events", "3"});
                EXPECT_EQ(status, 0);

                // Drops the encoding: "th_TH.UTF-8" gives "th_TH". Without a dot, find returns
                // npos and the whole name is kept.
                const std::string language = locale.substr(0, locale.find('.'));
                // The calendar is named explicitly, since the locale alone could bring in its own
                // year count. The words still come from the locale.
                const DateRangeFormatting formatting(language, bangkok,
                                                     PlatformCalendar(language, bangkok, "gregorian"));
                const auto header = [&](DayDate day) {
                    return day.description() + " " + formatting.format(day.noon(calendar), "EEEdMMM");
                };
                // The leading newline ties the match to the start of a line, and the search skips
                // the calendar lists above the days, which this test does not check.
                const std::size_t days = out.find("\n" + today.description() + " ");
                ASSERT_NE(days, std::string::npos) << out;
                std::vector<std::string> lines;
                // A final newline adds no empty line, because the loop ends once from reaches the
                // size of the text. A last line without a newline is still taken.
                for (std::size_t from = days + 1; from < out.size();) {
                    const std::size_t end = out.find('\n', from);
                    lines.push_back(out.substr(from, end - from));
                    from = end == std::string::npos ? out.size() : end + 1;
                }
                // Three day headers with one line under each make six. This must be an ASSERT, as
                // the checks below index up to 5.
                ASSERT_EQ(lines.size(), 6u) << out;
                EXPECT_EQ(lines[0], header(today) + "  today");
                const std::string start = formatting.styledString(nine, DateRangeFormatting::Style::none,
                                                                  DateRangeFormatting::Style::shortStyle);
                // rfind with position 0 can match only at the start, so this is a prefix test. The
                // end time and padding are left unchecked, as their form varies with the locale.
                EXPECT_EQ(lines[1].rfind("  " + start, 0), 0u) << lines[1];
                EXPECT_TRUE(lines[1].ends_with(" Planning  (Team)  [Room 4]")) << lines[1];
                EXPECT_EQ(lines[2], header(today.addingDays(1)));
                EXPECT_EQ(lines[3], "  all-day          Offsite  (Team)");
                EXPECT_EQ(lines[4], header(today.addingDays(2)));
                EXPECT_EQ(lines[5], "  (nothing)");
            }
        },
        [&] { session_.reset(); });
}

// The times are those of the zone the C library reads for the same
// environment, however TZ names it: a POSIX rule without and with daylight
// saving, and a plain copy of a zone file outside the zone folder.
TEST_F(EdsDumpEventsTest, ListsTimesInTheZoneTheCLibraryReads)
{
    // TZDIR counts only when it holds an absolute path; unset, empty or relative values fall back
    // to the usual folder.
    const std::string zones =
        std::getenv("TZDIR") && std::getenv("TZDIR")[0] == '/' ? std::getenv("TZDIR") : "/usr/share/zoneinfo";
    if (!std::filesystem::is_regular_file(zones + "/Asia/Almaty"))
        GTEST_SKIP() << "no zone files on this system";
    test::inAProcessOfItsOwn(
        [&] {
            const PlatformCalendar calendar("en_GB", PlatformTimeZone::utc());
            EdsEventStore::Options options;
            options.makeCalendar = [calendar] { return calendar; };
            options.connectTimeout = test::edsConnectTimeout;
            EdsEventStore store(options);
            const std::string team = store.addLocalCalendar("Team", "#3366cc", EventEntity::event);
            // Tomorrow (UTC) at 12:00Z, within the three days listed in any
            // zone.
            const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
            std::string day = DayDate::containing(now, calendar).addingDays(1).description();
            std::erase(day, '-');
            EdsTestCalendars::importICalendar(store, team,
                                              "BEGIN:VEVENT\r\nUID:lunch\r\nSUMMARY:Lunch\r\nDTSTART:" + day +
                                                  "T120000Z\r\nDTEND:" + day + "T130000Z\r\nEND:VEVENT\r\n",
                                              EventEntity::event);
            // Placed in the session's root, so TZ can name it by an absolute path that reveals no
            // zone name.
            const std::string copy = (session_->root() / "Almaty").string();
            std::filesystem::copy_file(zones + "/Asia/Almaty", copy);
            // What the C library reads for each TZ, at that instant.
            const auto cLibraryTimes = [&](const std::string& tz) {
                const char* old = std::getenv("TZ");
                // Copied because setenv may invalidate the text that old points to. After that,
                // old serves only to tell whether TZ was set.
                const std::string saved = old ? old : "";
                ::setenv("TZ", tz.c_str(), 1);
                ::tzset();
                std::string text;
                for (const auto at : {std::chrono::seconds(12 * 3600), std::chrono::seconds(13 * 3600)}) {
                    // The calendar is in UTC, so this midnight plus 12 and 13 hours gives the
                    // event's DTSTART and DTEND.
                    const auto midnight =
                        DayDate::containing(now, calendar).addingDays(1).startOfDay(calendar).time_since_epoch();
                    const auto t = static_cast<std::time_t>(
                        std::chrono::duration_cast<std::chrono::seconds>(midnight + at).count());
                    std::tm local{};
                    ::localtime_r(&t, &local);
                    char part[16];
                    std::snprintf(part, sizeof part, "%02d:%02d", local.tm_hour, local.tm_min);
                    text += text.empty() ? std::string(part) : " to " + std::string(part);
                }
                // An unset TZ is removed again and not left empty, as the two mean different
                // things to the C library. The tzset that follows makes it reread the variable.
                old ? ::setenv("TZ", saved.c_str(), 1) : ::unsetenv("TZ");
                ::tzset();
                return text;
            };
            // POSIX offsets count westward: "-5:45" is ahead of UTC, and "<-03>3" is three hours
            // behind, giving 09:00 to 10:00. The second rule has daylight saving from March to
            // November, so its result depends on the date of the run.
            for (const std::string& tz :
                 std::vector<std::string>{"<+0545>-5:45", "EST5EDT,M3.2.0,M11.1.0", "<-03>3", copy}) {
                SCOPED_TRACE("TZ=" + tz);
                session_->set("TZ", tz);
                const auto [status, out] = runVantrel({"--dump-events", "3"});
                EXPECT_EQ(status, 0);
                const std::string times = cLibraryTimes(tz);
                // No zone in the list is at UTC, so a start of 12:00 would mean the TZ had no
                // effect here and the comparison below would prove little.
                EXPECT_NE(times.rfind("12:00", 0), 0u);
                // Only the item line is searched for, since the listed days themselves depend on
                // the zone.
                EXPECT_NE(out.find("  " + times + "   Lunch  (Team)\n"), std::string::npos) << out;
            }
        },
        [&] { session_.reset(); });
}

} // namespace VANTREL_TEST_FILE
} // namespace
