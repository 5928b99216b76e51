// What a saved draft may hold, the write request must accept: a zero-length
// event typed in quick entry passes both the draft's checks and the
// request's validation, and an end before the start fails both.

#include "CalendarCore/Drafts/EventDraft.h"
#include "CalendarCore/Drafts/ReminderDraft.h"
#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/QuickEntry/QuickEntryParser.h"
#include "EventService/Records/EventServiceError.h"
#include "EventService/Records/EventWriteRequest.h"
#include "EventService/Records/ReminderWriteRequest.h"
#include "support/TestDates.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {
namespace VANTREL_TEST_FILE {

using testsupport::day;

// Builds a request with "cal" as the default calendar, so value() finds one even when the draft
// names none.
EventWriteRequest requestFrom(const EventDraft& draft, const PlatformCalendar& calendar)
{
    return EventWriteRequest::fromDraft(draft, std::string("cal"), calendar).value();
}

// Follows one typed line through the parser, the draft and the request, because a zero-length
// event could be turned down at any of these steps.
TEST(DraftWriteAgreementTest, ZeroLengthEventsPassBothChecks)
{
    const PlatformCalendar calendar("en_GB", *PlatformTimeZone::named("Europe/London"), "gregorian");
    const QuickEntryParser parser(calendar, {3600, 300, std::nullopt});
    const auto parsed = parser.parse("Sleep 11pm for 0h", *calendar.instant(2024, 3, 20, 10, 20));
    ASSERT_TRUE(parsed);
    // The premise of the test: "for 0h" must give an end equal to the start, or the checks below
    // would pass on an ordinary event.
    ASSERT_EQ(parsed->start, parsed->end);

    const EventDraft::Defaults defaults(60, -600.0, 32400.0);
    // Normalising must not stretch the event either; the draft that is checked is the one the
    // request is made from.
    const EventDraft draft = EventDraft::fromParsed(*parsed, std::nullopt, calendar, defaults).normalised(calendar);
    EXPECT_TRUE(draft.isValid(calendar));
    EXPECT_NO_THROW(requestFrom(draft, calendar).validate());
}

// The start is 3,600 seconds after the end, so the event runs backwards by one hour.
TEST(DraftWriteAgreementTest, AnEndBeforeTheStartFailsBothChecks)
{
    const PlatformCalendar calendar = PlatformCalendar::gregorian();
    EventDraft draft;
    draft.title = "Backwards";
    draft.start = instantFromWholeSeconds(1'700'003'600);
    draft.end = instantFromWholeSeconds(1'700'000'000);
    // Compares the whole list, so the draft must report this issue and no other.
    EXPECT_EQ(draft.issues(calendar), std::vector<EventDraft::Issue>{EventDraft::Issue::endBeforeStart});
    try {
        // Normalising and copying must leave the wrong order in place, so that validate() is what
        // rejects it.
        requestFrom(draft.normalised(calendar), calendar).validate();
        FAIL() << "validation passed";
    } catch (const EventServiceError& error) {
        EXPECT_EQ(error.errorDescription(), "The event ends before it starts.");
    }
}

// An all-day event ends at the start of the day after its last day in a
// draft and at the last second of its last day in a request and a record;
// both name the same days, and each form converts back to the other.
TEST(DraftWriteAgreementTest, AllDayEndsNameTheSameLastDayInBothForms)
{
    const PlatformCalendar calendar("en_GB", *PlatformTimeZone::named("Europe/London"), "gregorian");
    // The parameter named day hides testsupport::day inside this lambda.
    const auto midnight = [&](int month, int day) { return *calendar.instant(2024, month, day, 0, 0, 0); };
    // The last two rows cross a London clock change. 30 March to 1 April contains a 23-hour day
    // and spans 47 hours; 26 to 28 October contains a 25-hour day and spans 49. Code that counts
    // days in steps of 24 hours would fail on them.
    const struct {
        const char* name;
        Instant start;
        Instant end; // exclusive, as the draft holds it
    } cases[] = {
        {"one day", midnight(3, 5), midnight(3, 6)},
        {"three days", midnight(3, 5), midnight(3, 8)},
        {"over the spring change", midnight(3, 30), midnight(4, 1)},
        {"over the autumn change", midnight(10, 26), midnight(10, 28)},
    };
    for (const auto& c : cases) {
        EventDraft draft;
        draft.title = "Away";
        draft.isAllDay = true;
        draft.start = c.start;
        draft.end = c.end;
        const EventWriteRequest request = requestFrom(draft, calendar);
        // For the three-day row the draft ends at midnight on 8 March and the request at 23:59:59
        // on 7 March.
        EXPECT_EQ(request.end, addingSeconds(c.end, -1.0)) << c.name;
        EXPECT_EQ(request.end, EventDraft::endInsideLastDay(c.start, c.end, calendar)) << c.name;
        // Both ends must cover the same days, although one lies on the midnight after the last day
        // and the other inside it.
        EXPECT_EQ(DayItem::coveredDays(request.start, request.end, calendar),
                  DayItem::coveredDays(draft.start, draft.end, calendar))
            << c.name;
        const EventDraft::TimeRange back{c.start, c.end};
        EXPECT_EQ(EventDraft::allDaySpan(request.start, request.end, calendar), back) << c.name << ": from a record";
        // allDaySpan accepts either form: an end already on a midnight comes back unchanged, with
        // no extra day added.
        EXPECT_EQ(EventDraft::allDaySpan(c.start, c.end, calendar), back) << c.name << ": from the store's form";
        // Converting a second time changes nothing, so an end that is already inside the last day
        // does not lose another second.
        EXPECT_EQ(EventDraft::endInsideLastDay(c.start, request.end, calendar), request.end) << c.name;
    }
    // Moving this end back by a second would put it before the start.
    EXPECT_EQ(EventDraft::endInsideLastDay(midnight(3, 5), midnight(3, 5), calendar), midnight(3, 5))
        << "an end at the start stays";
    // In the other direction an empty span grows to one whole day, 5 to 6 March.
    EXPECT_EQ(EventDraft::allDaySpan(midnight(3, 5), midnight(3, 5), calendar),
              (EventDraft::TimeRange{midnight(3, 5), midnight(3, 6)}))
        << "an empty span covers its first day";
    // The same midnights as the one-day case but without isAllDay, so the end must stay at
    // midnight.
    EventDraft timed;
    timed.title = "Call";
    timed.start = midnight(3, 5);
    timed.end = midnight(3, 6);
    EXPECT_EQ(requestFrom(timed, calendar).end, timed.end) << "a timed end is taken unchanged";
}

// The calendar named in the draft wins over the default passed in, and the default is used when
// the draft names none.
TEST(DraftWriteAgreementTest, TheDraftsCalendarElseTheDefaultElseNone)
{
    const PlatformCalendar calendar = PlatformCalendar::gregorian();
    EventDraft draft;
    draft.title = "Lunch";
    EXPECT_EQ(EventWriteRequest::fromDraft(draft, std::string("default"), calendar)->calendarIdentifier, "default");
    // With neither calendar fromDraft returns an empty optional, so callers must check the result
    // before using it.
    EXPECT_FALSE(EventWriteRequest::fromDraft(draft, std::nullopt, calendar));
    draft.calendarIdentifier = "own";
    EXPECT_EQ(EventWriteRequest::fromDraft(draft, std::string("default"), calendar)->calendarIdentifier, "own");
    EXPECT_EQ(EventWriteRequest::fromDraft(draft, std::nullopt, calendar)->calendarIdentifier, "own");
}

// The request repeats the draft as typed, spaces included. A reminder request differs: it trims
// its title and drops blank notes.
TEST(DraftWriteAgreementTest, EveryFieldIsCopiedAsTheDraftHoldsIt)
{
    const PlatformCalendar calendar("en_GB", *PlatformTimeZone::named("Europe/London"), "gregorian");
    EventDraft draft;
    draft.title = "  Review  ";
    draft.calendarIdentifier = "work";
    draft.start = *calendar.instant(2024, 3, 20, 10, 0);
    draft.end = *calendar.instant(2024, 3, 20, 11, 0);
    // Differs from the calendar's London zone, so the check shows that the zone comes from the
    // draft. The start and end are instants and do not shift with it.
    draft.timeZoneIdentifier = "Europe/Paris";
    draft.alertOffset = -600.0;
    // Empty here, and a lone space in the notes below, so a copy that trimmed or dropped blank
    // text would be noticed.
    draft.location = "";
    draft.url = "https://example.com/r";
    draft.notes = " ";
    const EventWriteRequest request = EventWriteRequest::fromDraft(draft, std::nullopt, calendar).value();
    EXPECT_EQ(request.title, "  Review  "); // trimmed when written, not here
    EXPECT_EQ(request.start, draft.start);
    EXPECT_EQ(request.end, draft.end); // a timed end is never moved
    EXPECT_FALSE(request.isAllDay);
    EXPECT_EQ(request.timeZoneIdentifier, draft.timeZoneIdentifier);
    EXPECT_EQ(request.alertOffset, draft.alertOffset);
    EXPECT_EQ(request.location, draft.location);
    EXPECT_EQ(request.url, draft.url);
    EXPECT_EQ(request.notes, draft.notes);
    EXPECT_EQ(request.recurrence, draft.recurrence);
    // The draft has no identity for a new item, so none may be made up on the way to the record.
    EXPECT_FALSE(request.newItemIdentity);
    EXPECT_FALSE(request.makeRecord().newItemIdentity);
}

// Traces the identity from the draft to the request and on to the record, for events and for
// reminders. It belongs to creation alone: makeRecord() carries it, write() on a stored record
// does not.
TEST(DraftWriteAgreementTest, ANewItemsIdentityReachesTheRecordItIsCreatedFrom)
{
    const PlatformCalendar calendar("en_GB", *PlatformTimeZone::named("Europe/London"), "gregorian");
    EventDraft event;
    event.title = "Review";
    event.start = *calendar.instant(2024, 3, 20, 10, 0);
    event.end = *calendar.instant(2024, 3, 20, 11, 0);
    event.newItemIdentity = "4f3e2d1c-0b9a-4877-a665-544332211000";
    const EventWriteRequest request = EventWriteRequest::fromDraft(event, std::string("work"), calendar).value();
    EXPECT_EQ(request.newItemIdentity, event.newItemIdentity);
    EXPECT_EQ(request.makeRecord().newItemIdentity, event.newItemIdentity);
    // Changing a stored event leaves the record as it is.
    EventRecord stored = request.makeRecord();
    stored.identifier = "evt-3";
    // Cleared first, so an identity found after write() could have come from nowhere but the
    // request, which still holds one.
    stored.newItemIdentity.reset();
    request.write(stored);
    EXPECT_FALSE(stored.newItemIdentity);

    ReminderDraft reminder;
    reminder.title = "Call Ana";
    reminder.newItemIdentity = "8a7b6c5d-4e3f-4012-9345-6789abcdef01";
    const ReminderWriteRequest reminderRequest = ReminderWriteRequest::fromDraft(reminder, "errands");
    EXPECT_EQ(reminderRequest.newItemIdentity, reminder.newItemIdentity);
    EXPECT_EQ(reminderRequest.makeRecord(calendar).newItemIdentity, reminder.newItemIdentity);
}

TEST(DraftWriteAgreementTest, AReminderTimeTheClocksSkipIsWrittenAsTheTimeItComesTo)
{
    // What the draft shows for the time is what the record holds, so every
    // reader of the store finds it there: a time in the hour the clocks skip
    // moves forward by the gap, one in the hour they repeat stays.
    struct Row {
        // The zone, date and time as entered, followed by the wall-clock time the record must
        // hold.
        const char* zone;
        int year, month, day, hour, minute;
        int writtenHour, writtenMinute;
    };
    // Berlin skips 02:00 to 03:00, so 02:30 becomes 03:30. Lord Howe skips half an hour, so 02:15
    // becomes 02:45 and a fixed one-hour shift would fail. New York's 02:00 is the first skipped
    // minute. Berlin's 02:30 in October occurs twice and stays, as do 01:59 and 03:00 on either
    // side of the gap.
    const Row rows[] = {
        {"Europe/Berlin", 2027, 3, 28, 2, 30, 3, 30},  {"Australia/Lord_Howe", 2027, 10, 3, 2, 15, 2, 45},
        {"America/New_York", 2024, 3, 10, 2, 0, 3, 0}, {"Europe/Berlin", 2027, 10, 31, 2, 30, 2, 30},
        {"Europe/Berlin", 2027, 3, 28, 1, 59, 1, 59},  {"Europe/Berlin", 2027, 3, 28, 3, 0, 3, 0},
    };
    for (const Row& row : rows) {
        const PlatformCalendar calendar("en_US", *PlatformTimeZone::named(row.zone));
        ReminderDraft draft;
        draft.title = "Pay Vod";
        draft.dueDay = day(row.year, row.month, row.day);
        draft.dueTime = ReminderDraft::TimeOfDay{row.hour, row.minute};
        const ReminderRecord record = ReminderWriteRequest::fromDraft(draft, "errands").makeRecord(calendar);
        ASSERT_TRUE(record.dueDate);
        // A shift forward stays within the day in all of these rows.
        EXPECT_EQ(record.dueDate->day, row.day) << row.zone;
        EXPECT_EQ(record.dueDate->hour, row.writtenHour) << row.zone << " " << row.hour << ":" << row.minute;
        EXPECT_EQ(record.dueDate->minute, row.writtenMinute) << row.zone << " " << row.hour << ":" << row.minute;
        EXPECT_EQ(record.startDate, record.dueDate);
        // Shown, stored and read back alike.
        EXPECT_EQ(record.dueInstant(calendar), draft.dueDate(calendar)) << row.zone;
        // Reads the draft's due instant back as wall-clock parts, which is the time a user sees.
        const auto shown = calendar.components(*draft.dueDate(calendar));
        ASSERT_TRUE(shown);
        // Packs hour and minute into one number, so 03:30 compares as 330 and a single check
        // covers both.
        EXPECT_EQ(shown->hour * 100 + shown->minute, row.writtenHour * 100 + row.writtenMinute) << row.zone;
    }
}

// Covers the single step in which an event request changes what the draft holds: the end of an
// all-day event that lies on a midnight.
TEST(DraftWriteAgreementTest, AnAllDayEndOnAStartOfDayMovesIntoTheLastDay)
{
    const PlatformCalendar calendar("en_GB", *PlatformTimeZone::named("Europe/London"), "gregorian");
    const Instant march20 = *calendar.instant(2024, 3, 20, 0, 0);
    const Instant march22 = *calendar.instant(2024, 3, 22, 0, 0);
    struct Row {
        const char* name;
        Instant start;
        Instant end;
        bool isAllDay;
        Instant expectedEnd;
    };
    // The first row moves the end from midnight on the 22nd to 23:59:59 on the 21st, and the
    // second is already there. The third stays because a second less would precede the start, and
    // the fourth because a timed event may end at midnight.
    const Row rows[] = {
        {"two days, end at the next midnight", march20, march22, true, addingSeconds(march22, -1.0)},
        {"end inside the last day", march20, addingSeconds(march22, -1.0), true, addingSeconds(march22, -1.0)},
        {"end equal to the start", march20, march20, true, march20},
        {"timed, end at midnight", addingSeconds(march20, 3600.0), march22, false, march22},
    };
    for (const Row& row : rows) {
        EventDraft draft;
        draft.title = "Trip";
        draft.start = row.start;
        draft.end = row.end;
        draft.isAllDay = row.isAllDay;
        const EventWriteRequest request = EventWriteRequest::fromDraft(draft, std::string("cal"), calendar).value();
        EXPECT_EQ(request.end, row.expectedEnd) << row.name;
        EXPECT_EQ(request.start, row.start) << row.name;
    }
}

// Unlike an event request, a reminder request is built from cleaned-up text: the title is trimmed
// and notes of nothing but spaces become none.
TEST(DraftWriteAgreementTest, AReminderDraftSavesNormalisedIntoTheChosenList)
{
    ReminderDraft draft;
    draft.title = "  Call Ana \n";
    // The list passed to fromDraft wins over the draft's own. For events it is the other way
    // round, where the draft's calendar comes before the default.
    draft.listIdentifier = "ignored";
    draft.dueDay = day(2024, 3, 5);
    draft.dueTime = ReminderDraft::TimeOfDay{9, 30};
    draft.notes = "  ";
    const ReminderWriteRequest request = ReminderWriteRequest::fromDraft(draft, "errands");
    EXPECT_EQ(request.title, "Call Ana");
    EXPECT_EQ(request.calendarIdentifier, "errands");
    EXPECT_EQ(request.dueDay, draft.dueDay);
    EXPECT_EQ(request.dueTime, (ReminderWriteRequest::DueTime{9, 30}));
    EXPECT_FALSE(request.notes);
    EXPECT_FALSE(request.recurrence);
    EXPECT_FALSE(request.alertOffset);
    EXPECT_FALSE(request.url);
    EXPECT_EQ(request.priority, 0);
    // The draft is valid as typed, so the spaces around its title are no error in either check.
    EXPECT_TRUE(draft.isValid());
    EXPECT_NO_THROW(request.validate());

    // A time without a day is dropped, as the draft drops it.
    draft.dueDay.reset();
    EXPECT_FALSE(ReminderWriteRequest::fromDraft(draft, "errands").dueTime);
}

TEST(DraftWriteAgreementTest, AReminderDraftWithAnInvalidTimeFailsBothChecks)
{
    ReminderDraft draft;
    draft.title = "Late";
    draft.listIdentifier = "errands";
    draft.dueDay = day(2024, 3, 5);
    // 24:00 is the first hour past the valid range of 0 to 23. It must be reported, not carried
    // over to midnight of the next day.
    draft.dueTime = ReminderDraft::TimeOfDay{24, 0};
    EXPECT_FALSE(draft.isValid());
    try {
        // The draft's day is set, so the time is not dropped as in the test above and reaches
        // validate().
        ReminderWriteRequest::fromDraft(draft, "errands").validate();
        FAIL() << "validation passed";
    } catch (const EventServiceError& error) {
        EXPECT_EQ(error.errorDescription(), "The time is not valid.");
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
