// Integration tests of the Evolution Data Server store. The test binary runs
// a private session bus (and, through D-Bus activation, a private EDS) under
// a temporary HOME and XDG directories; nothing touches the user's data.
#include "EventService/EdsEventStore.h"

#include "CalendarCore/DayDate.h"
#include "CalendarCore/PlatformCalendar.h"
#include "EventService/EventService.h"
#include "Platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

// A session bus of our own for the whole test binary, in its own process
// group so that EDS processes it activates end with it.
class PrivateSessionBus : public ::testing::Environment {
public:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the XXXXXX, so the pattern must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vantrel-eds-test-XXXXXX";
        const char* made = mkdtemp(pattern);
        ASSERT_NE(made, nullptr);
        root_ = made;
        // setenv copies its arguments, so the temporary paths need not outlive the call. HOME is
        // passed with create set to false because mkdtemp has already made that directory.
        const auto set = [&](const char* name, const std::filesystem::path& path, bool create) {
            if (create)
                std::filesystem::create_directories(path);
            setenv(name, path.c_str(), 1);
        };
        set("HOME", root_, false);
        set("XDG_CONFIG_HOME", root_ / "config", true);
        set("XDG_DATA_HOME", root_ / "data", true);
        set("XDG_CACHE_HOME", root_ / "cache", true);
        set("XDG_RUNTIME_DIR", root_ / "run", true);
        // The XDG rules want the runtime directory open to its owner alone, and create_directories
        // leaves the mode to the umask.
        chmod((root_ / "run").c_str(), 0700);
        // The memory backend keeps GSettings values inside the process. Like the directories
        // above, it must be set before the fork, because the bus and the services it activates
        // inherit this environment.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        unsetenv("DISPLAY");

        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            // Parent and child both set the process group, so it exists whichever of them runs
            // first. TearDown signals this group by its negative number.
            setpgid(0, 0);
            close(fds[0]);
            if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0) {
                dup2(quiet, STDOUT_FILENO);
                dup2(quiet, STDERR_FILENO);
            }
            // The write end was opened without close-on-exec, so it stays open across execlp and
            // the daemon can be told its number.
            const std::string print = "--print-address=" + std::to_string(fds[1]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", print.c_str(), static_cast<char*>(nullptr));
            // Reached when execlp fails. _exit skips the exit handlers and the stdio buffers
            // copied from the test process, which would otherwise run or be flushed twice.
            _exit(127);
        }
        setpgid(pid_, pid_);
        // The parent must drop its copy of the write end. Otherwise a daemon that fails to start
        // would give no end of file, and the loop below would sit out its full timeout.
        close(fds[1]);
        std::string address;
        pollfd poller{fds[0], POLLIN, 0};
        // The address may arrive in pieces, so reading goes on until its newline. The 10 s limit
        // applies to each wait, not to the loop as a whole.
        while (address.find('\n') == std::string::npos && poll(&poller, 1, 10'000) > 0) {
            char buffer[256];
            const ssize_t got = read(fds[0], buffer, sizeof buffer);
            // Zero means the child closed the pipe without finishing the line. The assertion after
            // the loop then reports the failure.
            if (got <= 0)
                break;
            address.append(buffer, static_cast<std::size_t>(got));
        }
        close(fds[0]);
        ASSERT_NE(address.find('\n'), std::string::npos) << "dbus-daemon did not start";
        address.erase(address.find('\n'));
        // Environments are set up before the first test runs, so a store made in a fixture already
        // finds this address.
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }

    void TearDown() override
    {
        // While pid_ is still -1, negating it would aim the signal at process 1.
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            // The daemon has been reaped by now. This ends whatever else is left in its group,
            // before the directory those processes use is removed.
            kill(-pid_, SIGKILL);
        }
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

private:
    std::filesystem::path root_;
    pid_t pid_ = -1;
};

// googletest takes ownership and deletes the environment. The initialiser of this global does the
// registering, before main can start the tests; the pointer itself is not needed afterwards.
const auto* const bus = ::testing::AddGlobalTestEnvironment(new PrivateSessionBus);

PlatformCalendar berlin()
{
    return PlatformCalendar("en_US", *PlatformTimeZone::named("Europe/Berlin"));
}

// Hands the store a calendar fixed to Berlin, so all-day events resolve to the same midnights that
// at() and day() compute, whatever the time zone of the machine.
EdsEventStore::Options options()
{
    EdsEventStore::Options result;
    result.makeCalendar = berlin;
    result.connectTimeout = 10s;
    return result;
}

// Gives the instant of a Berlin wall-clock time. The result is dereferenced unchecked, so pass a
// date and time that exist.
Instant at(int year, int month, int day, int hour, int minute = 0)
{
    return *berlin().instant(year, month, day, hour, minute);
}

