// Integration tests of the Evolution Data Server store. The test binary runs
// a private session bus (and, through D-Bus activation, a private EDS) under
// a temporary HOME and XDG directories; nothing touches the user's data.
#include "EventService/Eds/EdsEventStore.h"

#include "CalendarCore/Recurrence/RecurrenceDescriber.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Service/EventService.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/SerialExecutor.h"
#include "support/EdsChangeNotifications.h"
#include "support/EdsProcesses.h"
#include "support/EdsTestCalendars.h"
#include "support/EdsTestSession.h"
#include "support/ReminderDueDates.h"
#include "support/ServiceAnswer.h"
#include "support/TestDates.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {
namespace VANTREL_TEST_FILE {

using testsupport::dueOn;
using testsupport::withCalendarAndZone;

// googletest takes ownership of the environment it is given, so nothing here may delete this
// pointer; it is kept because the crash and hang tests ask the bus for its process id. The
// registration runs as a static initialiser, before the tests start, since environments are set up
// ahead of the first test.
auto* const bus = static_cast<EdsTestBus*>(::testing::AddGlobalTestEnvironment(new EdsTestBus("vantrel-eds-test")));

// Passed as the calendar factory of each store and of the event service, and used by the tests to
// compute expected instants, so both sides reckon days and hours in the same zone.
PlatformCalendar berlin()
{
    return edsTestCalendar();
}

// The base settings for each store made here. A test that needs a shorter limit, a changed
// capability or another calendar copies the result and alters just that field, so the long call
// limit stays in force unless replaced.
EdsEventStore::Options options()
{
    EdsEventStore::Options result;
    result.makeCalendar = berlin;
    result.connectTimeout = test::edsConnectTimeout;
    // No test here is about the call limit (a user's 45 s): with a dozen
    // test programs on two cores a new store's thread, still opening the
    // calendars it connected to, answered its first call after that limit
    // and the store showed nothing. This limit only ends a test whose store
    // never answers.
    result.callTimeout = std::chrono::minutes(3);
    // Returned by value, so a test may change its copy without affecting the stores of other
    // tests.
    return result;
}

// Turns a Berlin wall-clock time into an instant: 09:00 on 5 January 2026 is 08:00 UTC (UTC+1),
// while 09:00 on 6 July is 07:00 UTC (summer time, UTC+2).
Instant at(int year, int month, int day, int hour, int minute = 0)
{
    // The result is dereferenced unchecked, so the arguments have to form a date and time that the
    // calendar can convert.
    return *berlin().instant(year, month, day, hour, minute);
}

using testsupport::day;

// A plain, case-sensitive substring search. The iCalendar checks depend on stored() having
// unfolded the text first; otherwise a long property could be split in the middle of the part
// looked for.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Waits for a callback, at most 20 s.
class Signal {
public:
    // The counter is changed under the lock, so a waiter cannot check the count, miss this raise
    // and then sleep through its notification.
    void raise()
    {
        std::lock_guard lock(mutex_);
        ++count_;
        condition_.notify_all();
    }
    // The argument is a total since construction, not a number of further raises. If the count is
    // already reached, the wait returns true at once; to wait for the next raise, pass a count
    // taken earlier plus one. False means the 20 s ran out.
    bool waitFor(int count)
    {
        std::unique_lock lock(mutex_);
        return condition_.wait_for(lock, 20s, [&] { return count_ >= count; });
    }
    // Take this before reading the store, not after. A notice that arrives during the read then
    // makes waitFor(seen + 1) return at once instead of being lost.
    int count()
    {
        std::lock_guard lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    // Guarded by mutex_ and only ever increased, so a value read earlier stays a valid lower
    // bound.
    int count_ = 0;
};

// Records in one order, whichever order the store read them in.
std::vector<EventRecord> sorted(std::vector<EventRecord> records)
{
    // Occurrences of one series share their identifier, so the occurrence date decides between
    // them, then the start. Comparing two vectors with EXPECT_EQ depends on order, so results of
    // two stores have to pass through here first.
    std::sort(records.begin(), records.end(), [](const EventRecord& a, const EventRecord& b) {
        return std::tie(a.identifier, a.occurrenceDate, a.start) < std::tie(b.identifier, b.occurrenceDate, b.start);
    });
    return records;
}

// Gives each test its own connected store. The calendars a test makes are not removed afterwards,
// so tests of the same run share one EDS that fills up; reads are therefore limited to named
// calendars or filtered by them.
class EdsEventStoreTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so a store that did not
    // connect is reported once, with its own explanation, rather than as a string of odd
    // mismatches.
    void SetUp() override
    {
        // Held by shared_ptr because the event service's configuration takes the same store; the
        // service tests write through the service and check the result through this pointer.
        store_ = std::make_shared<EdsEventStore>(options());
        ASSERT_EQ(store_->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess)
            << store_->connectionProblem();
    }

    // A fresh calendar per test so tests do not see each other's events.
    std::string newCalendar(const std::string& title, EventEntity entity = EventEntity::event)
    {
        // The colour goes in with lower-case hex digits and is read back as "#3366CC", which the
        // colour test relies on.
        return store_->addLocalCalendar(title, "#3366cc", entity);
    }

    // Reads one calendar over a range and orders the records by start, then title, so that tests
    // can address them by index whatever order the store returned them in.
    std::vector<EventRecord> eventsIn(const std::string& calendar, Instant from, Instant to)
    {
        auto records = store_->events(from, to, std::vector<std::string>{calendar});
        // The title settles events that begin at the same instant; without it their order could
        // change from run to run and comparisons by position would be unstable.
        std::sort(records.begin(), records.end(), [](const EventRecord& a, const EventRecord& b) {
            return std::tie(a.start, a.title) < std::tie(b.start, b.title);
        });
        return records;
    }

    // The stored iCalendar text, lines unfolded.
    std::string stored(const std::string& identifier, EventEntity entity = EventEntity::event)
    {
        // An item that does not exist gives an empty string, which is how the tests check that
        // something is really gone. Tasks need the entity argument, since the default looks among
        // events.
        std::string text = EdsTestCalendars::storedICalendar(*store_, identifier, entity).value_or("");
        // iCalendar breaks long lines with a line end followed by a space. The "\r\n " form is
        // removed first, because removing "\n " from it would leave a stray "\r" behind. Each pass
        // searches from the start again and shortens the text, so the loop ends: "SUM\r\n MARY"
        // becomes "SUMMARY".
        for (const char* fold : {"\r\n ", "\n "})
            for (std::size_t at = text.find(fold); at != std::string::npos; at = text.find(fold))
                text.erase(at, std::string_view(fold).size());
        // Line ends that are not folds stay in the text, so a test can include "\r\n" in what it
        // looks for to pin down the end of a property.
        return text;
    }

    // A test may replace this with a store of other options; newCalendar(), eventsIn() and
    // stored() go through the pointer and then use the new one.
    std::shared_ptr<EdsEventStore> store_;
};

// Checks what a fresh EDS offers before anything is created. The two system identifiers are those
// EDS gives its built-in calendar and task list, so these can be looked up by id rather than by
// their displayed name.
TEST_F(EdsEventStoreTest, ReadsTheBuiltInCalendarsAndTaskListWithTheirAccountsAndDefaults)
{
    const auto calendars = store_->calendarInfos(EventEntity::event);
    const auto personal = std::find_if(calendars.begin(), calendars.end(),
                                       [](const CalendarInfo& c) { return c.id == "system-calendar"; });
    // Has to be a fatal assertion: the lines below dereference the iterator, which must not happen
    // when it is the end iterator.
    ASSERT_NE(personal, calendars.end());
    EXPECT_EQ(personal->title, "Personal");
    EXPECT_EQ(personal->sourceTitle, "On This Computer");
    EXPECT_EQ(personal->sourceKind, CalendarInfo::SourceKind::local);
    EXPECT_TRUE(personal->allowsModifications);
    EXPECT_FALSE(personal->isReminderList);

    // Found by kind and not by identifier, since the kind is what the store has to work out. The
    // birthdays calendar is derived from contacts, hence not writable.
    const auto birthdays = std::find_if(calendars.begin(), calendars.end(), [](const CalendarInfo& c) {
        return c.sourceKind == CalendarInfo::SourceKind::birthdays;
    });
    ASSERT_NE(birthdays, calendars.end());
    EXPECT_FALSE(birthdays->allowsModifications);

    const auto lists = store_->calendarInfos(EventEntity::reminder);
    // all_of is true for an empty list, so without this check the next expectation would pass when
    // no task list was found at all.
    ASSERT_FALSE(lists.empty());
    EXPECT_TRUE(std::all_of(lists.begin(), lists.end(), [](const CalendarInfo& c) { return c.isReminderList; }));
    EXPECT_TRUE(
        std::any_of(lists.begin(), lists.end(), [](const CalendarInfo& c) { return c.id == "system-task-list"; }));

    EXPECT_EQ(store_->defaultCalendarID(EventEntity::event), "system-calendar");
    EXPECT_EQ(store_->defaultCalendarID(EventEntity::reminder), "system-task-list");
}

TEST_F(EdsEventStoreTest, NewCalendarsCarryTheirColourAndKind)
{
    // Set up before the calendar is made, so that a notice about its state settling cannot come
    // before anyone listens.
    EdsChangeNotifications changed(*store_);
    const std::string id = newCalendar("Work");
    // Declared outside the lambda below because that returns an iterator into this vector; a
    // vector local to the lambda would be gone by the time the iterator is used.
    std::vector<CalendarInfo> calendars;
    // Fetches the list anew on each call and returns the new calendar's position in it. A call
    // replaces the vector, so an iterator from an earlier call is no longer valid.
    const auto work = [&] {
        calendars = store_->calendarInfos(EventEntity::event);
        return std::find_if(calendars.begin(), calendars.end(), [&](const CalendarInfo& c) { return c.id == id; });
    };
    // A calendar made a moment ago reads as read-only for a moment after its
    // first query (its backend turns writable off and on again), and the
    // store says when that ends.
    EXPECT_TRUE(changed.waitUntil([&] {
        const auto found = work();
        return found != calendars.end() && found->allowsModifications;
    }));
    // Looked up again after the wait, as the iterator found inside the wait's condition does not
    // outlive it.
    const auto listed = work();
    ASSERT_NE(listed, calendars.end());
    EXPECT_EQ(listed->title, "Work");
    // Given as "#3366cc", read back in upper case: the comparison is with the colour's normalised
    // form, not with the text passed in.
    EXPECT_EQ(listed->color.hex(), "#3366CC");
    EXPECT_EQ(listed->sourceTitle, "On This Computer");
}

// Imports four items whose start, end and repetition are written in different ways, then checks
// the records one range read gives and the ones single lookups give.
TEST_F(EdsEventStoreTest, ReadsTimedAllDayMultiDayAndRepeatingEventsWithExceptions)
{
    const std::string calendar = newCalendar("Reading");
    EdsTestCalendars::importICalendar(
        *store_, calendar,
        "BEGIN:VEVENT\r\nUID:timed@example.com\r\nSUMMARY:Dentist\r\nLOCATION:Main St\r\n"
        "DTSTART;TZID=Europe/Berlin:20260105T090000\r\nDTEND;TZID=Europe/Berlin:20260105T100000\r\n"
        "END:VEVENT\r\n",
        EventEntity::event);
    // An iCalendar end date is exclusive, so a DTEND of 9 January makes this a trip of three days:
    // 6, 7 and 8 January.
    EdsTestCalendars::importICalendar(*store_, calendar,
                                      "BEGIN:VEVENT\r\nUID:trip\r\nSUMMARY:Trip\r\nDTSTART;VALUE=DATE:20260106\r\n"
                                      "DTEND;VALUE=DATE:20260109\r\nEND:VEVENT\r\n",
                                      EventEntity::event);
    // Ends exactly where the range starts: not in it.
    EdsTestCalendars::importICalendar(*store_, calendar,
                                      "BEGIN:VEVENT\r\nUID:before\r\nSUMMARY:Before\r\nDTSTART;VALUE=DATE:20260104\r\n"
                                      "DTEND;VALUE=DATE:20260105\r\nEND:VEVENT\r\n",
                                      EventEntity::event);
    // COUNT=5 from 5 January gives the 5th to the 9th. The EXDATE drops the 7th and the second
    // component moves the 8th from 09:30 to 11:00, so four records remain. Both components carry
    // one UID, which ties the moved occurrence to its series, and need the VCALENDAR around them
    // to be imported together.
    const std::string standup = EdsTestCalendars::importICalendar(
        *store_, calendar,
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Standup\r\n"
        "DTSTART;TZID=Europe/Berlin:20260105T093000\r\nDTEND;TZID=Europe/Berlin:20260105T094500\r\n"
        "RRULE:FREQ=DAILY;COUNT=5\r\nEXDATE;TZID=Europe/Berlin:20260107T093000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Standup (moved)\r\nRECURRENCE-ID;TZID=Europe/Berlin:20260108T093000\r\n"
        "DTSTART;TZID=Europe/Berlin:20260108T110000\r\nDTEND;TZID=Europe/Berlin:20260108T111500\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n",
        EventEntity::event);

    // The range runs from midnight on the 5th up to midnight on the 12th, so the whole series lies
    // inside it and the item that ends at its first instant does not.
    const auto records = eventsIn(calendar, at(2026, 1, 5, 0), at(2026, 1, 12, 0));
    std::vector<std::string> titles;
    for (const auto& record : records)
        titles.push_back(record.title);
    // In order of start: 09:00 and 09:30 on the 5th, the all-day trip from 00:00 on the 6th, then
    // the standups of the 6th, 8th and 9th. The checks below pick records by these positions.
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Dentist", "Standup", "Trip", "Standup", "Standup (moved)", "Standup"}));

    const EventRecord& dentist = records[0];
    // An identifier is the calendar's id, a slash and the UID, with the "@" of the UID escaped as
    // "%40".
    EXPECT_EQ(dentist.identifier, "" + calendar + "/timed%40example.com");
    EXPECT_EQ(dentist.calendarIdentifier, calendar);
    EXPECT_EQ(dentist.start, at(2026, 1, 5, 9));
    EXPECT_EQ(dentist.end, at(2026, 1, 5, 10));
    EXPECT_FALSE(dentist.isAllDay);
    EXPECT_EQ(dentist.timeZone->identifier(), "Europe/Berlin");
    EXPECT_EQ(dentist.location, "Main St");
    EXPECT_FALSE(dentist.isRecurring());
    // A key written as a string has to parse back to an equal key, also with an escaped character
    // in the identifier.
    EXPECT_EQ(ItemKey::parse(dentist.itemKey().string()), dentist.itemKey());

    const EventRecord& trip = records[2];
    EXPECT_TRUE(trip.isAllDay);
    EXPECT_EQ(trip.start, day(2026, 1, 6).startOfDay(berlin()));
    // The record ends with the last day it covers, not with the exclusive DTEND: one second before
    // the end of 8 January, although the stored end is the 9th.
    EXPECT_EQ(trip.end, addingSeconds(day(2026, 1, 8).endOfDay(berlin()), std::int64_t{-1}));

    const EventRecord& first = records[1];
    EXPECT_EQ(first.identifier, standup);
    ASSERT_TRUE(first.recurrenceRule);
    // The count is the rule's own value and not the number of occurrences left: the EXDATE does
    // not lower it to 4.
    EXPECT_EQ(first.recurrenceRule->end.countValue(), 5);
    EXPECT_EQ(first.occurrenceDate, at(2026, 1, 5, 9, 30));
    EXPECT_FALSE(first.isDetached);

    const EventRecord& moved = records[4];
    EXPECT_TRUE(moved.isDetached);
    // A detached occurrence is stored without an RRULE of its own, yet its record still carries
    // the series' rule, so it can be recognised as part of a series.
    EXPECT_TRUE(moved.recurrenceRule);
    EXPECT_EQ(moved.start, at(2026, 1, 8, 11));
    // The occurrence date stays at the original 09:30 although the event now starts at 11:00. It
    // is the stable key of the occurrence, whatever its start is changed to.
    EXPECT_EQ(moved.occurrenceDate, at(2026, 1, 8, 9, 30));

    // Occurrences are found by their occurrence dates.
    const auto third = store_->eventRecord(ItemKey(standup, at(2026, 1, 8, 9, 30)));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->title, "Standup (moved)");
    // A key without an occurrence date stands for the series and yields its first occurrence.
    const auto series = store_->eventRecord(ItemKey(standup));
    ASSERT_TRUE(series);
    EXPECT_EQ(series->occurrenceDate, at(2026, 1, 5, 9, 30));
    // An unknown item and a text that is no identifier both give an empty result; looking
    // something up does not throw for either.
    EXPECT_FALSE(store_->eventRecord(ItemKey(calendar + "/missing")));
    EXPECT_FALSE(store_->eventRecord(ItemKey("not an identifier")));
}

