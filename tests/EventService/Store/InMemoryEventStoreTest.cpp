/*
 * Checks the in-memory calendar store at fixed UTC dates: access states, identifiers, writes and
 * their notifications, repeating events, reminders and use from several threads. The fixture gives
 * a test a store with full access, a clock the test can move and a counter of change
 * notifications. Tests usually seed items, which notifies nobody, then write through the store and
 * read back by key or by time window. Tests about access build a store of their own with other
 * states. Expected identifiers such as "evt-2" depend on the order of the seeds and saves before
 * them, so inserting one can change later expectations.
 */
#include "EventService/Store/InMemoryEventStore.h"

#include "CalendarCore/Time/PlatformCalendar.h"
#include "support/EventRecords.h"
#include "support/ReminderDueDates.h"
#include "support/TestDates.h"
#include "support/UtcTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using namespace vantrel;
using AccessState = EventSnapshot::AccessState;
using Fetch = InMemoryEventStore::ReminderFetch;

namespace {
namespace VANTREL_TEST_FILE {

using testsupport::at;
using testsupport::day;
using testsupport::dueOn;
using testsupport::event;
using testsupport::utc;
using testsupport::withCalendarAndZone;
using testsupport::withTime;

// Covers the cases the checks need: two writable event calendars, a read-only one, a writable
// reminder list and a read-only list. Tests rely on this order when they list calendars, and on
// the titles, because the read-only error names the title ("Holidays") and not the identifier.
std::vector<CalendarInfo> standardCalendars()
{
    return {
        CalendarInfo{"work", "Work", RGBAColor::neutral, "Local", CalendarInfo::SourceKind::local, true, false},
        CalendarInfo{"list", "Errands", RGBAColor::neutral, "Local", CalendarInfo::SourceKind::local, true, true},
        CalendarInfo{"holidays", "Holidays", RGBAColor::neutral, "Web", CalendarInfo::SourceKind::subscribed, false,
                     false},
        CalendarInfo{"home", "Home", RGBAColor::neutral, "Local", CalendarInfo::SourceKind::local, true, false},
        CalendarInfo{"old-list", "Archive", RGBAColor::neutral, "Local", CalendarInfo::SourceKind::local, false, true},
    };
}

// Repeats without end unless the caller passes one.
RecurrenceRule rule(RecurrenceRule::Frequency frequency, RecurrenceRule::End end = RecurrenceRule::End::never())
{
    return RecurrenceRule{.frequency = frequency, .firstWeekday = Weekday::sunday, .end = end};
}

// Adds the calendar and the UTC zone so that the value compares equal to what the store returns.
// Without an hour the due date is a whole day; with one it is that hour exactly, so 9 means 09:00.
CalendarDateComponents dueComponents(int y, int m, int d, std::optional<int> hour = std::nullopt)
{
    const CalendarDateComponents due = withCalendarAndZone(dueOn(y, m, d), utc());
    return hour ? withTime(due, *hour, 0) : due;
}

// With no identifier set, seeding or saving the record creates an item under a generated name.
ReminderRecord reminder(std::string title, std::string list = "list")
{
    ReminderRecord record;
    record.title = std::move(title);
    record.calendarIdentifier = std::move(list);
    return record;
}

// Keeps the store's order, unlike a sorted list, so comparisons also check the order of the
// answer.
std::vector<std::string> identifiers(const std::vector<EventRecord>& records)
{
    std::vector<std::string> ids;
    for (const auto& r : records)
        ids.push_back(r.identifier);
    return ids;
}

std::vector<std::string> identifiers(const std::vector<ReminderRecord>& records)
{
    std::vector<std::string> ids;
    for (const auto& r : records)
        ids.push_back(r.identifier);
    return ids;
}

// Runs the call and returns the EventServiceError it threw.
std::optional<EventServiceError> errorOf(const std::function<void()>& call)
{
    // Only EventServiceError is turned into a result; any other exception goes on to googletest
    // and fails the test.
    try {
        call();
    } catch (const EventServiceError& error) {
        return error;
    }
    // Empty means the call succeeded, so comparing the result with an expected error also fails
    // when nothing was thrown.
    return std::nullopt;
}

class InMemoryEventStoreTest : public ::testing::Test {
protected:
    // Starts at 12:00 on 1 March 2026. Members are initialised in the order they are declared, so
    // the clock must come before the store, whose clock function copies this pointer. Storing
    // another value here changes the store's time at once.
    std::shared_ptr<std::atomic<std::int64_t>> clockMs =
        std::make_shared<std::atomic<std::int64_t>>(millisecondsSince1970(at(2026, 3, 1, 12)));
    InMemoryEventStore store{utc(), AccessState::fullAccess, AccessState::fullAccess, standardCalendars(),
                             [ms = clockMs] { return instantFromMilliseconds(ms->load()); }};
    // Declared before the subscription, and so destroyed after it: the handler can't be called on
    // a counter that is already gone.
    int notifications = 0;
    // Keep the returned object: when it is reset or destroyed, the handler is no longer called.
    // This subscription also counts towards subscriberCount().
    ChangeBroadcaster::Subscription subscription = store.changeNotifications([this] { ++notifications; });

    Instant now() const { return instantFromMilliseconds(clockMs->load()); }

    // A weekly series: Mondays 09:00-10:00 from Monday 2026-03-02.
    std::string seedWeeklyStandup()
    {
        // Seeded rather than saved, so notifications stays at 0 and lastModified stays empty for
        // the test that follows.
        auto record = event("Standup", at(2026, 3, 2, 9), at(2026, 3, 2, 10));
        record.recurrenceRule = rule(RecurrenceRule::Frequency::weekly);
        return store.seedEvent(record);
    }