DayDate day(int year, int month, int d)
{
    return *DayDate::make(year, month, d);
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Waits for a callback, at most 20 s.
class Signal {
public:
    void raise()
    {
        std::lock_guard lock(mutex_);
        ++count_;
        condition_.notify_all();
    }
    // Waits until raise() has been called the given number of times since construction, not since
    // the previous wait. A raise that came before the wait therefore counts, and false means the
    // time ran out.
    bool waitFor(int count)
    {
        std::unique_lock lock(mutex_);
        return condition_.wait_for(lock, 20s, [&] { return count_ >= count; });
    }
    int count()
    {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    // Guarded by mutex_ in all three methods, since raise() may come from another thread than the
    // waiting one.
    int count_ = 0;
};

// Gives each test its own store on the shared bus. The data in EDS outlives a test, which is why
// tests work in calendars made by newCalendar().
class EdsEventStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store_ = std::make_shared<EdsEventStore>(options());
        // Fatal on purpose: without access every later expectation would fail for the same reason,
        // and connectionProblem() names it once.
        ASSERT_EQ(store_->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess)
            << store_->connectionProblem();
    }

    // A fresh calendar per test so tests do not see each other's events.
    std::string newCalendar(const std::string& title, EventEntity entity = EventEntity::event)
    {
        return store_->addLocalCalendar(title, "#3366cc", entity);
    }

    // Fetches the records of one calendar and sorts them by start and then title, so tests can
    // index into the result without relying on the order the store returns.
    std::vector<EventRecord> eventsIn(const std::string& calendar, Instant from, Instant to)
    {
        auto records = store_->events(from, to, std::vector<std::string>{calendar});
        std::sort(records.begin(), records.end(), [](const EventRecord& a, const EventRecord& b) {
            return std::tie(a.start, a.title) < std::tie(b.start, b.title);
        });
        return records;
    }

    // An item that is not found gives an empty string, so a text check on it fails instead of
    // throwing.
    std::string stored(const std::string& identifier, EventEntity entity = EventEntity::event)
    {
        return store_->storedICalendar(identifier, entity).value_or("");
    }

    std::shared_ptr<EdsEventStore> store_;
};

TEST_F(EdsEventStoreTest, ReadsTheBuiltInCalendarsAndTaskListWithTheirAccountsAndDefaults)
{
    const auto calendars = store_->calendarInfos(EventEntity::event);
    const auto personal = std::find_if(calendars.begin(), calendars.end(),
                                       [](const CalendarInfo& c) { return c.id == "system-calendar"; });
    ASSERT_NE(personal, calendars.end());
    EXPECT_EQ(personal->title, "Personal");
    EXPECT_EQ(personal->sourceTitle, "On This Computer");
    EXPECT_EQ(personal->sourceKind, CalendarInfo::SourceKind::local);
    EXPECT_TRUE(personal->allowsModifications);
    EXPECT_FALSE(personal->isReminderList);

    const auto birthdays = std::find_if(calendars.begin(), calendars.end(), [](const CalendarInfo& c) {
        return c.sourceKind == CalendarInfo::SourceKind::birthdays;
    });
    ASSERT_NE(birthdays, calendars.end());
    EXPECT_FALSE(birthdays->allowsModifications);

    const auto lists = store_->calendarInfos(EventEntity::reminder);
    // all_of is true for an empty range, so the check below would prove nothing without this one.
    ASSERT_FALSE(lists.empty());
    EXPECT_TRUE(std::all_of(lists.begin(), lists.end(), [](const CalendarInfo& c) { return c.isReminderList; }));
    EXPECT_TRUE(std::any_of(lists.begin(), lists.end(), [](const CalendarInfo& c) { return c.id == "system-task-list"; }));

    EXPECT_EQ(store_->defaultCalendarID(EventEntity::event), "system-calendar");
    EXPECT_EQ(store_->defaultCalendarID(EventEntity::reminder), "system-task-list");
}

TEST_F(EdsEventStoreTest, NewCalendarsCarryTheirColourAndKind)
{
    const std::string id = newCalendar("Work");
    const auto calendars = store_->calendarInfos(EventEntity::event);
    const auto work = std::find_if(calendars.begin(), calendars.end(), [&](const CalendarInfo& c) { return c.id == id; });
    ASSERT_NE(work, calendars.end());
    EXPECT_EQ(work->title, "Work");
    // newCalendar() passes "#3366cc" in lower case; hex() gives the same colour in upper case.
    EXPECT_EQ(work->color.hex(), "#3366CC");
    EXPECT_EQ(work->sourceTitle, "On This Computer");
    EXPECT_TRUE(work->allowsModifications);
}

