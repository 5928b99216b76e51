/*
 * Checks how stored events and reminders are turned into the items shown on each day. An event
 * gives one item per day it touches, cut to a range when one is passed, and a reminder gives its
 * due day plus later repeats inside the range. The projection gets all it needs as arguments
 * (record, calendar map, calendar, link detector), so the tests need neither a store nor a
 * service. The last test compares the overload that takes day boundaries worked out beforehand
 * with the plain one on thousands of random events.
 */
#include "EventService/Service/EventProjection.h"
#include "support/ReminderDueDates.h"
#include "support/TestDates.h"
#include "support/UtcTime.h"

#include <gtest/gtest.h>

#include <random>

using namespace vantrel;

namespace {
namespace VANTREL_TEST_FILE {

using testsupport::at;
using testsupport::day;
using testsupport::dueOn;
using testsupport::utc;
using testsupport::withCalendar;
using testsupport::withTime;

// Built on first use and then shared by the tests, which just read from it, so the detector is set
// up once and not for each projection.
const MeetingLinkDetector& detector()
{
    static const MeetingLinkDetector value;
    return value;
}

// One event calendar and one reminder list. Any other identifier, such as "gone" below, stands for
// a calendar that is missing from the map.
EventProjection::CalendarsByID calendars()
{
    return {{"work", CalendarInfo{"work", "Work", RGBAColor::make(1, 0, 0), "Local", CalendarInfo::SourceKind::local,
                                  true, false}},
            {"list", CalendarInfo{"list", "Errands", RGBAColor::make(0, 1, 0), "Local", CalendarInfo::SourceKind::local,
                                  true, true}}};
}

// The first argument is the identifier and the title is always "Meeting", because these tests tell
// items apart by their source identifier.
EventRecord event(std::string identifier, Instant start, Instant end, std::string calendarID = "work")
{
    EventRecord record;
    record.identifier = std::move(identifier);
    record.calendarIdentifier = std::move(calendarID);
    record.title = "Meeting";
    record.start = start;
    record.end = end;
    return record;
}

// Sets no end and no interval, so the defaults apply and a record due on a Monday comes back on
// each Monday after it.
RecurrenceRule weekly()
{
    return RecurrenceRule{.frequency = RecurrenceRule::Frequency::weekly, .firstWeekday = Weekday::sunday};
}

// Without an hour the due date names a day alone and the minute is ignored. With an hour and no
// minute the reminder is due on the hour.
ReminderRecord reminder(std::optional<int> hour, std::optional<int> minute = std::nullopt)
{
    ReminderRecord r;
    r.identifier = "rem-1";
    r.calendarIdentifier = "list";
    r.title = "Water plants";
    const CalendarDateComponents due = withCalendar(dueOn(2026, 3, 2), utc()); // a Monday
    r.dueDate = hour ? withTime(due, *hour, minute.value_or(0)) : due;
    return r;
}

// The event begins and ends on one day, so the item both starts and ends today and does not span
// the day. With no attendees on the record the participation status stays unknown.
TEST(EventProjectionTest, OneOffEventFillsEveryField)
{
    auto record = event("E1", at(2026, 3, 2, 10), at(2026, 3, 2, 11));
    record.location = "Room 4";
    record.notes = "agenda";
    const auto items = EventProjection::items(record, calendars(), utc(), detector());
    ASSERT_EQ(items.size(), 1u);
    const DayItem& item = items[0];
    EXPECT_EQ(item.sourceIdentifier, "E1");
    EXPECT_EQ(item.title, "Meeting");
    EXPECT_EQ(item.calendarTitle, "Work");
    EXPECT_EQ(item.calendarColor, RGBAColor::make(1, 0, 0));
    EXPECT_EQ(item.day, day(2026, 3, 2));
    EXPECT_TRUE(item.startsToday);
    EXPECT_TRUE(item.endsToday);
    EXPECT_FALSE(item.spansDay);
    EXPECT_FALSE(item.isReminder);
    EXPECT_EQ(item.location, std::optional<std::string>("Room 4"));
    EXPECT_EQ(item.notes, std::optional<std::string>("agenda"));
    EXPECT_EQ(item.participationStatus, DayItem::ParticipationStatus::unknown);
    EXPECT_TRUE(item.mergedCalendarColors.empty());
}

TEST(EventProjectionTest, OccurrenceIdentifiersCarryTheOccurrenceDate)
{
    auto record = event("S1", at(2026, 3, 9, 10), at(2026, 3, 9, 11));
    record.recurrenceRule = weekly();
    // The occurrence belongs to 09:00 in its series but starts at 10:00, as if it had been moved.
    // Its identifier must carry 09:00, so that it still leads to the same occurrence after the
    // move.
    record.occurrenceDate = at(2026, 3, 9, 9);
    EXPECT_EQ(EventProjection::items(record, calendars(), utc(), detector())[0].sourceIdentifier,
              ItemKey("S1", at(2026, 3, 9, 9)).string());
    // Without an occurrence date the start takes its place, written as whole seconds since 1970
    // after an "@".
    record.occurrenceDate.reset();
    EXPECT_EQ(EventProjection::items(record, calendars(), utc(), detector())[0].sourceIdentifier,
              "S1@" + std::to_string(wholeSecondsSince1970(at(2026, 3, 9, 10))));
}

TEST(EventProjectionTest, OvernightEventSplitsAndRangeClips)
{
    // From 22:00 to 02:00 touches two days. The first item does not end on its day and the second
    // does not start on its day, which lets a view write "onwards" and "until".
    const auto record = event("E2", at(2026, 3, 2, 22), at(2026, 3, 3, 2));
    const auto items = EventProjection::items(record, calendars(), utc(), detector());
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].day, day(2026, 3, 2));
    EXPECT_FALSE(items[0].endsToday);
    EXPECT_EQ(items[1].day, day(2026, 3, 3));
    EXPECT_FALSE(items[1].startsToday);

