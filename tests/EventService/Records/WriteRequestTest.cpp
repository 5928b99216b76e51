/*
 * Checks the requests that create or edit events and reminders. validate() throws an
 * invalidRequest error with a message for the user, makeRecord() builds a new record, and write()
 * applies a request to an existing one. Writing replaces the fields a request covers, clearing
 * those it leaves unset, and keeps what belongs to the store, such as identity, attendees and
 * completion. Titles are trimmed on the way in. The helpers supply a minimal request that passes
 * validation, which the tests then alter.
 */
#include "EventService/Records/EventServiceError.h"
#include "EventService/Records/EventWriteRequest.h"
#include "EventService/Records/ReminderWriteRequest.h"

#include "CalendarCore/Time/PlatformCalendar.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

using namespace vantrel;

namespace {
namespace VANTREL_TEST_FILE {

RecurrenceRule daily(RecurrenceRule::End end = RecurrenceRule::End::never())
{
    return RecurrenceRule{.frequency = RecurrenceRule::Frequency::daily, .firstWeekday = Weekday::sunday, .end = end};
}

// A rule that ends after zero occurrences, which validation refuses. Combined with another problem
// in one request, it shows which check comes first.
RecurrenceRule invalidRule()
{
    return daily(RecurrenceRule::End::count(0));
}

EventWriteRequest eventRequest()
{
    EventWriteRequest request;
    request.title = "Lunch";
    request.calendarIdentifier = "work";
    request.start = instantFromWholeSeconds(1'700'000'000);
    request.end = instantFromWholeSeconds(1'700'003'600);
    return request;
}

ReminderWriteRequest reminderRequest()
{
    ReminderWriteRequest request;
    request.title = "Pay rent";
    request.calendarIdentifier = "list";
    return request;
}

// The message validate() throws, or "" when it passes.
std::string messageOf(const std::function<void()>& validate)
{
    try {
        validate();
    } catch (const EventServiceError& error) {
        // A different kind of service error would still be caught here, so the kind is checked
        // before the text is returned.
        EXPECT_EQ(error.kind(), EventServiceError::Kind::invalidRequest);
        return error.errorDescription();
    }
    return {};
}

PlatformCalendar newYork()
{
    return PlatformCalendar::gregorian(PlatformTimeZone::named("America/New_York").value());
}

TEST(WriteRequestTest, TrimsUnicodeWhiteSpaceAndLineBreaks)
{
    EXPECT_EQ(trimmedTitle("  Lunch \n"), "Lunch");
    // No-break space, em space, paragraph separator and next line are all trimmed; a trim that
    // knew only ASCII would leave them in place.
    EXPECT_EQ(trimmedTitle("\u00A0\u2003Lunch\u2029\u0085\t"), "Lunch");
    // Only the ends are trimmed; the two spaces inside the title stay.
    EXPECT_EQ(trimmedTitle(" a  b "), "a  b");
    EXPECT_EQ(trimmedTitle(" \n "), "");
    EXPECT_EQ(trimmedTitle("\u200BZero\u200B"), "\u200BZero\u200B"); // not a space separator
    // A byte that is not valid UTF-8 counts as content: the spaces around it go and the byte
    // itself is kept unchanged.
    EXPECT_EQ(trimmedTitle(std::string(" \xFF ")), std::string("\xFF"));
}

TEST(WriteRequestTest, EventValidationMessagesInOrder)
{
    struct Case {
        std::function<void(EventWriteRequest&)> change;
        const char* message;
    };
    // When several things are wrong, only the first is reported: the title comes before the time
    // range, and the time range before the repeat rule. An event that ends exactly when it starts
    // is accepted.
    const Case cases[] = {
        {[](EventWriteRequest&) {}, ""},
        {[](EventWriteRequest& r) { r.title = "  \n"; }, "Give the event a title."},
        {[](EventWriteRequest& r) { r.end = r.start; }, ""},
        {[](EventWriteRequest& r) {
             // One second before the start is enough to be refused. The rule is invalid as well,
             // but the time range is checked first.
             r.end = addingSeconds(r.start, std::int64_t{-1});
             r.recurrence = invalidRule();
         },
         "The event ends before it starts."},
        {[](EventWriteRequest& r) {
             r.title = "";
             r.end = addingSeconds(r.start, std::int64_t{-1});
         },
         "Give the event a title."},
        {[](EventWriteRequest& r) { r.recurrence = invalidRule(); }, "The repeat rule is not valid."},
        {[](EventWriteRequest& r) { r.recurrence = daily(); }, ""},
    };
    for (const auto& c : cases) {
        // A fresh request for each case keeps one case's changes from leaking into the next.
        auto request = eventRequest();
        c.change(request);
        EXPECT_EQ(messageOf([&] { request.validate(); }), c.message);
    }
}

TEST(WriteRequestTest, ReminderValidationMessagesInOrder)
{
    struct Case {
        std::function<void(ReminderWriteRequest&)> change;
        const char* message;
    };
    const Case cases[] = {
        {[](ReminderWriteRequest&) {}, ""},
        {[](ReminderWriteRequest& r) { r.title = "\t"; }, "Give the reminder a title."},
        {[](ReminderWriteRequest& r) {
             // Hours run from 0 to 23 and minutes from 0 to 59. These cases step just outside each
             // end, and 23:59 is the last accepted time.
             r.dueTime = {{24, 0}};
         },
         "The time is not valid."},
        {[](ReminderWriteRequest& r) {
             r.dueTime = {{0, 60}};
         },
         "The time is not valid."},
        {[](ReminderWriteRequest& r) {
             r.dueTime = {{-1, 0}};
         },
         "The time is not valid."},
        {[](ReminderWriteRequest& r) {
             r.dueTime = {{0, -1}};
         },
         "The time is not valid."},
        {[](ReminderWriteRequest& r) {
             r.dueTime = {{23, 59}};
         },
         ""},
        {[](ReminderWriteRequest& r) { r.recurrence = invalidRule(); }, "A repeating reminder needs a day."},
        {[](ReminderWriteRequest& r) {
             // No day is set either, so this request has three problems, and the time is the one
             // reported.
             r.recurrence = invalidRule();
             r.dueTime = {{25, 0}};
         },
         "The time is not valid."},
        {[](ReminderWriteRequest& r) {
             // With a day present, the check for a missing day passes and the invalid rule itself
             // comes to light.
             r.dueDay = DayDate::make(2024, 3, 5);
             r.recurrence = invalidRule();
         },
         "The repeat rule is not valid."},
        {[](ReminderWriteRequest& r) {
             r.dueDay = DayDate::make(2024, 3, 5);
             r.recurrence = daily();
         },
         ""},
    };
    for (const auto& c : cases) {
        auto request = reminderRequest();
        c.change(request);
        EXPECT_EQ(messageOf([&] { request.validate(); }), c.message);
    }
}

TEST(WriteRequestTest, EventRecordFromRequest)
{
    auto request = eventRequest();
    request.title = "  Lunch  ";
    request.timeZoneIdentifier = "Europe/Paris";
    // Empty location and notes are stored as absent, so a record does not have to tell empty text
    // from none.
    request.location = "";
    request.notes = "";
    request.url = "https://example.com";
    request.alertOffset = -900;
    request.recurrence = daily();
    const auto record = request.makeRecord();
    // The identifier stays empty, as a request has none to give.
    EXPECT_EQ(record.identifier, "");
    EXPECT_EQ(record.calendarIdentifier, "work");
    EXPECT_EQ(record.title, "Lunch");
    EXPECT_EQ(record.start, request.start);
    EXPECT_EQ(record.end, request.end);
    EXPECT_FALSE(record.isAllDay);
    ASSERT_TRUE(record.timeZone.has_value());
    EXPECT_EQ(record.timeZone->identifier(), "Europe/Paris");
    EXPECT_FALSE(record.location.has_value());
    EXPECT_FALSE(record.notes.has_value());
    EXPECT_EQ(record.url, "https://example.com");
    // A request carries at most one alert, which becomes the record's only alarm offset.
    EXPECT_EQ(record.alarmOffsets, std::vector<double>{-900});
    EXPECT_EQ(record.recurrenceRule, daily());
    EXPECT_EQ(record.status, EventRecord::Status::none);
    EXPECT_EQ(record.availability, EventRecord::Availability::notSupported);

    request.isAllDay = true;
    // An all-day event takes no zone, even though the request still names Europe/Paris.
    EXPECT_FALSE(request.makeRecord().timeZone.has_value());
    request.isAllDay = false;
    request.timeZoneIdentifier = "Mars/Olympus";
    // An unknown zone name is dropped without an error, leaving the record with no zone.
    EXPECT_FALSE(request.makeRecord().timeZone.has_value());
    request.location = " ";
    // Unlike the title, the location is not trimmed, so a single space counts as text and is kept.
    EXPECT_EQ(request.makeRecord().location, " ");
}

TEST(WriteRequestTest, EventWriteKeepsStoreOwnedFields)
{
    // The stored record has both kinds of fields filled in, so the write shows which survive and
    // which are replaced.
    EventRecord stored;
    stored.identifier = "evt-3";
    stored.alarmOffsets = {-600, -60};
    EventRecord::Attendee guest;
    guest.name = "Vod";
    stored.attendees = {guest};
    stored.organizer = guest;
    stored.occurrenceDate = instantFromWholeSeconds(600);
    stored.isDetached = true;
    stored.status = EventRecord::Status::confirmed;
    stored.availability = EventRecord::Availability::busy;
    stored.location = "Old";
    stored.recurrenceRule = daily();
    stored.lastModified = instantFromWholeSeconds(5);

    // This request sets no alert, location or rule, and a write takes that as removal, not as
    // \"leave alone\": both alarms, the old location and the rule disappear. A caller who edits an
    // event has to carry over the values that should stay.
    eventRequest().write(stored);
    EXPECT_EQ(stored.identifier, "evt-3");
    EXPECT_TRUE(stored.alarmOffsets.empty());
    EXPECT_EQ(stored.attendees.size(), 1u);
    EXPECT_TRUE(stored.organizer.has_value());
    EXPECT_EQ(stored.occurrenceDate, instantFromWholeSeconds(600));
    EXPECT_TRUE(stored.isDetached);
    EXPECT_EQ(stored.status, EventRecord::Status::confirmed);
    EXPECT_EQ(stored.availability, EventRecord::Availability::busy);
    EXPECT_FALSE(stored.location.has_value());
    EXPECT_FALSE(stored.recurrenceRule.has_value());
    EXPECT_EQ(stored.lastModified, instantFromWholeSeconds(5));
}

TEST(WriteRequestTest, ReminderDueDayWithoutTime)
{
    auto request = reminderRequest();
    request.dueDay = DayDate::make(2024, 3, 5);
    request.alertOffset = -900;
    const auto calendar = newYork();
    const auto record = request.makeRecord(calendar);
    ASSERT_TRUE(record.dueDate.has_value());
    // The calendar and its zone are stored with the date, so the components can be read later
    // without knowing who wrote them.
    EXPECT_EQ(record.dueDate->calendar, calendar);
    EXPECT_EQ(record.dueDate->timeZone->identifier(), "America/New_York");
    EXPECT_EQ(record.dueDate->year, 2024);
    EXPECT_EQ(record.dueDate->month, 3);
    EXPECT_EQ(record.dueDate->day, 5);
    // The time parts stay unset instead of becoming zero, which keeps a whole-day reminder
    // distinct from one due at midnight.
    EXPECT_FALSE(record.dueDate->hour.has_value());
    EXPECT_FALSE(record.dueDate->minute.has_value());
    EXPECT_FALSE(record.dueDate->second.has_value());
    EXPECT_EQ(record.startDate, record.dueDate);
    // The alert of -900 is dropped, since without a time of day there is nothing for it to count
    // back from.
    EXPECT_TRUE(record.alarmOffsets.empty());
    EXPECT_FALSE(record.isCompleted);
    EXPECT_EQ(record.priority, 0);
}

TEST(WriteRequestTest, ReminderDueDayWithTimeAndAlert)
{
    auto request = reminderRequest();
    request.dueDay = DayDate::make(2024, 3, 5);
    request.dueTime = ReminderWriteRequest::DueTime{9, 30};
    request.alertOffset = -900;
    request.recurrence = daily();
    request.priority = 5;
    const auto record = request.makeRecord(newYork());
    EXPECT_EQ(record.dueDate->hour, 9);
    EXPECT_EQ(record.dueDate->minute, 30);
    // With both a day and a time set, the same alert is kept.
    EXPECT_EQ(record.alarmOffsets, std::vector<double>{-900});
    EXPECT_EQ(record.recurrenceRule, daily());
    EXPECT_EQ(record.priority, 5);
}

TEST(WriteRequestTest, ReminderTimeWithoutDayKeepsNoDatesRuleOrAlarm)
{
    auto request = reminderRequest();
    request.dueTime = ReminderWriteRequest::DueTime{9, 30};
    request.alertOffset = -900;
    // A time without a day passes validation; makeRecord() then leaves out the dates and the alarm
    // instead of refusing the request.
    EXPECT_EQ(messageOf([&] { request.validate(); }), "");
    const auto record = request.makeRecord(newYork());
    EXPECT_FALSE(record.dueDate.has_value());
    EXPECT_FALSE(record.startDate.has_value());
    EXPECT_FALSE(record.recurrenceRule.has_value());
    // Without a due day there is no due time for the alarm to be relative to.
    EXPECT_TRUE(record.alarmOffsets.empty());
}

TEST(WriteRequestTest, ReminderWriteKeepsCompletionAndIdentity)
{
    ReminderRecord stored;
    stored.identifier = "rem-4";
    stored.isCompleted = true;
    stored.completionDate = instantFromWholeSeconds(100);
    stored.notes = "old";
    stored.alarmOffsets = {-60};
    auto request = reminderRequest();
    request.notes = "";
    // Completion is not part of a request, so editing a finished reminder does not reopen it. The
    // empty notes clear the old text, and the missing alert clears the old alarm.
    request.write(stored, newYork());
    EXPECT_EQ(stored.identifier, "rem-4");
    EXPECT_TRUE(stored.isCompleted);
    EXPECT_EQ(stored.completionDate, instantFromWholeSeconds(100));
    EXPECT_FALSE(stored.notes.has_value());
    EXPECT_TRUE(stored.alarmOffsets.empty());
}

TEST(WriteRequestTest, EqualityIsMemberwise)
{
    auto a = reminderRequest();
    auto b = reminderRequest();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // Empty notes and no notes lead to the same stored record, but the requests themselves are
    // compared field by field and differ.
    b.notes = "";
    EXPECT_NE(a, b);
    auto e = eventRequest();
    auto f = eventRequest();
    EXPECT_EQ(e.hash(), f.hash());
    // An alert offset of zero is a real alert, not the absence of one, so it makes the requests
    // unequal.
    f.alertOffset = 0;
    EXPECT_NE(e, f);
}

TEST(WriteRequestTest, TrimmingRandomBytesIsASubstringAndIdempotent)
{
    std::mt19937 random(7);
    // The last two pieces are broken UTF-8: a byte that never occurs in it, and the first two
    // bytes of a three-byte character such as U+2029, which must not be taken for the whole
    // separator.
    const std::string pieces[] = {" ", "\t", "\n", "\u00A0", "\u2029", "\u0085", "a", "\u00E9", "\xFF", "\xE2\x80"};
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        const int count = static_cast<int>(random() % 10);
        for (int j = 0; j < count; ++j)
            text += pieces[random() % std::size(pieces)];
        const auto trimmed = trimmedTitle(text);
        // Trimming may only cut from the ends, so the result must appear in the input unbroken.
        // Text made only of white space trims to nothing, and find() locates an empty string at
        // position 0.
        ASSERT_NE(text.find(trimmed), std::string::npos) << text;
        // A second pass must find nothing more to remove; otherwise a title would change each time
        // it is saved again.
        ASSERT_EQ(trimmedTitle(trimmed), trimmed) << text;
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