TEST_F(EdsEventStoreTest, ReadsTimedAllDayMultiDayAndRepeatingEventsWithExceptions)
{
    const std::string calendar = newCalendar("Reading");
    store_->importICalendar(calendar,
                            "BEGIN:VEVENT\r\nUID:timed@example.com\r\nSUMMARY:Dentist\r\nLOCATION:Main St\r\n"
                            "DTSTART;TZID=Europe/Berlin:20260105T090000\r\nDTEND;TZID=Europe/Berlin:20260105T100000\r\n"
                            "END:VEVENT\r\n",
                            EventEntity::event);
    // DTEND is exclusive in iCalendar: 6 to 9 January covers the 6th, 7th and 8th.
    store_->importICalendar(calendar,
                            "BEGIN:VEVENT\r\nUID:trip\r\nSUMMARY:Trip\r\nDTSTART;VALUE=DATE:20260106\r\n"
                            "DTEND;VALUE=DATE:20260109\r\nEND:VEVENT\r\n",
                            EventEntity::event);
    // Ends exactly where the range starts: not in it.
    store_->importICalendar(calendar,
                            "BEGIN:VEVENT\r\nUID:before\r\nSUMMARY:Before\r\nDTSTART;VALUE=DATE:20260104\r\n"
                            "DTEND;VALUE=DATE:20260105\r\nEND:VEVENT\r\n",
                            EventEntity::event);
    // COUNT=5 gives 5 to 9 January. EXDATE takes out the 7th and the second VEVENT moves the 8th
    // from 09:30 to 11:00, which leaves three plain occurrences and one moved one.
    const std::string standup = store_->importICalendar(
        calendar,
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Standup\r\n"
        "DTSTART;TZID=Europe/Berlin:20260105T093000\r\nDTEND;TZID=Europe/Berlin:20260105T094500\r\n"
        "RRULE:FREQ=DAILY;COUNT=5\r\nEXDATE;TZID=Europe/Berlin:20260107T093000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Standup (moved)\r\nRECURRENCE-ID;TZID=Europe/Berlin:20260108T093000\r\n"
        "DTSTART;TZID=Europe/Berlin:20260108T110000\r\nDTEND;TZID=Europe/Berlin:20260108T111500\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n",
        EventEntity::event);

    const auto records = eventsIn(calendar, at(2026, 1, 5, 0), at(2026, 1, 12, 0));
    std::vector<std::string> titles;
    for (const auto& record : records)
        titles.push_back(record.title);
    // In order of start: Dentist on the 5th at 09:00, Standup at 09:30, Trip from midnight on the
    // 6th, Standup that morning, the moved one on the 8th and the last on the 9th.
    EXPECT_EQ(titles, (std::vector<std::string>{"Dentist", "Standup", "Trip", "Standup", "Standup (moved)",
                                                "Standup"}));

    const EventRecord& dentist = records[0];
    // An identifier is the calendar, a slash and the UID. The @ of the UID is percent-encoded as
    // %40.
    EXPECT_EQ(dentist.identifier, "" + calendar + "/timed%40example.com");
    EXPECT_EQ(dentist.calendarIdentifier, calendar);
    EXPECT_EQ(dentist.start, at(2026, 1, 5, 9));
    EXPECT_EQ(dentist.end, at(2026, 1, 5, 10));
    EXPECT_FALSE(dentist.isAllDay);
    EXPECT_EQ(dentist.timeZone->identifier(), "Europe/Berlin");
    EXPECT_EQ(dentist.location, "Main St");
    EXPECT_FALSE(dentist.isRecurring());
    EXPECT_EQ(ItemKey::parse(dentist.itemKey().string()), dentist.itemKey());

    const EventRecord& trip = records[2];
    EXPECT_TRUE(trip.isAllDay);
    EXPECT_EQ(trip.start, day(2026, 1, 6).startOfDay(berlin()));
    // The exclusive end on the 9th is held in the record as the last second of the 8th.
    EXPECT_EQ(trip.end, addingSeconds(day(2026, 1, 8).endOfDay(berlin()), std::int64_t{-1}));

    const EventRecord& first = records[1];
    // Occurrences share the identifier of their series; the occurrence date tells them apart.
    EXPECT_EQ(first.identifier, standup);
    ASSERT_TRUE(first.recurrenceRule);
    // The rule keeps its count of 5 although the exception date removes one occurrence.
    EXPECT_EQ(first.recurrenceRule->end.countValue(), 5);
    EXPECT_EQ(first.occurrenceDate, at(2026, 1, 5, 9, 30));
    EXPECT_FALSE(first.isDetached);

    const EventRecord& moved = records[4];
    EXPECT_TRUE(moved.isDetached);
    EXPECT_TRUE(moved.recurrenceRule);
    EXPECT_EQ(moved.start, at(2026, 1, 8, 11));
    // A moved occurrence keeps the time the rule gave it, 09:30, as its occurrence date, while its
    // start is the new 11:00.
    EXPECT_EQ(moved.occurrenceDate, at(2026, 1, 8, 9, 30));

    // Occurrences are found by their occurrence dates.
    const auto third = store_->eventRecord(ItemKey(standup, at(2026, 1, 8, 9, 30)));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->title, "Standup (moved)");
    // A key without an occurrence date finds the first occurrence of the series.
    const auto series = store_->eventRecord(ItemKey(standup));
    ASSERT_TRUE(series);
    EXPECT_EQ(series->occurrenceDate, at(2026, 1, 5, 9, 30));
    EXPECT_FALSE(store_->eventRecord(ItemKey(calendar + "/missing")));
    EXPECT_FALSE(store_->eventRecord(ItemKey("not an identifier")));
}

} // namespace