// Saves a record over an item holding properties the record has no field for, and checks in the
// stored text that the save merges into the existing item instead of writing a new one from the
// record.
TEST_F(EdsEventStoreTest, UpdatesKeepWhatTheRecordDoesNotCarry)
{
    const std::string calendar = newCalendar("Keep");
    // The unknown X- property and the alarm at an absolute time are what a record cannot express;
    // the relative alarm and the attendee are what it can.
    const std::string id = EdsTestCalendars::importICalendar(
        *store_, calendar,
        "BEGIN:VEVENT\r\nUID:keep\r\nSUMMARY:Review\r\nDTSTART;TZID=Europe/Berlin:20260105T090000\r\n"
        "DTEND;TZID=Europe/Berlin:20260105T100000\r\nX-VANTREL-TEST:kept\r\n"
        "ATTENDEE;CN=Ann;PARTSTAT=ACCEPTED;ROLE=REQ-PARTICIPANT:mailto:ann@example.com\r\n"
        "ORGANIZER;CN=Bo:MAILTO:bo@example.com\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Absolute\r\nTRIGGER;VALUE=DATE-TIME:20260105T070000Z\r\nEND:VALARM\r\n"
        "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Review\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\n"
        "END:VEVENT\r\n",
        EventEntity::event);
    auto record = store_->eventRecord(ItemKey(id));
    ASSERT_TRUE(record);
    // Only the alarm relative to the start shows up, as seconds: -PT15M is -900. The absolute one
    // is not reported, and so must not be lost when the offsets are replaced below.
    EXPECT_EQ(record->alarmOffsets, std::vector<double>{-900});
    ASSERT_EQ(record->attendees.size(), 1u);
    EXPECT_EQ(record->attendees[0].email, "ann@example.com");
    EXPECT_EQ(record->attendees[0].status, DayItem::ParticipationStatus::accepted);
    EXPECT_EQ(record->attendees[0].role, EventRecord::Attendee::Role::required);
    ASSERT_TRUE(record->organizer);
    // The scheme is removed from the address whatever its case: the organizer was given with
    // "MAILTO:" in capitals, the attendee in lower case.
    EXPECT_EQ(record->organizer->email, "bo@example.com");

    record->title = "Review (moved)";
    record->start = at(2026, 1, 5, 14);
    record->end = at(2026, 1, 5, 15);
    // Replaces the one offset that was read by two others. The save has to swap the relative
    // alarms for these and leave the absolute one alone.
    record->alarmOffsets = {-600, -60};
    EXPECT_EQ(store_->saveEvent(*record, EventSpan::thisEvent), id);

    const std::string text = stored(id);
    EXPECT_TRUE(contains(text, "SUMMARY:Review (moved)")) << text;
    EXPECT_TRUE(contains(text, "X-VANTREL-TEST:kept")) << text;
    EXPECT_TRUE(contains(text, "mailto:ann@example.com")) << text;
    // Proof that the absolute alarm survived, although nothing in the saved record mentioned it.
    EXPECT_TRUE(contains(text, "TRIGGER;VALUE=DATE-TIME:20260105T070000Z")) << text;
    EXPECT_TRUE(contains(text, "DTSTART;TZID=Europe/Berlin:20260105T140000")) << text;
    // The old relative alarm must be replaced and not merely joined by the two new ones.
    EXPECT_FALSE(contains(text, "-PT15M")) << text;
    // Read back from the store rather than taken from the record in hand, so that the saved form
    // is what gets compared.
    const auto read = store_->eventRecord(ItemKey(id));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->alarmOffsets, (std::vector<double>{-600, -60}));
    EXPECT_EQ(read->start, at(2026, 1, 5, 14));
    EXPECT_EQ(read->attendees, record->attendees);
}