    // From midnight to the next midnight, with no calendar filter. An event that starts at the
    // second midnight isn't included.
    std::vector<EventRecord> eventsOn(int y, int m, int d)
    {
        return store.events(at(y, m, d), at(y, m, d + 1), std::nullopt);
    }
};

// MARK: State, access and calendars

TEST(InMemoryEventStoreAccess, RequestsFollowTheStates)
{
    // A request turns notDetermined into full access, but a denied state stays denied.
    InMemoryEventStore store(utc(), AccessState::notDetermined, AccessState::denied, standardCalendars());
    EXPECT_TRUE(store.requestFullAccess(EventEntity::event));
    EXPECT_EQ(store.authorizationStatus(EventEntity::event), AccessState::fullAccess);
    EXPECT_FALSE(store.requestFullAccess(EventEntity::reminder));
    EXPECT_EQ(store.authorizationStatus(EventEntity::reminder), AccessState::denied);
    // Asking again when access is already granted succeeds and is recorded once more, hence three
    // entries below.
    EXPECT_TRUE(store.requestFullAccess(EventEntity::event));
    EXPECT_EQ(store.accessRequests(),
              (std::vector<EventEntity>{EventEntity::event, EventEntity::reminder, EventEntity::event}));

    for (auto state : {AccessState::writeOnly, AccessState::restricted}) {
        InMemoryEventStore other(utc(), state, state, {});
        EXPECT_FALSE(other.requestFullAccess(EventEntity::event));
        EXPECT_EQ(other.authorizationStatus(EventEntity::event), state);
    }

    InMemoryEventStore refusing(utc(), AccessState::notDetermined, AccessState::notDetermined, {});
    // With granting switched off, a request moves notDetermined to denied rather than leaving it
    // open.
    refusing.setGrantsOnRequest(EventEntity::reminder, false);
    EXPECT_FALSE(refusing.requestFullAccess(EventEntity::reminder));
    EXPECT_EQ(refusing.authorizationStatus(EventEntity::reminder), AccessState::denied);
}

TEST(InMemoryEventStoreAccess, CalendarsByEntityOnlyWithFullAccess)
{
    InMemoryEventStore store(utc(), AccessState::notDetermined, AccessState::fullAccess, standardCalendars());
    // A default calendar can be set and read without access to events; only the list of calendars
    // is withheld until access is granted.
    store.setDefaultCalendarID("work", EventEntity::event);
    EXPECT_TRUE(store.calendarInfos(EventEntity::event).empty());
    EXPECT_EQ(store.defaultCalendarID(EventEntity::event), "work");
    EXPECT_FALSE(store.defaultCalendarID(EventEntity::reminder).has_value());

    std::vector<std::string> lists;
    for (const auto& c : store.calendarInfos(EventEntity::reminder))
        lists.push_back(c.id);
    // The read-only list is included: the entity decides what is listed here, not whether it can
    // be written.
    EXPECT_EQ(lists, (std::vector<std::string>{"list", "old-list"}));

    store.requestFullAccess(EventEntity::event);
    std::vector<std::string> calendars;
    for (const auto& c : store.calendarInfos(EventEntity::event))
        calendars.push_back(c.id);
    EXPECT_EQ(calendars, (std::vector<std::string>{"work", "holidays", "home"}));
}

TEST_F(InMemoryEventStoreTest, SeedingNamesItemsWithoutNotifying)
{
    // Events and reminders are numbered separately: after evt-1 and evt-2 the first reminder is
    // still rem-1.
    EXPECT_EQ(store.seedEvent(event("A", at(2026, 3, 1), at(2026, 3, 1, 1))), "evt-1");
    EXPECT_EQ(store.seedEvent(event("B", at(2026, 3, 1), at(2026, 3, 1, 1))), "evt-2");
    auto named = event("C", at(2026, 3, 1), at(2026, 3, 1, 1));
    named.identifier = "mine";
    // An occurrence date and the detached mark describe one occurrence of a series. Seeding stores
    // a plain event here and clears both, as the checks below show.
    named.occurrenceDate = at(2026, 3, 1);
    named.isDetached = true;
    EXPECT_EQ(store.seedEvent(named), "mine");
    EXPECT_EQ(store.seedReminder(reminder("R")), "rem-1");
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(store.changeCount(), 0);
    const auto stored = store.eventRecord(ItemKey("mine"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(stored->occurrenceDate.has_value());
    EXPECT_FALSE(stored->isDetached);
    EXPECT_FALSE(stored->lastModified.has_value());
    // The counter did not move for "mine".
    EXPECT_EQ(store.saveEvent(event("D", at(2026, 3, 1), at(2026, 3, 1, 1)), EventSpan::thisEvent), "evt-3");
}

TEST_F(InMemoryEventStoreTest, NewIdentifiersNeverReplaceSeededItems)
{
    // Takes the very name the store would generate first. The save has to skip it and use evt-2;
    // reusing evt-1 would overwrite the seeded event.
    auto seeded = event("Seeded", at(2026, 3, 1), at(2026, 3, 1, 1));
    seeded.identifier = "evt-1";
    store.seedEvent(seeded);
    auto seededReminder = reminder("Seeded");
    seededReminder.identifier = "rem-1";
    store.seedReminder(seededReminder);

    EXPECT_EQ(store.saveEvent(event("New", at(2026, 3, 1), at(2026, 3, 1, 1)), EventSpan::thisEvent), "evt-2");
    EXPECT_EQ(store.eventRecord(ItemKey("evt-1"))->title, "Seeded");
    EXPECT_EQ(store.saveReminder(reminder("New")), "rem-2");
    EXPECT_EQ(store.reminderRecord("rem-1")->title, "Seeded");
}

TEST_F(InMemoryEventStoreTest, ChangeStreamOnePerSuccessfulWrite)
{
    int second = 0;
    auto other = store.changeNotifications([&] { ++second; });
    // The fixture's own subscription and this one.
    EXPECT_EQ(store.subscriberCount(), 2u);

    const auto id = store.saveEvent(event("A", at(2026, 3, 1), at(2026, 3, 1, 1)), EventSpan::thisEvent);
    store.saveReminder(reminder("R"));
    // Two writes that fail, one for an unknown calendar and one for a missing item. Neither may
    // notify, so the counts stay at the two successful saves.
    EXPECT_TRUE(errorOf([&] { store.saveEvent(event("X", now(), now(), "nowhere"), EventSpan::thisEvent); }));
    EXPECT_TRUE(errorOf([&] { store.removeReminder("missing"); }));
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(store.changeCount(), 2);

    // Ends the second subscription. The removal that follows brings the fixture's counter to 3 and
    // leaves the other at 2.
    other.reset();
    EXPECT_EQ(store.subscriberCount(), 1u);
    store.removeEvent(ItemKey(id), EventSpan::thisEvent);
    EXPECT_EQ(notifications, 3);
    EXPECT_EQ(second, 2);

    // Resets have a counter of their own and notify nobody.
    store.reset();
    store.reset();
    EXPECT_EQ(store.resetCount(), 2);
    EXPECT_EQ(notifications, 3);
}

TEST_F(InMemoryEventStoreTest, WritesCheckErrorAccessAndCalendarInOrder)
{
    // "list" exists but holds reminders, so for an event it counts as not found, not as read-only.
    const auto error = errorOf([&] { store.saveEvent(event("X", now(), now(), "list"), EventSpan::thisEvent); });
    EXPECT_EQ(error, EventServiceError::calendarNotFound("list"));
    EXPECT_EQ(errorOf([&] { store.saveEvent(event("X", now(), now(), "holidays"), EventSpan::thisEvent); }),
              EventServiceError::calendarReadOnly("Holidays"));
    EXPECT_EQ(errorOf([&] { store.saveReminder(reminder("X", "work")); }), EventServiceError::calendarNotFound("work"));
    EXPECT_EQ(errorOf([&] { store.saveReminder(reminder("X", "old-list")); }),
              EventServiceError::calendarReadOnly("Archive"));

    // A set save error comes before the other checks: the unknown calendar and the missing
    // reminder below would otherwise each give an error of their own.
    store.setSaveError(EventServiceError::store("Disk full"));
    EXPECT_EQ(errorOf([&] { store.saveEvent(event("X", now(), now(), "nowhere"), EventSpan::thisEvent); }),
              EventServiceError::store("Disk full"));
    EXPECT_EQ(errorOf([&] { store.removeReminder("missing"); }), EventServiceError::store("Disk full"));
    store.setSaveError(std::nullopt);
    EXPECT_EQ(notifications, 0);

    // Write-only access isn't enough for a write here, just as denied isn't. The removals name
    // unknown items and still report the access error, so access is checked before the item is
    // looked up.
    InMemoryEventStore locked(utc(), AccessState::denied, AccessState::writeOnly, standardCalendars());
    EXPECT_EQ(errorOf([&] { locked.saveEvent(event("X", now(), now()), EventSpan::thisEvent); }),
              EventServiceError::accessNotGranted(EventEntity::event));
    EXPECT_EQ(errorOf([&] { locked.removeEvent(ItemKey("x"), EventSpan::thisEvent); }),
              EventServiceError::accessNotGranted(EventEntity::event));
    EXPECT_EQ(errorOf([&] { locked.saveReminder(reminder("X")); }),
              EventServiceError::accessNotGranted(EventEntity::reminder));
    EXPECT_EQ(errorOf([&] { locked.removeReminder("x"); }), EventServiceError::accessNotGranted(EventEntity::reminder));
}

// MARK: Events and occurrences

TEST_F(InMemoryEventStoreTest, EventsComeInIdentifierOrder)
{
    // Identifiers are compared as text, so "evt-10" comes before "evt-2" because '1' sorts before
    // '2'. Neither the start time nor the order of seeding matters: the first one listed starts at
    // 17:00 and was seeded last.
    auto late = event("Late", at(2026, 3, 5, 8), at(2026, 3, 5, 9));
    late.identifier = "evt-2";
    auto early = event("Early", at(2026, 3, 5, 17), at(2026, 3, 5, 18));
    early.identifier = "evt-10";
    store.seedEvent(late);
    store.seedEvent(early);
    EXPECT_EQ(identifiers(eventsOn(2026, 3, 5)), (std::vector<std::string>{"evt-10", "evt-2"}));
}

TEST_F(InMemoryEventStoreTest, WeeklySeriesGivesOneOccurrencePerWeek)
{
    const auto id = seedWeeklyStandup();
    // The interval ends at midnight on Monday 16 March, before that day's occurrence, which leaves
    // just the one on 9 March.
    const auto week = store.events(at(2026, 3, 9), at(2026, 3, 16), std::nullopt);
    ASSERT_EQ(week.size(), 1u);
    EXPECT_EQ(week[0].identifier, id);
    EXPECT_EQ(week[0].start, at(2026, 3, 9, 9));
    EXPECT_EQ(week[0].end, at(2026, 3, 9, 10));
    EXPECT_EQ(week[0].occurrenceDate, at(2026, 3, 9, 9));
    EXPECT_FALSE(week[0].isDetached);
    EXPECT_TRUE(week[0].recurrenceRule.has_value());
    // The Mondays 2, 9, 16, 23 and 30 March.
    EXPECT_EQ(store.events(at(2026, 3, 1), at(2026, 3, 31), std::nullopt).size(), 5u);
}

TEST_F(InMemoryEventStoreTest, CalendarFilter)
{
    store.seedEvent(event("Work", at(2026, 3, 5, 8), at(2026, 3, 5, 9), "work"));
    store.seedEvent(event("Home", at(2026, 3, 5, 8), at(2026, 3, 5, 9), "home"));
    const auto from = at(2026, 3, 5);
    const auto to = at(2026, 3, 6);
    EXPECT_EQ(store.events(from, to, std::nullopt).size(), 2u);
    // An empty filter means no calendars, while nullopt means no filter. Mixing the two up would
    // turn "nothing selected" into "show everything".
    EXPECT_TRUE(store.events(from, to, std::vector<std::string>{}).empty());
    // Unknown identifiers in the filter are ignored and don't fail the query.
    EXPECT_EQ(store.events(from, to, std::vector<std::string>{"home", "nowhere"}).size(), 1u);
}

TEST_F(InMemoryEventStoreTest, OverlapRules)
{
    const auto from = at(2026, 3, 5);
    const auto to = at(2026, 3, 6);
    // An event without length counts at the interval's start but not at its end. One that merely
    // ends at the start is left out.
    store.seedEvent(event("zero at from", from, from));
    store.seedEvent(event("zero at to", to, to));
    store.seedEvent(event("ends at from", at(2026, 3, 4, 23), from));
    store.seedEvent(event("runs into it", at(2026, 3, 4, 23), at(2026, 3, 5, 1)));
    std::vector<std::string> titles;
    for (const auto& r : store.events(from, to, std::nullopt))
        titles.push_back(r.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"zero at from", "runs into it"}));

    // A three-day occurrence that started two days before the interval.
    auto long_ = event("Conference", at(2026, 3, 3, 9), at(2026, 3, 6, 9));
    long_.recurrenceRule = rule(RecurrenceRule::Frequency::weekly);
    const auto id = store.seedEvent(long_);
    // The second occurrence runs from 10 March 09:00 to 13 March 09:00 and covers all of 12 March.
    // To find it, the store has to look for starts well before the interval, by at least the
    // event's length.
    const auto later = store.events(at(2026, 3, 12), at(2026, 3, 13), std::nullopt);
    ASSERT_EQ(identifiers(later), std::vector<std::string>{id});
    EXPECT_EQ(later[0].start, at(2026, 3, 10, 9));
}

TEST_F(InMemoryEventStoreTest, PlainEventsOfAnyLengthAndChangesBetweenQueries)
{
    // Plain events are found by overlap however long ago they began; the year-long one started on
    // 20 March 2025. Touching an edge isn't overlap: ending at the start or starting at the end
    // leaves an event out.
    const auto from = at(2026, 3, 20);
    const auto to = at(2026, 3, 21);
    store.seedEvent(event("six days into it", at(2026, 3, 14, 12), at(2026, 3, 20, 1)));
    store.seedEvent(event("a month around it", at(2026, 3, 1), at(2026, 4, 1)));
    store.seedEvent(event("a year ending in it", at(2025, 3, 20, 12), at(2026, 3, 20, 12)));
    store.seedEvent(event("ends just before", at(2026, 3, 13), from));
    store.seedEvent(event("starts at the end", to, at(2026, 3, 21, 1)));
    // Queries anew on each call, so the same check can be repeated after each write. Sorting makes
    // the result independent of the generated identifiers.
    const auto titles = [&] {
        std::vector<std::string> out;
        for (const auto& r : store.events(from, to, std::nullopt))
            out.push_back(r.title);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"a month around it", "a year ending in it", "six days into it"}));

