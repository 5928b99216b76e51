/*
 * Checks the built-in sample data against literal expected values, and the parser that turns a
 * text value into a sample mode. Most tests build the records at a chosen instant, split them by
 * kind with two small helpers and then address events by position, so a record inserted in the
 * middle shifts the indices used across several tests. Times are compared as local wall-clock
 * strings. Some events hang on the current minute and others on the current day, which is why
 * separate tests move the clock close to midnight, over different weekdays and into another zone.
 */
#include "EventService/Sample/SampleDataSet.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "CalendarCore/Links/MeetingLinkDetector.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformTimeZone.h"
#include "EventService/Sample/SampleMode.h"
#include "support/TestDates.h"

using namespace vantrel;
using Status = DayItem::ParticipationStatus;

namespace {
namespace VANTREL_TEST_FILE {

using testsupport::day;

// The zone is named explicitly so that the expected times hold whatever zone the machine running
// the tests is set to.
PlatformCalendar london()
{
    return PlatformCalendar("en_GB", *PlatformTimeZone::named("Europe/London"));
}

// 2025-06-11 is a Wednesday; the clock reads 10:37:42.
Instant fixedNow(const PlatformCalendar& cal, int hour = 10, int minute = 37, int second = 42, int day = 11)
{
    // The defaults give the usual Wednesday morning. Tests near midnight pass their own hour,
    // minute and second, and the weekday test passes its own day.
    return *cal.instant(2025, 6, day, hour, minute, second, 250);
}

// Formats an instant as local time in the given calendar, so one instant yields different strings
// in London and Tokyo. Anything finer than a second is dropped, so a comparison of these strings
// cannot see it.
std::string text(Instant at, const PlatformCalendar& cal)
{
    const auto c = cal.components(at);
    char buf[40];
    // The size argument bounds the write. A four-digit year gives 19 characters plus the
    // terminator, well inside the buffer.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c->year, c->month, c->day, c->hour, c->minute,
                  c->second);
    return buf;
}

// Keeps the events in seeding order and drops the reminders, so an index here differs from the
// index in the full list. "Sprint retro" is records[7] but events[5], because two reminders come
// before it.
std::vector<EventRecord> eventsOf(const std::vector<SampleDataSet::Record>& records)
{
    std::vector<EventRecord> out;
    for (const auto& r : records) {
        // get_if yields null when the variant holds the other kind, which skips the record. The
        // match is copied, so the result stays valid after the caller's temporary record list is
        // gone.
        if (auto* e = std::get_if<EventRecord>(&r))
            out.push_back(*e);
    }
    return out;
}

// The counterpart for reminders, numbered from zero by their own order: "Send invoice" is the
// third reminder and becomes index 2, although it is the ninth record.
std::vector<ReminderRecord> remindersOf(const std::vector<SampleDataSet::Record>& records)
{
    std::vector<ReminderRecord> out;
    for (const auto& r : records) {
        if (auto* e = std::get_if<ReminderRecord>(&r))
            out.push_back(*e);
    }
    return out;
}

// Pins the calendars field by field and in order. Other tests refer to them by these id strings,
// so a renamed id has to change there as well.
TEST(SampleDataSet, Calendars)
{
    const auto& cals = SampleDataSet::calendars();
    // A fatal check, because the loop below indexes five entries and would read past the end of a
    // shorter list.
    ASSERT_EQ(cals.size(), 5u);
    struct Row {
        const char* id;
        const char* title;
        const char* hex;
        const char* source;
        CalendarInfo::SourceKind kind;
        bool writable;
        bool reminderList;
    } rows[] = {
        {"work", "Work", "#3478F6", "iCloud", CalendarInfo::SourceKind::iCloud, true, false},
        {"personal", "Personal", "#30D158", "iCloud", CalendarInfo::SourceKind::iCloud, true, false},
        {"family", "Family", "#FF9F0A", "Google", CalendarInfo::SourceKind::calDAV, true, false},
        {"holidays", "UK Holidays", "#BF5AF2", "Subscriptions", CalendarInfo::SourceKind::subscribed, false, false},
        {"reminders", "Reminders", "#FF453A", "iCloud", CalendarInfo::SourceKind::iCloud, true, true},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(cals[i].id, rows[i].id);
        EXPECT_EQ(cals[i].title, rows[i].title);
        // The expected colour goes through the same hex parser type, so this compares parsed
        // colours and not their spelling. The six-digit strings carry no alpha, and the next check
        // requires full opacity.
        EXPECT_EQ(cals[i].color, *RGBAColor::fromHex(rows[i].hex));
        EXPECT_EQ(cals[i].color.alpha, 1.0);
        EXPECT_EQ(cals[i].sourceTitle, rows[i].source);
        EXPECT_EQ(cals[i].sourceKind, rows[i].kind);
        EXPECT_EQ(cals[i].allowsModifications, rows[i].writable);
        EXPECT_EQ(cals[i].isReminderList, rows[i].reminderList);
    }
    // The accessor must agree with the list entry at index 3 as a whole value, so moving the
    // holidays calendar within the list breaks this line too.
    EXPECT_EQ(SampleDataSet::holidays(), cals[3]);
}

// Covers the user's own attendee record and the helper that makes other people from a display
// name.
TEST(SampleDataSet, PeopleAndTheUser)
{
    const auto& me = SampleDataSet::me();
    EXPECT_TRUE(me.isCurrentUser);
    EXPECT_EQ(me.status, Status::accepted);
    EXPECT_EQ(me.role, EventRecord::Attendee::Role::unknown);
    EXPECT_EQ(me.kind, EventRecord::Attendee::Kind::person);
    // Fatal, since the next line dereferences the optional address.
    ASSERT_TRUE(me.email);
    EXPECT_TRUE(me.email->ends_with("@example.com"));

    const auto team = SampleDataSet::person("Vendor Team");
    EXPECT_EQ(team.name, "Vendor Team");
    // The address is derived from the name: lower case, with a dot in place of the space, so
    // "Vendor Team" becomes vendor.team.
    EXPECT_EQ(team.email, "vendor.team@example.com");
    EXPECT_FALSE(team.isCurrentUser);
    EXPECT_EQ(team.status, Status::accepted);
    // A digit in the name survives into the address, and passing a status leaves the address rule
    // unchanged. Without that argument the status is accepted, as checked just above.
    EXPECT_EQ(SampleDataSet::person("Colleague 12", Status::pending).email, "colleague.12@example.com");
}

// Pins the order in which events and reminders are mixed. The store tests look records up as evt-6
// or rem-3 according to this order, so moving a record changes which title such an identifier must
// return.
TEST(SampleDataSet, SeedingOrder)
{
    const auto cal = london();
    const auto records = SampleDataSet::records(cal, fixedNow(cal));
    // 27 events and 6 reminders.
    ASSERT_EQ(records.size(), 33u);
    // E = event, R = reminder: reminders 1-2 after event 5, 3-4 after 6, 5 after 16, 6 after 19.
    const std::string shape = std::string("EEEEE") + "RR" + "E" + "RR" + "EEEEEEEEEE" + "R" + "EEE" + "R" + "EEEEEEEE";
    // Kinds and titles are gathered in one pass and compared as wholes, so a failure prints the
    // full sequence and not just the first mismatch.
    std::string actual;
    std::vector<std::string> titles;
    for (const auto& r : records) {
        if (auto* e = std::get_if<EventRecord>(&r)) {
            actual += 'E';
            titles.push_back(e->title);
            // The data set leaves identifiers blank. The numbered ones appear once the records are
            // in the sample store.
            EXPECT_TRUE(e->identifier.empty());
        } else {
            actual += 'R';
            // std::get throws if the variant holds something else, so a third record kind would
            // surface here as an exception and not be counted as a reminder.
            titles.push_back(std::get<ReminderRecord>(r).title);
            EXPECT_TRUE(std::get<ReminderRecord>(r).identifier.empty());
        }
    }
    EXPECT_EQ(actual, shape);
    const std::vector<std::string> expected = {"Standup",
                                               "1:1 with Tom",
                                               "Design review",
                                               "Dentist",
                                               "Optional sync",
                                               "Buy milk",
                                               "Call the plumber",
                                               "Sprint retro",
                                               "Send invoice",
                                               "Book flights",
                                               "Company offsite",
                                               "Lunch with Tom",
                                               "Lunch with Tom",
                                               "Review 1",
                                               "Review 2",
                                               "Review 3",
                                               "Review 4",
                                               "Review 5",
                                               "Review 6",
                                               "Vendor call",
                                               "Renew passport",
                                               "Mum's birthday",
                                               "Town hall",
                                               "Planning (invitation)",
                                               "Water the plants",
                                               "Conference",
                                               "Half term",
                                               "Bank holiday",
                                               "Bank holiday",
                                               "Gym",
                                               "Yoga",
                                               "Sprint review",
                                               "Team lunch"};
    // Repeated titles count: "Lunch with Tom" and "Bank holiday" each appear twice in a row,
    // because the same event sits in two calendars. Dropping one copy as a duplicate would fail
    // this comparison.
    EXPECT_EQ(titles, expected);
}

// Every event placed around the fixed now (Wednesday 2025-06-11 10:37:42, London summer time).
TEST(SampleDataSet, EventsAroundAFixedNow)
{
    // The rows further down hold results worked out for exactly this instant, so changing the
    // fixed clock means recomputing them.
    const auto cal = london();
    const auto events = eventsOf(SampleDataSet::records(cal, fixedNow(cal)));
    ASSERT_EQ(events.size(), 27u);
    // One expected event. The location is optional so that a missing location can be told apart
    // from a blank one.
    struct Row {
        const char* calendar;
        const char* start;
        const char* end;
        bool allDay;
        std::optional<std::string> location;
        std::vector<double> alarms;
    };
    // Alarm lists shared by the rows: one for most timed events, one for all-day events and an
    // empty one for "Gym" and "Yoga". "Dentist" spells out its own value.
    const std::vector<double> timed = {-600}, allDay = {32400}, none = {};
    // Rows 2 and 3 follow the clock, cut to the minute 10:37: row 2 runs from 20 minutes before
    // (10:17) to 25 minutes after (11:02), and row 3 starts 12 minutes after (10:49) and lasts 45.
    // The other rows have set times on days counted from today. All-day events end at 23:59:59 of
    // their last day. The array size is explicit, so removing a row would still compile and leave
    // null strings at the end.
    const Row rows[27] = {
        {"work", "2025-06-11 09:30:00", "2025-06-11 10:00:00", false, "Room 4", timed},
        {"work", "2025-06-11 10:17:00", "2025-06-11 11:02:00", false, std::nullopt, timed},
        {"work", "2025-06-11 10:49:00", "2025-06-11 11:34:00", false,
         "https://us02web.zoom.us/j/84521937604?pwd=VnRyZWxTYW1wbGUx", timed},
        {"personal", "2025-06-11 15:00:00", "2025-06-11 15:45:00", false, "12 High Street", {-3600}},
        {"work", "2025-06-11 16:30:00", "2025-06-11 17:00:00", false, std::nullopt, timed},
        {"work", "2025-06-10 14:00:00", "2025-06-10 15:00:00", false, "Room 2", timed},
        {"work", "2025-06-12 00:00:00", "2025-06-12 23:59:59", true, "The Barn, Oxford", allDay},
        {"personal", "2025-06-12 13:00:00", "2025-06-12 13:45:00", false, "Dishoom", timed},
        {"family", "2025-06-12 13:00:00", "2025-06-12 13:45:00", false, "Dishoom", timed},
        {"work", "2025-06-12 09:00:00", "2025-06-12 09:25:00", false, std::nullopt, timed},
        {"work", "2025-06-12 09:30:00", "2025-06-12 09:55:00", false, std::nullopt, timed},
        {"work", "2025-06-12 10:00:00", "2025-06-12 10:25:00", false, std::nullopt, timed},
        {"work", "2025-06-12 10:30:00", "2025-06-12 10:55:00", false, std::nullopt, timed},
        {"work", "2025-06-12 11:00:00", "2025-06-12 11:25:00", false, std::nullopt, timed},
        {"work", "2025-06-12 11:30:00", "2025-06-12 11:55:00", false, std::nullopt, timed},
        {"work", "2025-06-13 11:00:00", "2025-06-13 11:30:00", false, std::nullopt, timed},
        {"family", "2025-06-14 00:00:00", "2025-06-14 23:59:59", true, std::nullopt, allDay},
        {"work", "2025-06-14 16:00:00", "2025-06-14 17:00:00", false, "Main stage", timed},
        {"work", "2025-06-15 10:00:00", "2025-06-15 11:00:00", false, "Room 1", timed},
        {"work", "2025-06-16 09:00:00", "2025-06-18 17:00:00", false, "ExCeL London", timed},
        {"family", "2025-06-20 00:00:00", "2025-06-24 23:59:59", true, std::nullopt, allDay},
        {"holidays", "2025-06-22 00:00:00", "2025-06-22 23:59:59", true, std::nullopt, allDay},
        {"family", "2025-06-22 00:00:00", "2025-06-22 23:59:59", true, std::nullopt, allDay},
        // Day -21 is Wednesday 21 May: the first Monday on or after it is 26 May, the first Saturday 24 May.
        {"personal", "2025-05-26 07:00:00", "2025-05-26 08:00:00", false, std::nullopt, none},
        {"personal", "2025-05-24 09:00:00", "2025-05-24 10:00:00", false, "Studio 3", none},
        {"work", "2025-06-23 14:00:00", "2025-06-23 15:00:00", false, std::nullopt, timed},
        {"work", "2025-06-19 12:30:00", "2025-06-19 14:00:00", false, std::nullopt, timed},
    };
    // This local hides the london() function for the rest of the test, so the calendar has to be
    // built before it.
    const auto london = *PlatformTimeZone::named("Europe/London");
    for (std::size_t i = 0; i < 27; ++i) {
        const auto& e = events[i];
        // Adds the event's number, counted from one, and its title to a failure message, because
        // the checks below would otherwise not say which row they were on.
        SCOPED_TRACE("event " + std::to_string(i + 1) + " " + e.title);
        EXPECT_EQ(e.calendarIdentifier, rows[i].calendar);
        EXPECT_EQ(text(e.start, cal), rows[i].start);
        EXPECT_EQ(text(e.end, cal), rows[i].end);
        EXPECT_EQ(e.isAllDay, rows[i].allDay);
        // An all-day event carries no zone, since it stands for calendar days. A timed event must
        // name the zone its wall-clock times were made in.
        if (rows[i].allDay) {
            EXPECT_FALSE(e.timeZone);
        } else {
            EXPECT_EQ(e.timeZone, london);
        }
        EXPECT_EQ(e.location, rows[i].location);
        EXPECT_EQ(e.alarmOffsets, rows[i].alarms);
        EXPECT_EQ(e.status, EventRecord::Status::none);
        EXPECT_EQ(e.availability, EventRecord::Availability::notSupported);
        // Even the repeating events are plain series records here: not detached, and with no
        // occurrence date of their own.
        EXPECT_FALSE(e.occurrenceDate);
        EXPECT_FALSE(e.isDetached);
        EXPECT_FALSE(e.lastModified);
    }
    EXPECT_EQ(events[3].notes, "Bring the insurance card.");
    EXPECT_EQ(events[2].notes, "Figma file in the thread.");

    // Day +1 holds nine events.
    const DayDate tomorrow = day(2025, 6, 12);
    // Counts by start day, so an event running over several days counts once, on its first day.
    // The nine are the offsite, two copies of the lunch and six reviews.
    int onTomorrow = 0;
    for (const auto& e : events) {
        if (DayDate::containing(e.start, cal) == tomorrow)
            ++onTomorrow;
    }
    EXPECT_EQ(onTomorrow, 9);
}

// Checks the three repeating events and then that no other event repeats.
TEST(SampleDataSet, RepeatRules)
{
    const auto cal = london();
    const auto events = eventsOf(SampleDataSet::records(cal, fixedNow(cal)));
    using Occ = RecurrenceRule::WeekdayOccurrence;
    // Builds a weekly rule from weekdays and a last day, leaving the other fields at their
    // defaults. Comparing whole rules therefore also catches an unexpected interval or limit.
    auto weekly = [](std::vector<Occ> days, DayDate until) {
        return RecurrenceRule{.frequency = RecurrenceRule::Frequency::weekly,
                              .daysOfTheWeek = std::move(days),
                              .end = RecurrenceRule::End::until(until)};
    };
    // The stand-up repeats on the weekday of the seeding day, here Wednesday, until 43 days later:
    // 11 June plus 43 is 24 July.
    EXPECT_EQ(events[0].recurrenceRule, weekly({Occ(Weekday::wednesday, 0)}, day(2025, 7, 24)));
    // "Gym" and "Yoga" stop one day sooner than the stand-up, 42 days after today, although both
    // begin weeks earlier. Their end is counted from the seeding day and not from their own start.
    EXPECT_EQ(events[23].recurrenceRule,
              weekly({Occ(Weekday::monday, 0), Occ(Weekday::wednesday, 0), Occ(Weekday::friday, 0)}, day(2025, 7, 23)));
    EXPECT_EQ(events[24].recurrenceRule, weekly({Occ(Weekday::saturday, 0)}, day(2025, 7, 23)));
    int repeating = 0;
    for (const auto& e : events)
        repeating += e.isRecurring() ? 1 : 0;
    // This count is what guards the remaining events against gaining a rule.
    EXPECT_EQ(repeating, 3);
}

// Checks who attends which meeting and with what answer. Other behaviour leans on these answers:
// the declined "Optional sync" is what the service test uses to see declined events hidden.
TEST(SampleDataSet, PeopleOfTheMeetings)
{
    const auto cal = london();
    const auto events = eventsOf(SampleDataSet::records(cal, fixedNow(cal)));
    // Reduces attendees to whether each is the user and what they answered, in list order, so the
    // expected lists need no names.
    auto statuses = [](const EventRecord& e) {
        std::vector<std::pair<bool, Status>> out;
        for (const auto& a : e.attendees)
            out.emplace_back(a.isCurrentUser, a.status);
        return out;
    };
    using P = std::pair<bool, Status>;
    // Standup: organiser A; A, B, the user, C pending.
    EXPECT_EQ(
        statuses(events[0]),
        (std::vector<P>{
            {false, Status::accepted}, {false, Status::accepted}, {true, Status::accepted}, {false, Status::pending}}));
    // The organiser is the same value as the first attendee, so both copies must be changed
    // together.
    EXPECT_EQ(events[0].organizer, events[0].attendees[0]);
    // The 1:1 has neither attendees nor an organiser. The other person shows up in the title
    // alone.
    EXPECT_TRUE(events[1].attendees.empty());
    EXPECT_FALSE(events[1].organizer);
    EXPECT_EQ(statuses(events[2]), (std::vector<P>{{false, Status::accepted},
                                                   {true, Status::accepted},
                                                   {false, Status::tentative},
                                                   {false, Status::declined}}));
    EXPECT_EQ(events[2].organizer, events[2].attendees[0]);
    EXPECT_EQ(events[4].currentUserStatus(), Status::declined);
    EXPECT_EQ(events[4].organizer->name, events[0].attendees[1].name); // B organises the optional sync
    EXPECT_EQ(events[15].attendees[0].name, "Vendor Team");
    EXPECT_EQ(events[15].currentUserStatus(), Status::tentative);
    // "Vendor call" has attendees but no organiser, so code reading the organiser must cope with
    // its absence even when people are listed.
    EXPECT_FALSE(events[15].organizer);
    EXPECT_EQ(events[18].currentUserStatus(), Status::pending);
    EXPECT_EQ(events[18].organizer, events[18].attendees[0]);

    const auto& hall = events[17];
    // Two leading attendees, the first being the organiser, followed by 24 numbered colleagues.
    // The check is fatal because the loop below indexes up to 25.
    ASSERT_EQ(hall.attendees.size(), 26u);
    EXPECT_EQ(hall.organizer, hall.attendees[0]);
    EXPECT_EQ(hall.currentUserStatus(), Status::accepted);
    int pending = 0;
    // Colleagues start at index 2 and are numbered from one, so index 2 is "Colleague 1" and index
    // 25 is "Colleague 24".
    for (std::size_t i = 2; i < 26; ++i) {
        const auto& a = hall.attendees[i];
        const std::string n = std::to_string(i - 1);
        EXPECT_EQ(a.name, "Colleague " + n);
        EXPECT_EQ(a.email, "colleague." + n + "@example.com");
        pending += a.status == Status::pending ? 1 : 0;
    }
    // Eight of the 24 colleagues have not answered. Which ones they are is left open.
    EXPECT_EQ(pending, 8);

    // B's first name is in the titles, and every attendee is a person with a mail address.
    const std::string b = *events[0].attendees[1].name;
    // Takes the name up to the first space. With no space, find returns npos and substr gives back
    // the whole name, so a one-word name would work too.
    EXPECT_EQ(events[1].title, "1:1 with " + b.substr(0, b.find(' ')));
    EXPECT_EQ(events[7].title, "Lunch with " + b.substr(0, b.find(' ')));
    for (const auto& e : events) {
        for (const auto& a : e.attendees) {
            EXPECT_EQ(a.kind, EventRecord::Attendee::Kind::person);
            EXPECT_EQ(a.role, EventRecord::Attendee::Role::unknown);
            EXPECT_TRUE(a.email && a.email->ends_with("@example.com")) << e.title;
            // Compares two truth values, so it fails both when the user's address lacks the flag
            // and when somebody else carries it.
            EXPECT_EQ(a.isCurrentUser, a.email == SampleDataSet::me().email);
        }
    }
}

// Runs the real link detector over the sample events. Five must yield a link with a known provider
// and origin, and the rest must yield none.
TEST(SampleDataSet, MeetingLinks)
{
    const auto cal = london();
    const auto events = eventsOf(SampleDataSet::records(cal, fixedNow(cal)));
    const MeetingLinkDetector detector;
    struct Expect {
        // Event number counted from one, as in the evt- identifiers, which is why one is
        // subtracted when indexing.
        std::size_t number;
        const char* provider;
        MeetingLink::Source source;
    } expected[] = {
        {1, "Zoom", MeetingLink::Source::url},
        {2, "Google Meet", MeetingLink::Source::url},
        {3, "Zoom", MeetingLink::Source::location},
        {16, "Microsoft Teams", MeetingLink::Source::notes},
        {18, "Microsoft Teams", MeetingLink::Source::url},
    };
    // Remembers the events already matched, so the second loop can demand that the others have no
    // link. An address added to some other event's notes would then be noticed.
    std::set<std::size_t> withLinks;
    for (const auto& x : expected) {
        const auto& e = events[x.number - 1];
        // The detector sees three fields and reports which one supplied the link. Event 1 has the
        // link in both its URL and its notes, and the URL is the source reported.
        const auto link = detector.detect(e.location, e.url, e.notes);
        ASSERT_TRUE(link) << e.title;
        EXPECT_EQ(link->providerName, x.provider) << e.title;
        EXPECT_EQ(link->source, x.source) << e.title;
        withLinks.insert(x.number);
    }
    for (std::size_t i = 0; i < events.size(); ++i) {
        if (withLinks.count(i + 1))
            continue;
        EXPECT_FALSE(detector.detect(events[i].location, events[i].url, events[i].notes)) << events[i].title;
    }
    // The stand-up's HTML notes carry the same Zoom link.
    const auto notesLink = detector.detectIn(*events[0].notes, MeetingLink::Source::notes);
    // The notes are searched on their own here, because the combined search above reports the URL
    // field for this event and so says nothing about the HTML.
    ASSERT_TRUE(notesLink);
    EXPECT_EQ(notesLink->url, *events[0].url);
    EXPECT_NE(events[0].notes->find("<li>Blockers</li>"), std::string::npos);
    EXPECT_NE(events[0].notes->find(">Join Zoom</a>"), std::string::npos);
    // Searching backwards from position 0 can match at the very start and nowhere else, so this is
    // a prefix test.
    EXPECT_EQ(events[15].notes->rfind("Join here: <", 0), 0u);
}

// Covers due dates, completion and repetition of the reminders for the same fixed Wednesday.
TEST(SampleDataSet, Reminders)
{
    const auto cal = london();
    const Instant now = fixedNow(cal);
    const auto reminders = remindersOf(SampleDataSet::records(cal, now));
    ASSERT_EQ(reminders.size(), 6u);
    struct Row {
        const char* title;
        int year, month, day;
        // No value stands for a reminder due on a day without a time, as with "Renew passport".
        std::optional<int> hour;
        bool completed;
        std::optional<std::string> notes;
        bool repeats;
    } rows[] = {
        {"Buy milk", 2025, 6, 11, 14, false, std::nullopt, false},
        {"Call the plumber", 2025, 6, 11, 9, true, std::nullopt, false},
        {"Send invoice", 2025, 6, 10, 17, false, "October, net 30", false},
        {"Book flights", 2025, 6, 8, 9, false, std::nullopt, false},
        {"Renew passport", 2025, 6, 13, std::nullopt, false, std::nullopt, false},
        {"Water the plants", 2025, 6, 17, 8, false, std::nullopt, true},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        const auto& r = reminders[i];
        SCOPED_TRACE(r.title);
        EXPECT_EQ(r.title, rows[i].title);
        EXPECT_EQ(r.calendarIdentifier, "reminders");
        EXPECT_EQ(r.priority, 0);
        EXPECT_FALSE(r.url);
        EXPECT_TRUE(r.alarmOffsets.empty());
        EXPECT_FALSE(r.lastModified);
        ASSERT_TRUE(r.dueDate);
        // The due date is a set of components and not an instant, so it has to carry the calendar
        // and zone it is to be read in.
        EXPECT_EQ(r.dueDate->calendar, cal);
        EXPECT_EQ(r.dueDate->timeZone, cal.timeZone());
        EXPECT_EQ(r.dueDate->year, rows[i].year);
        EXPECT_EQ(r.dueDate->month, rows[i].month);
        EXPECT_EQ(r.dueDate->day, rows[i].day);
        EXPECT_EQ(r.dueDate->hour, rows[i].hour ? std::optional<std::int64_t>(*rows[i].hour) : std::nullopt);
        // Minute and hour go together: a timed reminder has minute 0, while a date-only one has
        // neither. A zero in a date-only reminder would turn it into one due at a time of day.
        EXPECT_EQ(r.dueDate->minute, rows[i].hour ? std::optional<std::int64_t>(0) : std::nullopt);
        EXPECT_EQ(r.startDate, r.dueDate);
        EXPECT_EQ(r.isCompleted, rows[i].completed);
        // The completion date is present exactly when the reminder is completed.
        EXPECT_EQ(r.completionDate.has_value(), rows[i].completed);
        EXPECT_EQ(r.notes, rows[i].notes);
        EXPECT_EQ(r.recurrenceRule.has_value(), rows[i].repeats);
    }
    // Five minutes after the 09:00 due time, on the same day.
    EXPECT_EQ(text(*reminders[1].completionDate, cal), "2025-06-11 09:05:00");
    // A bare weekly rule with no weekday list and no end, unlike the event rules, which set both.
    EXPECT_EQ(reminders[5].recurrenceRule, RecurrenceRule{.frequency = RecurrenceRule::Frequency::weekly});
    // The two overdue reminders are due before today; "Buy milk" is due today at 14:00.
    const Instant startOfToday = DayDate::containing(now, cal).startOfDay(cal);
    // Measured against the start of the day and not against the current time. A reminder due
    // earlier today, such as the 09:00 call, would not pass this.
    EXPECT_LT(*reminders[2].dueInstant(cal), startOfToday);
    EXPECT_LT(*reminders[3].dueInstant(cal), startOfToday);
    EXPECT_EQ(text(*reminders[0].dueInstant(cal), cal), "2025-06-11 14:00:00");
}

// Moves the clock to both sides of midnight, where events tied to the current minute cross into
// another day while day-based ones must stay put.
TEST(SampleDataSet, CurrentMinuteNearMidnight)
{
    const auto cal = london();
    {
        // The 59 seconds are cut off, not rounded: 23:55 less 20 minutes is 23:35, where rounding
        // up would give 23:36. The end, 25 minutes after 23:55, lands on the next day at 00:20.
        const auto events = eventsOf(SampleDataSet::records(cal, fixedNow(cal, 23, 55, 59)));
        EXPECT_EQ(text(events[1].start, cal), "2025-06-11 23:35:00");
        EXPECT_EQ(text(events[1].end, cal), "2025-06-12 00:20:00");
        EXPECT_EQ(text(events[2].start, cal), "2025-06-12 00:07:00");
        // Day-based events still belong to the seeding day.
        EXPECT_EQ(text(events[0].start, cal), "2025-06-11 09:30:00");
    }
    {
        // Just after midnight the same 20 minutes reach back into 10 June, yet the stand-up stays
        // on the 11th.
        const auto events = eventsOf(SampleDataSet::records(cal, fixedNow(cal, 0, 5, 0)));
        EXPECT_EQ(text(events[1].start, cal), "2025-06-10 23:45:00");
        EXPECT_EQ(text(events[0].start, cal), "2025-06-11 09:30:00");
    }
}

// Checks the search for the first matching weekday from 21 days back. That day is at most six days
// further on, so the series starts between 21 and 15 days before today.
TEST(SampleDataSet, WeeklySeriesStartTwoToThreeWeeksBack)
{
    const auto cal = london();
    // Seven consecutive days put today on each weekday once. For Wednesday 4 June the search
    // begins on 14 May, giving Monday 19 May (16 days back) and Saturday 17 May (18 days back).
    for (int day = 1; day <= 7; ++day) {
        const Instant now = fixedNow(cal, 12, 0, 0, day);
        const DayDate today = DayDate::containing(now, cal);
        const auto events = eventsOf(SampleDataSet::records(cal, now));
        const DayDate gym = DayDate::containing(events[23].start, cal);
        const DayDate yoga = DayDate::containing(events[24].start, cal);
        EXPECT_EQ(gym.weekday(), Weekday::monday);
        EXPECT_EQ(yoga.weekday(), Weekday::saturday);
        for (DayDate first : {gym, yoga}) {
            // daysTo counts from the series start forward to today, so a start in the future would
            // be negative and fail here.
            EXPECT_GE(first.daysTo(today), 15);
            EXPECT_LE(first.daysTo(today), 21);
        }
        // The stand-up repeats on today's weekday.
        EXPECT_EQ(events[0].recurrenceRule->daysOfTheWeek.at(0).weekday, today.weekday());
    }
}

// Seeds in Tokyo on the last day of a year, so the times must follow the calendar passed in and
// "tomorrow" must roll over into the next year.
TEST(SampleDataSet, OtherZonesKeepWallClockTimes)
{
    const PlatformCalendar tokyo("ja_JP", *PlatformTimeZone::named("Asia/Tokyo"));
    const Instant now = *tokyo.instant(2025, 12, 31, 20, 0, 0);
    const auto events = eventsOf(SampleDataSet::records(tokyo, now));
    // Had the time been fixed in London, 09:30 there in December would read 18:30 in Tokyo.
    EXPECT_EQ(text(events[0].start, tokyo), "2025-12-31 09:30:00");
    EXPECT_EQ(text(events[6].start, tokyo), "2026-01-01 00:00:00");
    EXPECT_EQ(text(events[6].end, tokyo), "2026-01-01 23:59:59");
    EXPECT_EQ(events[0].timeZone, tokyo.timeZone());
}

// Covers the lenient reading of the environment value and, at the end, the strict reading of a raw
// mode name.
TEST(SampleMode, FromEnvironmentValue)
{
    // Mode names match in upper or lower case, and unrecognised text falls back to the full mode.
    // The value is not trimmed, so " empty" with its leading space is unrecognised, and "00" is
    // not taken for "0".
    struct Case {
        const char* value;
        std::optional<SampleMode> mode;
    } cases[] = {
        {nullptr, std::nullopt},
        {"", std::nullopt},
        {"0", std::nullopt},
        {"full", SampleMode::full},
        {"empty", SampleMode::empty},
        {"nocalendars", SampleMode::nocalendars},
        {"DENIED", SampleMode::denied},
        {"NotAsked", SampleMode::notasked},
        {"writeonly", SampleMode::writeonly},
        {"1", SampleMode::full},
        {"yes please", SampleMode::full},
        {" empty", SampleMode::full},
        {"00", SampleMode::full},
    };
    for (const auto& c : cases) {
        // Streaming a null character pointer is undefined, so the unset case prints a substitute
        // text.
        EXPECT_EQ(sampleModeFromEnvironmentValue(c.value), c.mode) << (c.value ? c.value : "(unset)");
    }
    // Turning a mode into its raw name and back must give the same mode, which fails if a new mode
    // is added to one direction alone.
    for (SampleMode mode : allSampleModes)
        EXPECT_EQ(sampleModeFromRawValue(rawValue(mode)), mode);
    // The raw-name lookup is case-sensitive and has no fallback, unlike the environment reading
    // above.
    EXPECT_EQ(sampleModeFromRawValue("Full"), std::nullopt);
}

} // namespace VANTREL_TEST_FILE
} // namespace