// Moves an event whose zone is defined by the calendar data itself, under a name that is no known
// system zone, and expects the new times to be written in that same zone.
TEST_F(EdsEventStoreTest, KeepsACalendarsOwnTimeZoneWhenTimesChange)
{
    const std::string calendar = newCalendar("Zoned");
    const std::string id = EdsTestCalendars::importICalendar(
        *store_, calendar,
        "BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Custom Office Time\r\nBEGIN:STANDARD\r\n"
        "DTSTART:19700101T000000\r\nTZOFFSETFROM:+0300\r\nTZOFFSETTO:+0300\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VEVENT\r\nUID:office\r\nSUMMARY:Office hour\r\nDTSTART;TZID=Custom Office Time:20260105T090000\r\n"
        "DTEND;TZID=Custom Office Time:20260105T100000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
        EventEntity::event);
    auto record = store_->eventRecord(ItemKey(id));
    ASSERT_TRUE(record);
    // The definition puts the zone at UTC+3 all year, so 09:00 there is 06:00 UTC, or 07:00 in
    // Berlin.
    EXPECT_EQ(record->start, instantFromWholeSeconds(1'767'592'800)); // 06:00 UTC
    // The name matches no zone the platform has, so the record has none to offer; the store must
    // take the zone for the save from the stored item.
    EXPECT_FALSE(record->timeZone);
    // Start and end move together by an hour as plain instants. The store has to turn 07:00 UTC
    // back into 10:00 of the custom zone; writing it in the calendar's own zone would give 08:00
    // Berlin.
    record->start = addingSeconds(record->start, std::int64_t{3600});
    record->end = addingSeconds(record->end, std::int64_t{3600});
    store_->saveEvent(*record, EventSpan::thisEvent);
    const std::string text = stored(id);
    EXPECT_TRUE(contains(text, "DTSTART;TZID=Custom Office Time:20260105T100000")) << text;
    EXPECT_TRUE(contains(text, "DTEND;TZID=Custom Office Time:20260105T110000")) << text;
    EXPECT_EQ(store_->eventRecord(ItemKey(id))->start, record->start);
}

TEST_F(EdsEventStoreTest, CalendarsDefiningOneTimeZoneNameDifferentlyEachKeepTheirOwn)
{
    // Two calendars define "Custom Office Time" as UTC+3, one as UTC+5;
    // read together, each event's 09:00 is its own calendar's (07:00 and
    // 05:00 in Berlin), a series' occurrences as well.
    const auto zoned = [](const char* offset, const char* rule) {
        // Builds the same event with the same UID and the same zone name each time; just the
        // offset and the optional rule differ. Anything the store remembered by zone name or UID
        // alone would therefore mix the calendars up.
        return std::string("BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nTZID:Custom Office Time\r\nBEGIN:STANDARD\r\n"
                           "DTSTART:19700101T000000\r\nTZOFFSETFROM:") +
               offset + "\r\nTZOFFSETTO:" + offset +
               "\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\nBEGIN:VEVENT\r\nUID:office\r\nSUMMARY:Office hour\r\n"
               "DTSTART;TZID=Custom Office Time:20260105T090000\r\n"
               "DTEND;TZID=Custom Office Time:20260105T100000\r\n" +
               rule + "END:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    // One calendar of the test, with the offset its zone definition has and the hour at which
    // Berlin sees its 09:00.
    struct Case {
        const char* title;
        const char* offset;
        const char* rule;
        int berlinHour;
    };
    // In January Berlin is at UTC+1. 09:00 at +0300 is 06:00 UTC and 07:00 in Berlin; 09:00 at
    // +0500 is 04:00 UTC and 05:00 in Berlin. The two repeating cases take the definition through
    // the expansion of a series as well.
    const std::vector<Case> cases{{"Moscow office", "+0300", "", 7},
                                  {"Tashkent office", "+0500", "RRULE:FREQ=DAILY;COUNT=2\r\n", 5},
                                  {"Istanbul office", "+0300", "RRULE:FREQ=DAILY;COUNT=2\r\n", 7}};
    std::vector<std::string> calendars;
    for (const Case& entry : cases) {
        calendars.push_back(newCalendar(entry.title));
        EdsTestCalendars::importICalendar(*store_, calendars.back(), zoned(entry.offset, entry.rule),
                                          EventEntity::event);
    }
    // All three calendars are read in one call on purpose: read one at a time, a definition
    // carried over from one calendar to the next could go unnoticed.
    const auto records = store_->events(at(2026, 1, 5, 0), at(2026, 1, 7, 0), calendars);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::vector<Instant> starts;
        // Picks one calendar's records out of the joint answer; the title is the same in each
        // calendar and would not tell them apart.
        for (const auto& record : records)
            if (record.calendarIdentifier == calendars[i])
                starts.push_back(record.start);
        std::sort(starts.begin(), starts.end());
        std::vector<Instant> expected{at(2026, 1, 5, cases[i].berlinHour)};
        // An empty rule is a single event. The others have COUNT=2, which adds 6 January, still
        // inside the range that ends at midnight on the 7th.
        if (*cases[i].rule != '\0')
            expected.push_back(at(2026, 1, 6, cases[i].berlinHour));
        EXPECT_EQ(starts, expected) << cases[i].title;
    }
}

// The two attendees gave different answers, so taking the status from the first attendee or from
// the organizer would read as accepted and fail.
TEST_F(EdsEventStoreTest, TheUsersOwnAnswerComesFromTheirMailIdentity)
{
    const std::string calendar = newCalendar("Invitations");
    const std::string id = EdsTestCalendars::importICalendar(
        *store_, calendar,
        "BEGIN:VEVENT\r\nUID:invite\r\nSUMMARY:Board meeting\r\nDTSTART:20260105T090000Z\r\n"
        "DTEND:20260105T100000Z\r\nORGANIZER:mailto:boss@example.com\r\n"
        "ATTENDEE;PARTSTAT=ACCEPTED:mailto:boss@example.com\r\n"
        "ATTENDEE;PARTSTAT=DECLINED:mailto:ME@example.com\r\nEND:VEVENT\r\n",
        EventEntity::event);
    const auto record = store_->eventRecord(ItemKey(id));
    ASSERT_TRUE(record);
    ASSERT_EQ(record->attendees.size(), 2u);
    EXPECT_FALSE(record->attendees[0].isCurrentUser);
    // The store marks the attendee that is the user; currentUserStatus() then has to give this
    // attendee's answer.
    EXPECT_TRUE(record->attendees[1].isCurrentUser);
    EXPECT_EQ(record->currentUserStatus(), DayItem::ParticipationStatus::declined);
}

// Follows one event through creation, a move to another calendar and removal, then checks which
// error kinds the failures give.
TEST_F(EdsEventStoreTest, CreatesMovesAndRemovesEvents)
{
    const std::string home = newCalendar("Home");
    const std::string work = newCalendar("Office");
    EventRecord lunch = edsTestEvent(home, "Lunch", at(2026, 2, 2, 12), at(2026, 2, 2, 13));
    lunch.location = "Cafe";
    const std::string id = store_->saveEvent(lunch, EventSpan::thisEvent);
    // rfind with position 0 compares at the start only, so this tests that the identifier begins
    // with the calendar's id. The UID the store makes up contains no "@" either.
    EXPECT_EQ(id.rfind(home + "/", 0), 0u) << id;
    EXPECT_EQ(id.find('@'), std::string::npos);
    ASSERT_EQ(eventsIn(home, at(2026, 2, 2, 0), at(2026, 2, 3, 0)).size(), 1u);

    // Changed from what the store returns, so the record carries its identifier; the save can then
    // see that the item lies in one calendar and is wanted in another.
    auto saved = *store_->eventRecord(ItemKey(id));
    saved.calendarIdentifier = work;
    // EDS has no item in two calendars under one identifier here: the move gives a new identifier
    // that begins with the target calendar, and the old place must be empty.
    const std::string moved = store_->saveEvent(saved, EventSpan::thisEvent);
    EXPECT_EQ(moved.rfind(work + "/", 0), 0u);
    EXPECT_TRUE(eventsIn(home, at(2026, 2, 2, 0), at(2026, 2, 3, 0)).empty());
    const auto inWork = eventsIn(work, at(2026, 2, 2, 0), at(2026, 2, 3, 0));
    ASSERT_EQ(inWork.size(), 1u);
    // The location shows that the item's content went along and not just its title and times.
    EXPECT_EQ(inWork[0].location, "Cafe");

    store_->removeEvent(ItemKey(moved), EventSpan::thisEvent);
    EXPECT_FALSE(store_->eventRecord(ItemKey(moved)));
    // Checked in the stored data too, so a removal that merely hid the event from lookups would
    // not pass.
    EXPECT_TRUE(stored(moved).empty());
    // Removing a missing item is an error, unlike looking one up. The kind is checked because
    // callers tell a vanished item from a failing store by it.
    try {
        store_->removeEvent(ItemKey(moved), EventSpan::thisEvent);
        FAIL() << "removing twice";
    } catch (const EventServiceError& error) {
        EXPECT_EQ(error.kind(), EventServiceError::Kind::itemNotFound);
    }
    try {
        // The calendar id exists nowhere, so the store has to name the calendar as what is
        // missing, not the item.
        store_->saveEvent(edsTestEvent("no-such-calendar", "x", at(2026, 2, 2, 9), at(2026, 2, 2, 10)),
                          EventSpan::thisEvent);
        FAIL() << "saving into a missing calendar";
    } catch (const EventServiceError& error) {
        EXPECT_EQ(error.kind(), EventServiceError::Kind::calendarNotFound);
    }
}

// Takes one series through a change of a single occurrence, a split and both kinds of removal,
// checking after each step what a read of the whole range shows.
TEST_F(EdsEventStoreTest, ChangesOneOccurrenceOrThisAndLaterOnesOfASeries)
{
    const std::string calendar = newCalendar("Series");
    EventRecord daily = edsTestEvent(calendar, "Run", at(2026, 3, 2, 7), at(2026, 3, 2, 8));
    // Six daily occurrences, from 2 to 7 March at 07:00. Later expectations all count from this.
    daily.recurrenceRule =
        RecurrenceRule{.frequency = RecurrenceRule::Frequency::daily, .end = RecurrenceRule::End::count(6)};
    const std::string id = store_->saveEvent(daily, EventSpan::thisEvent);
    ASSERT_EQ(eventsIn(calendar, at(2026, 3, 1, 0), at(2026, 3, 10, 0)).size(), 6u);

    // One occurrence.
    auto third = *store_->eventRecord(ItemKey(id, at(2026, 3, 4, 7)));
    third.title = "Long run";
    third.end = at(2026, 3, 4, 9);
    // Saving a single occurrence keeps the series' identifier; the change is stored inside the
    // series as a component with a RECURRENCE-ID.
    EXPECT_EQ(store_->saveEvent(third, EventSpan::thisEvent), id);
    auto afterOne = eventsIn(calendar, at(2026, 3, 1, 0), at(2026, 3, 10, 0));
    ASSERT_EQ(afterOne.size(), 6u);
    EXPECT_EQ(afterOne[2].title, "Long run");
    EXPECT_TRUE(afterOne[2].isDetached);
    // The occurrence after the changed one still has the old title, so the change did not spread.
    EXPECT_EQ(afterOne[3].title, "Run");
    EXPECT_TRUE(contains(stored(id), "RECURRENCE-ID")) << stored(id);

    // This and later occurrences: a new series from the fifth day on.
    auto fifth = *store_->eventRecord(ItemKey(id, at(2026, 3, 6, 7)));
    fifth.title = "Evening run";
    // The new start moves the rest of the series from 07:00 to 19:00, while the lookup above used
    // the old time, which is the occurrence's key.
    fifth.start = at(2026, 3, 6, 19);
    fifth.end = at(2026, 3, 6, 20);
    // Splitting at 6 March leaves four occurrences in the old series and makes a second one, with
    // its own identifier, of the remaining two of the six.
    const std::string later = store_->saveEvent(fifth, EventSpan::futureEvents);
    EXPECT_NE(later, id);
    auto split = eventsIn(calendar, at(2026, 3, 1, 0), at(2026, 3, 10, 0));
    std::vector<std::string> titles;
    for (const auto& record : split)
        titles.push_back(record.title);
    // 2, 3, 4 and 5 March come from the old series, the 4th with its own title; 6 and 7 March come
    // from the new one. A COUNT copied unchanged to the new series would show six evening runs.
    EXPECT_EQ(titles, (std::vector<std::string>{"Run", "Run", "Long run", "Run", "Evening run", "Evening run"}));
    EXPECT_EQ(split[4].identifier, later);
    EXPECT_EQ(split[4].start, at(2026, 3, 6, 19));

    // Remove one occurrence, then the rest of the new series.
    store_->removeEvent(ItemKey(id, at(2026, 3, 3, 7)), EventSpan::thisEvent);
    // A removed occurrence is recorded as an exception date; the rule and its count stay as they
    // are.
    EXPECT_TRUE(contains(stored(id), "EXDATE")) << stored(id);
    // 7 March at 19:00 is the second and last occurrence of the new series, so removing it and all
    // later ones leaves just the 6th. The key uses the new series' identifier and its new time.
    store_->removeEvent(ItemKey(later, at(2026, 3, 7, 19)), EventSpan::futureEvents);
    titles.clear();
    for (const auto& record : eventsIn(calendar, at(2026, 3, 1, 0), at(2026, 3, 10, 0)))
        titles.push_back(record.title);
    // What is left is the 2nd, the 4th, the 5th and the 6th of March: the 3rd went by exception,
    // the 7th with the cut.
    EXPECT_EQ(titles, (std::vector<std::string>{"Run", "Long run", "Run", "Evening run"}));
}

TEST_F(EdsEventStoreTest, EndsSeriesByTheirRuleWhereTheCalendarLacksThisAndFutureChanges)
{
    // The override makes the store believe that the backend cannot change "this and future"
    // itself, so the store has to shorten the rule on its own.
    EdsEventStore::Options emulating = options();
    emulating.capabilityOverrides = {{"no-thisandfuture", true}};
    // Replaces the fixture's store before the calendar is made, so that everything below goes
    // through the overridden capabilities.
    store_ = std::make_shared<EdsEventStore>(emulating);
    const std::string calendar = newCalendar("Emulated");
    // Six days from 7 to 12 September, with the occurrence of the 11th moved an hour earlier. It
    // lies after the cut below, so it has to disappear with the rest.
    const std::string id = EdsTestCalendars::importICalendar(
        *store_, calendar,
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:yoga\r\nSUMMARY:Yoga\r\n"
        "DTSTART;TZID=Europe/Berlin:20260907T180000\r\nDTEND;TZID=Europe/Berlin:20260907T190000\r\n"
        "RRULE:FREQ=DAILY;COUNT=6\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:yoga\r\nSUMMARY:Yoga outside\r\nRECURRENCE-ID;TZID=Europe/Berlin:20260911T180000\r\n"
        "DTSTART;TZID=Europe/Berlin:20260911T170000\r\nDTEND;TZID=Europe/Berlin:20260911T180000\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n",
        EventEntity::event);
    ASSERT_EQ(eventsIn(calendar, at(2026, 9, 7, 0), at(2026, 9, 14, 0)).size(), 6u);
    // Cuts at 10 September, the fourth occurrence: the 7th, 8th and 9th remain.
    store_->removeEvent(ItemKey(id, at(2026, 9, 10, 18)), EventSpan::futureEvents);
    const auto left = eventsIn(calendar, at(2026, 9, 7, 0), at(2026, 9, 14, 0));
    ASSERT_EQ(left.size(), 3u);
    EXPECT_EQ(left.back().start, at(2026, 9, 9, 18));
    const std::string text = stored(id);
    // Its COUNT counts the occurrences before the cut.
    EXPECT_TRUE(contains(text, "FREQ=DAILY;COUNT=3")) << text;
    // The series was limited by COUNT and stays so: 3 instead of 6. A rule may not have both COUNT
    // and UNTIL.
    EXPECT_FALSE(contains(text, "UNTIL=")) << text;
    // The component of the moved occurrence must be deleted as well. Left behind, it would still
    // be an event on the 11th although the shortened rule no longer reaches that day.
    EXPECT_FALSE(contains(text, "Yoga outside")) << text;
}

TEST_F(EdsEventStoreTest, RefusesWhatATaskListCannotKeep)
{
    EdsEventStore::Options limited = options();
    // Three limits at once: tasks there cannot repeat, cannot have alarms and take a date without
    // a time. Each variant below runs into just one of them.
    limited.capabilityOverrides = {{"task-can-recur", false}, {"task-no-alarm", true}, {"task-date-only", true}};
    store_ = std::make_shared<EdsEventStore>(limited);
    const std::string list = newCalendar("Limited", EventEntity::reminder);
    ReminderRecord plain;
    plain.calendarIdentifier = list;
    plain.title = "Plain";
    plain.dueDate = withCalendarAndZone(dueOn(2026, 10, 5), berlin());
    // A plain task fits the limits, so the refusals below are due to what is added to it and not
    // to the list as such.
    const std::string id = store_->saveReminder(plain);

    // Each copy starts from the plain task and adds one thing: a rule, an alarm, or a time of day.
    auto repeating = plain;
    repeating.recurrenceRule = RecurrenceRule{.frequency = RecurrenceRule::Frequency::daily};
    auto alerting = plain;
    alerting.alarmOffsets = {-300};
    auto timed = plain;
    timed.dueDate->hour = 9;
    timed.dueDate->minute = 0;
    // Each variant is tried as a new task and as an update of the stored one, since these are
    // separate ways into the store and both have to refuse.
    for (const auto& refused : {repeating, alerting, timed}) {
        try {
            store_->saveReminder(refused);
            // Records the failure without leaving the test, so the remaining variants are still
            // tried.
            ADD_FAILURE() << "saved what the list cannot keep";
        } catch (const EventServiceError& error) {
            EXPECT_EQ(error.kind(), EventServiceError::Kind::notSupported);
            // The message has to contain the list's title, so that the user learns which list is
            // meant.
            EXPECT_TRUE(contains(error.errorDescription(), "Limited")) << error.errorDescription();
        }
        auto update = refused;
        // With an identifier set, the save is an update of the existing task instead of a
        // creation.
        update.identifier = id;
        EXPECT_THROW(store_->saveReminder(update), EventServiceError);
    }
    // After three refused updates the stored task still has its date-only due date, so none was
    // partly applied.
    EXPECT_EQ(store_->reminderRecord(id)->fingerprint().dueDate, plain.dueDate);
}

// Takes a task through completion and reopening, then lets it repeat. Completing a repeating task
// is the special case: the task itself goes on to its next date.
TEST_F(EdsEventStoreTest, TasksAreRemindersThatCompleteReopenAndRepeat)
{
    const std::string list = newCalendar("Chores", EventEntity::reminder);
    ReminderRecord reminder;
    reminder.calendarIdentifier = list;
    reminder.title = "Water plants";
    // A day without a time, tied to a calendar and zone so that it equals what the store returns,
    // which carries them too.
    const CalendarDateComponents due = withCalendarAndZone(dueOn(2026, 4, 1), berlin());
    reminder.dueDate = due;
    reminder.startDate = due;
    const std::string id = store_->saveReminder(reminder);
    auto saved = store_->reminderRecord(id);
    ASSERT_TRUE(saved);
    // Compares all that the fingerprint covers in one go. The identifier is assigned on saving, so
    // it is filled in on the expected side first.
    EXPECT_EQ(saved->fingerprint(), [&] {
        ReminderRecord expected = reminder;
        expected.identifier = id;
        return expected.fingerprint();
    }());
    // A due date without a time has to be stored as a DATE value; written as a date and time, it
    // would read back as due at a certain hour.
    EXPECT_TRUE(contains(stored(id, EventEntity::reminder), "DUE;VALUE=DATE:20260401"));
    EXPECT_EQ(store_->incompleteReminders({list}).size(), 1u);

    // Both fields are set together: the flag takes the task out of the open ones, the date decides
    // which completed ranges it falls in.
    saved->isCompleted = true;
    saved->completionDate = at(2026, 4, 1, 8);
    store_->saveReminder(*saved);
    EXPECT_TRUE(store_->incompleteReminders({list}).empty());
    // The completion at 08:00 lies inside the range from 07:00 to 09:00.
    const auto completed = store_->completedReminders(at(2026, 4, 1, 7), at(2026, 4, 1, 9), {list});
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(completed[0].completionDate, at(2026, 4, 1, 8));
    // No upper bound means open-ended. The range begins after the completion, so the task must not
    // be in it.
    EXPECT_TRUE(store_->completedReminders(at(2026, 4, 2, 0), std::nullopt, {list}).empty());

    auto reopened = *store_->reminderRecord(id);
    reopened.isCompleted = false;
    // The date has to go together with the flag; the stored text is checked below for a leftover
    // COMPLETED property.
    reopened.completionDate.reset();
    store_->saveReminder(reopened);
    EXPECT_EQ(store_->incompleteReminders({list}).size(), 1u);
    EXPECT_FALSE(contains(stored(id, EventEntity::reminder), "COMPLETED:"));

    // A weekly task: completing it keeps a completed copy and moves it on.
    auto weekly = *store_->reminderRecord(id);
    weekly.recurrenceRule = RecurrenceRule{.frequency = RecurrenceRule::Frequency::weekly};
    store_->saveReminder(weekly);
    // Read again after the rule was saved, so that completing starts from the stored repeating
    // task.
    weekly = *store_->reminderRecord(id);
    weekly.isCompleted = true;
    weekly.completionDate = at(2026, 4, 1, 9);
    // The save returns the same identifier, because the open task keeps its identity and merely
    // moves on: due on 1 April, weekly, so next due on 8 April.
    EXPECT_EQ(store_->saveReminder(weekly), id);
    const auto open = store_->incompleteReminders({list});
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].identifier, id);
    EXPECT_EQ(open[0].dueDate->day, 8);
    // Both bounds are open, so this lists each completed task of the list, whatever its date.
    const auto copies = store_->completedReminders(std::nullopt, std::nullopt, {list});
    ASSERT_EQ(copies.size(), 1u);
    // The completed copy is an item of its own without a rule, and keeps the old due day, 1 April.
    // With a rule it would start repeating beside the original.
    EXPECT_NE(copies[0].identifier, id);
    EXPECT_FALSE(copies[0].recurrenceRule);
    EXPECT_EQ(copies[0].dueDate->day, 1);

    store_->removeReminder(id);
    EXPECT_FALSE(store_->reminderRecord(id));
    // An unknown list gives no reminders and no error.
    EXPECT_TRUE(store_->incompleteReminders({"missing-list"}).empty());
}

TEST_F(EdsEventStoreTest, ChangesByAnotherClientArriveAsNotifications)
{
    const std::string calendar = newCalendar("Shared");
    EdsChangeNotifications changed(*store_);
    // Make sure the view of the new calendar is open before the change.
    store_->events(at(2026, 5, 1, 0), at(2026, 5, 2, 0), std::vector<std::string>{calendar});
    // Taken before the change, so that waitBeyond() waits for a report that comes later than this
    // one and is not satisfied by an earlier one.
    const auto before = changed.reported();

    // A second store with its own connection acts as the other program; it shares nothing with the
    // store under test but the EDS behind both.
    EdsEventStore other(options());
    const std::string id = other.saveEvent(
        edsTestEvent(calendar, "From elsewhere", at(2026, 5, 1, 9), at(2026, 5, 1, 10)), EventSpan::thisEvent);
    EXPECT_TRUE(changed.waitBeyond(before));
    const auto seen = eventsIn(calendar, at(2026, 5, 1, 0), at(2026, 5, 2, 0));
    ASSERT_EQ(seen.size(), 1u);
    // Both stores derive the identifier from the calendar and the UID, so they agree on it without
    // exchanging anything.
    EXPECT_EQ(seen[0].identifier, id);

    // Counted anew, since the report of the addition would otherwise already satisfy the wait for
    // the removal.
    const auto afterAdd = changed.reported();
    other.removeEvent(ItemKey(id), EventSpan::thisEvent);
    EXPECT_TRUE(changed.waitBeyond(afterAdd));
    EXPECT_TRUE(eventsIn(calendar, at(2026, 5, 1, 0), at(2026, 5, 2, 0)).empty());
}

// A store nobody subscribed to (a one-shot report) watches nothing, yet never
// answers from what it read before; once subscribed, the calendars it has
// open report changes too.
TEST_F(EdsEventStoreTest, OccurrencesMovedElsewhereAreSeenWithAndWithoutWatching)
{
    // The calendar is made through the store under test, the series and its changes through the
    // other one, so each change comes from elsewhere.
    const std::string calendar = newCalendar("Moved elsewhere");
    EdsEventStore other(options());
    EventRecord daily = edsTestEvent(calendar, "Stand-up", at(2026, 6, 1, 9), at(2026, 6, 1, 10));
    daily.recurrenceRule =
        RecurrenceRule{.frequency = RecurrenceRule::Frequency::daily, .end = RecurrenceRule::End::count(3)};
    const std::string id = other.saveEvent(daily, EventSpan::thisEvent);
    // Reads just 2 June, the middle one of the three days, so the answer is that one occurrence's
    // start.
    const auto startsOnTheSecond = [&] {
        std::vector<Instant> starts;
        for (const auto& record : eventsIn(calendar, at(2026, 6, 2, 0), at(2026, 6, 3, 0)))
            starts.push_back(record.start);
        return starts;
    };
    // Finds the occurrence by its original 09:00 each time, also when it has already been moved to
    // 11:00, since the occurrence date does not follow the start.
    const auto moveSecond = [&](int hour) {
        auto second = *other.eventRecord(ItemKey(id, at(2026, 6, 2, 9)));
        second.start = at(2026, 6, 2, hour);
        second.end = at(2026, 6, 2, hour + 1);
        other.saveEvent(second, EventSpan::thisEvent);
    };
    // This read comes before the change, so the store has had the chance to remember an answer
    // that is about to become outdated.
    ASSERT_EQ(startsOnTheSecond(), std::vector<Instant>{at(2026, 6, 2, 9)});

    moveSecond(11);
    // Expected at once and without waiting: nobody has subscribed, so no report could be waited
    // for, and the read has to ask again.
    EXPECT_EQ(startsOnTheSecond(), std::vector<Instant>{at(2026, 6, 2, 11)});

    // From here on the store is watched. The calendar was already open by then, so its watching
    // has to start for open calendars and not just for ones opened later.
    EdsChangeNotifications changed(*store_);
    ASSERT_EQ(startsOnTheSecond(), std::vector<Instant>{at(2026, 6, 2, 11)});
    const auto before = changed.reported();
    moveSecond(15);
    // The new time is expected only once the change has been reported, so the read must not come
    // before this wait ends.
    ASSERT_TRUE(changed.waitBeyond(before));
    EXPECT_EQ(startsOnTheSecond(), std::vector<Instant>{at(2026, 6, 2, 15)});
}