    // Runs for almost a thousand years, yet the range leaves 5 March as the one item. The event
    // covers that day from midnight to midnight, so the item is marked as spanning it.
    const auto huge = event("E3", at(2026, 3, 2, 22), at(3000, 1, 1, 0));
    const auto clipped =
        EventProjection::items(huge, calendars(), utc(), detector(), DayRange::single(day(2026, 3, 5)));
    ASSERT_EQ(clipped.size(), 1u);
    EXPECT_TRUE(clipped[0].spansDay);
}

// An event whose calendar is not in the map is kept, with an empty calendar title and the neutral
// colour, and is not dropped.
TEST(EventProjectionTest, UnknownCalendarGivesEmptyTitleAndNeutralColour)
{
    const auto items = EventProjection::items(event("E1", at(2026, 3, 2, 10), at(2026, 3, 2, 11), "gone"), calendars(),
                                              utc(), detector());
    EXPECT_EQ(items[0].calendarTitle, "");
    EXPECT_EQ(items[0].calendarColor, RGBAColor::neutral);
}

// Both texts hold a link that the detector knows, and the one in the location is taken. The
// declined event still gives an item: the projection notes the status and leaves hiding such
// events to its callers.
TEST(EventProjectionTest, LocationLinkWinsOverNotesAndStatusComesFromCurrentUser)
{
    auto record = event("E1", at(2026, 3, 2, 10), at(2026, 3, 2, 11));
    record.location = "https://zoom.us/j/123456789";
    record.notes = "or https://meet.google.com/abc-defg-hij";
    EventRecord::Attendee me;
    me.isCurrentUser = true;
    me.status = DayItem::ParticipationStatus::declined;
    record.attendees.push_back(me);
    const auto item = EventProjection::items(record, calendars(), utc(), detector())[0];
    ASSERT_TRUE(item.meetingLink);
    EXPECT_EQ(item.meetingLink->source, MeetingLink::Source::location);
    EXPECT_EQ(item.meetingLink->providerID, "zoom");
    EXPECT_EQ(item.participationStatus, DayItem::ParticipationStatus::declined);
}

// A reminder due on a day without a time becomes an all-day item of no length: start and end are
// both the midnight that opens the due day.
TEST(EventProjectionTest, ReminderWithoutTimeIsAllDayAtStartOfDueDay)
{
    const auto items = EventProjection::items(reminder(std::nullopt), calendars(), utc(),
                                              DayRange::single(day(2026, 3, 2)), detector());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].isAllDay);
    EXPECT_TRUE(items[0].isReminder);
    EXPECT_EQ(items[0].start, at(2026, 3, 2));
    EXPECT_EQ(items[0].end, at(2026, 3, 2));
    EXPECT_EQ(items[0].calendarTitle, "Errands");
    EXPECT_EQ(items[0].sourceIdentifier, "rem-1");
}