    // Writes between queries are seen by the next query.
    auto added = event("added", at(2026, 3, 20, 9), at(2026, 3, 20, 10));
    const auto id = store.saveEvent(added, EventSpan::thisEvent);
    EXPECT_EQ(titles(),
              (std::vector<std::string>{"a month around it", "a year ending in it", "added", "six days into it"}));
    // With the identifier set, the next save moves the stored event instead of adding another. On
    // 22 March it lies outside the interval, so the next query must drop it.
    added.identifier = id;
    added.start = at(2026, 3, 22, 9);
    added.end = at(2026, 3, 22, 10);
    store.saveEvent(added, EventSpan::thisEvent);
    EXPECT_EQ(titles(), (std::vector<std::string>{"a month around it", "a year ending in it", "six days into it"}));
    added.start = at(2026, 3, 10, 9);
    added.end = at(2026, 3, 25, 10); // now longer than a week, reaching into the day
    store.saveEvent(added, EventSpan::thisEvent);
    EXPECT_EQ(titles(),
              (std::vector<std::string>{"a month around it", "a year ending in it", "added", "six days into it"}));
    store.removeEvent(ItemKey(id), EventSpan::thisEvent);
    EXPECT_EQ(titles(), (std::vector<std::string>{"a month around it", "a year ending in it", "six days into it"}));
}