// A read expected before the store connects (a one-shot report) is asked of
// each calendar as soon as it opens, and answers as a read asked after all
// of them opened does.
TEST_F(EdsEventStoreTest, AnExpectedReadIsAskedAsEachCalendarOpensAndAnswersTheSame)
{
    // Two calendars of known content within a read of all calendars; whatever other tests left
    // behind is read too and filtered out at the end.
    const std::string work = newCalendar("Expected work");
    const std::string home = newCalendar("Expected home");
    store_->saveEvent(edsTestEvent(work, "Review", at(2026, 9, 1, 9), at(2026, 9, 1, 10)), EventSpan::thisEvent);
    // Weekly from Tuesday 4 August at 19:00, so it reaches the window on 1 September. The next
    // one, on 8 September at 19:00, is after the end of the window: one record is expected.
    EventRecord weekly = edsTestEvent(home, "Choir", at(2026, 8, 4, 19), at(2026, 8, 4, 21));
    weekly.recurrenceRule = RecurrenceRule{.frequency = RecurrenceRule::Frequency::weekly};
    store_->saveEvent(weekly, EventSpan::thisEvent);
    const Instant from = at(2026, 9, 1, 0);
    const Instant to = at(2026, 9, 8, 0);
    // Does the same two calls on either store and sorts the answer, since asking each calendar as
    // it opens can bring the records in another order.
    const auto records = [&](EdsEventStore& store) {
        store.calendarInfos(EventEntity::event);
        return sorted(store.events(from, to, std::nullopt));
    };

    EdsEventStore expecting(options());
    // Has to come before the first call that connects the store: the expectation is acted on while
    // the calendars open.
    expecting.expectEvents(from, to);
    ASSERT_EQ(expecting.authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess);
    const auto expected = records(expecting);
    // Counted rather than written as a number, because the calendars made by other tests are among
    // them.
    const auto calendars = static_cast<std::int64_t>(expecting.calendarInfos(EventEntity::event).size());
    EdsEventStore plain(options());
    ASSERT_EQ(plain.authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess);
    const auto asked = records(plain);

    EXPECT_EQ(EdsTestCalendars::readCounts(expecting).calendarsAskedAsOpened, calendars);
    // The second store is the control: nothing was expected of it, so no calendar may be asked on
    // opening.
    EXPECT_EQ(EdsTestCalendars::readCounts(plain).calendarsAskedAsOpened, 0);
    EXPECT_EQ(expected, asked);
    std::vector<std::string> titles;
    for (const auto& record : expected)
        if (record.calendarIdentifier == work || record.calendarIdentifier == home)
            titles.push_back(record.title);
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Choir", "Review"}));
    // Expected no longer: a later read of other days asks as it reads.
    EXPECT_EQ(records(expecting).size(), expected.size());
    // These days were not announced. The counter checked next must not have moved, so the
    // expectation is used for the opening alone.
    expecting.events(at(2026, 10, 1, 0), at(2026, 10, 2, 0), std::nullopt);
    EXPECT_EQ(EdsTestCalendars::readCounts(expecting).calendarsAskedAsOpened, calendars);
}

// The event service over the EDS store: writes, their undo and redo, and
// what EDS holds after each step.
class EdsServiceTest : public EdsEventStoreTest {
protected:
    // Puts an event service over the fixture's store. The tests then act through the service and
    // look at the result through the store, past whatever the service itself remembers.
    void SetUp() override
    {
        EdsEventStoreTest::SetUp();
        EventService::Configuration configuration{.store = store_, .deliverOn = completions_};
        // The service gets a plain pointer to the settings, so the fixture has to keep them alive
        // for as long as the service exists.
        configuration.settings = &settings_;
        configuration.makeCalendar = berlin;
        service_ = std::make_unique<EventService>(std::move(configuration));
        // The service is started here, so the tests can call it straight away.
        service_->start();
    }

    // Ends the service while the store, the settings and the executor it was given still exist.
    void TearDown() override { service_.reset(); }

    // Turns a call that answers through a completion into one that blocks and returns the answer.
    // The result type has to be named at the call, as it cannot be deduced from the lambda.
    template <typename T, typename Start>
    T await(Start start)
    {
        return test::awaitAnswer<T>(std::move(start));
    }

    // For service calls that answer with a written item and its undo. A failure is thrown, which
    // googletest reports as a failed test, so no test goes on with a result that is not there.
    WriteResult write(std::function<void(EventService::WriteCompletion)> start)
    {
        auto result = await<ServiceResult<WriteResult>>(start);
        if (!result.succeeded())
            throw result.error();
        return result.value();
    }

    // Runs an undo action to its end and returns its inverse. Reverting that inverse is the redo:
    // revert(revert(created.undo)) creates the item again.
    UndoAction revert(const UndoAction& action)
    {
        // The lambda holds the action by reference. That works because await() does not return
        // before the answer has come.
        UndoOutcome outcome = await<UndoOutcome>([&](UndoAction::Completion done) { action.revert(done); });
        if (!outcome.succeeded())
            throw outcome.error();
        return outcome.inverse();
    }

    // For service calls that answer with just an undo, such as deletions. The call is wrapped as
    // if it were an action to revert, so that revert() can wait for it, throw its error and hand
    // back the undo. revert() looks at neither the kind nor the empty text given here.
    UndoAction change(std::function<void(EventService::UndoCompletion)> start)
    {
        return revert(UndoAction{UndoAction::Kind::addEvent, "", [&](UndoAction::Completion done) { start(done); }});
    }

    // The titles in order of start, with equal starts in order of title, as eventsIn() sorts them.
    std::vector<std::string> titlesIn(const std::string& calendar, Instant from, Instant to)
    {
        std::vector<std::string> titles;
        for (const auto& record : eventsIn(calendar, from, to))
            titles.push_back(record.title);
        return titles;
    }

    // The smallest complete request: no rule, no alert, no location. The zone is named, so the
    // stored times are expected with TZID=Europe/Berlin and not in UTC.
    EventWriteRequest request(const std::string& calendar, const std::string& title, Instant start, Instant end)
    {
        EventWriteRequest result;
        result.title = title;
        result.calendarIdentifier = calendar;
        result.start = start;
        result.end = end;
        result.timeZoneIdentifier = "Europe/Berlin";
        return result;
    }

    // A standup at 09:00 every day from Monday 6 to Friday 10 July 2026.
    EventWriteRequest dailyStandup(const std::string& calendar)
    {
        // The last day of the rule counts: until 10 July gives the 6th, 7th, 8th, 9th and 10th,
        // five occurrences.
        EventWriteRequest standup = request(calendar, "Standup", at(2026, 7, 6, 9), at(2026, 7, 6, 9, 15));
        standup.recurrence = RecurrenceRule{.frequency = RecurrenceRule::Frequency::daily,
                                            .end = RecurrenceRule::End::until(day(2026, 7, 10))};
        return standup;
    }

    // The order of these members matters: members are destroyed in reverse, so the service
    // declared last goes before the settings and the executor it uses.
    MemorySettingsStore settings_;
    SerialExecutor completions_{"eds-service-completions"};
    std::unique_ptr<EventService> service_;
};

// Goes round creation, undo, redo, deletion and its undo, checking in EDS after the steps that the
// item is really there or really gone.
TEST_F(EdsServiceTest, CreatesAndDeletesEventsWithUndoAndRedo)
{
    const std::string calendar = newCalendar("Undo");
    EventWriteRequest planning = request(calendar, "Planning", at(2026, 6, 1, 10), at(2026, 6, 1, 11));
    // Seconds relative to the start: -600 is stored as a trigger of -PT10M.
    planning.alertOffset = -600;
    planning.location = "Room 4";
    const WriteResult created = write([&](auto done) { service_->create(planning, done); });
    EXPECT_EQ(created.undo.feedback, "Added \u201cPlanning\u201d to Undo");
    const std::string text = stored(created.key.identifier);
    EXPECT_TRUE(contains(text, "SUMMARY:Planning")) << text;
    EXPECT_TRUE(contains(text, "LOCATION:Room 4")) << text;
    EXPECT_TRUE(contains(text, "TRIGGER;RELATED=START:-PT10M")) << text;
    EXPECT_TRUE(contains(text, "DTSTART;TZID=Europe/Berlin:20260601T100000")) << text;

    // Undoing the creation deletes the item; the returned action is kept, as it is the only way to
    // redo.
    const UndoAction undone = revert(created.undo);
    EXPECT_TRUE(stored(created.key.identifier).empty());
    EXPECT_TRUE(titlesIn(calendar, at(2026, 6, 1, 0), at(2026, 6, 2, 0)).empty());
    const UndoAction redone = revert(undone);
    EXPECT_EQ(titlesIn(calendar, at(2026, 6, 1, 0), at(2026, 6, 2, 0)), std::vector<std::string>{"Planning"});

    // The redo creates a new item, so its identifier has to be looked up. The key of the first
    // creation no longer leads anywhere.
    const std::string again = eventsIn(calendar, at(2026, 6, 1, 0), at(2026, 6, 2, 0)).at(0).identifier;
    EXPECT_NE(again, created.key.identifier);
    const UndoAction deleted =
        change([&](auto done) { service_->deleteEvent(ItemKey(again), EventSpan::thisEvent, done); });
    EXPECT_TRUE(stored(again).empty());
    // Undoing a deletion has to bring back the details too: the location and the alarm are checked
    // below, not just the title.
    revert(deleted);
    const auto back = eventsIn(calendar, at(2026, 6, 1, 0), at(2026, 6, 2, 0));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].location, "Room 4");
    EXPECT_EQ(back[0].alarmOffsets, std::vector<double>{-600});
}

// Changes one occurrence, then the rest of the series, then deletes an occurrence, each with undo
// and redo. The steps build on one another, so a wrong undo also shows in the later expectations.
TEST_F(EdsServiceTest, ChangesThisAndFutureOccurrencesWithUndoAndRedo)
{
    const std::string calendar = newCalendar("Repeating");
    const EventWriteRequest standup = dailyStandup(calendar);
    const WriteResult created = write([&](auto done) { service_->create(standup, done); });
    // For a series the key of the new item carries the date of its first occurrence.
    EXPECT_EQ(created.key.occurrenceDate, at(2026, 7, 6, 9));
    const Instant from = at(2026, 7, 6, 0);
    const Instant to = at(2026, 7, 13, 0);
    // One title for each day from Monday to Friday; a full undo has to lead back to this.
    const std::vector<std::string> original(5, "Standup");
    EXPECT_EQ(titlesIn(calendar, from, to), original);

    // This occurrence only.
    const ItemKey third(created.key.identifier, at(2026, 7, 8, 9));
    // The request has no rule and other times. With the span of this event alone, that changes 8
    // July and must not end the series.
    const WriteResult one = write([&](auto done) {
        service_->update(third, request(calendar, "Demo", at(2026, 7, 8, 14), at(2026, 7, 8, 15)), EventSpan::thisEvent,
                         done);
    });
    EXPECT_EQ(titlesIn(calendar, from, to),
              (std::vector<std::string>{"Standup", "Standup", "Demo", "Standup", "Standup"}));
    // The occurrence is stored under its original time, 09:00, although it now starts at 14:00.
    EXPECT_TRUE(contains(stored(created.key.identifier), "RECURRENCE-ID;TZID=Europe/Berlin:20260708T090000"))
        << stored(created.key.identifier);
    // Undoing has to remove the detached component so that the occurrence follows the series
    // again, at its old time and title.
    const UndoAction undoneOne = revert(one.undo);
    EXPECT_EQ(titlesIn(calendar, from, to), original);
    revert(undoneOne);
    EXPECT_EQ(titlesIn(calendar, from, to),
              (std::vector<std::string>{"Standup", "Standup", "Demo", "Standup", "Standup"}));

    // This and later occurrences: the series ends before the fourth day and a
    // new one carries on.
    const ItemKey fourth(created.key.identifier, at(2026, 7, 9, 9));
    EventWriteRequest sync = request(calendar, "Sync", at(2026, 7, 9, 10), at(2026, 7, 9, 10, 30));
    // Passes on the same last day. From 9 July that leaves two occurrences, the 9th and the 10th.
    sync.recurrence = standup.recurrence;
    const WriteResult future = write([&](auto done) { service_->update(fourth, sync, EventSpan::futureEvents, done); });
    EXPECT_NE(future.key.identifier, created.key.identifier);
    EXPECT_EQ(titlesIn(calendar, from, to), (std::vector<std::string>{"Standup", "Standup", "Demo", "Sync", "Sync"}));
    const std::string newSeries = stored(future.key.identifier);
    // The last day of the rule ends in Berlin at 24:00 summer time, which is 22:00 UTC. One second
    // before that is 21:59:59 UTC, so an occurrence late on 10 July still counts.
    EXPECT_TRUE(contains(newSeries, "RRULE:FREQ=DAILY;UNTIL=20260710T215959Z")) << newSeries;
    EXPECT_TRUE(contains(stored(created.key.identifier), "UNTIL=")) << stored(created.key.identifier);
    EXPECT_TRUE(contains(newSeries, "DTSTART;TZID=Europe/Berlin:20260709T100000")) << newSeries;
    // Undoing a split touches two series: the new one has to go and the old one has to get its
    // last two days back.
    const UndoAction undoneFuture = revert(future.undo);
    EXPECT_EQ(titlesIn(calendar, from, to),
              (std::vector<std::string>{"Standup", "Standup", "Demo", "Standup", "Standup"}));
    // After this redo the old series still has its identifier; the deletion below uses it.
    revert(undoneFuture);
    EXPECT_EQ(titlesIn(calendar, from, to), (std::vector<std::string>{"Standup", "Standup", "Demo", "Sync", "Sync"}));

    // Deleting one occurrence, undone as an event of its own.
    const UndoAction deleted = change([&](auto done) {
        service_->deleteEvent(ItemKey(created.key.identifier, at(2026, 7, 7, 9)), EventSpan::thisEvent, done);
    });
    EXPECT_TRUE(contains(stored(created.key.identifier), "EXDATE")) << stored(created.key.identifier);
    EXPECT_EQ(titlesIn(calendar, from, to), (std::vector<std::string>{"Standup", "Demo", "Sync", "Sync"}));
    // The title list is the same as before the deletion, whether the standup is part of the series
    // or an event of its own.
    const UndoAction restored = revert(deleted);
    EXPECT_EQ(titlesIn(calendar, from, to), (std::vector<std::string>{"Standup", "Standup", "Demo", "Sync", "Sync"}));
    // Redoing has to delete what the undo restored, which is not the occurrence that was deleted
    // first.
    revert(restored);
    EXPECT_EQ(titlesIn(calendar, from, to), (std::vector<std::string>{"Standup", "Demo", "Sync", "Sync"}));
}

