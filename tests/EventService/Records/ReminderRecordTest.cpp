/*
 * Checks how a reminder's due date, stored as separate calendar components, becomes a point in
 * time, and how reminders compare. The caller passes a calendar whose zone fills in when the
 * components name none. A due date without an hour stands for a whole day and follows the caller's
 * zone regardless. Expected instants are written as UTC times.
 */
#include "EventService/Records/ReminderRecord.h"

#include "CalendarCore/Time/PlatformCalendar.h"
#include "support/ReminderDueDates.h"
#include "support/UtcTime.h"

#include <gtest/gtest.h>

using vantrel::CalendarDateComponents;
using vantrel::Instant;
using vantrel::PlatformCalendar;
using vantrel::PlatformTimeZone;
using vantrel::ReminderRecord;

namespace {
namespace VANTREL_TEST_FILE {

using vantrel::testsupport::at;
using vantrel::testsupport::dueOn;
using vantrel::testsupport::withTime;

PlatformCalendar calendarIn(const char* zone)
{
    // value() throws when the zone name is unknown, so a misspelt name fails the test at once
    // instead of running in some other zone.
    return PlatformCalendar::gregorian(PlatformTimeZone::named(zone).value());
}

// Seconds since 1970 of a UTC wall time.

ReminderRecord dueAt(CalendarDateComponents components)
{
    ReminderRecord record;
    record.identifier = "rem-1";
    record.calendarIdentifier = "list";
    record.title = "Pay rent";
    record.dueDate = std::move(components);
    return record;
}

TEST(ReminderRecordTest, NoDueInstantWithoutAUsableDay)
{
    const auto calendar = calendarIn("Europe/Berlin");
    // Four inputs give no instant: no due date at all, a month without a day, 30 February, which
    // does not exist, and a date in 1582.
    EXPECT_FALSE(ReminderRecord{}.dueInstant(calendar).has_value());
    const CalendarDateComponents noDay{.year = 2024, .month = 3};
    EXPECT_FALSE(dueAt(noDay).dueInstant(calendar).has_value());
    EXPECT_FALSE(dueAt(dueOn(2023, 2, 30)).dueInstant(calendar).has_value());
    EXPECT_FALSE(dueAt(dueOn(1582, 12, 31)).dueInstant(calendar).has_value());
}

TEST(ReminderRecordTest, DayWithoutHourIsMidnightInTheCallersZone)
{
    auto components = dueOn(2024, 1, 15);
    components.timeZone = PlatformTimeZone::utc();
    // Midnight in New York in January is 05:00 UTC. The UTC zone in the components is ignored
    // because a day without an hour is not tied to a zone; using it would give 00:00 UTC.
    EXPECT_EQ(dueAt(components).dueInstant(calendarIn("America/New_York")), at(2024, 1, 15, 5));
}

TEST(ReminderRecordTest, WallClockTimeInTheComponentsZoneElseTheCallers)
{
    auto components = withTime(dueOn(2024, 1, 15), 9, 30);
    // Berlin is one hour ahead of UTC in January, so 09:30 there is 08:30 UTC.
    EXPECT_EQ(dueAt(components).dueInstant(calendarIn("Europe/Berlin")), at(2024, 1, 15, 8, 30));

    components.timeZone = PlatformTimeZone::utc();
    EXPECT_EQ(dueAt(components).dueInstant(calendarIn("Europe/Berlin")), at(2024, 1, 15, 9, 30));
    // With a zone of its own, the due time stays the same whichever zone the caller is in.
    EXPECT_EQ(dueAt(components).dueInstant(calendarIn("Asia/Tokyo")), at(2024, 1, 15, 9, 30));

    // A calendar carried by the components keeps the caller's zone unless
    // they carry a zone of their own.
    components.timeZone.reset();
    components.calendar = calendarIn("Asia/Tokyo");
    // Reading the time in the carried calendar's Tokyo zone would give 00:30 UTC instead.
    EXPECT_EQ(dueAt(components).dueInstant(calendarIn("Europe/Berlin")), at(2024, 1, 15, 8, 30));
}

TEST(ReminderRecordTest, HourWithoutMinuteIsOnTheHour)
{
    auto components = dueOn(2024, 6, 1);
    components.hour = 9;
    EXPECT_EQ(dueAt(components).dueInstant(calendarIn("UTC")), at(2024, 6, 1, 9));
}

TEST(ReminderRecordTest, FingerprintAndEquality)
{
    auto components = dueOn(2024, 6, 1);
    components.timeZone = PlatformTimeZone::named("Europe/Paris");
    const ReminderRecord base = dueAt(components);

    ReminderRecord edited = base;
    edited.notes = "bank";
    edited.priority = 1;
    edited.alarmOffsets = {-300};
    // Notes, priority and alarms stay out of the fingerprint but still count for full equality.
    EXPECT_EQ(edited.fingerprint(), base.fingerprint());
    EXPECT_NE(edited, base);

    ReminderRecord moved = base;
    // Paris and Berlin share the same offset on this day, so the due instant does not move; the
    // fingerprint differs because it takes in the zone itself.
    moved.dueDate->timeZone = PlatformTimeZone::named("Europe/Berlin");
    EXPECT_NE(moved.fingerprint(), base.fingerprint());

    ReminderRecord done = base;
    done.isCompleted = true;
    EXPECT_NE(done.fingerprint(), base.fingerprint());

    ReminderRecord minusZeroAlarm = base;
    minusZeroAlarm.alarmOffsets = {-0.0};
    ReminderRecord zeroAlarm = base;
    zeroAlarm.alarmOffsets = {0.0};
    EXPECT_EQ(minusZeroAlarm, zeroAlarm);
    // The two zeros have different bits, so the hash has to follow numeric equality here as well.
    EXPECT_EQ(minusZeroAlarm.hash(), zeroAlarm.hash());

    ReminderRecord copy = base;
    EXPECT_EQ(copy, base);
    EXPECT_EQ(copy.hash(), base.hash());
    EXPECT_EQ(copy.fingerprint().hash(), base.fingerprint().hash());
}

} // namespace VANTREL_TEST_FILE
} // namespace