TEST_F(InMemoryEventStoreTest, EventFetchesAreRecordedEvenWithoutAccess)
{
    InMemoryEventStore locked(utc(), AccessState::denied, AccessState::denied, standardCalendars());
    EXPECT_TRUE(locked.events(at(2026, 3, 1), at(2026, 3, 2), std::vector<std::string>{"work"}).empty());
    // Looking up a single record isn't recorded as a fetch, so the count below stays at one.
    EXPECT_FALSE(locked.eventRecord(ItemKey("evt-1")).has_value());
    ASSERT_EQ(locked.eventFetches().size(), 1u);
    // The fetch is kept with its exact bounds and filter even though the answer was empty for lack
    // of access.
    EXPECT_EQ(locked.eventFetches()[0],
              (InMemoryEventStore::EventFetch{at(2026, 3, 1), at(2026, 3, 2), std::vector<std::string>{"work"}}));
}

TEST_F(InMemoryEventStoreTest, ChangingOneOccurrence)
{
    const auto id = seedWeeklyStandup();
    const Instant occurrence = at(2026, 3, 9, 9);
    // Reading by key and date gives the occurrence as a record of its own, with the date that
    // tells a save which one to change.
    auto changed = *store.eventRecord(ItemKey(id, occurrence));
    changed.title = "Standup (moved)";
    changed.start = at(2026, 3, 9, 11);
    changed.end = at(2026, 3, 9, 12);
    changed.recurrenceRule.reset(); // the series' rule is kept whatever the record says
    // Moves the clock away from its starting value, so the lastModified check shows the time of
    // this save.
    clockMs->store(millisecondsSince1970(at(2026, 3, 2, 8)));
    EXPECT_EQ(store.saveEvent(changed, EventSpan::thisEvent), id);

    const auto day = eventsOn(2026, 3, 9);
    ASSERT_EQ(day.size(), 1u);
    EXPECT_EQ(day[0].title, "Standup (moved)");
    EXPECT_EQ(day[0].start, at(2026, 3, 9, 11));
    EXPECT_TRUE(day[0].isDetached);
    // The occurrence now starts at 11:00 but is still known by its original 09:00. Keys must go on
    // using the original date after a move.
    EXPECT_EQ(day[0].occurrenceDate, occurrence);
    EXPECT_TRUE(day[0].recurrenceRule.has_value());
    EXPECT_EQ(day[0].lastModified, at(2026, 3, 2, 8));
    EXPECT_EQ(store.eventRecord(ItemKey(id, occurrence)), day[0]);
    // The other occurrences and the master stay as they were.
    EXPECT_EQ(eventsOn(2026, 3, 16)[0].title, "Standup");
    EXPECT_EQ(store.eventRecord(ItemKey(id))->title, "Standup");
}

TEST_F(InMemoryEventStoreTest, AnOccurrenceMovedToAnotherDay)
{
    const auto id = seedWeeklyStandup();
    auto changed = *store.eventRecord(ItemKey(id, at(2026, 3, 9, 9)));
    changed.start = at(2026, 3, 10, 9);
    changed.end = at(2026, 3, 10, 10);
    store.saveEvent(changed, EventSpan::thisEvent);
    // The window opens a day (plus the series' span) before the interval.
    EXPECT_EQ(eventsOn(2026, 3, 10).size(), 1u);
    // The occurrence has left its original day: what counts for the overlap is its new time, not
    // its date in the series.
    EXPECT_TRUE(eventsOn(2026, 3, 9).empty());
    // Moved further than the window reaches: not found from its new day.
    changed.start = at(2026, 3, 13, 9);
    // Looking from 13 March, the window opens 25 hours earlier (one day plus the one-hour span),
    // at 23:00 on 11 March. The original date, 9 March 09:00, is before that, so the change isn't
    // seen. From 10 March it opens at 23:00 on 8 March and the date is inside.
    changed.end = at(2026, 3, 13, 10);
    store.saveEvent(changed, EventSpan::thisEvent);
    EXPECT_TRUE(eventsOn(2026, 3, 13).empty());
    // This interval starts on 9 March, so the original date is within the window, and the moved
    // time on 13 March overlaps the interval.
    EXPECT_EQ(store.events(at(2026, 3, 9), at(2026, 3, 14), std::nullopt).size(), 1u);
}