// A change of one occurrence, or of it and all later ones, that keeps its
// times: the occurrence stays where it was instead of moving to the series'
// first day.
TEST_F(EdsServiceTest, OccurrencesRenamedInPlaceKeepTheirTimes)
{
    const std::string calendar = newCalendar("Renamed");
    const EventWriteRequest standup = dailyStandup(calendar);
    const WriteResult created = write([&](auto done) { service_->create(standup, done); });
    // Takes the series' request and changes title, start and end to those of one occurrence. The
    // parameter hides the function at() inside the lambda. The rule stays in the request even
    // where a single occurrence is changed.
    const auto renamed = [&](Instant at, const char* title) {
        EventWriteRequest r = standup;
        r.title = title;
        r.start = at;
        // Fifteen minutes, the length of the standup, so the times of the occurrence are really
        // unchanged.
        r.end = addingSeconds(at, std::int64_t{15 * 60});
        return r;
    };
    // The start in the request equals the occurrence's own. Nothing has moved, so the store must
    // not take this for a wish to start where the series starts.
    write([&](auto done) {
        service_->update(ItemKey(created.key.identifier, at(2026, 7, 8, 9)), renamed(at(2026, 7, 8, 9), "Demo"),
                         EventSpan::thisEvent, done);
    });
    const WriteResult future = write([&](auto done) {
        service_->update(ItemKey(created.key.identifier, at(2026, 7, 9, 9)), renamed(at(2026, 7, 9, 9), "Sync"),
                         EventSpan::futureEvents, done);
    });
    // Start and title together: the titles alone would look right even if the renamed occurrences
    // had moved to another day.
    std::vector<std::pair<Instant, std::string>> shown;
    for (const auto& record : eventsIn(calendar, at(2026, 7, 6, 0), at(2026, 7, 13, 0)))
        shown.emplace_back(record.start, record.title);
    EXPECT_EQ(shown, (std::vector<std::pair<Instant, std::string>>{{at(2026, 7, 6, 9), "Standup"},
                                                                   {at(2026, 7, 7, 9), "Standup"},
                                                                   {at(2026, 7, 8, 9), "Demo"},
                                                                   {at(2026, 7, 9, 9), "Sync"},
                                                                   {at(2026, 7, 10, 9), "Sync"}}));
    // The new series begins on 9 July, the day of the split, and not on 6 July with the old one.
    EXPECT_TRUE(contains(stored(future.key.identifier), "DTSTART;TZID=Europe/Berlin:20260709T090000"))
        << stored(future.key.identifier);
}

// A rule finer than a day reads as what it is, and no change of times, of
// the all-day flag or of later occurrences writes a daily rule over it.
TEST_F(EdsServiceTest, ARuleFinerThanADayIsKeptWhateverElseChanges)
{
    const std::string calendar = newCalendar("Minutely");
    // A minute-long event each minute, 1000 times from 09:00 on 1 June.
    const std::string id = EdsTestCalendars::importICalendar(
        *store_, calendar,
        "BEGIN:VEVENT\r\nUID:minutely\r\nSUMMARY:Tick\r\nDTSTART;TZID=Europe/Berlin:20260601T090000\r\n"
        "DTEND;TZID=Europe/Berlin:20260601T090100\r\nRRULE:FREQ=MINUTELY;COUNT=1000\r\nEND:VEVENT\r\n",
        EventEntity::event);
    const ItemKey first(id, at(2026, 6, 1, 9));
    const auto record = store_->eventRecord(first);
    ASSERT_TRUE(record && record->recurrenceRule);
    EXPECT_EQ(RecurrenceDescriber::describe(*record->recurrenceRule, day(2026, 6, 1), berlin(), "en_GB"),
              "Every minute, 1000 times");

    // What the composer saves: the record's own rule, new times, then all day.
    EventWriteRequest moved = request(calendar, "Tick", at(2026, 6, 1, 10), at(2026, 6, 1, 10, 1));
    // Hands back the very rule that was read, so anything lost between reading and writing it
    // would show in the stored text.
    moved.recurrence = record->recurrenceRule;
    const WriteResult timed = write([&](auto done) { service_->update(first, moved, EventSpan::futureEvents, done); });
    // The colon before and the line end after it make this match the whole value of the rule: an
    // added part or a count of 10000 would not pass.
    EXPECT_TRUE(contains(stored(id), ":FREQ=MINUTELY;COUNT=1000\r\n")) << stored(id);
    EventWriteRequest allDay = moved;
    allDay.isAllDay = true;
    allDay.start = day(2026, 6, 1).startOfDay(berlin());
    // An all-day request ends one second before the end of its last day, the same form in which
    // all-day records are read.
    allDay.end = addingSeconds(day(2026, 6, 1).endOfDay(berlin()), std::int64_t{-1});
    // Uses the key the last write returned. The start moved from 09:00 to 10:00, so the key of the
    // old first occurrence no longer fits.
    const WriteResult whole =
        write([&](auto done) { service_->update(timed.key, allDay, EventSpan::futureEvents, done); });
    EXPECT_TRUE(contains(stored(id), ":FREQ=MINUTELY;COUNT=1000\r\n")) << stored(id);
    // Days are the smallest step of an all-day event, which makes this the place where a rule of
    // minutes could be replaced by a daily one.
    EXPECT_FALSE(contains(stored(id), "FREQ=DAILY")) << stored(id);
    // Back to timed events from 10:00, the state the split below counts from.
    write([&](auto done) { service_->update(whole.key, moved, EventSpan::futureEvents, done); });

    // This and later occurrences from the eleventh: the new series counts on
    // from there, and the old one keeps its own rule.
    EventWriteRequest later = moved;
    later.title = "Tock";
    // Occurrences are at 10:00, 10:01 and so on, so 10:10 is the eleventh. Ten come before it,
    // which leaves 1000 - 10 = 990 for the new series.
    later.start = at(2026, 6, 1, 10, 10);
    later.end = at(2026, 6, 1, 10, 11);
    const WriteResult split = write([&](auto done) {
        service_->update(ItemKey(id, at(2026, 6, 1, 10, 10)), later, EventSpan::futureEvents, done);
    });
    EXPECT_NE(split.key.identifier, id);
    EXPECT_TRUE(contains(stored(split.key.identifier), ":FREQ=MINUTELY;COUNT=990\r\n")) << stored(split.key.identifier);
    EXPECT_TRUE(contains(stored(id), "FREQ=MINUTELY")) << stored(id);
}

// Follows a task through completion, reopening and deletion, each undone or redone, reading the
// stored text after each step.
TEST_F(EdsServiceTest, CompletesReopensAndDeletesRemindersWithUndoAndRedo)
{
    const std::string list = newCalendar("Errands", EventEntity::reminder);
    ReminderWriteRequest milk;
    milk.title = "Buy milk";
    milk.calendarIdentifier = list;
    milk.dueDay = day(2026, 8, 3);
    // The due day and time are separate fields of the request; together they are stored as one DUE
    // in the Berlin zone.
    milk.dueTime = ReminderWriteRequest::DueTime{17, 30};
    milk.alertOffset = -300;
    const WriteResult created = write([&](auto done) { service_->createReminder(milk, done); });
    const std::string id = created.key.identifier;
    std::string text = stored(id, EventEntity::reminder);
    EXPECT_TRUE(contains(text, "SUMMARY:Buy milk")) << text;
    EXPECT_TRUE(contains(text, "DUE;TZID=Europe/Berlin:20260803T173000")) << text;
    // A task's alarm counts from its end, and for a task with a due date the end is that date.
    // -300 seconds is thus five minutes before 17:30.
    EXPECT_TRUE(contains(text, "TRIGGER;RELATED=END:-PT5M")) << text;

    // The action returned undoes the completion, so reverting it reopens the task and reverting
    // the result completes it again.
    const UndoAction completed = change([&](auto done) { service_->setReminderCompleted(id, true, done); });
    text = stored(id, EventEntity::reminder);
    EXPECT_TRUE(contains(text, "STATUS:COMPLETED")) << text;
    EXPECT_TRUE(contains(text, "COMPLETED:")) << text;
    const UndoAction reopened = revert(completed);
    text = stored(id, EventEntity::reminder);
    EXPECT_FALSE(contains(text, "STATUS:COMPLETED")) << text;
    // Both the status and the completion time have to go; either of them left behind could make
    // other programs show the task as done.
    EXPECT_FALSE(contains(text, "COMPLETED:")) << text;
    revert(reopened);
    EXPECT_TRUE(contains(stored(id, EventEntity::reminder), "STATUS:COMPLETED"));

    // The same in the other direction: here reopening is the user's change and the undo has to
    // complete the task.
    const UndoAction reopenedAgain = change([&](auto done) { service_->setReminderCompleted(id, false, done); });
    EXPECT_FALSE(contains(stored(id, EventEntity::reminder), "STATUS:COMPLETED"));
    revert(reopenedAgain);
    EXPECT_TRUE(contains(stored(id, EventEntity::reminder), "STATUS:COMPLETED"));

    const UndoAction deleted = change([&](auto done) { service_->deleteReminder(id, done); });
    EXPECT_TRUE(stored(id, EventEntity::reminder).empty());
    // The task was complete when it was deleted, so its undo must bring it back complete; that is
    // why it is looked for among the completed ones.
    const UndoAction added = revert(deleted);
    const auto back = store_->completedReminders(std::nullopt, std::nullopt, {list});
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].title, "Buy milk");
    EXPECT_EQ(back[0].alarmOffsets, std::vector<double>{-300});
    // Redoing the deletion has to find the restored task, whose identifier the test does not
    // assume to be the old one.
    revert(added);
    EXPECT_TRUE(store_->completedReminders(std::nullopt, std::nullopt, {list}).empty());
}

// While reminders are off the service reads no task list, so none is
// connected to, not even for the report, which still tells the lists'
// read-only state; turning reminders on in the settings connects them.
TEST_F(EdsServiceTest, TaskListsAreConnectedOnlyWhileRemindersAreShown)
{
    // The lists are made by another program, so that the store under test
    // has connected to none of them.
    const std::string path = (std::filesystem::path(std::getenv("HOME")) / "frozen-tasks.ics").string();
    // Filled in the block below and needed after it, when the store that made the lists is gone.
    std::string frozen;
    std::string open;
    {
        // Its scope ends before the store under test is made, so no connection of this one is left
        // when the open lists are checked.
        EdsEventStore other(options());
        frozen = EdsTestCalendars::addFileCalendar(other, "Frozen tasks", "#8844aa", EventEntity::reminder, path);
        // Makes the list read-only in its source, so that its state can be told without connecting
        // to the list.
        EdsTestCalendars::setCalendarWritable(other, frozen, false);
        open = other.addLocalCalendar("Open tasks", "#3366cc", EventEntity::reminder);
    }
    // A store and a service of their own, apart from the fixture's, so that nothing done earlier
    // can have opened a task list.
    auto store = std::make_shared<EdsEventStore>(options());
    // Own settings as well: reminders are turned on further down, and the fixture's service should
    // not see that.
    MemorySettingsStore settings;
    EventService::Configuration configuration{.store = store, .deliverOn = completions_};
    configuration.settings = &settings;
    configuration.makeCalendar = berlin;
    auto service = std::make_unique<EventService>(std::move(configuration));
    service->start();
    const std::vector<std::string> lists = {frozen, open, "system-task-list"};

    const auto report = await<std::string>([&](auto done) { service->dump(2, "en_US", done); });
    // The report has to show the read-only state although the list is never opened for it.
    EXPECT_NE(report.find("    Frozen tasks #8844AA [selected, read-only]"), std::string::npos) << report;
    EXPECT_NE(report.find("    Open tasks #3366CC [selected]"), std::string::npos) << report;
    for (const std::string& list : lists)
        EXPECT_FALSE(EdsTestCalendars::isOpen(*store, list, EventEntity::reminder)) << list;
    // The counterpart: an event calendar is open, so the checks above do not pass merely because
    // nothing has been connected.
    EXPECT_TRUE(EdsTestCalendars::isOpen(*store, "system-calendar", EventEntity::event));

    // Changing the setting is not enough for the test to go on; the refetch that follows is waited
    // for, as it has to read and thus connect the lists.
    settings.setBool("calendars.showReminders", true);
    // The refetch completes without a value, so the wrapper passes true to give await() something
    // to return.
    await<bool>([&](auto done) { service->refetch([done] { done(true); }); });
    for (const std::string& list : lists)
        EXPECT_TRUE(EdsTestCalendars::isOpen(*store, list, EventEntity::reminder)) << list;
    const auto snapshot = service->current();
    EXPECT_TRUE(snapshot->reminders().isEnabled);
    const auto frozenInfo = snapshot->calendar(frozen, true);
    ASSERT_TRUE(frozenInfo.has_value());
    // Now that the list is connected, the read-only state has to agree with what the report said
    // without a connection.
    EXPECT_FALSE(frozenInfo->allowsModifications);
    EXPECT_TRUE(snapshot->calendar(open, true).value().allowsModifications);
    // Ends the service before the settings it points to and the other locals go out of scope.
    service.reset();
}

TEST_F(EdsServiceTest, AnotherClientsChangeArrivesInANewSnapshot)
{
    const std::string calendar = newCalendar("Watched");
    // The service shows the days around now; the event goes on today.
    const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    // The day is fixed once, so the snapshot asked for, the subscription and the new event refer
    // to the same one.
    const DayDate today = DayDate::containing(now, berlin());
    // Waits until a snapshot of today is there, so that today is among the days the service has
    // shown before the change arrives.
    await<EventService::SnapshotPtr>(
        [&](EventService::SnapshotHandler done) { service_->snapshot(DayRange::single(today), done); });

    // The handler runs on this executor, not on the test's thread, which is why the flag below
    // needs a mutex.
    SerialExecutor deliveries("eds-test");
    std::mutex mutex;
    std::condition_variable arrived;
    bool seen = false;
    // The handler looks at each snapshot delivered and ignores those without the event; it uses
    // the test's locals by reference, so it has to be ended before they go.
    auto subscription = service_->subscribe(deliveries, [&](EventService::SnapshotPtr snapshot) {
        for (const auto& item : snapshot->items(today))
            if (item.title == "Dropped in") {
                std::lock_guard lock(mutex);
                seen = true;
                arrived.notify_all();
            }
    });

    EdsEventStore other(options());
    // Noon, with a length of half an hour, keeps the event clear of midnight and so within today.
    const Instant start = today.date(berlin(), std::nullopt, 12, 0);
    other.saveEvent(edsTestEvent(calendar, "Dropped in", start, addingSeconds(start, std::int64_t{1800})),
                    EventSpan::thisEvent);
    std::unique_lock lock(mutex);
    EXPECT_TRUE(arrived.wait_for(lock, 20s, [&] { return seen; }));
    // Released before the executor is waited for. A handler delivering another snapshot may want
    // this mutex, and sync() would then wait for a handler that waits for this thread.
    lock.unlock();
    // Dropped on the executor that delivers to it, so it cannot end while a handler is running.
    // sync() then waits for this, and afterwards nothing touches the locals any more.
    deliveries.post([&] { subscription.reset(); });
    deliveries.sync();
}

