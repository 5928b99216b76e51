/*
 * Pins down how an event record compares, hashes and identifies itself. Two levels of comparison
 * are involved: full equality, which sees details such as notes, attendees and alarms, and a
 * coarser fingerprint, which leaves those out and cuts times down to the minute. Several tests
 * check hashes next to equality, because hash containers rely on equal values hashing alike. Most
 * start from the same sample record and change a few fields, so that a different result can be
 * traced to the change.
 */
#include "EventService/Records/EventRecord.h"

#include <gtest/gtest.h>

#include <unordered_set>

using vantrel::DayItem;
using vantrel::EventRecord;
using vantrel::Instant;
using vantrel::instantFromMilliseconds;
using vantrel::instantFromWholeSeconds;
using Status = DayItem::ParticipationStatus;

namespace {
namespace VANTREL_TEST_FILE {

EventRecord sample()
{
    EventRecord record;
    record.identifier = "E1";
    record.calendarIdentifier = "work";
    record.title = "Standup";
    record.start = instantFromWholeSeconds(1'700'000'010); // 10 seconds into a minute
    record.end = instantFromWholeSeconds(1'700'000'910);
    return record;
}

EventRecord::Attendee attendee(std::string name, bool isCurrentUser, Status status)
{
    EventRecord::Attendee a;
    a.name = std::move(name);
    a.isCurrentUser = isCurrentUser;
    a.status = status;
    return a;
}

TEST(EventRecordTest, FingerprintIgnoresWhatIsNotShown)
{
    const EventRecord base = sample();
    EventRecord changed = base;
    changed.notes = "agenda";
    changed.location = "Room 4";
    changed.alarmOffsets = {-600};
    changed.attendees = {attendee("Vod", false, Status::accepted)};
    changed.status = EventRecord::Status::confirmed;
    EXPECT_EQ(changed.fingerprint(), base.fingerprint());
    EXPECT_EQ(changed.fingerprint().hash(), base.fingerprint().hash());
    // Full equality still has to notice the edits; otherwise a change to the notes alone would go
    // undetected by either comparison.
    EXPECT_NE(changed, base);
}

TEST(EventRecordTest, AlarmOffsetsCompareAsNumbers)
{
    EventRecord a = sample();
    EventRecord b = sample();
    // 0.0 and -0.0 compare equal as numbers but differ in their bits, so a hash taken over the raw
    // bits would give equal records different hashes.
    a.alarmOffsets = {0.0, -600};
    b.alarmOffsets = {-0.0, -600};
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    b.alarmOffsets = {0.0};
    EXPECT_NE(a, b);
}

TEST(EventRecordTest, FingerprintMinutes)
{
    const Instant tenPast = instantFromWholeSeconds(36'010);
    EventRecord a = sample();
    a.start = tenPast;
    EventRecord b = a;
    // 36'010 and 36'050 both fall in minute 600 (36'000 / 60), whereas 36'060 begins minute 601.
    b.start = instantFromWholeSeconds(36'050);
    EXPECT_EQ(a.fingerprint(), b.fingerprint());
    b.start = instantFromWholeSeconds(36'060);
    EXPECT_EQ(b.fingerprint().startMinute, a.fingerprint().startMinute + 1);

    struct Case {
        std::int64_t ms;
        std::int64_t minute;
    };
    // Minutes are rounded down, not towards zero: -30'000 ms is half a minute before the epoch and
    // belongs to minute -1. Plain integer division would give 0 and merge the minutes on both
    // sides of the epoch. Exactly -60'000 is still -1, and one millisecond earlier is -2.
    const Case cases[] = {{-30'000, -1}, {0, 0}, {-60'000, -1}, {-60'001, -2}, {59'999, 0}, {60'000, 1}};
    for (const auto& c : cases) {
        EventRecord r = sample();
        r.start = instantFromMilliseconds(c.ms);
        EXPECT_EQ(r.fingerprint().startMinute, c.minute) << c.ms;
    }
    // Extreme instants do not stop the program.
    EventRecord extreme = sample();
    extreme.start = instantFromMilliseconds(std::numeric_limits<std::int64_t>::min());
    extreme.end = instantFromMilliseconds(std::numeric_limits<std::int64_t>::max());
    // Only the signs are checked: the point is that the conversion to minutes neither overflows
    // nor wraps round at the ends of the 64-bit range.
    EXPECT_LT(extreme.fingerprint().startMinute, 0);
    EXPECT_GT(extreme.fingerprint().endMinute, 0);
}

TEST(EventRecordTest, TitleCaseCountsButCanonicalFormsAreEqual)
{
    EventRecord a = sample();
    EventRecord b = sample();
    b.title = "standup";
    EXPECT_NE(a.fingerprint(), b.fingerprint());

    // Both spellings show the same text but hold different bytes. Equality treats them as one
    // title, so the hashes of the record and of its fingerprint must ignore the spelling as well.
    a.title = "Caf\u00E9";  // precomposed é
    b.title = "Cafe\u0301"; // e + combining acute
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(a.fingerprint(), b.fingerprint());
    EXPECT_EQ(a.fingerprint().hash(), b.fingerprint().hash());
}

TEST(EventRecordTest, InvalidUtf8ComparesByBytes)
{
    EventRecord a = sample();
    EventRecord b = sample();
    // Neither 0xFF nor 0xFE can occur in valid UTF-8. If both were turned into the same
    // replacement character before comparing, these two different titles would wrongly count as
    // equal.
    a.title = std::string("A\xFF");
    b.title = std::string("A\xFE");
    EXPECT_NE(a, b);
    b.title = a.title;
    EXPECT_EQ(a, b);
}

TEST(EventRecordTest, CurrentUserStatus)
{
    EventRecord record = sample();
    EXPECT_EQ(record.currentUserStatus(), Status::unknown);
    record.organizer = attendee("Me", true, Status::accepted);
    // Being the organizer is not enough: the status is looked up among the attendees, and that
    // list is still empty here.
    EXPECT_EQ(record.currentUserStatus(), Status::unknown);
    // The first attendee marked as the current user decides, so the result is tentative and the
    // later accepted entry has no effect.
    record.attendees = {attendee("Other", false, Status::declined), attendee("Me", true, Status::tentative),
                        attendee("Me again", true, Status::accepted)};
    EXPECT_EQ(record.currentUserStatus(), Status::tentative);
}

TEST(EventRecordTest, RecurringMeansHavingARule)
{
    EventRecord record = sample();
    record.isDetached = true;
    record.occurrenceDate = record.start;
    // Neither the detached flag nor an occurrence date makes an event recurring; the rule alone
    // does, as the second half shows by clearing the date.
    EXPECT_FALSE(record.isRecurring());
    record.recurrenceRule = vantrel::RecurrenceRule{.frequency = vantrel::RecurrenceRule::Frequency::daily,
                                                    .firstWeekday = vantrel::Weekday::sunday};
    record.occurrenceDate.reset();
    EXPECT_TRUE(record.isRecurring());
}

TEST(EventRecordTest, NewRecordHasEmptyIdentifierAndAFingerprint)
{
    EventRecord record;
    EXPECT_TRUE(record.identifier.empty());
    EXPECT_EQ(record.status, EventRecord::Status::none);
    EXPECT_EQ(record.availability, EventRecord::Availability::notSupported);
    EXPECT_EQ(record.fingerprint().startMinute, 0);
}

TEST(EventRecordTest, EnumerationTextForms)
{
    // Each loop sends a value to its text and back, so two enumerators sharing one text, or a text
    // the parser does not know, would fail here.
    for (auto status : EventRecord::allStatuses)
        EXPECT_EQ(EventRecord::statusFromRawValue(EventRecord::rawValue(status)), status);
    for (auto availability : EventRecord::allAvailabilities)
        EXPECT_EQ(EventRecord::availabilityFromRawValue(EventRecord::rawValue(availability)), availability);
    for (auto role : EventRecord::allRoles)
        EXPECT_EQ(EventRecord::roleFromRawValue(EventRecord::rawValue(role)), role);
    for (auto kind : EventRecord::allKinds)
        EXPECT_EQ(EventRecord::kindFromRawValue(EventRecord::rawValue(kind)), kind);
    EXPECT_EQ(EventRecord::rawValue(EventRecord::Attendee::Role::nonParticipant), "nonParticipant");
    // Parsing is case-sensitive, and unknown text gives no value instead of a default.
    EXPECT_FALSE(EventRecord::roleFromRawValue("NonParticipant").has_value());
    EXPECT_FALSE(EventRecord::statusFromRawValue("cancelled").has_value());
}

TEST(EventRecordTest, EqualRecordsHashAlike)
{
    EventRecord a = sample();
    a.attendees = {attendee("Vod", true, Status::accepted)};
    a.timeZone = vantrel::PlatformTimeZone::named("Europe/Paris");
    EventRecord b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // The set keeps one element only if hashing and equality agree that a and b are the same.
    std::unordered_set<EventRecord> set{a, b};
    EXPECT_EQ(set.size(), 1u);
    b.timeZone.reset();
    EXPECT_NE(a, b);
}

TEST(EventRecordTest, ItemKeyRule)
{
    EventRecord plain = sample();
    plain.occurrenceDate = instantFromWholeSeconds(60); // ignored without a rule
    EXPECT_EQ(plain.itemKey(), vantrel::ItemKey("E1"));
    EventRecord series = sample();
    series.recurrenceRule = vantrel::RecurrenceRule{.frequency = vantrel::RecurrenceRule::Frequency::weekly,
                                                    .firstWeekday = vantrel::Weekday::sunday};
    // With a rule but no occurrence date, the start stands in as the date that tells one
    // occurrence from another.
    EXPECT_EQ(series.itemKey(), vantrel::ItemKey("E1", series.start));
    // Once an occurrence date is present it takes precedence over the start, so the key stays the
    // same for an occurrence that has been moved.
    series.occurrenceDate = instantFromWholeSeconds(600);
    EXPECT_EQ(series.itemKey(), vantrel::ItemKey("E1", instantFromWholeSeconds(600)));
}

} // namespace VANTREL_TEST_FILE
} // namespace