TEST_F(InMemoryEventStoreTest, AChangedOccurrenceAtNoSeriesDateIsNeverListed)
{
    const auto id = seedWeeklyStandup();
    // The series has an occurrence at 09:00 that day, none at 10:30. Listing goes by the dates the
    // rule gives and then applies changes, so a change stored for 10:30 is never reached that way;
    // a lookup by its exact key still finds it.
    auto stray = event("Stray", at(2026, 3, 9, 10, 30), at(2026, 3, 9, 11));
    stray.identifier = id;
    stray.occurrenceDate = at(2026, 3, 9, 10, 30);
    store.saveEvent(stray, EventSpan::thisEvent);
    const auto day = eventsOn(2026, 3, 9);
    ASSERT_EQ(day.size(), 1u);
    EXPECT_EQ(day[0].title, "Standup");
    EXPECT_EQ(store.eventRecord(ItemKey(id, at(2026, 3, 9, 10, 30)))->title, "Stray");
}

TEST_F(InMemoryEventStoreTest, CalendarFilterLooksAtTheMaster)
{
    const auto id = seedWeeklyStandup();
    auto changed = *store.eventRecord(ItemKey(id, at(2026, 3, 9, 9)));
    // Only this occurrence is put in another calendar. The filter tests the series' calendar, so
    // "home" doesn't find it while "work" does, and the record returned still says "home".
    changed.calendarIdentifier = "home";
    store.saveEvent(changed, EventSpan::thisEvent);
    EXPECT_TRUE(store.events(at(2026, 3, 9), at(2026, 3, 10), std::vector<std::string>{"home"}).empty());
    const auto listed = store.events(at(2026, 3, 9), at(2026, 3, 10), std::vector<std::string>{"work"});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].calendarIdentifier, "home");
}

TEST_F(InMemoryEventStoreTest, RemovingOneOccurrenceAndBringingItBack)
{
    const auto id = seedWeeklyStandup();
    const ItemKey key(id, at(2026, 3, 9, 9));
    // Read before the removal, since the key gives nothing afterwards.
    const auto original = *store.eventRecord(key);
    store.removeEvent(key, EventSpan::thisEvent);
    EXPECT_TRUE(eventsOn(2026, 3, 9).empty());
    EXPECT_FALSE(store.eventRecord(key).has_value());
    EXPECT_EQ(eventsOn(2026, 3, 16).size(), 1u);

    // Saving the record again undoes the removal. The occurrence is now stored as a change of its
    // own, so it counts as detached although its content is the old one.
    store.saveEvent(original, EventSpan::thisEvent);
    const auto back = eventsOn(2026, 3, 9);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(back[0].isDetached);
}