// Completing a repeating task changes two items, the task and its completed copy, so a single undo
// has to take back both.
TEST_F(EdsServiceTest, CompletingARepeatingReminderIsUndoneAndRedone)
{
    const std::string list = newCalendar("Routine", EventEntity::reminder);
    ReminderWriteRequest bins;
    bins.title = "Bins out";
    bins.calendarIdentifier = list;
    // Due on Monday 2 November; repeating weekly, it is next due on 9 November.
    bins.dueDay = day(2026, 11, 2);
    bins.recurrence = RecurrenceRule{.frequency = RecurrenceRule::Frequency::weekly};
    const std::string id = write([&](auto done) { service_->createReminder(bins, done); }).key.identifier;
    EXPECT_TRUE(contains(stored(id, EventEntity::reminder), "RRULE:FREQ=WEEKLY")) << stored(id, EventEntity::reminder);

    // The stored task is not marked complete but moves to its next date, and the completed copy is
    // counted below.
    const UndoAction completed = change([&](auto done) { service_->setReminderCompleted(id, true, done); });
    EXPECT_TRUE(contains(stored(id, EventEntity::reminder), "DUE;VALUE=DATE:20261109"))
        << stored(id, EventEntity::reminder);
    ASSERT_EQ(store_->completedReminders(std::nullopt, std::nullopt, {list}).size(), 1u);

    // The undo sets the task back to 2 November and removes the copy. Otherwise the list would
    // show the task both done and still to do.
    const UndoAction reopened = revert(completed);
    const std::string text = stored(id, EventEntity::reminder);
    EXPECT_TRUE(contains(text, "DUE;VALUE=DATE:20261102")) << text;
    EXPECT_FALSE(contains(text, "STATUS:COMPLETED")) << text;
    EXPECT_TRUE(store_->completedReminders(std::nullopt, std::nullopt, {list}).empty());

    // Redone: the task is on 9 November again, with one completed copy and not two.
    revert(reopened);
    EXPECT_TRUE(contains(stored(id, EventEntity::reminder), "DUE;VALUE=DATE:20261109"));
    EXPECT_EQ(store_->completedReminders(std::nullopt, std::nullopt, {list}).size(), 1u);
}

// The calendar factory the private bus started (it keeps the bus's process
// group), or -1.
pid_t calendarFactory()
{
    // The first process found is taken to be the factory itself; the search is limited to the
    // private bus, so an EDS of the user's own session is not found.
    const auto found = test::edsProcesses(bus->pid(), test::calendarServiceName);
    return found.empty() ? -1 : found.front();
}

// Kills the calendar service under an open calendar and expects the store to notice, to say so and
// to open the calendar again on the next read.
TEST_F(EdsEventStoreTest, ACrashedCalendarBackendIsOpenedAgain)
{
    const std::string calendar = newCalendar("Survivor");
    store_->saveEvent(edsTestEvent(calendar, "Still here", at(2026, 12, 1, 9), at(2026, 12, 1, 10)),
                      EventSpan::thisEvent);
    // This read opens the calendar, so there is a live connection for the crash to break.
    ASSERT_EQ(eventsIn(calendar, at(2026, 12, 1, 0), at(2026, 12, 2, 0)).size(), 1u);
    Signal changed;
    auto subscription = store_->changeNotifications([&] { changed.raise(); });
    const pid_t factory = calendarFactory();
    // Not just a check of the search: kill() with -1 would signal every process this user may
    // signal, so the test must stop here when no factory was found.
    ASSERT_GT(factory, 0);
    // SIGKILL cannot be handled, so the service gets no chance to close its calendars in an
    // orderly way, as in a crash.
    kill(factory, SIGKILL);
    // The loss of the service itself has to be reported as a change, since readers cannot know
    // what they missed.
    EXPECT_TRUE(changed.waitFor(1));
    // No reconnect is asked for: the read has to reopen the calendar, which makes D-Bus start the
    // service again. The event was stored before the crash and so is still there.
    const auto after = eventsIn(calendar, at(2026, 12, 1, 0), at(2026, 12, 2, 0));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].title, "Still here");
}

TEST_F(EdsEventStoreTest, AWriteWhoseItemCannotBeReadInTimeFailsAsAStoreError)
{
    EdsEventStore::Options quick = options();
    // Just the read limit is shortened; the general call limit stays at three minutes, so a write
    // that waited for that one instead would take far longer.
    quick.readTimeout = 1s;
    EdsEventStore store(quick);
    ASSERT_EQ(store.authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess);
    const std::string calendar = store.addLocalCalendar("Frozen", "#336699", EventEntity::event);
    const std::string list = store.addLocalCalendar("Frozen list", "#336699", EventEntity::reminder);
    const std::string event =
        store.saveEvent(edsTestEvent(calendar, "Kept", at(2026, 11, 2, 9), at(2026, 11, 2, 10)), EventSpan::thisEvent);
    ReminderRecord task;
    task.calendarIdentifier = list;
    task.title = "Kept too";
    const std::string reminder = store.saveReminder(task);
    // Read while the service still answers. The writes below then have their records ready, and
    // what runs into the limit is the store's own reading of the item.
    EventRecord changed = store.eventRecord(ItemKey(event)).value();
    changed.title = "Changed";
    ReminderRecord changedTask = store.reminderRecord(reminder).value();
    changedTask.title = "Changed too";

    // The calendar service hangs: the item cannot be read for the write, which
    // fails as the store's error (not as a missing item) and changes nothing.
    const pid_t factory = calendarFactory();
    ASSERT_GT(factory, 0);
    // A stopped process keeps its place on the bus and simply does not answer, so calls run into
    // the time limit. Killing it would make them fail at once, which is another case.
    kill(factory, SIGSTOP);
    // Runs a write and expects it to fail with the store's kind of error. A missing item would be
    // the wrong answer here: the user would be told that the event is gone when it just could not
    // be read.
    const auto expectTimedOut = [](const std::function<void()>& write) {
        try {
            write();
            ADD_FAILURE() << "a write to a hanging calendar succeeded";
        } catch (const EventServiceError& error) {
            EXPECT_EQ(error.kind(), EventServiceError::Kind::store) << error.errorDescription();
            EXPECT_TRUE(contains(error.errorDescription(), "did not answer in time")) << error.errorDescription();
        }
    };
    // Saving and removing, for events and for tasks: each has to read the stored item first, and
    // each has to give up by itself.
    expectTimedOut([&] { store.saveEvent(changed, EventSpan::thisEvent); });
    expectTimedOut([&] { store.removeEvent(ItemKey(event), EventSpan::thisEvent); });
    expectTimedOut([&] { store.saveReminder(changedTask); });
    expectTimedOut([&] { store.removeReminder(reminder); });
    // Continued before the checks, which read the items again and would time out as well
    // otherwise.
    kill(factory, SIGCONT);

    EXPECT_EQ(store.eventRecord(ItemKey(event)).value().title, "Kept");
    EXPECT_EQ(store.reminderRecord(reminder).value().title, "Kept too");
}

// Every process of the private bus's calendar service: the factory and the
// subprocesses it started for calendars.
std::vector<pid_t> calendarServices()
{
    // Needed where a create must not get through: with only the factory stopped, a subprocess
    // serving the calendar could still answer.
    return test::edsProcesses(bus->pid(), test::calendarServiceName);
}

// A create that timed out may still be carried out later. Saving it again must then change the
// stored item and not add a second one.
TEST_F(EdsEventStoreTest, ACreateRetriedAfterATimeOutKeepsOneItem)
{
    EdsEventStore::Options quick = options();
    quick.readTimeout = 1s;
    EdsEventStore store(quick);
    ASSERT_EQ(store.authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess);
    const std::string calendar = store.addLocalCalendar("Retried", "#336699", EventEntity::event);
    const std::string chosenLater = store.addLocalCalendar("Chosen later", "#993366", EventEntity::event);
    const std::string list = store.addLocalCalendar("Retried list", "#336699", EventEntity::reminder);
    const Instant from = at(2026, 11, 2, 0);
    const Instant to = at(2026, 11, 3, 0);
    // Reads one calendar over the day of the test and sorts by title, as the order in which the
    // service stores the delayed events is not fixed.
    const auto titlesIn = [&](const std::string& in) {
        std::vector<std::string> titles;
        for (const EventRecord& record : store.events(from, to, std::vector{in}))
            titles.push_back(record.title);
        std::sort(titles.begin(), titles.end());
        return titles;
    };
    const auto reminderTitles = [&] {
        std::vector<std::string> titles;
        for (const ReminderRecord& record : store.incompleteReminders({list}))
            titles.push_back(record.title);
        return titles;
    };
    // Changes watched, and every calendar open and read, before the service
    // stops.
    Signal changed;
    // Subscribed while the service still answers. The loop that waits for the delayed items
    // depends on these notices and would have no signal otherwise.
    auto subscription = store.changeNotifications([&] { changed.raise(); });
    ASSERT_TRUE(titlesIn(calendar).empty());
    ASSERT_TRUE(titlesIn(chosenLater).empty());
    ASSERT_TRUE(reminderTitles().empty());

    EventRecord call = edsTestEvent(calendar, "Call Vod", at(2026, 11, 2, 9), at(2026, 11, 2, 10));
    // The record has no identifier yet. This identity is chosen before the first try and stays in
    // the record, so both tries name the same item; the end of the test finds it as the stored
    // UID.
    call.newItemIdentity = "6f1d7c2e-0b8a-4c3d-9e5f-1a2b3c4d5e6f";
    EventRecord lunch = edsTestEvent(calendar, "Lunch with Vod", at(2026, 11, 2, 12), at(2026, 11, 2, 13));
    lunch.newItemIdentity = "a3b4c5d6-e7f8-4901-8234-56789abcdef0";
    ReminderRecord pay;
    pay.calendarIdentifier = list;
    pay.title = "Pay Vod";
    pay.newItemIdentity = "0c1d2e3f-4a5b-4c6d-8e7f-8091a2b3c4d5";

    // The calendar service hangs: each create is sent, and fails once the
    // store gives up waiting.
    const auto services = calendarServices();
    ASSERT_FALSE(services.empty());
    for (pid_t pid : services)
        kill(pid, SIGSTOP);
    // A time-out has to be reported as a failure even though the create may still arrive, since
    // the store cannot know its outcome.
    const auto expectTimedOut = [](const std::function<void()>& write) {
        try {
            write();
            ADD_FAILURE() << "a write to a hanging calendar succeeded";
        } catch (const EventServiceError& error) {
            EXPECT_EQ(error.kind(), EventServiceError::Kind::store) << error.errorDescription();
            EXPECT_TRUE(contains(error.errorDescription(), "did not answer in time")) << error.errorDescription();
        }
    };
    // Unlike an update, a create has no item to read first, so it is really sent and waits at the
    // stopped service.
    expectTimedOut([&] { store.saveEvent(call, EventSpan::thisEvent); });
    expectTimedOut([&] { store.saveEvent(lunch, EventSpan::thisEvent); });
    expectTimedOut([&] { store.saveReminder(pay); });
    // From here the service works off what was sent to it while it was stopped.
    for (pid_t pid : services)
        kill(pid, SIGCONT);

    // It answers again, and stores what it was sent.
    for (int seen = changed.count();
         titlesIn(calendar) != std::vector<std::string>{"Call Vod", "Lunch with Vod"} || reminderTitles().empty();
         seen = changed.count())
        ASSERT_TRUE(changed.waitFor(seen + 1)) << "what was sent to the hanging service was not stored";

    // Saved again as the user has them now: the event and the reminder
    // change, the lunch moves to the calendar chosen since; nothing is there
    // twice.
    call.title = "Call Vod (retried)";
    // The same record with a new title and still without an identifier: for the caller this is a
    // create again, and the store has to find the item by its identity.
    const std::string callID = store.saveEvent(call, EventSpan::thisEvent);
    // The harder case: the first try put the event into the other calendar, so this one has to
    // remove it there as well as store it here.
    lunch.calendarIdentifier = chosenLater;
    const std::string lunchID = store.saveEvent(lunch, EventSpan::thisEvent);
    pay.title = "Pay Vod (retried)";
    const std::string payID = store.saveReminder(pay);
    // One title where the lunch and the first call were two before: the call was changed in place
    // and the lunch has left.
    EXPECT_EQ(titlesIn(calendar), std::vector<std::string>{"Call Vod (retried)"});
    EXPECT_EQ(titlesIn(chosenLater), std::vector<std::string>{"Lunch with Vod"});
    EXPECT_EQ(reminderTitles(), std::vector<std::string>{"Pay Vod (retried)"});
    // The UID is the chosen identity itself, which is what lets a repeated create be recognised at
    // all.
    EXPECT_TRUE(contains(stored(callID), "UID:" + *call.newItemIdentity)) << stored(callID);
    EXPECT_TRUE(contains(stored(lunchID), "UID:" + *lunch.newItemIdentity)) << stored(lunchID);
    EXPECT_TRUE(contains(stored(payID, EventEntity::reminder), "UID:" + *pay.newItemIdentity))
        << stored(payID, EventEntity::reminder);
}

TEST_F(EdsEventStoreTest, AHangingCalendarServiceDoesNotHoldTheStore)
{
    // Make sure the factory runs, then freeze it.
    const auto eventCalendars = store_->calendarInfos(EventEntity::event).size();
    const auto taskLists = store_->calendarInfos(EventEntity::reminder).size();
    ASSERT_GT(eventCalendars, 0u);
    // Each calendar gives up once when the store opens them all and once
    // more when they are listed.
    const auto limit = std::chrono::seconds(2 * eventCalendars + taskLists + 5);
    const pid_t factory = calendarFactory();
    ASSERT_GT(factory, 0);
    EdsEventStore::Options quick = options();
    // At one second for each attempt, the limit above counts attempts as seconds: three calendars
    // and one task list would allow 2 * 3 + 1 + 5 = 12 s.
    quick.connectTimeout = 1s;
    kill(factory, SIGSTOP);
    const auto started = std::chrono::steady_clock::now();
    EdsEventStore fresh(quick);
    // The list of sources comes from the source registry, a process apart from the calendar
    // factory, so the store can connect although no calendar opens.
    EXPECT_EQ(fresh.authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess);
    const auto calendars = fresh.calendarInfos(EventEntity::event);
    // Measured before the service is continued, so the time covers the opening and the listing
    // under the hang and nothing else.
    const auto took = std::chrono::steady_clock::now() - started;
    // Comes before the checks, so that a fatal one among them cannot leave the service stopped for
    // the tests that follow.
    kill(factory, SIGCONT);
    EXPECT_LT(took, limit);
    const auto personal = std::find_if(calendars.begin(), calendars.end(),
                                       [](const CalendarInfo& c) { return c.id == "system-calendar"; });
    ASSERT_NE(personal, calendars.end());
    // A calendar that could not be opened yet is as writable as its source
    // says (a write to it fails as the store's error, not as one to a
    // read-only calendar), so the hang does not make it look read-only.
    EXPECT_TRUE(personal->allowsModifications);
    // Once the service answers again, the calendar opens on its next use.
    const auto again = fresh.calendarInfos(EventEntity::event);
    const auto writable =
        std::find_if(again.begin(), again.end(), [](const CalendarInfo& c) { return c.id == "system-calendar"; });
    ASSERT_NE(writable, again.end());
    EXPECT_TRUE(writable->allowsModifications);
}