TEST(EventProjectionTest, RepeatingReminderAddsLaterOccurrencesInRange)
{
    auto r = reminder(9, 30);
    r.recurrenceRule = weekly();
    // The range includes both its ends, so it holds the Mondays 2, 9 and 16 March and gives three
    // items. The first is the stored reminder under its plain identifier; the later two are future
    // occurrences whose identifiers carry their own date.
    const auto range = DayRange::spanning(day(2026, 3, 2), day(2026, 3, 16));
    auto items = EventProjection::items(r, calendars(), utc(), range, detector());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FALSE(items[0].isFutureOccurrence);
    EXPECT_EQ(items[0].sourceIdentifier, "rem-1");
    EXPECT_EQ(items[1].start, at(2026, 3, 9, 9, 30));
    EXPECT_TRUE(items[1].isFutureOccurrence);
    EXPECT_EQ(items[1].sourceIdentifier, ItemKey("rem-1", at(2026, 3, 9, 9, 30)).string());
    EXPECT_EQ(items[2].day, day(2026, 3, 16));

    // A completed reminder gives its own item alone, with no later occurrences, although the rule
    // is still on the record.
    r.isCompleted = true;
    items = EventProjection::items(r, calendars(), utc(), range, detector());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].isCompleted);

    // Overdue: the due day is shown, plus occurrences inside the range only.
    r.isCompleted = false;
    // The due day, 2 March, lies before the range and is returned all the same, followed by the
    // 16th and the 23rd. The 9th is left out, being neither the due day nor inside the range.
    items = EventProjection::items(r, calendars(), utc(), DayRange::spanning(day(2026, 3, 15), day(2026, 3, 24)),
                                   detector());
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].day, day(2026, 3, 2));
    EXPECT_EQ(items[1].day, day(2026, 3, 16));
    EXPECT_EQ(items[2].day, day(2026, 3, 23));
}

// A reminder whose due date is missing or cannot be turned into a day is skipped quietly, so one
// bad record does not stop the others from being shown.
TEST(EventProjectionTest, UnusableDueDatesGiveNoItem)
{
    auto r = reminder(std::nullopt);
    r.dueDate.reset();
    const auto range = DayRange::single(day(2026, 3, 2));
    EXPECT_TRUE(EventProjection::items(r, calendars(), utc(), range, detector()).empty());
    struct Case {
        std::optional<std::int64_t> year, month, day;
    };
    // In turn: a day that April does not have, a year too far back to be accepted, a missing year
    // and a missing month.
    for (const Case& c : {Case{2026, 4, 31}, Case{1200, 1, 1}, Case{std::nullopt, 1, 1}, Case{2026, std::nullopt, 1}}) {
        r = reminder(std::nullopt);
        r.dueDate->year = c.year;
        r.dueDate->month = c.month;
        r.dueDate->day = c.day;
        EXPECT_TRUE(EventProjection::items(r, calendars(), utc(), range, detector()).empty());
    }
}

TEST(EventProjectionTest, DayBoundariesGiveTheSameItemsAsTheCalendar)
{
    // Seeded random events around both daylight-saving changes of a year,
    // some at midnights, some running past the range.
    const PlatformCalendar berlin("en_US", PlatformTimeZone::named("Europe/Berlin").value());
    // The range contains 29 March 2026, when Berlin's clocks go forward, so one of its days is 23
    // hours long. Boundaries worked out by adding 24 hours at a time would be wrong from there on.
    const DayRange range = DayRange::spanning(day(2026, 3, 20), day(2026, 4, 5));
    // Worked out once for this range and calendar and then used for all the events. It has to be
    // passed together with the same range and calendar it was made from.
    const EventProjection::DayBoundaries boundaries(range, berlin);
    std::mt19937 random(42);
    // Two days ahead of the range. Starts are spread over 22 days from here, so some events begin
    // before the range, some inside it and some after its last day.
    const Instant base = berlin.instant(2026, 3, 18).value();
    for (int i = 0; i < 3000; ++i) {
        EventRecord record = event("R" + std::to_string(i), base, base);
        const std::int64_t startHours = static_cast<std::int64_t>(random() % (24 * 22));
        // About one start in three falls on a whole hour, which brings in events that begin
        // exactly at midnight, where a day boundary is easiest to get wrong by one.
        record.start = addingSeconds(base, startHours * 3600 + (random() % 3 == 0 ? 0 : std::int64_t(random() % 3600)));
        record.end = addingSeconds(record.start, static_cast<std::int64_t>(random() % (3 * 24 * 3600)));
        // About one event in five is made all-day and moved to local midnights. The end is found
        // by adding 1 to 3 calendar days and then taking the start of that day, so it stays at
        // midnight across the clock change.
        if (random() % 5 == 0) {
            record.isAllDay = true;
            record.start = DayDate::containing(record.start, berlin).startOfDay(berlin);
            record.end = DayDate::containing(record.start, berlin)
                             .addingDays(1 + static_cast<std::int64_t>(random() % 3))
                             .startOfDay(berlin);
        }
        // Compares whole item lists, so a difference in number, order or any compared field fails.
        // The seed is fixed, and the printed number leads back to the same event.
        EXPECT_EQ(EventProjection::items(record, calendars(), berlin, detector(), range, boundaries),
                  EventProjection::items(record, calendars(), berlin, detector(), std::optional<DayRange>(range)))
            << i;
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