TEST_F(InMemoryEventStoreTest, RemovingFutureEvents)
{
    const auto id = seedWeeklyStandup();
    // A changed and a removed occurrence after the cut, and one before it.
    auto early = *store.eventRecord(ItemKey(id, at(2026, 3, 9, 9)));
    // The series is set up with a change on 9 March, a change on 30 March and a removal on 23
    // March, so the cut at 16 March has something to keep and something to drop.
    early.title = "Early change";
    store.saveEvent(early, EventSpan::thisEvent);
    auto late = *store.eventRecord(ItemKey(id, at(2026, 3, 30, 9)));
    late.title = "Late change";
    store.saveEvent(late, EventSpan::thisEvent);
    store.removeEvent(ItemKey(id, at(2026, 3, 23, 9)), EventSpan::thisEvent);

    store.removeEvent(ItemKey(id, at(2026, 3, 16, 9)), EventSpan::futureEvents);
    const auto master = store.eventRecord(ItemKey(id));
    ASSERT_TRUE(master.has_value());
    // The rule ends on the day before the cut: 16 March is cut, so 15 March is the last day
    // allowed and 9 March the last occurrence.
    EXPECT_EQ(master->recurrenceRule->end, RecurrenceRule::End::until(day(2026, 3, 15)));
    std::vector<std::string> titles;
    for (const auto& r : store.events(at(2026, 3, 1), at(2026, 5, 1), std::nullopt))
        titles.push_back(r.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Standup", "Early change"}));

    // The change before the cut survives.
    EXPECT_EQ(store.eventRecord(ItemKey(id, at(2026, 3, 9, 9)))->title, "Early change");
    // The change stored for 30 March goes with the cut; otherwise the key would still find an
    // occurrence the series no longer has.
    EXPECT_FALSE(store.eventRecord(ItemKey(id, at(2026, 3, 30, 9))).has_value());

    // At the first occurrence the whole series goes.
    store.removeEvent(ItemKey(id, at(2026, 3, 2, 9)), EventSpan::futureEvents);
    // Nothing would be left before the first occurrence, so the series itself is deleted and not
    // kept with an empty rule.
    EXPECT_FALSE(store.eventRecord(ItemKey(id)).has_value());
    // The error carries the text of the whole key, date included, and not just the identifier.
    EXPECT_EQ(errorOf([&] { store.removeEvent(ItemKey(id, at(2026, 3, 2, 9)), EventSpan::thisEvent); }),
              EventServiceError::itemNotFound(ItemKey(id, at(2026, 3, 2, 9)).string()));
}

TEST_F(InMemoryEventStoreTest, SavingFutureEventsSplitsTheSeries)
{
    const auto id = seedWeeklyStandup();
    auto from = *store.eventRecord(ItemKey(id, at(2026, 3, 16, 9)));
    from.title = "Standup v2";
    // The old series took evt-1, so the split-off one becomes evt-2. The answer is the new series'
    // identifier, which callers need for further edits.
    const auto newID = store.saveEvent(from, EventSpan::futureEvents);
    EXPECT_EQ(newID, "evt-2");
    EXPECT_EQ(store.eventRecord(ItemKey(id))->recurrenceRule->end, RecurrenceRule::End::until(day(2026, 3, 15)));
    const auto v2 = store.eventRecord(ItemKey(newID));
    ASSERT_TRUE(v2.has_value());
    EXPECT_EQ(v2->start, at(2026, 3, 16, 9));
    // The record came from one occurrence, but it is saved as the start of a series and not as a
    // changed occurrence.
    EXPECT_FALSE(v2->isDetached);
    std::vector<std::string> titles;
    for (const auto& r : store.events(at(2026, 3, 1), at(2026, 3, 31), std::nullopt))
        titles.push_back(r.title + "@" + std::to_string(DayDate::containing(r.start, utc()).day()));
    // Results are grouped by identifier, evt-1 before evt-2. That matches the order of dates here
    // only because the old series ends before the new one begins.
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Standup@2", "Standup@9", "Standup v2@16", "Standup v2@23", "Standup v2@30"}));
}

// A series of six with its own rule, changed from the third on: the new
// series has the four the series had left, no more.
TEST_F(InMemoryEventStoreTest, SavingFutureEventsKeepsTheSeriesEnd)
{
    EventRecord six = event("Six", at(2026, 3, 2, 9), at(2026, 3, 2, 10));
    six.recurrenceRule = rule(RecurrenceRule::Frequency::weekly);
    six.recurrenceRule->end = RecurrenceRule::End::count(6);
    const auto id = store.seedEvent(six);
    // 16 March is the third of six, so two stay behind and the new series gets 6 - 2 = 4. Copying
    // the count unchanged would give six more.
    auto from = *store.eventRecord(ItemKey(id, at(2026, 3, 16, 9)));
    from.title = "Four";
    const auto newID = store.saveEvent(from, EventSpan::futureEvents);
    std::vector<std::string> titles;
    // The six Mondays end on 6 April. Reading on to June would show any surplus occurrences.
    for (const auto& r : store.events(at(2026, 3, 1), at(2026, 6, 1), std::nullopt))
        titles.push_back(r.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Six", "Six", "Four", "Four", "Four", "Four"}));
    EXPECT_EQ(store.eventRecord(ItemKey(newID))->recurrenceRule->end, RecurrenceRule::End::count(4));
}

TEST_F(InMemoryEventStoreTest, SavingFutureEventsAtTheFirstOccurrenceReplacesTheSeries)
{
    const auto id = seedWeeklyStandup();
    store.removeEvent(ItemKey(id, at(2026, 3, 9, 9)), EventSpan::thisEvent);
    // A key without a date gives the series as it stands at its first occurrence. Saving that for
    // future events covers the whole series, so it is replaced under the same identifier rather
    // than split.
    auto whole = *store.eventRecord(ItemKey(id));
    whole.title = "Renamed";
    EXPECT_EQ(store.saveEvent(whole, EventSpan::futureEvents), id);
    const auto month = store.events(at(2026, 3, 1), at(2026, 3, 31), std::nullopt);
    EXPECT_EQ(month.size(), 5u); // the removed occurrence is back
    for (const auto& r : month)
        EXPECT_EQ(r.title, "Renamed");
}

TEST_F(InMemoryEventStoreTest, SavingUnknownOrEmptyIdentifiersCreates)
{
    auto record = event("Ghost", at(2026, 3, 5, 8), at(2026, 3, 5, 9));
    // An identifier the store doesn't know isn't an error and isn't adopted: the event is created
    // under a generated name, with the occurrence date and detached mark cleared.
    record.identifier = "gone";
    record.occurrenceDate = at(2026, 3, 5, 8);
    record.isDetached = true;
    const auto id = store.saveEvent(record, EventSpan::thisEvent);
    EXPECT_EQ(id, "evt-1");
    const auto saved = store.eventRecord(ItemKey(id));
    EXPECT_FALSE(saved->occurrenceDate.has_value());
    EXPECT_FALSE(saved->isDetached);
    // A save stamps the time from the store's clock, unlike seeding, which leaves it empty.
    EXPECT_EQ(saved->lastModified, now());
    EXPECT_FALSE(store.eventRecord(ItemKey("gone")).has_value());
}

TEST_F(InMemoryEventStoreTest, PlainEventUpdateIgnoresSpanAndMayBecomeASeries)
{
    const auto id = store.seedEvent(event("Plain", at(2026, 3, 5, 8), at(2026, 3, 5, 9)));
    auto record = *store.eventRecord(ItemKey(id, at(2026, 3, 5, 8))); // a date on a plain event is ignored
    // Turns the plain event into a series of three days, 5 to 7 March, under its old identifier.
    // The span is ignored, since the stored event has no later occurrences to split off.
    record.recurrenceRule = rule(RecurrenceRule::Frequency::daily, RecurrenceRule::End::count(3));
    EXPECT_EQ(store.saveEvent(record, EventSpan::futureEvents), id);
    EXPECT_EQ(store.events(at(2026, 3, 1), at(2026, 3, 31), std::nullopt).size(), 3u);
    const auto master = store.eventRecord(ItemKey(id));
    // For a repeating event, the record read without a date carries the start of its first
    // occurrence.
    EXPECT_EQ(master->occurrenceDate, at(2026, 3, 5, 8));
    // Now that the event repeats, the date in the key matters: the occurrence starts at 08:00, so
    // 09:00 finds nothing.
    EXPECT_FALSE(store.eventRecord(ItemKey(id, at(2026, 3, 5, 9))).has_value());
}

TEST_F(InMemoryEventStoreTest, DailySeriesIsCappedPerQuery)
{
    // Four years from 2026 to 2030 hold 1461 days, one of them a leap day. The query stops at
    // occurrenceLimit instead of returning an occurrence for each, so a long interval may come
    // back incomplete without an error.
    auto daily = event("Daily", at(2026, 1, 1, 8), at(2026, 1, 1, 9));
    daily.recurrenceRule = rule(RecurrenceRule::Frequency::daily);
    store.seedEvent(daily);
    EXPECT_EQ(store.events(at(2026, 1, 1), at(2030, 1, 1), std::nullopt).size(),
              static_cast<std::size_t>(InMemoryEventStore::occurrenceLimit));
}

// MARK: Reminders

TEST_F(InMemoryEventStoreTest, CompletingARepeatingReminder)
{
    auto pills = reminder("Pills");
    pills.dueDate = dueComponents(2026, 3, 10, 9);
    pills.startDate = pills.dueDate;
    pills.recurrenceRule = rule(RecurrenceRule::Frequency::daily, RecurrenceRule::End::count(5));
    const auto id = store.seedReminder(pills);
    // Uses up rem-2, so the completed copy below becomes rem-3. It also stays open, which the last
    // check relies on.
    store.seedReminder(reminder("Other"));

    auto done = *store.reminderRecord(id);
    done.isCompleted = true;
    done.completionDate = at(2026, 3, 10, 9, 5);
    // An edit made while completing is kept, in the series and its copy.
    done.title = "Pills (morning)";
    const auto saved = store.writeReminder(done);
    EXPECT_EQ(saved.identifier, id);
    EXPECT_EQ(saved.completedCopyIdentifier, "rem-3");
    // The write stores two records, the series and the copy, but subscribers hear about it once.
    EXPECT_EQ(notifications, 1);

    const auto movedOn = *store.reminderRecord(id);
    EXPECT_FALSE(movedOn.isCompleted);
    EXPECT_FALSE(movedOn.completionDate.has_value());
    EXPECT_EQ(movedOn.title, "Pills (morning)");
    // Due and start date move on together by one day, with the hour kept: 10 March 09:00 becomes
    // 11 March 09:00.
    EXPECT_EQ(movedOn.dueDate, dueComponents(2026, 3, 11, 9));
    EXPECT_EQ(movedOn.startDate, dueComponents(2026, 3, 11, 9));
    // The completed day is used up: a count of 5 becomes 4. Without this the series would never
    // run out.
    EXPECT_EQ(movedOn.recurrenceRule->end, RecurrenceRule::End::count(4));
    EXPECT_EQ(movedOn.lastModified, now());

    const auto copy = store.reminderRecord("rem-3");
    ASSERT_TRUE(copy.has_value());
    EXPECT_TRUE(copy->isCompleted);
    EXPECT_EQ(copy->title, "Pills (morning)");
    EXPECT_EQ(copy->completionDate, at(2026, 3, 10, 9, 5));
    EXPECT_EQ(copy->dueDate, dueComponents(2026, 3, 10, 9));
    EXPECT_FALSE(copy->recurrenceRule.has_value());
    EXPECT_EQ(identifiers(store.completedReminders(std::nullopt, std::nullopt, {"list"})),
              std::vector<std::string>{"rem-3"});
}

TEST_F(InMemoryEventStoreTest, CompletingRepeatingRemindersEdgeCases)
{
    // No completion date: the store's clock supplies it; a count of 1 stays 1.
    auto last = reminder("Last");
    last.dueDate = dueComponents(2026, 3, 10);
    last.recurrenceRule = rule(RecurrenceRule::Frequency::daily, RecurrenceRule::End::count(1));
    const auto lastID = store.seedReminder(last);
    auto done = *store.reminderRecord(lastID);
    done.isCompleted = true;
    // The record written claims a count of 2, but the stored rule, with a count of 1, decides
    // whether there is a next day. So this reminder is completed in place.
    done.recurrenceRule = rule(RecurrenceRule::Frequency::daily, RecurrenceRule::End::count(2));
    store.saveReminder(done);
    // count(1) yields no next day: stored as completed under its own id.
    const auto stored = *store.reminderRecord(lastID);
    EXPECT_TRUE(stored.isCompleted);
    EXPECT_EQ(stored.completionDate, now());
    EXPECT_TRUE(stored.recurrenceRule.has_value());

    auto weekly = reminder("Weekly");
    weekly.dueDate = dueComponents(2026, 3, 10);
    weekly.recurrenceRule = rule(RecurrenceRule::Frequency::weekly, RecurrenceRule::End::count(2));
    const auto weeklyID = store.seedReminder(weekly);
    // Built from the local record, without a completion date, so the store has to supply one for
    // the copy.
    auto doneWeekly = weekly;
    doneWeekly.identifier = weeklyID;
    doneWeekly.isCompleted = true;
    store.saveReminder(doneWeekly);
    // Of two occurrences one is done, so the count drops to 1; the next completion would be the
    // last.
    EXPECT_EQ(store.reminderRecord(weeklyID)->recurrenceRule->end, RecurrenceRule::End::count(1));
    const auto copies = store.completedReminders(std::nullopt, std::nullopt, {"list"});
    // "Last" is rem-1 and the copy of "Weekly" is rem-3, because the series itself holds rem-2.
    // Results come in identifier order, so index 1 is the copy.
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[1].completionDate, now());

    // Without a due date: no copy.
    auto undated = reminder("Undated");
    // Without a due date there is nothing to move forward, so the reminder is completed under its
    // own identifier and keeps its rule.
    undated.recurrenceRule = rule(RecurrenceRule::Frequency::daily);
    const auto undatedID = store.seedReminder(undated);
    undated.identifier = undatedID;
    undated.isCompleted = true;
    store.saveReminder(undated);
    EXPECT_TRUE(store.reminderRecord(undatedID)->isCompleted);
    EXPECT_TRUE(store.reminderRecord(undatedID)->recurrenceRule.has_value());

    // Already completed: saved as it is.
    auto again = *store.reminderRecord(undatedID);
    again.notes = "still done";
    store.saveReminder(again);
    // Still three: "Last", the weekly copy and "Undated". A new completion on each save would have
    // added more.
    EXPECT_EQ(store.completedReminders(std::nullopt, std::nullopt, {"list"}).size(), 3u);
}

TEST_F(InMemoryEventStoreTest, ReopeningDropsTheCompletionDate)
{
    auto done = reminder("Done");
    done.isCompleted = true;
    done.completionDate = at(2026, 2, 1);
    const auto id = store.seedReminder(done);
    auto reopened = *store.reminderRecord(id);
    // Only the flag is cleared; the record still carries its old completion date. The store has to
    // drop it, or an open reminder would have one.
    reopened.isCompleted = false;
    store.saveReminder(reopened);
    EXPECT_FALSE(store.reminderRecord(id)->completionDate.has_value());
    EXPECT_EQ(identifiers(store.incompleteReminders({"list"})), std::vector<std::string>{id});
}

TEST_F(InMemoryEventStoreTest, CompletedRemindersBoundsAreInclusive)
{
    auto done = reminder("Done");
    done.isCompleted = true;
    done.completionDate = at(2026, 2, 1, 12);
    store.seedReminder(done);
    auto later = done;
    later.completionDate = addingSeconds(at(2026, 2, 1, 12), std::int64_t{1});
    store.seedReminder(later);
    auto noDate = done;
    // Seeding doesn't fill in a missing completion date, so this reminder stays completed without
    // one.
    noDate.completionDate.reset();
    store.seedReminder(noDate);
    const auto bound = at(2026, 2, 1, 12);
    // With both bounds at the same instant, only a completion at exactly that instant matches. The
    // one a second later is out.
    EXPECT_EQ(identifiers(store.completedReminders(bound, bound, {"list"})), std::vector<std::string>{"rem-1"});
    // The reminder without a date is left out even when no bounds are given: two of the three are
    // returned.
    EXPECT_EQ(store.completedReminders(std::nullopt, std::nullopt, {"list"}).size(), 2u);
    EXPECT_EQ(store.completedReminders(std::nullopt, std::nullopt, {"old-list", "nowhere"}).size(), 0u);
}

TEST_F(InMemoryEventStoreTest, ReminderQueriesAreRecordedAndOrderedByIdentifier)
{
    for (int i = 0; i < 10; ++i)
        store.seedReminder(reminder("R" + std::to_string(i + 1)));
    const auto open = store.incompleteReminders({"list"});
    ASSERT_EQ(open.size(), 10u);
    // Text order again: rem-1, rem-10, rem-2.
    EXPECT_EQ(open[0].identifier, "rem-1");
    EXPECT_EQ(open[1].identifier, "rem-10");
    EXPECT_EQ(open[2].identifier, "rem-2");

    // An empty list of calendars selects nothing, yet the query is recorded all the same. The
    // first recorded fetch is the one made above for "list", so these two are at index 1 and 2.
    EXPECT_TRUE(store.incompleteReminders({}).empty());
    EXPECT_TRUE(store.completedReminders(at(2026, 1, 1), std::nullopt, {}).empty());
    const auto fetches = store.reminderFetches();
    ASSERT_EQ(fetches.size(), 3u);
    EXPECT_EQ(fetches[1], (Fetch{Fetch::Kind::incomplete, {}, std::nullopt, std::nullopt}));
    EXPECT_EQ(fetches[2], (Fetch{Fetch::Kind::completed, {}, at(2026, 1, 1), std::nullopt}));

    InMemoryEventStore locked(utc(), AccessState::fullAccess, AccessState::denied, standardCalendars());
    EXPECT_TRUE(locked.incompleteReminders({"list"}).empty());
    EXPECT_EQ(locked.reminderFetches().size(), 1u);
    EXPECT_FALSE(locked.reminderRecord("rem-1").has_value());
}

TEST_F(InMemoryEventStoreTest, ReminderSavesAndRemovals)
{
    auto ghost = reminder("Ghost");
    // An unknown identifier creates a reminder under a generated name. "gone" itself never exists,
    // so removing it is reported as not found.
    ghost.identifier = "gone";
    const auto id = store.saveReminder(ghost);
    EXPECT_EQ(id, "rem-1");
    EXPECT_EQ(store.reminderRecord(id)->lastModified, now());
    EXPECT_FALSE(store.reminderRecord("gone").has_value());
    EXPECT_EQ(errorOf([&] { store.removeReminder("gone"); }), EventServiceError::itemNotFound("gone"));
    store.removeReminder(id);
    EXPECT_FALSE(store.reminderRecord(id).has_value());
}

// MARK: Threads

TEST(InMemoryEventStoreThreads, ConcurrentReadersWritersAndSubscribers)
{
    InMemoryEventStore store(utc(), AccessState::fullAccess, AccessState::fullAccess, standardCalendars());
    auto series = event("Series", at(2026, 3, 2, 9), at(2026, 3, 2, 10));
    series.recurrenceRule = rule(RecurrenceRule::Frequency::daily);
    const auto seriesID = store.seedEvent(series);

    // Atomic because several writer threads can cause the handler to run at the same time.
    std::atomic<int> heard{0};
    auto subscription = store.changeNotifications([&] { ++heard; });
    constexpr int threads = 4;
    constexpr int rounds = 50;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The loop counter is captured by value, since it changes while the threads run. The rest
        // is captured by reference and outlives them because of the join below.
        workers.emplace_back([&, t] {
            for (int i = 0; i < rounds; ++i) {
                const auto id = store.saveEvent(event("E", at(2026, 3, 5, 8), at(2026, 3, 5, 9)), EventSpan::thisEvent);
                // Goes through 3 to 22 March at 09:00, dates the daily series has. The threads hit
                // the same occurrences on purpose, so they overwrite each other's changes while
                // others read.
                auto occurrence = store.eventRecord(ItemKey(seriesID, at(2026, 3, 3 + (i % 20), 9)));
                if (occurrence) {
                    occurrence->title = "changed by " + std::to_string(t);
                    store.saveEvent(*occurrence, EventSpan::thisEvent);
                }
                store.events(at(2026, 3, 1), at(2026, 4, 1), std::nullopt);
                // Subscribes here and unsubscribes at the end of the round, so the list of
                // subscribers changes while other threads are notifying. Its handler doesn't touch
                // heard.
                auto transient = store.changeNotifications([] {});
                store.saveReminder(reminder("R"));
                store.incompleteReminders({"list"});
                store.removeEvent(ItemKey(id), EventSpan::thisEvent);
            }
        });
    }
    // The counters are compared only after the join, when no writer is left to change them.
    for (auto& worker : workers)
        worker.join();
    // Four writes a round: the new event, the changed occurrence, the reminder and the removal.
    // That makes 4 * 50 * 4 = 800. Another write in the loop means changing the factor here.
    const int writes = threads * rounds * 4;
    EXPECT_EQ(heard.load(), writes);
    EXPECT_EQ(store.changeCount(), writes);
    EXPECT_EQ(store.incompleteReminders({"list"}).size(), static_cast<std::size_t>(threads * rounds));
    // The events added on this day were removed again, and a changed occurrence takes the place of
    // the series' own, so repeated changes don't add up.
    EXPECT_EQ(store.events(at(2026, 3, 5), at(2026, 3, 6), std::nullopt).size(), 1u); // only the series
    EXPECT_EQ(store.subscriberCount(), 1u);
}

} // namespace VANTREL_TEST_FILE
} // namespace