// Two calendars watched by the store, each with a series our expander
// expands and one EDS's must (it has an extra date), read for June 2026.
class EdsChangedSeriesTest : public EdsEventStoreTest {
protected:
    // Builds the contents, then brings the store to a settled state: each calendar read, watched
    // and read again. The tests compare counters, and reads left over from the opening would spoil
    // them.
    void SetUp() override
    {
        EdsEventStoreTest::SetUp();
        first_ = newCalendar("Changed");
        second_ = newCalendar("Unchanged");
        for (const auto& calendar : {first_, second_}) {
            // ours_ gets the series without an extra date and theirs_ the one with it, in the
            // order of the calendars, so index 0 is the calendar that tests change and 1 the one
            // they mostly leave alone.
            ours_.push_back(
                EdsTestCalendars::importICalendar(*store_, calendar, series("ours", ""), EventEntity::event));
            theirs_.push_back(EdsTestCalendars::importICalendar(
                *store_, calendar, series("theirs", "RDATE;TZID=Europe/Berlin:20260610T130000\r\n"),
                EventEntity::event));
        }
        // Made here and not as a plain member because it needs the store, which exists only after
        // the base's SetUp.
        changed_.emplace(*store_);
        // Opens the calendars, whose views then start.
        read();
        // Once a change by another client has been reported in each, their
        // views watch.
        for (const auto& calendar : {first_, second_}) {
            // Counted for each calendar separately, so that the report of the first calendar's
            // marker cannot pass for the second's.
            const auto before = changed_->reported();
            markers_.push_back(other_.saveEvent(
                edsTestEvent(calendar, "Marker", at(2026, 6, 20, 9), at(2026, 6, 20, 10)), EventSpan::thisEvent));
            ASSERT_TRUE(changed_->waitBeyond(before));
        }
        // Takes in the markers, so that the tests start with nothing left to read again.
        read();
    }

    static std::string series(const std::string& title, const std::string& extra)
    {
        // Mondays from 1 June 2026 without an end: 1, 8, 15, 22 and 29 June, five in the month.
        // The extra date of 10 June makes six. The running number keeps the UIDs of both calendars
        // and of all tests apart.
        return "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:" + title + "-" + std::to_string(++made_) +
               "\r\nSUMMARY:" + title +
               "\r\nDTSTART;TZID=Europe/Berlin:20260601T090000\r\n"
               "DTEND;TZID=Europe/Berlin:20260601T100000\r\nRRULE:FREQ=WEEKLY\r\n" +
               extra + "END:VEVENT\r\nEND:VCALENDAR\r\n";
    }

    std::vector<EventRecord> read()
    {
        // June in Berlin time: from midnight on the 1st up to, not including, midnight on 1 July.
        return store_->events(at(2026, 6, 1, 0), at(2026, 7, 1, 0), std::vector<std::string>{first_, second_});
    }

    // Runs the change of items through another client and waits for its
    // report.
    void change(const std::function<void(EdsEventStore&)>& by)
    {
        // Read before the change is made; if it were read afterwards, a quick report might already
        // be counted and the wait would last until its limit.
        const auto before = changed_->reported();
        by(other_);
        ASSERT_TRUE(changed_->waitBeyond(before));
    }

    static std::vector<std::string> titlesOf(const std::vector<EventRecord>& records, const std::string& identifier)
    {
        // One title for each occurrence of the item, so the size of the result also tells how
        // often it occurs in the window.
        std::vector<std::string> titles;
        for (const auto& record : records)
            if (record.identifier == identifier)
                titles.push_back(record.title);
        return titles;
    }

    // Shared by all tests of this fixture in the process, since the calendars of earlier tests
    // stay in the same EDS.
    inline static int made_ = 0;
    std::string first_;
    std::string second_;
    // Per calendar, first then second.
    std::vector<std::string> ours_;
    std::vector<std::string> theirs_;
    // A single event of June 20 per calendar.
    std::vector<std::string> markers_;
    // The other program: a store with its own connection, made with the fixture and used for each
    // change from outside.
    EdsEventStore other_{options()};
    // Belongs to the derived fixture, so it is destroyed before the base's store that it listens
    // to.
    std::optional<EdsChangeNotifications> changed_;
};

TEST_F(EdsChangedSeriesTest, AChangeReadsOnlyItsCalendarAndExpandsOnlyTheSeriesThatChanged)
{
    // The counters only grow, so each expectation here is about the difference between two
    // readings of them.
    const auto settled = EdsTestCalendars::readCounts(*store_);
    read();
    const auto unchanged = EdsTestCalendars::readCounts(*store_);
    // With nothing changed, a second read has to be answered from what the store keeps, without
    // asking EDS or expanding a series.
    EXPECT_EQ(unchanged.calendarsRead, settled.calendarsRead);
    EXPECT_EQ(unchanged.seriesExpanded, settled.seriesExpanded);

    // A series EDS expands, changed in the first calendar.
    change([&](EdsEventStore& other) {
        // The key has no occurrence date, so this is the first occurrence. Saving it with all
        // later ones changes the series as a whole and does not split it.
        auto record = *other.eventRecord(ItemKey(theirs_[0]));
        record.title = "theirs, renamed";
        other.saveEvent(record, EventSpan::futureEvents);
    });
    const auto records = read();
    const auto after = EdsTestCalendars::readCounts(*store_);
    // One calendar read and one series expanded, and this by the service because of its extra
    // date. The other calendar and the untouched series of the same one are not done again.
    EXPECT_EQ(after.calendarsRead, unchanged.calendarsRead + 1);
    EXPECT_EQ(after.seriesExpanded, unchanged.seriesExpanded + 1);
    EXPECT_EQ(after.seriesExpandedByService, unchanged.seriesExpandedByService + 1);
    // Weekly on Mondays, and the extra date.
    EXPECT_EQ(titlesOf(records, theirs_[0]), std::vector<std::string>(6, "theirs, renamed"));
    EXPECT_EQ(titlesOf(records, theirs_[1]), std::vector<std::string>(6, "theirs"));
    EXPECT_EQ(titlesOf(records, ours_[0]), std::vector<std::string>(5, "ours"));

    // Records of occurrences looked up one by one: those of unchanged series
    // come without expanding anything, also after a change elsewhere.
    const auto before = EdsTestCalendars::readCounts(*store_);
    // 8 June at 09:00 is a Monday of each of these series. The three are all those that were not
    // changed, one of them next to the changed one in the same calendar.
    for (const auto& identifier : {ours_[0], ours_[1], theirs_[1]})
        EXPECT_TRUE(store_->eventRecord(ItemKey(identifier, at(2026, 6, 8, 9))).has_value());
    EXPECT_EQ(EdsTestCalendars::readCounts(*store_).seriesExpanded, before.seriesExpanded);
}

struct SeriesChange {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and has
    // to be unique among the cases.
    const char* name;
    // Gets the other program's store and the series to change; it is run inside change(), which
    // waits for the report.
    std::function<void(EdsEventStore&, const std::string& identifier)> change;
    // The title every record of the series has afterwards; none: it is gone.
    std::optional<std::string> title;
    // Whether it still repeats as before.
    bool repeats;
};

// Joins the settled calendars of the fixture with a parameter, so that each kind of change starts
// from the same state.
class EdsChangedSeriesKindsTest : public EdsChangedSeriesTest, public ::testing::WithParamInterface<SeriesChange> {};

// Whatever happens to a series, its next read shows it, for either expander,
// and so does its record looked up one by one.
TEST_P(EdsChangedSeriesKindsTest, AChangedSeriesIsReadAgain)
{
    const SeriesChange& kind = GetParam();
    // The same change is made to a series of each expander, as the two kinds of expansion may be
    // remembered in different ways.
    for (const auto& identifier : {ours_[0], theirs_[0]}) {
        SCOPED_TRACE(identifier);
        // Counted before the change: five for the weekly series, six for the one with the extra
        // date.
        const std::size_t occurrences = titlesOf(read(), identifier).size();
        // Looked up beforehand, so that the store may have a record of this occurrence to hand,
        // which must not be given out after the change.
        ASSERT_TRUE(store_->eventRecord(ItemKey(identifier, at(2026, 6, 8, 9))).has_value());
        const auto before = EdsTestCalendars::readCounts(*store_);
        change([&](EdsEventStore& other) { kind.change(other, identifier); });
        const auto titles = titlesOf(read(), identifier);
        EXPECT_EQ(EdsTestCalendars::readCounts(*store_).calendarsRead, before.calendarsRead + 1);
        const auto looked = store_->eventRecord(ItemKey(identifier, at(2026, 6, 8, 9)));
        // For a removal both ways of reading have to come up empty; there is nothing further to
        // compare.
        if (!kind.title) {
            EXPECT_TRUE(titles.empty());
            EXPECT_FALSE(looked.has_value());
            continue;
        }
        // Compared with as many copies of the title as there are records, so one occurrence left
        // with the old title fails; the number itself is checked next.
        EXPECT_EQ(titles, std::vector<std::string>(titles.size(), *kind.title));
        if (kind.repeats)
            EXPECT_EQ(titles.size(), occurrences);
        else
            EXPECT_LT(titles.size(), occurrences);
        ASSERT_TRUE(looked.has_value());
        EXPECT_EQ(looked->title, *kind.title);
        // The series turned into a single event is still found by the date of a former occurrence,
        // 8 June, though it now takes place on 1 June alone. The record then has to come without a
        // rule.
        EXPECT_EQ(looked->recurrenceRule.has_value(), kind.repeats);
    }
}

// The kinds differ in what remains afterwards: the same occurrences under a new title, nothing at
// all, or one event where a series was.
INSTANTIATE_TEST_SUITE_P(Changes, EdsChangedSeriesKindsTest,
                         ::testing::Values(SeriesChange{"Edited",
                                                        [](EdsEventStore& other, const std::string& identifier) {
                                                            auto record = *other.eventRecord(ItemKey(identifier));
                                                            record.title = "edited";
                                                            other.saveEvent(record, EventSpan::futureEvents);
                                                        },
                                                        "edited", true},
                                           SeriesChange{"Deleted",
                                                        [](EdsEventStore& other, const std::string& identifier) {
                                                            // Without an occurrence date the removal starts at
                                                            // the first occurrence, so nothing of the series
                                                            // remains.
                                                            other.removeEvent(ItemKey(identifier),
                                                                              EventSpan::futureEvents);
                                                        },
                                                        std::nullopt, false},
                                           SeriesChange{"TurnedSingle",
                                                        [](EdsEventStore& other, const std::string& identifier) {
                                                            auto record = *other.eventRecord(ItemKey(identifier));
                                                            // Saved without a rule and for all later
                                                            // occurrences, the series becomes a single event
                                                            // instead of getting one detached occurrence.
                                                            record.recurrenceRule.reset();
                                                            record.title = "one";
                                                            other.saveEvent(record, EventSpan::futureEvents);
                                                        },
                                                        "one", false}),
                         [](const ::testing::TestParamInfo<SeriesChange>& param) {
                             return std::string(param.param.name);
                         });

// The items of the first calendar a change is made to.
struct ChangedItems {
    // Gives the changes below the identifiers they need. These exist only once the fixture has
    // run, while the cases are written down before that.
    std::string calendar;
    std::string marker;
    std::string ours;
    std::string theirs;
};

struct ItemsChange {
    const char* name;
    // Each change is reported before the next one is made.
    std::vector<std::function<void(EdsEventStore&, const ChangedItems&)>> changes;
    // What the read after them does: items read again, and series expanded
    // again, in all and by the calendar service.
    int itemsRead;
    // Includes those expanded by the calendar service, so a series with an extra date counts here
    // and in the next field.
    int seriesExpanded;
    int seriesExpandedByService;
};

// Uses the same settled calendars as the tests of whole series, here with exact numbers expected
// for each case.
class EdsChangedItemsTest : public EdsChangedSeriesTest, public ::testing::WithParamInterface<ItemsChange> {};

// A change by another client reads only the changed items of the calendar
// again, and the answer is what a read of the whole calendar gives.
TEST_P(EdsChangedItemsTest, ReadsOnlyTheChangedItemsAndAnswersAsAWholeRead)
{
    const ItemsChange& kind = GetParam();
    const ChangedItems items{first_, markers_[0], ours_[0], theirs_[0]};
    const auto before = EdsTestCalendars::readCounts(*store_);
    // Each change waits for its own report, so by the time of the read all of them are known to
    // the store.
    for (const auto& each : kind.changes)
        change([&](EdsEventStore& other) { each(other, items); });
    const auto records = read();
    const auto after = EdsTestCalendars::readCounts(*store_);
    // No calendar may be read as a whole: the saving this test is about would be lost, though the
    // answer would still be right.
    EXPECT_EQ(after.calendarsReadWhole, before.calendarsReadWhole);
    EXPECT_EQ(after.itemsReadAgain, before.itemsReadAgain + kind.itemsRead);
    EXPECT_EQ(after.seriesExpanded, before.seriesExpanded + kind.seriesExpanded);
    EXPECT_EQ(after.seriesExpandedByService, before.seriesExpandedByService + kind.seriesExpandedByService);

    // A store made after the changes has nothing remembered and has to read everything, which
    // makes its answer the reference.
    EdsEventStore whole(options());
    const auto wholeRead =
        whole.events(at(2026, 6, 1, 0), at(2026, 7, 1, 0), std::vector<std::string>{first_, second_});
    // Confirms that the reference really came from whole reads of both calendars.
    EXPECT_EQ(EdsTestCalendars::readCounts(whole).calendarsReadWhole, 2);
    EXPECT_EQ(sorted(records), sorted(wholeRead));
    // Read again with nothing changed: nothing is read.
    EXPECT_EQ(sorted(read()), sorted(wholeRead));
    // A further read right after must be free of cost; the items read again have been taken into
    // what the store keeps.
    EXPECT_EQ(EdsTestCalendars::readCounts(*store_).calendarsRead, after.calendarsRead);
}

namespace changes {

// Fetches the item through the given store, so that the rest of the record is current, and saves
// it with a new title. For a series the identifier alone means its first occurrence, and the span
// decides how far the change reaches.
void rename(EdsEventStore& other, const std::string& identifier, const std::string& title, EventSpan span)
{
    auto record = *other.eventRecord(ItemKey(identifier));
    record.title = title;
    other.saveEvent(record, span);
}

} // namespace changes

// The three numbers say what a read afterwards may cost. Single events cost one item and no
// expansion; a series costs its own expansion; a removal leaves nothing to expand.
INSTANTIATE_TEST_SUITE_P(
    Changes, EdsChangedItemsTest,
    ::testing::Values(
        ItemsChange{.name = "EventRenamed",
                    .changes = {[](EdsEventStore& other, const ChangedItems& items) {
                        changes::rename(other, items.marker, "renamed", EventSpan::thisEvent);
                    }},
                    .itemsRead = 1,
                    .seriesExpanded = 0,
                    .seriesExpandedByService = 0},
        ItemsChange{.name = "EventAdded",
                    .changes = {[](EdsEventStore& other, const ChangedItems& items) {
                        // 22 June lies in the window read, so the new event has to appear in the
                        // answer although the store has never seen it.
                        other.saveEvent(edsTestEvent(items.calendar, "Added", at(2026, 6, 22, 9), at(2026, 6, 22, 10)),
                                        EventSpan::thisEvent);
                    }},
                    .itemsRead = 1,
                    .seriesExpanded = 0,
                    .seriesExpandedByService = 0},
        ItemsChange{.name = "EventAddedOutside",
                    .changes = {[](EdsEventStore& other, const ChangedItems& items) {
                        // 3 August is outside the window, but the store can tell that only after
                        // reading the item, so it still counts as one.
                        other.saveEvent(edsTestEvent(items.calendar, "August", at(2026, 8, 3, 9), at(2026, 8, 3, 10)),
                                        EventSpan::thisEvent);
                    }},
                    .itemsRead = 1,
                    .seriesExpanded = 0,
                    .seriesExpandedByService = 0},
        ItemsChange{.name = "EventRemoved",
                    .changes = {[](EdsEventStore& other, const ChangedItems& items) {
                        // The item counts as read again although it is gone: asking for it is how
                        // the store learns that its records have to go.
                        other.removeEvent(ItemKey(items.marker), EventSpan::thisEvent);
                    }},
                    .itemsRead = 1,
                    .seriesExpanded = 0,
                    .seriesExpandedByService = 0},
        ItemsChange{.name = "EventMovedOut",
                    .changes = {[](EdsEventStore& other, const ChangedItems& items) {
                        auto record = *other.eventRecord(ItemKey(items.marker));
                        // Out of the window, from 20 June to 20 August. The record kept from the
                        // earlier read must vanish even though the item still exists.
                        record.start = at(2026, 8, 20, 9);
                        record.end = at(2026, 8, 20, 10);
                        other.saveEvent(record, EventSpan::thisEvent);
                    }},
                    .itemsRead = 1,
                    .seriesExpanded = 0,
                    .seriesExpandedByService = 0},
        ItemsChange{.name = "OurSeriesEdited",
                    .changes = {[](EdsEventStore& other, const ChangedItems& items) {
                        // A plain weekly series: expanded again by the store itself, so the count
                        // for the service stays at zero.
                        changes::rename(other, items.ours, "ours, renamed", EventSpan::futureEvents);
                    }},
                    .itemsRead = 1,
                    .seriesExpanded = 1,
                    .seriesExpandedByService = 0},
        ItemsChange{.name = "ServiceExpandedSeriesEdited",
                    .changes = {[](EdsEventStore& other, const ChangedItems& items) {
                        // The extra date sends this one to the service, so both expansion counts
                        // rise by one.
                        changes::rename(other, items.theirs, "theirs, renamed", EventSpan::futureEvents);
                    }},
                    .itemsRead = 1,
                    .seriesExpanded = 1,
                    .seriesExpandedByService = 1},
        ItemsChange{.name = "OccurrenceDetached",
                    .changes = {[](EdsEventStore& other, const ChangedItems& items) {
                        // 15 June is one of the series' Mondays. Detaching it is a change of the
                        // series' item, so the series is expanded once more to put the moved
                        // occurrence in its place.
                        auto record = *other.eventRecord(ItemKey(items.ours, at(2026, 6, 15, 9)));
                        record.title = "one Monday";
                        record.start = at(2026, 6, 15, 11);
                        record.end = at(2026, 6, 15, 12);
                        other.saveEvent(record, EventSpan::thisEvent);
                    }},
                    .itemsRead = 1,
                    .seriesExpanded = 1,
                    .seriesExpandedByService = 0},
        ItemsChange{.name = "SeriesRemoved",
                    .changes = {[](EdsEventStore& other, const ChangedItems& items) {
                        // Removed as a whole, so the item is asked for once and no expansion
                        // follows.
                        other.removeEvent(ItemKey(items.theirs), EventSpan::futureEvents);
                    }},
                    .itemsRead = 1,
                    .seriesExpanded = 0,
                    .seriesExpandedByService = 0},
        ItemsChange{.name = "SeveralChanges",
                    .changes = {[](EdsEventStore& other, const ChangedItems& items) {
                                    // The first of three changes to two items. The marker is
                                    // changed twice but read again once, since the read comes
                                    // after all of them; hence two items and one expansion.
                                    changes::rename(other, items.marker, "renamed", EventSpan::thisEvent);
                                },
                                [](EdsEventStore& other, const ChangedItems& items) {
                                    changes::rename(other, items.theirs, "theirs, renamed", EventSpan::futureEvents);
                                },
                                [](EdsEventStore& other, const ChangedItems& items) {
                                    changes::rename(other, items.marker, "renamed twice", EventSpan::thisEvent);
                                }},
                    .itemsRead = 2,
                    .seriesExpanded = 1,
                    .seriesExpandedByService = 1}),
    [](const ::testing::TestParamInfo<ItemsChange>& param) { return std::string(param.param.name); });

// Events read before the calendars' views watched are read again once they
// do, so the first change after the calendars opened reads only itself.
TEST_F(EdsChangedSeriesTest, AChangeSoonAfterTheCalendarsOpenedReadsOnlyTheChangedItem)
{
    // A store of its own, as the fixture's has long been watching and the time just after opening
    // is what matters here.
    EdsEventStore store(options());
    Signal changed;
    auto subscription = store.changeNotifications([&] { changed.raise(); });
    const auto readAll = [&] {
        return store.events(at(2026, 6, 1, 0), at(2026, 7, 1, 0), std::vector<std::string>{first_, second_});
    };
    // Made before the views can be expected to watch, which is the situation the test starts from.
    readAll();
    // Until both views watch (and the reads made before are read again) a
    // change reads its calendar whole; on a loaded machine that takes a
    // while. Each check is a turn of the store's own loop.
    const auto watching = [&] {
        // Asks for both calendars and the very window read above; one calendar that is ready says
        // nothing about the other.
        return EdsTestCalendars::keepsEvents(store, first_, at(2026, 6, 1, 0), at(2026, 7, 1, 0)) &&
               EdsTestCalendars::keepsEvents(store, second_, at(2026, 6, 1, 0), at(2026, 7, 1, 0));
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The loop needs no pause, since each check waits for the store's loop to get to it. The
    // deadline only ends a run that never settles, and the assertion after it reports that.
    while (!watching() && std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_TRUE(watching());
    // Taken before the change, so the wait below cannot miss its notice.
    int seen = changed.count();
    changes::rename(other_, markers_[0], "renamed soon", EventSpan::thisEvent);
    // A notice from before the change (a new calendar's source settling in
    // the registry) may come first: read after each notice until the
    // change shows; the read that shows it is the one looked at.
    std::vector<EventRecord> records;
    // Holds the counters from just before the latest read, so that the final comparison covers
    // that one read and not the ones for earlier notices.
    eds::Reads::Counts counts;
    do {
        ASSERT_TRUE(changed.waitFor(seen + 1));
        // Updated before the read: a notice that arrives while reading is then still ahead and
        // wakes the next round.
        seen = changed.count();
        counts = EdsTestCalendars::readCounts(store);
        records = readAll();
    } while (titlesOf(records, markers_[0]) != std::vector<std::string>{"renamed soon"});
    // Read after the loop, so the difference is the cost of the one read that showed the new
    // title.
    const auto after = EdsTestCalendars::readCounts(store);
    EXPECT_EQ(after.calendarsReadWhole, counts.calendarsReadWhole);
    EXPECT_EQ(after.itemsReadAgain, counts.itemsReadAgain + 1);
    EXPECT_EQ(titlesOf(records, markers_[0]), std::vector<std::string>{"renamed soon"});
    // The other calendar's series is still complete with its five Mondays, although only one item
    // was read.
    EXPECT_EQ(titlesOf(records, ours_[1]).size(), 5u);
}

// A window that windows read before cover (the service reads the days it
// fetched piece by piece as one when it refetches) is made of their records,
// with the items changed since read again alone.
TEST_F(EdsChangedSeriesTest, AWindowThatReadWindowsCoverIsMadeOfThem)
{
    const std::vector<std::string> calendars{first_, second_};
    // The fixture has read 1 June to 1 July; this adds 20 June to 15 July. Together they cover the
    // window asked for next, 3 June to 10 July, which neither does alone.
    store_->events(at(2026, 6, 20, 0), at(2026, 7, 15, 0), calendars);
    const auto before = EdsTestCalendars::readCounts(*store_);
    const auto covered = store_->events(at(2026, 6, 3, 0), at(2026, 7, 10, 0), calendars);
    const auto unchanged = EdsTestCalendars::readCounts(*store_);
    // The window was not asked for before, yet it must cost nothing: no calendar read and no
    // series expanded.
    EXPECT_EQ(unchanged.calendarsRead, before.calendarsRead);
    EXPECT_EQ(unchanged.seriesExpanded, before.seriesExpanded);

    change([&](EdsEventStore& other) { changes::rename(other, markers_[0], "renamed", EventSpan::thisEvent); });
    const auto records = store_->events(at(2026, 6, 3, 0), at(2026, 7, 10, 0), calendars);
    const auto after = EdsTestCalendars::readCounts(*store_);
    EXPECT_EQ(after.calendarsReadWhole, unchanged.calendarsReadWhole);
    // The marker of 20 June lies in both windows that were read, and still the item is read again
    // just once.
    EXPECT_EQ(after.itemsReadAgain, unchanged.itemsReadAgain + 1);
    EXPECT_EQ(titlesOf(records, markers_[0]), std::vector<std::string>{"renamed"});

    EdsEventStore whole(options());
    const auto wholeRead = whole.events(at(2026, 6, 3, 0), at(2026, 7, 10, 0), calendars);
    EXPECT_EQ(sorted(records), sorted(wholeRead));
    // Only the number is compared here: these records were taken before the marker was renamed, so
    // their titles rightly differ from the later read.
    EXPECT_EQ(covered.size(), wholeRead.size());
}

// The store answers a calendar read before with the records it keeps, not a
// copy: a calendar nothing changed in comes back as the same block, and
// one with a change as a new block (the old one, held by whoever took it,
// stays as it was).
TEST_F(EdsChangedSeriesTest, AnUnchangedCalendarIsAnsweredWithTheBlockItKeeps)
{
    const auto readShared = [&] {
        return store_->sharedEvents(at(2026, 6, 1, 0), at(2026, 7, 1, 0), std::vector<std::string>{first_, second_});
    };
    // Finds a calendar's block by its first record. It relies on each block belonging to one
    // calendar and not being empty; for a calendar without a block it returns a null one.
    const auto blockOf = [](const EventRecordList& list, const std::string& calendar) {
        for (const auto& block : list.blocks())
            if (block->front().calendarIdentifier == calendar)
                return block;
        return EventRecordList::Block();
    };
    const auto before = readShared();
    ASSERT_EQ(before.blocks().size(), 2u);
    const auto again = readShared();
    // Blocks are pointers, so equality here means the same object in memory and not merely equal
    // records.
    EXPECT_EQ(blockOf(again, first_), blockOf(before, first_));
    EXPECT_EQ(blockOf(again, second_), blockOf(before, second_));

    // Two null blocks would also compare equal, so this makes sure that the comparison for the
    // first calendar was about real ones.
    ASSERT_NE(blockOf(before, first_), nullptr);
    // Copied out before the change, to compare with what the old block holds afterwards.
    const auto oldTitles = titlesOf(*blockOf(before, first_), markers_[0]);
    change([&](EdsEventStore& other) { changes::rename(other, markers_[0], "renamed", EventSpan::thisEvent); });
    const auto after = readShared();
    // The change was in the first calendar only, so the second one's block has to be the very same
    // as before.
    EXPECT_EQ(blockOf(after, second_), blockOf(before, second_));
    ASSERT_NE(blockOf(after, first_), nullptr);
    EXPECT_NE(blockOf(after, first_), blockOf(before, first_));
    EXPECT_EQ(titlesOf(*blockOf(after, first_), markers_[0]), std::vector<std::string>{"renamed"});
    // Whoever still holds the old list must not see it change under them: the store has to replace
    // a block, not edit it.
    EXPECT_EQ(titlesOf(*blockOf(before, first_), markers_[0]), oldTitles);
    // The list in blocks and the plain read have to agree on the records.
    EXPECT_EQ(sorted(after.flattened()), sorted(read()));
}

TEST_F(EdsChangedSeriesTest, ARemovedCalendarIsNotReadAgain)
{
    const auto before = EdsTestCalendars::readCounts(*store_);
    // A change of the calendars, not of items: once it is told, the store
    // has closed the calendar.
    other_.removeCalendar(first_);
    // Waits for a state and not for a number of reports, since removing a calendar may be told in
    // several steps.
    ASSERT_TRUE(changed_->waitUntil([&] { return !EdsTestCalendars::isOpen(*store_, first_, EventEntity::event); }));
    const auto records = read();
    EXPECT_TRUE(titlesOf(records, ours_[0]).empty());
    EXPECT_TRUE(titlesOf(records, theirs_[0]).empty());
    // The calendar that is left has to be answered in full, with its five Mondays and the extra
    // date.
    EXPECT_EQ(titlesOf(records, theirs_[1]), std::vector<std::string>(6, "theirs"));
    // A lookup by occurrence date must not find a record kept from before the removal either.
    EXPECT_FALSE(store_->eventRecord(ItemKey(ours_[0], at(2026, 6, 8, 9))).has_value());
    // A change of the calendars themselves may change what every calendar
    // answers (the user's own addresses): all are read again.
    EXPECT_GT(EdsTestCalendars::readCounts(*store_).calendarsRead, before.calendarsRead);
}

// Reads in another calendar (a new system zone) expand every series again.
TEST_F(EdsChangedSeriesTest, AnotherZoneExpandsEverySeriesAgain)
{
    // Shared between the test and the store's calendar factory, so that the test can exchange the
    // calendar behind a store that is already running.
    auto zone = std::make_shared<PlatformCalendar>(berlin());
    auto zoned = options();
    // Returns a copy of whatever the shared calendar is at the time of the call, so a later
    // exchange takes effect with the next call.
    zoned.makeCalendar = [zone] { return *zone; };
    EdsEventStore store(zoned);
    EdsChangeNotifications changed(store);
    store.events(at(2026, 6, 1, 0), at(2026, 7, 1, 0), std::vector<std::string>{first_, second_});
    const auto before = changed.reported();
    // A reported change shows that the first calendar's view is watching; the read after it then
    // settles what the store keeps.
    other_.saveEvent(edsTestEvent(first_, "Marker again", at(2026, 6, 21, 9), at(2026, 6, 21, 10)),
                     EventSpan::thisEvent);
    ASSERT_TRUE(changed.waitBeyond(before));
    const auto readAll = [&] {
        return store.events(at(2026, 6, 1, 0), at(2026, 7, 1, 0), std::vector<std::string>{first_, second_});
    };
    readAll();
    // Taken after the last read in the Berlin zone, so what is counted from here is due to the
    // exchanged calendar.
    const auto settled = EdsTestCalendars::readCounts(store);
    *zone = PlatformCalendar("en_GB", *PlatformTimeZone::named("America/New_York"));
    const auto records = readAll();
    const auto after = EdsTestCalendars::readCounts(store);
    // Two series in each of two calendars make four. Nothing in EDS has changed, so just the
    // different zone can be the reason.
    EXPECT_EQ(after.seriesExpanded, settled.seriesExpanded + 4);
    // The window is still June in Berlin and the series has its own zone, so it keeps its five
    // occurrences; only the reckoning around them is new.
    EXPECT_EQ(titlesOf(records, ours_[1]).size(), 5u);
}

} // namespace VANTREL_TEST_FILE
} // namespace
