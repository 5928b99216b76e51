/*
 * Drives the event service through its public calls and checks what it reads, publishes, writes
 * and takes back. Harness joins the service to a hand-run service queue, a second queue for
 * subscribers and a store wrapper that can be told to fail, so a test makes a call, runs the
 * queues and then looks at the result, the snapshot or the store. Time on these queues moves when
 * a test advances it, which makes the debounce times exact. The tests with a service thread of
 * their own wait on promises and condition variables instead.
 */
#include "EventService/Service/EventService.h"

#include "Platform/Log.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/SerialExecutor.h"
#include "Platform/SettingsStore.h"
#include "Platform/SystemEventSource.h"
#include "support/UtcTime.h"

#include "support/EventRecords.h"
#include "support/ForwardingEventStore.h"
#include "support/HangingEventStore.h"
#include "support/InMemoryEventService.h"
#include "support/ReminderDueDates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

using namespace vantrel;
using AccessState = EventSnapshot::AccessState;

namespace {
namespace VANTREL_TEST_FILE {

using testsupport::at;
using testsupport::day;
using testsupport::dueOn;
using testsupport::event;
using testsupport::utc;

// Two calendars that can be written to, one subscribed calendar that is read-only and one reminder
// list. The tests lean on these roles: "holidays" for refused writes, "list" for reminders, and
// three event calendars when nothing has been selected.
std::vector<CalendarInfo> catalogue()
{
    return {
        CalendarInfo{"work", "Work", RGBAColor::make(1, 0, 0), "Local", CalendarInfo::SourceKind::local, true, false},
        CalendarInfo{"home", "Home", RGBAColor::make(0, 0, 1), "Local", CalendarInfo::SourceKind::local, true, false},
        CalendarInfo{"holidays", "Holidays", RGBAColor::make(0, 1, 0), "Web", CalendarInfo::SourceKind::subscribed,
                     false, false},
        CalendarInfo{"list", "Errands", RGBAColor::neutral, "Local", CalendarInfo::SourceKind::local, true, true},
    };
}

// Has no end, so a series with this rule fills each day of any shown range from its start on.
RecurrenceRule daily()
{
    return RecurrenceRule{.frequency = RecurrenceRule::Frequency::daily, .firstWeekday = Weekday::sunday};
}

// Leaves out the recurrence and the identity for a new item. Tests that split a series add both.
EventWriteRequest request(std::string title, Instant start, Instant end, std::string calendarID = "work")
{
    EventWriteRequest r;
    r.title = std::move(title);
    r.calendarIdentifier = std::move(calendarID);
    r.start = start;
    r.end = end;
    return r;
}

// Passes every call to an in-memory store, failing the ones a test picks.
class FaultyStore final : public testsupport::ForwardingEventStore {
public:
    explicit FaultyStore(std::shared_ptr<InMemoryEventStore> inner) : ForwardingEventStore(std::move(inner)) {}
    // Gets the calendars a read asks for and answers whether that read fails. No list at all means
    // one query for all calendars at once.
    std::function<bool(const std::optional<std::vector<std::string>>&)> failEvents;
    // Makes writeReminder throw a plain runtime_error, which the service must report as a store
    // error with the same text.
    bool failReminderSaves = false;
    // Single-record reads (events and reminders).
    int recordReads = 0;
    // The windows events were asked for, in order.
    std::vector<std::pair<Instant, Instant>> eventWindows;

    // Calendars that do not answer in time: reads leave their events out
    // and name them as unread, as a store that gave up waiting does.
    std::set<std::string> unanswering;
    std::vector<std::string> lastUnread;

    std::vector<EventRecord> events(Instant from, Instant to,
                                    const std::optional<std::vector<std::string>>& ids) override
    {
        // Noted before anything can fail, so the list also shows the reads that were tried in
        // vain.
        eventWindows.emplace_back(from, to);
        if (failEvents && failEvents(ids)) {
            throw std::runtime_error("calendar unreadable");
        }
        auto records = inner().events(from, to, ids);
        // The unread calendars belong to the read just made, and the service asks for them through
        // unreadCalendars() after it. Clearing the unanswering set therefore shows up with the
        // next read and does not alter what was reported before.
        lastUnread.assign(unanswering.begin(), unanswering.end());
        std::erase_if(records, [&](const EventRecord& r) { return unanswering.contains(r.calendarIdentifier); });
        return records;
    }
    std::vector<std::string> unreadCalendars() override { return lastUnread; }
    // What the service hears of changes; retry() tells it as a store tells
    // its readers to read again.
    std::vector<std::function<void()>> changeListeners;
    ChangeBroadcaster::Subscription changeNotifications(std::function<void()> onChange) override
    {
        // Copied before the callback is moved on to the inner store, so the service can be reached
        // in both ways: by a real change and by retry().
        changeListeners.push_back(onChange);
        return inner().changeNotifications(std::move(onChange));
    }
    // Calls the service's callback without any change in the store. The callback just queues work,
    // so a test has to run the queues afterwards.
    void retry()
    {
        for (const auto& listener : changeListeners)
            listener();
    }
    std::optional<EventRecord> eventRecord(const ItemKey& key) override
    {
        // Counted before the lookup, so a read of an identifier that does not exist counts too.
        // The batched lookup tests rely on this.
        ++recordReads;
        return inner().eventRecord(key);
    }
    std::optional<ReminderRecord> reminderRecord(const std::string& id) override
    {
        ++recordReads;
        return inner().reminderRecord(id);
    }
    // Event saves are stored, then answered with a time-out.
    bool loseEventSaveAnswers = false;
    // Event saves time out; a split stores its new series first, once, and
    // fails as stored in part, as the calendar service's store does when the
    // service stops answering between the two.
    bool hung = false;
    // Has an effect while hung is set and for one split; it is cleared by the first split it lets
    // through.
    bool splitHalfway = false;
    std::string saveEvent(const EventRecord& record, EventSpan span) override
    {
        if (hung) {
            // A change to this and later events that carries an identity for the new item is what
            // counts as a split here. Other saves go straight to the plain time-out below.
            if (splitHalfway && span == EventSpan::futureEvents && record.newItemIdentity) {
                splitHalfway = false;
                // The new series is stored as a fresh event, so identifier and occurrence date are
                // cleared, while its item identity is kept and lets a later save find it. The old
                // series is not touched, which is why the days after the split then show both.
                EventRecord newSeries = record;
                newSeries.identifier.clear();
                newSeries.occurrenceDate.reset();
                inner().saveEvent(newSeries, EventSpan::thisEvent);
                throw EventServiceError::storedInPart(
                    "The calendar service did not answer in time; the change may not be saved.");
            }
            throw EventServiceError::store("The calendar service did not answer in time; the change may not be saved.");
        }
        // The save comes first and the error after it: the change is in the store while the
        // service is told that it may not be. Throwing before the save would test a different
        // failure.
        std::string saved = inner().saveEvent(record, span);
        if (loseEventSaveAnswers) {
            throw EventServiceError::store("The calendar service did not answer in time; the change may not be saved.");
        }
        return saved;
    }
    SavedReminder writeReminder(const ReminderRecord& r) override
    {
        if (failReminderSaves) {
            throw std::runtime_error("offline");
        }
        return inner().writeReminder(r);
    }
};

// 2026-03-10 09:00 UTC, a Tuesday.
const Instant origin = at(2026, 3, 10, 9);

// Owns a complete service over the fake clock and queues. Calls go in through the helpers below,
// run() carries out the queued work, and the results are read from the current snapshot, from the
// received list or straight from the store. Changes made through store bypass the service, as an
// edit in another program would.
struct Harness : testsupport::InMemoryEventService {
    SystemEventSource system;
    std::shared_ptr<FaultyStore> faulty;
    std::vector<EventService::SnapshotPtr> received;
    EventService::Subscription subscription;

    explicit Harness(AccessState events = AccessState::fullAccess, AccessState reminders = AccessState::fullAccess,
                     bool completionsOnMain = false)
        : InMemoryEventService(origin, {utc(), catalogue(), events, reminders}),
          faulty(std::make_shared<FaultyStore>(store))
    {
        // Completions go to the service queue unless a test asks for the main queue. The helpers
        // create(), revert() and deleteEvent() run the service queue alone and then take out the
        // result, so they must not be used when completions go to main: the optional would still
        // be empty.
        auto setup = configuration([] { return utc(); }, faulty, completionsOnMain ? &main : serviceQueue.get());
        setup.systemEvents = &system;
        makeService(std::move(setup));
        // Collects each snapshot in the order it is delivered on the main queue, beginning with
        // the placeholder that subscribing itself posts.
        subscription = service->subscribe(main, [this](EventService::SnapshotPtr s) { received.push_back(s); });
    }

    // The service goes before the system events it follows.
    ~Harness() { service.reset(); }

    // The service queue goes first because its work posts snapshots to main. Work that main sends
    // back to the service waits for the next run(), and some tests use that gap to look at the
    // state in between.
    void run()
    {
        serviceQueue->runUntilIdle();
        main.runUntilIdle();
    }

    // Moves the service queue's time on, which runs the timers that fall due, and then delivers
    // what they published.
    void advance(double seconds)
    {
        serviceQueue->advance(seconds);
        main.runUntilIdle();
    }

    // Makes the range the shown one, which the service keeps for later refetches too. Returns null
    // if the completion did not run.
    EventService::SnapshotPtr show(DayRange range)
    {
        EventService::SnapshotPtr result;
        service->snapshot(range, [&](EventService::SnapshotPtr s) { result = s; });
        run();
        return result;
    }

    ServiceResult<WriteResult> create(EventWriteRequest r)
    {
        std::optional<ServiceResult<WriteResult>> result;
        service->create(std::move(r), [&](ServiceResult<WriteResult> value) { result.emplace(std::move(value)); });
        serviceQueue->runUntilIdle();
        return std::move(*result);
    }

    // Runs an undo action to its end. On success the outcome's inverse() is the action that
    // reverts this one, so undo and redo can be chained through it.
    UndoOutcome revert(const UndoAction& action)
    {
        std::optional<UndoOutcome> outcome;
        action.revert([&](UndoOutcome value) { outcome.emplace(std::move(value)); });
        serviceQueue->runUntilIdle();
        return std::move(*outcome);
    }

    UndoOutcome deleteEvent(ItemKey key, EventSpan span)
    {
        std::optional<UndoOutcome> outcome;
        service->deleteEvent(std::move(key), span, [&](UndoOutcome value) { outcome.emplace(std::move(value)); });
        serviceQueue->runUntilIdle();
        return std::move(*outcome);
    }

    // Reads the snapshot and not the store, so a change in the store shows up here once the
    // service has fetched and published it.
    std::vector<std::string> titlesOn(DayDate d) const
    {
        std::vector<std::string> titles;
        for (const auto& item : service->current()->items(d)) {
            titles.push_back(item.title);
        }
        return titles;
    }
};

// Subscribing gives a placeholder of generation 0, start() reads no events, and the first request
// for a range brings generation 1.
TEST(EventServiceTest, SubscriberGetsPlaceholderThenGenerationOneFromFirstFetch)
{
    Harness h;
    h.store->seedEvent(event("Standup", at(2026, 3, 10, 10), at(2026, 3, 10, 11)));
    // Running main alone is enough for the placeholder: it is posted by subscribing and needs no
    // work on the service queue.
    h.main.runUntilIdle();
    ASSERT_EQ(h.received.size(), 1u);
    EXPECT_EQ(h.received[0]->generation(), 0);
    EXPECT_TRUE(h.received[0]->isPlaceholder());

    h.service->start();
    h.run();
    EXPECT_TRUE(h.store->eventFetches().empty()); // start fetches nothing

    const auto snapshot = h.show(DayRange::single(day(2026, 3, 10)));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->generation(), 1);
    // The same snapshot object goes to the subscriber and to the completion, so the two can never
    // disagree.
    EXPECT_EQ(h.received.back(), snapshot);
    EXPECT_EQ(h.titlesOn(day(2026, 3, 10)), std::vector<std::string>{"Standup"});
    EXPECT_EQ(snapshot->authorization().events, AccessState::fullAccess);
    EXPECT_EQ(snapshot->defaultCalendarID(), std::optional<std::string>("home")); // first writable in display order
    // With nothing selected in the settings all three event calendars count as selected; the
    // reminder list is not among them.
    EXPECT_EQ(snapshot->selectedCalendarIDs().size(), 3u);
}

TEST(EventServiceTest, FetchesOnlyTheDaysNotFetchedYet)
{
    Harness h;
    // This week already holds yesterday, today and tomorrow (9 to 11 March), the days the service
    // keeps at hand in any case, so a single read is enough. The window ends at midnight on the
    // 16th, after the last day.
    h.show(DayRange::spanning(day(2026, 3, 9), day(2026, 3, 15)));
    ASSERT_EQ(h.store->eventFetches().size(), 1u);
    EXPECT_EQ(h.store->eventFetches()[0].start, at(2026, 3, 9));
    EXPECT_EQ(h.store->eventFetches()[0].end, at(2026, 3, 16));
    // No identifiers: one query asks for all calendars together.
    EXPECT_FALSE(h.store->eventFetches()[0].calendarIdentifiers.has_value());

    // The same range again: no event query.
    h.show(DayRange::spanning(day(2026, 3, 9), day(2026, 3, 15)));
    EXPECT_EQ(h.store->eventFetches().size(), 1u);

    // One more week at the end: only that week.
    h.show(DayRange::spanning(day(2026, 3, 9), day(2026, 3, 22)));
    // The 9th to the 15th are known, so just the 16th to the 22nd are read, with the end again at
    // the midnight after.
    ASSERT_EQ(h.store->eventFetches().size(), 2u);
    EXPECT_EQ(h.store->eventFetches()[1].start, at(2026, 3, 16));
    EXPECT_EQ(h.store->eventFetches()[1].end, at(2026, 3, 23));

    // A full refetch reads the whole shown range and today's neighbours again.
    std::int64_t before = h.service->refetchCount();
    h.service->refetch();
    h.run();
    EXPECT_EQ(h.service->refetchCount(), before + 1);
    ASSERT_EQ(h.store->eventFetches().size(), 3u);
    EXPECT_EQ(h.store->eventFetches()[2].start, at(2026, 3, 9));
    EXPECT_EQ(h.store->eventFetches()[2].end, at(2026, 3, 23));
}

// Days read while a calendar did not answer are not taken for empty ones:
// the snapshot says they were not read, and they are read again as soon as
// the store answers, with no change in any calendar.
TEST(EventServiceTest, DaysThatCouldNotBeReadAreReadAgainOnceTheStoreAnswers)
{
    Harness h;
    h.store->seedEvent(event("Review", at(2026, 4, 14, 10), at(2026, 4, 14, 11)));
    const DayRange march = DayRange::spanning(day(2026, 3, 9), day(2026, 3, 15));
    const DayRange april = DayRange::spanning(day(2026, 4, 13), day(2026, 4, 19));
    const DayRange may = DayRange::spanning(day(2026, 5, 4), day(2026, 5, 10));
    h.show(march);

    // The store still answers, but leaves out this calendar's events and names it as unread. An
    // empty April must then be told apart from an April without events.
    h.faulty->unanswering = {"work"};
    auto shown = h.show(april);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->items(april).empty());
    EXPECT_TRUE(shown->hasUnreadDays(april));
    EXPECT_TRUE(shown->hasUnreadDays(DayRange::single(day(2026, 4, 14))));
    // March was read while the calendar answered, so its days keep their standing.
    EXPECT_FALSE(shown->hasUnreadDays(march));

    // Asked for again while the calendar still does not answer: read again,
    // still not read.
    std::size_t reads = h.faulty->eventWindows.size();
    shown = h.show(april);
    EXPECT_EQ(h.faulty->eventWindows.size(), reads + 1);
    EXPECT_TRUE(shown->hasUnreadDays(april));

    // The store answers again: the next read that reaches every calendar
    // reads the days it could not read before too.
    h.faulty->unanswering.clear();
    reads = h.faulty->eventWindows.size();
    shown = h.show(may);
    // One read for the days of May and one for the days of April left over from before. After that
    // no day counts as unread.
    EXPECT_EQ(h.faulty->eventWindows.size(), reads + 2);
    EXPECT_TRUE(shown->unreadDays().isEmpty());
    reads = h.faulty->eventWindows.size();
    shown = h.show(april);
    EXPECT_EQ(h.faulty->eventWindows.size(), reads); // fetched already, and read
    EXPECT_FALSE(shown->hasUnreadDays(april));
    EXPECT_EQ(h.titlesOn(day(2026, 4, 14)), std::vector<std::string>{"Review"});
}

// The shown days read again when asked for, once the store answers, and
// by a store's report that it may read differently now (its retry).
TEST(EventServiceTest, UnreadShownDaysAreReadAgainWhenAskedOrOnTheStoresRetry)
{
    Harness h;
    // Needed so that the service follows the store's notifications; otherwise retry() below would
    // have nobody to call.
    h.service->start();
    h.store->seedEvent(event("Review", at(2026, 4, 14, 10), at(2026, 4, 14, 11)));
    const DayRange april = DayRange::spanning(day(2026, 4, 13), day(2026, 4, 19));
    h.faulty->unanswering = {"work"};
    EXPECT_TRUE(h.show(april)->hasUnreadDays(april));

    h.faulty->unanswering.clear();
    auto shown = h.show(april);
    EXPECT_FALSE(shown->hasUnreadDays(april));
    EXPECT_EQ(h.titlesOn(day(2026, 4, 14)), std::vector<std::string>{"Review"});

    // A refetch that cannot reach the calendar also affects days that had been read before: they
    // count as unread again and lose the event until the store answers.
    h.faulty->unanswering = {"work"};
    h.service->refetch();
    h.run();
    EXPECT_TRUE(h.service->current()->hasUnreadDays(april));
    EXPECT_TRUE(h.titlesOn(day(2026, 4, 14)).empty());
    h.faulty->unanswering.clear();
    const std::int64_t refetches = h.service->refetchCount();
    h.faulty->retry();
    h.run();
    // The store's retry goes through the same 0.25 s delay as a change, so the refetch comes when
    // that time is up.
    h.advance(0.25);
    EXPECT_EQ(h.service->refetchCount(), refetches + 1);
    EXPECT_FALSE(h.service->current()->hasUnreadDays(april));
    EXPECT_EQ(h.titlesOn(day(2026, 4, 14)), std::vector<std::string>{"Review"});
}

TEST(EventServiceTest, DayThatLostItsEventsIsClearedByAFetch)
{
    Harness h;
    const std::string id = h.store->seedEvent(event("Gone soon", at(2026, 3, 10, 10), at(2026, 3, 10, 11)));
    h.show(DayRange::single(day(2026, 3, 10)));
    EXPECT_EQ(h.titlesOn(day(2026, 3, 10)).size(), 1u);
    // The service was not started, so it does not hear of the removal. The refetch that follows
    // has to clear the day by finding no events for it, not by being told what went.
    h.store->removeEvent(ItemKey(id), EventSpan::thisEvent);
    h.service->refetch();
    h.run();
    EXPECT_TRUE(h.titlesOn(day(2026, 3, 10)).empty());
}

// Pins down both limits of the delay: a refetch waits for 0.25 s without a change, but no longer
// than 1.0 s after the first change of a burst.
TEST(EventServiceTest, DebounceTimelineOfStoreChanges)
{
    Harness h;
    h.service->start();
    h.show(DayRange::single(day(2026, 3, 10)));
    const std::int64_t base = h.service->refetchCount();

    // One change alone: one refetch 0.25 s later.
    h.store->saveEvent(event("A", at(2026, 3, 10, 12), at(2026, 3, 10, 13)), EventSpan::thisEvent);
    h.run();
    // One millisecond short of the delay nothing may have happened yet; the next step of 0.001 s
    // reaches it.
    h.advance(0.249);
    EXPECT_EQ(h.service->refetchCount(), base);
    h.advance(0.001);
    EXPECT_EQ(h.service->refetchCount(), base + 1);
    EXPECT_EQ(h.titlesOn(day(2026, 3, 10)), std::vector<std::string>{"A"});

    // A change every 0.1 s: the refetch comes 1.0 s after the burst began,
    // not once per change.
    for (int i = 0; i < 12; ++i) {
        h.store->saveEvent(event("B" + std::to_string(i), at(2026, 3, 10, 14), at(2026, 3, 10, 15)),
                           EventSpan::thisEvent);
        h.run();
        h.advance(0.1);
        // Step i ends at (i + 1) * 0.1 s after the first change. Steps 0 to 8 end at 0.9 s or
        // earlier, and as the changes are 0.1 s apart, 0.25 s of quiet never comes; the refetch
        // falls in step 9, at 1.0 s.
        if (i < 9) {
            EXPECT_EQ(h.service->refetchCount(), base + 1) << i;
        }
    }
    // The changes of steps 10 and 11, at 1.0 and 1.1 s, come after that refetch and start a burst
    // of their own. It ends with a refetch 0.25 s after the last change, at 1.35 s.
    EXPECT_EQ(h.service->refetchCount(), base + 2);
    h.advance(1.0);
    EXPECT_EQ(h.service->refetchCount(), base + 3); // the burst's tail
    h.advance(5.0);
    EXPECT_EQ(h.service->refetchCount(), base + 3);
    // No timer is left behind once the changes stop.
    EXPECT_EQ(h.serviceQueue->pendingCount(), 0u);
}

TEST(EventServiceTest, SystemEventsRefetchOnceAfterTheDebounce)
{
    Harness h;
    h.service->start();
    h.show(DayRange::single(day(2026, 3, 10)));
    const std::int64_t base = h.service->refetchCount();
    // Two events in a row share one delay and give one refetch. They reach the service queue
    // through its own work, so it must be run before time is advanced.
    h.system.notify(SystemEvent::wake);
    h.system.notify(SystemEvent::timeZone);
    h.run();
    h.advance(0.25);
    EXPECT_EQ(h.service->refetchCount(), base + 1);
    h.advance(2.0);
    EXPECT_EQ(h.service->refetchCount(), base + 1);
}

// Starting twice must not subscribe twice, or each change would be handled two times.
TEST(EventServiceTest, SecondStartAddsNoSecondObserver)
{
    Harness h;
    h.service->start();
    h.service->start();
    EXPECT_EQ(h.store->subscriberCount(), 1u);
    EXPECT_EQ(h.system.subscriberCount(), 1u);
}

TEST(EventServiceTest, FullRefetchPicksUpANewTimeZone)
{
    Harness h;
    // Held by pointer so that the maker, which the service calls again on a refetch, returns
    // whatever zone the test has put there by then.
    auto zone = std::make_shared<PlatformCalendar>(utc());
    // Rebuild the service with a calendar maker the test can switch.
    auto configuration = h.configuration([zone] { return *zone; }, h.store, h.serviceQueue.get());
    // At 23:30 UTC on the 10th it is already 08:30 on the 11th in Tokyo, nine hours ahead.
    // Changing the zone therefore changes today, which makes the new zone visible.
    configuration.clock = ServiceClock::fake(h.clock, at(2026, 3, 10, 23, 30));
    EventService service(std::move(configuration));
    service.refetch();
    h.serviceQueue->runUntilIdle();
    EXPECT_EQ(service.current()->today(), day(2026, 3, 10));
    *zone = PlatformCalendar::gregorian(PlatformTimeZone::named("Asia/Tokyo").value());
    service.refetch();
    h.serviceQueue->runUntilIdle();
    EXPECT_EQ(service.current()->today(), day(2026, 3, 11));
    EXPECT_EQ(service.calendar().timeZoneId(), "Asia/Tokyo");
}

// Completed reminders are hidden by default, but one that was just completed stays visible for a
// second so that it does not vanish under the user's hand.
TEST(EventServiceTest, CompletedReminderLingersForOneSecond)
{
    Harness h;
    h.service->setShowsReminders(true);
    h.run();
    ReminderRecord done;
    done.calendarIdentifier = "list";
    done.title = "Just done";
    done.dueDate = dueOn(2026, 3, 10);
    done.isCompleted = true;
    // Completed 0.4 s ago, so 0.6 s of its second are left: it is still shown after 0.599 s and
    // gone after 0.6 s, with one new generation published for it.
    done.completionDate = addingSeconds(origin, -0.4);
    h.store->seedReminder(done);
    ReminderRecord old = done;
    old.title = "Long done";
    // Exactly one second ago is already over, so this reminder never appears.
    old.completionDate = addingSeconds(origin, -1.0);
    h.store->seedReminder(old);

    h.service->refetch();
    h.run();
    EXPECT_EQ(h.titlesOn(day(2026, 3, 10)), std::vector<std::string>{"Just done"});
    const std::int64_t generation = h.service->current()->generation();
    h.advance(0.599);
    EXPECT_EQ(h.service->current()->generation(), generation);
    h.advance(0.001);
    EXPECT_EQ(h.service->current()->generation(), generation + 1);
    EXPECT_TRUE(h.titlesOn(day(2026, 3, 10)).empty());
    EXPECT_EQ(h.serviceQueue->pendingCount(), 0u);
}

TEST(EventServiceTest, WriteReturnsAfterSubscribersWereHandedTheSnapshot)
{
    Harness h;
    // Puts the day into the shown range first, so that the refetch made by the write covers it and
    // the new event appears in the snapshot.
    h.show(DayRange::single(day(2026, 3, 10)));
    bool snapshotFirst = false;
    std::optional<ServiceResult<WriteResult>> result;
    h.service->create(request("Lunch", at(2026, 3, 10, 12), at(2026, 3, 10, 13)), [&](ServiceResult<WriteResult> r) {
        result.emplace(std::move(r));
        // Completion runs on the service's executor; the snapshot was posted
        // to the subscriber's executor before it.
        snapshotFirst = h.main.pendingCount() > 0;
    });
    h.serviceQueue->runUntilIdle();
    ASSERT_TRUE(result && result->succeeded());
    EXPECT_TRUE(snapshotFirst);
    h.main.runUntilIdle();
    EXPECT_EQ(h.titlesOn(day(2026, 3, 10)), std::vector<std::string>{"Lunch"});
    // A single event's key has no occurrence date; keys of repeating events carry one.
    EXPECT_FALSE(result->value().key.occurrenceDate.has_value());
    // The kind names the change that was made, not what reverting it does: undoing "addEvent"
    // deletes the event.
    EXPECT_EQ(result->value().undo.kind, UndoAction::Kind::addEvent);
    EXPECT_EQ(result->value().undo.feedback, "Added \u201cLunch\u201d to Work");
}

TEST(EventServiceTest, CreateUndoRedoUndoAgain)
{
    Harness h;
    h.show(DayRange::single(day(2026, 3, 10)));
    auto created = h.create(request("Lunch", at(2026, 3, 10, 12), at(2026, 3, 10, 13)));
    ASSERT_TRUE(created.succeeded());

    // Each revert returns the action for the opposite direction. That one has to be used next,
    // because the redo stores the event under a new identifier which the first undo action does
    // not know.
    auto undone = h.revert(created.value().undo);
    ASSERT_TRUE(undone.succeeded());
    EXPECT_EQ(undone.inverse().kind, UndoAction::Kind::deleteEvent);
    EXPECT_EQ(undone.inverse().feedback, "Deleted \u201cLunch\u201d");
    EXPECT_TRUE(h.titlesOn(day(2026, 3, 10)).empty());

    auto redone = h.revert(undone.inverse());
    ASSERT_TRUE(redone.succeeded());
    EXPECT_EQ(redone.inverse().kind, UndoAction::Kind::addEvent);
    EXPECT_EQ(h.titlesOn(day(2026, 3, 10)), std::vector<std::string>{"Lunch"});
    const auto ids = h.service->current()->items(day(2026, 3, 10));
    EXPECT_NE(ids[0].sourceIdentifier, created.value().key.string()); // re-created under a new identifier

    // Deletes the re-created event. Using the first undo again would look for an identifier that
    // is gone.
    auto again = h.revert(redone.inverse());
    ASSERT_TRUE(again.succeeded());
    EXPECT_TRUE(h.titlesOn(day(2026, 3, 10)).empty());
}

// The user's changes under way, which the application's way out waits for:
// each write and each revert counts from the call until its completion runs
// where completions go; a waiter hears once none is left, and whether
// one that ended meanwhile failed. Reads are not counted.
TEST(EventServiceTest, WritesAndRevertsAreUnderWayUntilTheirCompletionsRan)
{
    // Completions go to the main queue here, which separates two moments: the write is stored
    // after the service queue has run, but counts as ended after main has run its completion.
    Harness h(AccessState::fullAccess, AccessState::fullAccess, true);
    h.show(DayRange::single(day(2026, 3, 10)));
    std::vector<bool> heard;
    const auto listen = [&] { h.service->whenWritesEnd([&](bool someFailed) { heard.push_back(someFailed); }); };
    listen();
    h.main.runUntilIdle();
    EXPECT_EQ(heard, std::vector<bool>{false}) << "nothing under way: answered at once";

    std::optional<ServiceResult<WriteResult>> created;
    h.service->create(request("Lunch", at(2026, 3, 10, 12), at(2026, 3, 10, 13)),
                      [&](ServiceResult<WriteResult> result) { created.emplace(std::move(result)); });
    // A read, asked for next to the write, so the count of 1 below shows that reads are left out.
    h.service->event(ItemKey("nope"), [](ServiceResult<std::optional<EventRecord>>) {});
    EXPECT_EQ(h.service->writesInFlight(), 1u);
    listen();
    h.main.runUntilIdle();
    EXPECT_EQ(heard.size(), 1u);
    h.serviceQueue->runUntilIdle();
    EXPECT_EQ(h.service->writesInFlight(), 1u) << "stored, but its completion has not run";
    EXPECT_EQ(heard.size(), 1u);
    h.main.runUntilIdle();
    ASSERT_TRUE(created && created->succeeded());
    EXPECT_EQ(h.service->writesInFlight(), 0u);
    EXPECT_EQ(heard, (std::vector<bool>{false, false}));

    // An undo counts as well, and so does the redo that waits for it: the
    // waiter hears only after the redo.
    std::optional<UndoOutcome> redone;
    bool undoneWhenHeard = false;
    std::optional<bool> redoneWhenHeard;
    created->value().undo.revert([&](UndoOutcome undone) {
        ASSERT_TRUE(undone.succeeded());
        undoneWhenHeard = true;
        // The redo is posted and not called from within the completion, so for a moment the undo
        // has ended and the redo has not begun. The waiter must not be told in that gap.
        h.main.post([&, inverse = undone.inverse()] {
            inverse.revert([&](UndoOutcome outcome) { redone.emplace(std::move(outcome)); });
        });
    });
    h.service->whenWritesEnd([&](bool someFailed) {
        heard.push_back(someFailed);
        redoneWhenHeard = redone.has_value();
    });
    h.run();
    // The first run() finishes the undo and starts the redo on main; the redo's own work on the
    // service queue is left for the second run() below.
    EXPECT_TRUE(undoneWhenHeard);
    EXPECT_NE(redoneWhenHeard, std::optional<bool>(false)) << "heard after the undo, before the redo";
    h.run();
    ASSERT_TRUE(redone && redone->succeeded());
    EXPECT_EQ(redoneWhenHeard, std::optional<bool>(true)) << "the waiter hears only after the redo";
    EXPECT_EQ(heard, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(h.titlesOn(day(2026, 3, 10)), std::vector<std::string>{"Lunch"});

    // A write that fails ends too, and the waiter hears of the failure.
    h.store->setSaveError(EventServiceError::store("disk full"));
    // An empty completion is allowed, and the write is still counted until its end.
    h.service->create(request("Tea", at(2026, 3, 10, 15), at(2026, 3, 10, 16)), {});
    listen();
    h.run();
    EXPECT_EQ(h.service->writesInFlight(), 0u);
    EXPECT_EQ(heard, (std::vector<bool>{false, false, false, true}));
}

// One change the user made has one time limit, however many store calls it
// takes: a calendar service that answers the change's first calls and then
// hangs makes it end within the limit of a single call (20 s), where each
// call waiting its own limit took three times as long. Its outcome is true:
// stored when the write was answered, a time-out when it was not. The
// application's way out, which waits for the change, ends with it.
TEST(EventServiceTest, AChangeThatHangsPartwayEndsWithinTheLimitOfOneCall)
{
    using namespace std::chrono_literals;
    // The store's calls in an update: the read of the event, the save, then
    // the refetch (events, reminders) and the read-back.
    for (std::int64_t answered = 0; answered <= 6; ++answered) {
        SCOPED_TRACE("calls answered: " + std::to_string(answered));
        // Built without Harness because the store has to be the hanging one, which shares the fake
        // clock: waiting for a hung call moves that clock and takes no real time.
        testsupport::InMemoryEventService h(origin, {utc(), catalogue()});
        const std::string id = h.store->seedEvent(event("Lunch", at(2026, 3, 10, 12), at(2026, 3, 10, 13)));
        const auto hanging = std::make_shared<testsupport::HangingEventStore>(h.store, h.clock);
        h.makeService(h.configuration([] { return utc(); }, hanging));
        h.service->snapshot(DayRange::single(day(2026, 3, 10)), {});
        h.run();

        // Counts from here, after the first snapshot, so the numbers refer to the calls of the
        // update alone.
        hanging->hangAfter(answered);
        const auto start = h.clock->now();
        std::optional<ServiceResult<WriteResult>> result;
        std::optional<FakeClock::Duration> toldAfter;
        std::optional<FakeClock::Duration> quitAfter;
        EventWriteRequest dinner = request("Dinner", at(2026, 3, 10, 12), at(2026, 3, 10, 13));
        // The times are taken inside the callbacks, as the moment of the answer is what the limit
        // applies to. By the time run() returns the clock may have moved further.
        h.service->update(ItemKey(id), dinner, EventSpan::thisEvent, [&](ServiceResult<WriteResult> r) {
            toldAfter = h.clock->now() - start;
            result.emplace(std::move(r));
        });
        h.service->whenWritesEnd([&](bool) { quitAfter = h.clock->now() - start; });
        h.run();
        ASSERT_TRUE(result && toldAfter && quitAfter);
        EXPECT_LE(*toldAfter, FakeClock::Duration(20s));
        EXPECT_LE(*quitAfter, FakeClock::Duration(20s));

        // Lets the store answer again before the check. The record is then read from the inner
        // store, which shows what was really kept.
        hanging->answer();
        const bool stored = h.store->eventRecord(ItemKey(id))->title == "Dinner";
        // Holds both ways: a success for a change that was not stored, or a failure for one that
        // was, would tell the user something untrue.
        EXPECT_EQ(result->succeeded(), stored)
            << (result->succeeded() ? "told stored" : result->error().errorDescription());
        // The first call is the read of the event and the second is the save. Once two calls were
        // answered the change is stored, whatever happens to the reads after it.
        if (answered >= 2) {
            EXPECT_TRUE(stored) << "the save was answered";
        }
        // The callbacks refer to locals declared after h, which are destroyed before it, so the
        // service is ended while they still exist.
        h.service.reset();
    }
}

TEST(EventServiceTest, UndoOfAddedEventFollowsTheStaleRule)
{
    struct Case {
        const char* name;
        std::function<void(EventRecord&)> edit;
        bool stale;
    };
    // An undo is refused when title, calendar, all-day flag or start minute no longer match.
    // Adding 60 s to 12:00 gives another minute and makes it stale, while adding 30 s stays within
    // 12:00 and does not. Changes to location or notes do not stand in the way.
    const std::vector<Case> cases = {
        {"title", [](EventRecord& r) { r.title = "Other"; }, true},
        {"calendar", [](EventRecord& r) { r.calendarIdentifier = "home"; }, true},
        {"all-day", [](EventRecord& r) { r.isAllDay = true; }, true},
        {"start minute", [](EventRecord& r) { r.start = addingSeconds(r.start, std::int64_t{60}); }, true},
        {"seconds only", [](EventRecord& r) { r.start = addingSeconds(r.start, std::int64_t{30}); }, false},
        {"location", [](EventRecord& r) { r.location = "Elsewhere"; }, false},
        {"notes", [](EventRecord& r) { r.notes = "changed"; }, false},
    };
    for (const Case& c : cases) {
        Harness h;
        auto created = h.create(request("Lunch", at(2026, 3, 10, 12), at(2026, 3, 10, 13)));
        ASSERT_TRUE(created.succeeded());
        // Edited straight in the store, so the service's undo action still holds the values from
        // the time of the write.
        auto record = *h.store->eventRecord(created.value().key);
        c.edit(record);
        h.store->saveEvent(record, EventSpan::thisEvent);
        const auto outcome = h.revert(created.value().undo);
        // A stale undo must leave the edited event where it is, while one that still applies
        // removes it together with the later edit of its location or notes.
        EXPECT_EQ(!outcome.succeeded(), c.stale) << c.name;
        if (c.stale) {
            EXPECT_EQ(outcome.error(), EventServiceError::stale()) << c.name;
            EXPECT_TRUE(h.store->eventRecord(created.value().key).has_value()) << c.name;
        } else {
            EXPECT_FALSE(h.store->eventRecord(ItemKey(created.value().key.identifier)).has_value()) << c.name;
        }
    }
    // Deleted meanwhile: stale too.
    Harness h;
    auto created = h.create(request("Lunch", at(2026, 3, 10, 12), at(2026, 3, 10, 13)));
    h.store->removeEvent(created.value().key, EventSpan::thisEvent);
    EXPECT_EQ(h.revert(created.value().undo).error(), EventServiceError::stale());
}

TEST(EventServiceTest, WriteGuardsAndErrors)
{
    {
        // With write-only access the write is refused before the store is asked for anything,
        // since the service could not show or undo what it wrote.
        Harness h(AccessState::writeOnly);
        auto result = h.create(request("Lunch", at(2026, 3, 10, 12), at(2026, 3, 10, 13)));
        ASSERT_FALSE(result.succeeded());
        EXPECT_EQ(result.error().errorDescription(), "Calendar access is off.");
        EXPECT_TRUE(h.store->eventFetches().empty());
    }
    Harness h;
    auto readOnly = h.create(request("Lunch", at(2026, 3, 10, 12), at(2026, 3, 10, 13), "holidays"));
    EXPECT_EQ(readOnly.error().errorDescription(), "Holidays is read-only.");
    auto missing = h.create(request("Lunch", at(2026, 3, 10, 12), at(2026, 3, 10, 13), "gone"));
    EXPECT_EQ(missing.error().errorDescription(), "That calendar no longer exists (gone).");
    // A title of blanks counts as no title.
    auto invalid = h.create(request("  ", at(2026, 3, 10, 12), at(2026, 3, 10, 13)));
    EXPECT_EQ(invalid.error().kind(), EventServiceError::Kind::invalidRequest);
    h.store->setSaveError(EventServiceError::store("disk full"));
    // Taken before the failing write: nothing changed in the store, so there is nothing to read
    // again and the count must stay the same.
    const auto fetchesBefore = h.store->eventFetches().size();
    auto failed = h.create(request("Lunch", at(2026, 3, 10, 12), at(2026, 3, 10, 13)));
    EXPECT_EQ(failed.error(), EventServiceError::store("disk full"));
    EXPECT_EQ(h.store->eventFetches().size(), fetchesBefore); // no refetch after a failed write
    // Cleared so that the next failure comes from the missing item and not from the store error
    // set above.
    h.store->setSaveError(std::nullopt);

    std::optional<UndoOutcome> outcome;
    h.service->deleteEvent(ItemKey("nope"), EventSpan::thisEvent, [&](UndoOutcome o) { outcome.emplace(o); });
    h.serviceQueue->runUntilIdle();
    EXPECT_EQ(outcome->error().kind(), EventServiceError::Kind::itemNotFound);
}

TEST(EventServiceTest, UpdateMovingCalendarsAndItsUndo)
{
    Harness h;
    h.show(DayRange::single(day(2026, 3, 10)));
    auto created = h.create(request("Review", at(2026, 3, 10, 12), at(2026, 3, 10, 13)));
    std::optional<ServiceResult<WriteResult>> updated;
    h.service->update(created.value().key, request("Review", at(2026, 3, 10, 14), at(2026, 3, 10, 15), "home"),
                      EventSpan::thisEvent, [&](ServiceResult<WriteResult> r) { updated.emplace(std::move(r)); });
    h.serviceQueue->runUntilIdle();
    ASSERT_TRUE(updated && updated->succeeded());
    // The message names the calendar the event ended up in.
    EXPECT_EQ(updated->value().undo.feedback, "Updated \u201cReview\u201d to Home");
    EXPECT_EQ(h.store->eventRecord(updated->value().key)->calendarIdentifier, "home");

    auto undone = h.revert(updated->value().undo);
    ASSERT_TRUE(undone.succeeded());
    // The event is found again under its first key, so the undo moves it back in place and does
    // not make a copy.
    const auto back = h.store->eventRecord(created.value().key);
    EXPECT_EQ(back->calendarIdentifier, "work");
    EXPECT_EQ(back->start, at(2026, 3, 10, 12));
    // The redo carries the message of the change it repeats, which is the move to Home, not the
    // one back to Work.
    EXPECT_EQ(undone.inverse().feedback, "Updated \u201cReview\u201d to Home");
    auto redone = h.revert(undone.inverse());
    ASSERT_TRUE(redone.succeeded());
    EXPECT_EQ(h.store->eventRecord(created.value().key)->calendarIdentifier, "home");

    // Moving out of a read-only calendar is refused.
    const std::string fixed = h.store->seedEvent(event("Fixed", at(2026, 3, 10, 8), at(2026, 3, 10, 9), "holidays"));
    // The target calendar can be written to, so the refusal has to come from the calendar the
    // event is in now: moving an event also removes it from there.
    h.service->update(ItemKey(fixed), request("Fixed", at(2026, 3, 10, 8), at(2026, 3, 10, 9), "work"),
                      EventSpan::thisEvent, [&](ServiceResult<WriteResult> r) { updated.emplace(std::move(r)); });
    h.serviceQueue->runUntilIdle();
    EXPECT_EQ(updated->error().errorDescription(), "Holidays is read-only.");
}

// Covers the two ways of deleting from a series, one occurrence or all from one on, and shows that
// their undos differ: the first adds a separate event, the second repairs the series.
TEST(EventServiceTest, DeletingOccurrencesAndTheirUndo)
{
    Harness h;
    auto series = event("Daily", at(2026, 3, 9, 8), at(2026, 3, 9, 9));
    series.recurrenceRule = daily();
    const std::string id = h.store->seedEvent(series);
    h.show(DayRange::spanning(day(2026, 3, 9), day(2026, 3, 13)));
    EXPECT_EQ(h.titlesOn(day(2026, 3, 12)).size(), 1u);

    // One occurrence: its undo brings back a single event without a rule.
    auto one = h.deleteEvent(ItemKey(id, at(2026, 3, 10, 8)), EventSpan::thisEvent);
    ASSERT_TRUE(one.succeeded());
    EXPECT_TRUE(h.titlesOn(day(2026, 3, 10)).empty());
    auto back = h.revert(one.inverse());
    ASSERT_TRUE(back.succeeded());
    EXPECT_EQ(h.titlesOn(day(2026, 3, 10)).size(), 1u);
    const auto& item = h.service->current()->items(day(2026, 3, 10))[0];
    // The occurrence comes back as an event of its own outside the series. The key is taken from
    // the item shown on that day, as the new identifier is not known otherwise.
    EXPECT_FALSE(h.store->eventRecord(ItemKey::parse(item.sourceIdentifier))->isRecurring());

    // This and later ones from a later occurrence: a truncation; undo
    // restores the series, redo cuts it again at the same place.
    auto cut = h.deleteEvent(ItemKey(id, at(2026, 3, 12, 8)), EventSpan::futureEvents);
    ASSERT_TRUE(cut.succeeded());
    // Cut at the 12th: the 13th is gone with it, while the 11th still belongs to the shortened
    // series.
    EXPECT_TRUE(h.titlesOn(day(2026, 3, 13)).empty());
    EXPECT_EQ(h.titlesOn(day(2026, 3, 11)).size(), 1u);
    auto restored = h.revert(cut.inverse());
    ASSERT_TRUE(restored.succeeded());
    EXPECT_EQ(h.titlesOn(day(2026, 3, 13)).size(), 1u);
    auto recut = h.revert(restored.inverse());
    ASSERT_TRUE(recut.succeeded());
    EXPECT_TRUE(h.titlesOn(day(2026, 3, 12)).empty());

    // Undo of a truncation after the series moved to another calendar: stale.
    auto moved = *h.store->eventRecord(ItemKey(id));
    moved.calendarIdentifier = "home";
    h.store->saveEvent(moved, EventSpan::futureEvents);
    // The undo would write the old rule into a series that has since been moved elsewhere, so it
    // is refused.
    EXPECT_EQ(h.revert(recut.inverse()).error(), EventServiceError::stale());
}

// Every write that reads its item first, and every undo and redo, while the
// store cannot read items: it fails with the store's error, not as a missing
// item, and changes nothing. A write whose read-back alone fails stands.
TEST(EventServiceTest, AWriteWhoseReadTimesOutFailsWithThatAndChangesNothing)
{
    // The text is compared as a whole below: the service must pass the store's error through and
    // must not turn it into "not found" or "stale".
    const auto timedOut = EventServiceError::store("The calendar service did not answer in time; nothing was changed.");
    using Failure = std::optional<EventServiceError>;
    // Works for write results and undo outcomes alike, since both offer succeeded() and error().
    // No value means that the call succeeded.
    const auto failureOf = [](const auto& outcome) -> Failure {
        return outcome.succeeded() ? Failure() : Failure(outcome.error());
    };
    const auto seedLunch = [](Harness& h) {
        return h.store->seedEvent(event("Lunch", at(2026, 3, 10, 12), at(2026, 3, 10, 13)));
    };
    const auto seedErrand = [](Harness& h) {
        ReminderRecord errand;
        errand.calendarIdentifier = "list";
        errand.title = "Post the letter";
        errand.dueDate = dueOn(2026, 3, 10);
        return h.store->seedReminder(errand);
    };
    const auto errandRequest = [] {
        ReminderWriteRequest r;
        r.title = "Post the parcel";
        r.calendarIdentifier = "list";
        return r;
    };
    struct Case {
        const char* name;
        // Makes what the write needs, then answers the write to try.
        std::function<std::function<Failure(Harness&)>(Harness&)> prepare;
    };
    const std::vector<Case> cases = {
        {"update",
         [&](Harness& h) {
             // The returned attempt runs after this lambda has ended, so the identifier is
             // captured by value. What it takes by reference, failureOf, belongs to the test and
             // lives on.
             return [&, id = seedLunch(h)](Harness& w) {
                 std::optional<ServiceResult<WriteResult>> result;
                 w.service->update(ItemKey(id), request("Lunch", at(2026, 3, 10, 14), at(2026, 3, 10, 15)),
                                   EventSpan::thisEvent, [&](ServiceResult<WriteResult> r) { result.emplace(r); });
                 w.serviceQueue->runUntilIdle();
                 return failureOf(*result);
             };
         }},
        {"delete",
         [&](Harness& h) {
             return [&, id = seedLunch(h)](Harness& w) {
                 return failureOf(w.deleteEvent(ItemKey(id), EventSpan::thisEvent));
             };
         }},
        {"delete this and later",
         [&](Harness& h) {
             auto series = event("Daily", at(2026, 3, 9, 8), at(2026, 3, 9, 9));
             series.recurrenceRule = daily();
             return [&, id = h.store->seedEvent(series)](Harness& w) {
                 return failureOf(w.deleteEvent(ItemKey(id, at(2026, 3, 12, 8)), EventSpan::futureEvents));
             };
         }},
        {"update reminder",
         [&](Harness& h) {
             return [&, id = seedErrand(h)](Harness& w) {
                 std::optional<ServiceResult<WriteResult>> result;
                 w.service->updateReminder(id, errandRequest(),
                                           [&](ServiceResult<WriteResult> r) { result.emplace(r); });
                 w.serviceQueue->runUntilIdle();
                 return failureOf(*result);
             };
         }},
        {"delete reminder",
         [&](Harness& h) {
             return [&, id = seedErrand(h)](Harness& w) {
                 std::optional<UndoOutcome> outcome;
                 w.service->deleteReminder(id, [&](UndoOutcome o) { outcome.emplace(std::move(o)); });
                 w.serviceQueue->runUntilIdle();
                 return failureOf(*outcome);
             };
         }},
        {"complete reminder",
         [&](Harness& h) {
             return [&, id = seedErrand(h)](Harness& w) {
                 std::optional<UndoOutcome> outcome;
                 w.service->setReminderCompleted(id, true, [&](UndoOutcome o) { outcome.emplace(std::move(o)); });
                 w.serviceQueue->runUntilIdle();
                 return failureOf(*outcome);
             };
         }},
        {"undo add",
         [&](Harness& h) {
             // The change to be undone is made here, while the store can still be read. The read
             // error is set after the preparation, so it hits the undo alone.
             auto created = h.create(request("Lunch", at(2026, 3, 10, 12), at(2026, 3, 10, 13)));
             return [&, undo = created.value().undo](Harness& w) { return failureOf(w.revert(undo)); };
         }},
        {"undo update",
         [&](Harness& h) {
             const std::string id = seedLunch(h);
             std::optional<ServiceResult<WriteResult>> updated;
             h.service->update(ItemKey(id), request("Lunch", at(2026, 3, 10, 14), at(2026, 3, 10, 15)),
                               EventSpan::thisEvent, [&](ServiceResult<WriteResult> r) { updated.emplace(r); });
             h.serviceQueue->runUntilIdle();
             // The undo is copied into the attempt because the result it comes from goes away with
             // this lambda.
             return [&, undo = updated->value().undo](Harness& w) { return failureOf(w.revert(undo)); };
         }},
        {"redo delete",
         [&](Harness& h) {
             const auto deleted = h.deleteEvent(ItemKey(seedLunch(h)), EventSpan::thisEvent);
             const auto undone = h.revert(deleted.inverse());
             // Deleting and undoing come first, so what is tried is the redo, which has to read
             // the re-created event before it deletes it again.
             return [&, redo = undone.inverse()](Harness& w) { return failureOf(w.revert(redo)); };
         }},
        {"undo cut",
         [&](Harness& h) {
             auto series = event("Daily", at(2026, 3, 9, 8), at(2026, 3, 9, 9));
             series.recurrenceRule = daily();
             const std::string id = h.store->seedEvent(series);
             const auto cut = h.deleteEvent(ItemKey(id, at(2026, 3, 12, 8)), EventSpan::futureEvents);
             return [&, undo = cut.inverse()](Harness& w) { return failureOf(w.revert(undo)); };
         }},
        {"undo complete",
         [&](Harness& h) {
             std::optional<UndoOutcome> done;
             h.service->setReminderCompleted(seedErrand(h), true, [&](UndoOutcome o) { done.emplace(std::move(o)); });
             h.serviceQueue->runUntilIdle();
             return [&, undo = done->inverse()](Harness& w) { return failureOf(w.revert(undo)); };
         }},
    };
    for (const Case& c : cases) {
        Harness h;
        const auto attempt = c.prepare(h);
        // Counted after the preparation, which changes the store itself. From here on the number
        // must stay the same.
        const auto changes = h.store->changeCount();
        h.store->setReadError(timedOut);
        const Failure failure = attempt(h);
        ASSERT_TRUE(failure.has_value()) << c.name;
        EXPECT_EQ(*failure, timedOut) << c.name << ": " << failure->errorDescription();
        EXPECT_EQ(h.store->changeCount(), changes) << c.name;
    }

    // A write made whose read-back fails stands, with what was asked for.
    Harness h;
    h.store->setReadError(timedOut);
    // Creating needs no earlier read of an item, so the save goes through and the reading back is
    // the first thing to fail. The user must not be told that the event was not added.
    const auto created = h.create(request("Lunch", at(2026, 3, 10, 12), at(2026, 3, 10, 13)));
    ASSERT_TRUE(created.succeeded()) << created.error().errorDescription();
    // Cleared so that the test itself can read the event.
    h.store->setReadError(std::nullopt);
    const auto stored = h.store->eventRecord(created.value().key);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->title, "Lunch");
}

// A change to an occurrence and all later ones whose answer was lost,
// though the store had split the series, saved again as the user retries
// it: the same new series changes, and the old one keeps its earlier days.
TEST(EventServiceTest, ASplitSavedAgainAfterItsAnswerWasLostIsOneNewSeries)
{
    Harness h;
    auto series = event("Daily", at(2026, 3, 9, 8), at(2026, 3, 9, 9));
    series.recurrenceRule = daily();
    const std::string id = h.store->seedEvent(series);
    h.show(DayRange::spanning(day(2026, 3, 9), day(2026, 3, 13)));
    // Always aims at the occurrence of 11 March in the old series, even on the retry, because a
    // user who was told of a failure saves the same form again.
    const auto update = [&](const EventWriteRequest& changed) {
        std::optional<ServiceResult<WriteResult>> result;
        h.service->update(ItemKey(id, at(2026, 3, 11, 8)), changed, EventSpan::futureEvents,
                          [&](ServiceResult<WriteResult> r) { result.emplace(std::move(r)); });
        h.run();
        return std::move(*result);
    };
    EventWriteRequest later = request("Later", at(2026, 3, 11, 8), at(2026, 3, 11, 9));
    later.recurrence = daily();
    // The same identity goes with both attempts, and by it the second one is matched to the series
    // the first one had already stored.
    later.newItemIdentity = "1e2d3c4b-5a69-4788-9a0b-1c2d3e4f5a6b";
    h.faulty->loseEventSaveAnswers = true;
    EXPECT_FALSE(update(later).succeeded());
    h.faulty->loseEventSaveAnswers = false;
    later.title = "Later still";
    const auto retried = update(later);
    ASSERT_TRUE(retried.succeeded()) << retried.error().errorDescription();
    EXPECT_NE(retried.value().key.identifier, id);
    // Each day must hold exactly one title: Daily on the 9th and 10th, the new title from the 11th
    // on. A second new series would show as two titles on the later days.
    for (int d = 9; d <= 13; ++d)
        EXPECT_EQ(h.titlesOn(day(2026, 3, d)), std::vector<std::string>{d < 11 ? "Daily" : "Later still"}) << d;
}

// A daily standup from 6 to 10 July whose 7th was changed on its own (before
// a cut on the 8th), whose 9th was removed and whose 10th moved to 14:00 as
// "Moved" (after it).
struct StandupWithExceptions {
    // Kept inside the fixture so that the series and the service it was changed through live
    // equally long; the tests go on working with it by reference.
    Harness h;
    std::string id;
    // Entry 0 is 6 July and entry 5 is 11 July; an empty string is a day without an event. The 9th
    // is empty because it was removed, the 11th because the series ended on the 10th.
    const std::vector<std::string> original{"Standup", "Early", "Standup", "", "Moved", ""};

    // The exceptions are made through the service, as a user would make them, and not seeded. Each
    // update addresses the occurrence by its 09:00 date in the series, whatever time it is moved
    // to.
    StandupWithExceptions()
    {
        auto series = event("Standup", at(2026, 7, 6, 9), at(2026, 7, 6, 9, 15));
        series.recurrenceRule = rule();
        id = h.store->seedEvent(series);
        h.show(DayRange::spanning(day(2026, 7, 6), day(2026, 7, 12)));
        update(ItemKey(id, at(2026, 7, 7, 9)), request("Early", at(2026, 7, 7, 8), at(2026, 7, 7, 8, 15)),
               EventSpan::thisEvent);
        EXPECT_TRUE(h.deleteEvent(ItemKey(id, at(2026, 7, 9, 9)), EventSpan::thisEvent).succeeded());
        update(ItemKey(id, at(2026, 7, 10, 9)), request("Moved", at(2026, 7, 10, 14), at(2026, 7, 10, 15)),
               EventSpan::thisEvent);
    }

    // The end day is included, so the series has five occurrences, from 6 to 10 July.
    static RecurrenceRule rule()
    {
        RecurrenceRule result = daily();
        result.end = RecurrenceRule::End::until(day(2026, 7, 10));
        return result;
    }

    // An ASSERT cannot be used here because the function returns a value. A failure is recorded
    // with ADD_FAILURE and an empty result is returned, so the caller's own checks go on.
    WriteResult update(ItemKey key, const EventWriteRequest& changed, EventSpan span)
    {
        std::optional<ServiceResult<WriteResult>> result;
        h.service->update(std::move(key), changed, span,
                          [&](ServiceResult<WriteResult> r) { result.emplace(std::move(r)); });
        h.run();
        if (!result->succeeded()) {
            ADD_FAILURE() << result->error().errorDescription();
            return {};
        }
        return result->value();
    }

    // The titles of each day from 6 to 11 July.
    std::vector<std::string> week() const
    {
        std::vector<std::string> days;
        for (int d = 6; d <= 11; ++d) {
            std::vector<std::string> titles = h.titlesOn(day(2026, 7, d));
            // Sorted so that a day with two events always reads the same, for example
            // "Renamed+Standup", whatever their order in the snapshot.
            std::sort(titles.begin(), titles.end());
            std::string joined;
            for (const auto& title : titles)
                joined += (joined.empty() ? "" : "+") + title;
            days.push_back(joined);
        }
        return days;
    }
};

// The undo of a removal from the 8th on puts the series back with each of
// its exceptions; the redo cuts it again.
TEST(EventServiceTest, UndoOfARemovalFromAnOccurrenceOnPutsTheSeriesBackWhole)
{
    StandupWithExceptions standup;
    Harness& h = standup.h;
    ASSERT_EQ(standup.week(), standup.original);
    const auto cut = h.deleteEvent(ItemKey(standup.id, at(2026, 7, 8, 9)), EventSpan::futureEvents);
    ASSERT_TRUE(cut.succeeded());
    // From the 8th on nothing is left, not even the moved event of the 10th: an occurrence changed
    // on its own still belongs to the series. The change on the 7th lies before the cut and stays.
    const std::vector<std::string> afterCut{"Standup", "Early", "", "", "", ""};
    EXPECT_EQ(standup.week(), afterCut);
    const auto restored = h.revert(cut.inverse());
    ASSERT_TRUE(restored.succeeded()) << restored.error().errorDescription();
    // The restored week must include the exceptions after the cut: the gap on the 9th and the
    // moved event on the 10th. Putting back the rule alone would show "Standup" on both days.
    EXPECT_EQ(standup.week(), standup.original);
    ASSERT_TRUE(h.revert(restored.inverse()).succeeded());
    EXPECT_EQ(standup.week(), afterCut);
}

// The undo of a change from the 8th on removes the new series and puts the
// old one back with each of its exceptions; the redo splits it again.
TEST(EventServiceTest, UndoOfASplitRemovesTheNewSeriesAndPutsTheOldOneBackWhole)
{
    StandupWithExceptions standup;
    Harness& h = standup.h;
    ASSERT_EQ(standup.week(), standup.original);
    EventWriteRequest renamed = request("Renamed", at(2026, 7, 8, 9), at(2026, 7, 8, 9, 15));
    // The request carries the full rule with its end on 10 July, so the new series runs from the
    // 8th to the 10th.
    renamed.recurrence = StandupWithExceptions::rule();
    renamed.newItemIdentity = "5b0c8a52-43f1-4d0e-9c39-2f6a7e1d4b80";
    const WriteResult split = standup.update(ItemKey(standup.id, at(2026, 7, 8, 9)), renamed, EventSpan::futureEvents);
    // The new series starts without the old exceptions, so the removed 9th is filled again and
    // "Moved" gives way to "Renamed" on the 10th.
    const std::vector<std::string> afterSplit{"Standup", "Early", "Renamed", "Renamed", "Renamed", ""};
    EXPECT_EQ(standup.week(), afterSplit);
    const auto undone = h.revert(split.undo);
    ASSERT_TRUE(undone.succeeded()) << undone.error().errorDescription();
    EXPECT_EQ(standup.week(), standup.original);
    // Looked up in the store itself: the week could look right while an emptied series was still
    // stored.
    EXPECT_FALSE(h.store->eventRecord(ItemKey(split.key.identifier)).has_value()) << "the new series stays";
    const auto redone = h.revert(undone.inverse());
    ASSERT_TRUE(redone.succeeded()) << redone.error().errorDescription();
    EXPECT_EQ(standup.week(), afterSplit);
    // Undone a second time with the action that came from the redo, to show that the chain can go
    // on beyond one round.
    ASSERT_TRUE(h.revert(redone.inverse()).succeeded());
    EXPECT_EQ(standup.week(), standup.original);
}

// A change from the 8th on whose new series was stored while the old series
// was not ended (the calendar service stopped answering halfway): every
// later day shows twice until the service answers again; then the split is
// completed on its own, once, and the user is told.
TEST(EventServiceTest, ASplitLeftHalfDoneIsCompletedWhenTheServiceAnswersAgain)
{
    StandupWithExceptions standup;
    Harness& h = standup.h;
    h.service->start(); // hears of the store's changes from now on
    h.run();
    std::vector<std::string> told;
    // The connection is held for the whole test, as the messages arrive while it exists. They are
    // delivered on the main queue, so they show up after a run().
    const Connection telling =
        h.service->observeSettledChanges(h.main, [&](std::string text) { told.push_back(text); });
    EventWriteRequest renamed = request("Renamed", at(2026, 7, 8, 9), at(2026, 7, 8, 9, 15));
    renamed.recurrence = StandupWithExceptions::rule();
    renamed.newItemIdentity = "9c1d2e3f-4a5b-4c6d-8e7f-0a1b2c3d4e5f";
    // Both switches are needed: hung makes saves time out, and splitHalfway lets the first split
    // store its new series before it fails.
    h.faulty->hung = true;
    h.faulty->splitHalfway = true;
    std::optional<ServiceResult<WriteResult>> result;
    h.service->update(ItemKey(standup.id, at(2026, 7, 8, 9)), renamed, EventSpan::futureEvents,
                      [&](ServiceResult<WriteResult> r) { result.emplace(std::move(r)); });
    h.run();
    ASSERT_TRUE(result && !result->succeeded());
    h.service->refetch();
    h.run();
    // The old series still has its occurrence on the 8th and its moved one on the 10th, so these
    // days show both. The 9th shows the new series alone, since that occurrence had been removed
    // from the old one.
    EXPECT_EQ(standup.week(),
              (std::vector<std::string>{"Standup", "Early", "Renamed+Standup", "Renamed", "Moved+Renamed", ""}));
    EXPECT_TRUE(told.empty());

    // The service still does not answer: nothing changes.
    h.faulty->retry();
    // The store's notice makes the service try again, but the save still times out, so the split
    // stays pending and the user is not told anything.
    h.run();
    EXPECT_TRUE(told.empty());

    h.faulty->hung = false;
    // Completing the split needs no advance of the clock: the notice and one run of the queues are
    // enough, and the new week is already published.
    h.faulty->retry();
    h.run();
    const std::vector<std::string> afterSplit{"Standup", "Early", "Renamed", "Renamed", "Renamed", ""};
    EXPECT_EQ(standup.week(), afterSplit);
    EXPECT_EQ(told,
              std::vector<std::string>{"Your change to \u201cRenamed\u201d and the events after it is saved after "
                                       "all: the calendar service answered again."});
    // A further notice finds nothing pending, so the message is not repeated and the week stays
    // the same.
    h.faulty->retry();
    h.run();
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(standup.week(), afterSplit);
}

// A change from the 8th on stored in part (the new series, not the end of
// the old one) says so, and which part, rather than the plain time-out; the
// user's Save again under the same identity completes it: one new series,
// each day once, and nothing left to complete on its own.
TEST(EventServiceTest, ASplitStoredInPartSaysSoAndSavingAgainCompletesIt)
{
    StandupWithExceptions standup;
    Harness& h = standup.h;
    h.service->start();
    h.run();
    std::vector<std::string> told;
    const Connection telling =
        h.service->observeSettledChanges(h.main, [&](std::string text) { told.push_back(text); });
    EventWriteRequest renamed = request("Renamed", at(2026, 7, 8, 9), at(2026, 7, 8, 9, 15));
    renamed.recurrence = StandupWithExceptions::rule();
    renamed.newItemIdentity = "0d9c8b7a-6f5e-4d3c-8b2a-190f8e7d6c5b";
    h.faulty->hung = true;
    h.faulty->splitHalfway = true;
    std::optional<ServiceResult<WriteResult>> failed;
    h.service->update(ItemKey(standup.id, at(2026, 7, 8, 9)), renamed, EventSpan::futureEvents,
                      [&](ServiceResult<WriteResult> r) { failed.emplace(std::move(r)); });
    h.run();
    ASSERT_TRUE(failed && !failed->succeeded());
    // Has a kind of its own, because the advice differs: after a plain time-out nothing may be
    // stored, while here saving again is what completes the change.
    EXPECT_EQ(failed->error().kind(), EventServiceError::Kind::storedInPart);
    EXPECT_EQ(failed->error().errorDescription(),
              "Your change is saved only in part: the events from this one on are saved as a new series, but the "
              "series before them may not be ended yet, so they can show twice. Save again to complete the change.");

    h.faulty->hung = false;
    // The same request with the same identity. The series already stored is used again and the old
    // one is ended, where a new identity would have added a third series.
    const WriteResult saved = standup.update(ItemKey(standup.id, at(2026, 7, 8, 9)), renamed, EventSpan::futureEvents);
    const std::vector<std::string> afterSplit{"Standup", "Early", "Renamed", "Renamed", "Renamed", ""};
    EXPECT_EQ(standup.week(), afterSplit);
    EXPECT_NE(saved.key.identifier, standup.id);
    h.faulty->retry();
    h.run();
    EXPECT_EQ(standup.week(), afterSplit);
    // The user finished the change by saving again, so the service has nothing left to settle and
    // must not send a message about it.
    EXPECT_TRUE(told.empty()) << told.front();
}

// A change from the 8th on left half done whose occurrence someone changed,
// or whose series someone deleted, before the service answered again: the
// change no longer applies, so the new series goes, the old one stays as
// stored, and the user is told it was not saved, and why.
TEST(EventServiceTest, ASplitLeftHalfDoneThatNoLongerAppliesIsTakenBack)
{
    // Each case names the change made elsewhere, the week that must remain and the message the
    // user gets. In both of them no "Renamed" may be left in the week.
    struct Case {
        const char* name;
        bool deletesSeries;
        std::vector<std::string> week;
        const char* told;
    };
    const std::vector<Case> cases{
        {"the occurrence changed",
         false,
         {"Standup", "Early", "Changed", "", "Moved", ""},
         "Your change to \u201cRenamed\u201d and the events after it was not saved: the event was changed "
         "meanwhile, so the part already saved is taken back."},
        {"the series deleted",
         true,
         {"", "", "", "", "", ""},
         "Your change to \u201cRenamed\u201d and the events after it was not saved: the event was deleted "
         "meanwhile, so the part already saved is taken back."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandupWithExceptions standup;
        Harness& h = standup.h;
        h.service->start();
        h.run();
        std::vector<std::string> told;
        const Connection telling =
            h.service->observeSettledChanges(h.main, [&](std::string text) { told.push_back(text); });
        EventWriteRequest renamed = request("Renamed", at(2026, 7, 8, 9), at(2026, 7, 8, 9, 15));
        renamed.recurrence = StandupWithExceptions::rule();
        renamed.newItemIdentity = "6e5d4c3b-2a19-4f08-9e7d-6c5b4a392817";
        h.faulty->hung = true;
        h.faulty->splitHalfway = true;
        std::optional<ServiceResult<WriteResult>> result;
        h.service->update(ItemKey(standup.id, at(2026, 7, 8, 9)), renamed, EventSpan::futureEvents,
                          [&](ServiceResult<WriteResult> r) { result.emplace(std::move(r)); });
        h.run();
        ASSERT_TRUE(result && !result->succeeded());

        // Changed elsewhere while the service did not answer this one.
        if (c.deletesSeries) {
            // Done through the inner store, which the faulty one does not hold up, as a change by
            // another program would be. Removing from the series itself, without a date, takes all
            // of it away.
            h.store->removeEvent(ItemKey(standup.id), EventSpan::futureEvents);
        } else {
            // Reads the occurrence of the 8th, the one the split starts at, and renames it alone.
            // A change there shows that the event is no longer what the user had before them.
            EventRecord changed = h.store->eventRecord(ItemKey(standup.id, at(2026, 7, 8, 9))).value();
            changed.title = "Changed";
            h.store->saveEvent(changed, EventSpan::thisEvent);
        }
        h.faulty->hung = false;
        h.faulty->retry();
        h.run();
        // Reads everything again before the comparison, so the week is the store's present state
        // and includes the edit made behind the service.
        h.service->refetch();
        h.run();
        EXPECT_EQ(standup.week(), c.week);
        EXPECT_EQ(told, std::vector<std::string>{c.told});
        // The change was dropped when it was taken back, so another notice neither repeats the
        // message nor touches the week.
        h.faulty->retry();
        h.run();
        EXPECT_EQ(told.size(), 1u);
        EXPECT_EQ(standup.week(), c.week);
    }
}

// Deleting from the first occurrence on leaves no earlier part to keep, so the whole series is
// removed and not shortened. Its undo therefore has to create the series anew, with its rule.
TEST(EventServiceTest, FutureEventsAtTheFirstOccurrenceIsNoTruncation)
{
    Harness h;
    auto series = event("Daily", at(2026, 3, 9, 8), at(2026, 3, 9, 9));
    series.recurrenceRule = daily();
    const std::string id = h.store->seedEvent(series);
    h.show(DayRange::spanning(day(2026, 3, 9), day(2026, 3, 11)));
    auto gone = h.deleteEvent(ItemKey(id, at(2026, 3, 9, 8)), EventSpan::futureEvents);
    ASSERT_TRUE(gone.succeeded());
    EXPECT_TRUE(h.titlesOn(day(2026, 3, 11)).empty());
    auto back = h.revert(gone.inverse());
    ASSERT_TRUE(back.succeeded());
    EXPECT_EQ(h.titlesOn(day(2026, 3, 11)).size(), 1u); // the whole series with its rule
}

TEST(EventServiceTest, ReminderWritesAndReverts)
{
    Harness h;
    // Reminders are off by default; without this the new reminder would be stored but missing from
    // the snapshot checked below.
    h.service->setShowsReminders(true);
    h.show(DayRange::single(day(2026, 3, 10)));

    ReminderWriteRequest r;
    r.title = "Call Ana";
    r.calendarIdentifier = "list";
    r.dueDay = day(2026, 3, 10);
    std::optional<ServiceResult<WriteResult>> created;
    h.service->createReminder(r, [&](ServiceResult<WriteResult> value) { created.emplace(std::move(value)); });
    h.serviceQueue->runUntilIdle();
    ASSERT_TRUE(created && created->succeeded());
    EXPECT_EQ(created->value().undo.feedback, "Added \u201cCall Ana\u201d to Errands");
    const std::string id = created->value().key.identifier;
    h.main.runUntilIdle();
    EXPECT_EQ(h.titlesOn(day(2026, 3, 10)), std::vector<std::string>{"Call Ana"});

    // Complete, undo (reopen), redo (complete again).
    std::optional<UndoOutcome> completed;
    h.service->setReminderCompleted(id, true, [&](UndoOutcome o) { completed.emplace(std::move(o)); });
    h.serviceQueue->runUntilIdle();
    ASSERT_TRUE(completed->succeeded());
    EXPECT_EQ(completed->inverse().kind, UndoAction::Kind::completeReminder);
    EXPECT_TRUE(h.store->reminderRecord(id)->isCompleted);
    auto reopened = h.revert(completed->inverse());
    ASSERT_TRUE(reopened.succeeded());
    // The kinds take turns: the undo of a completion reopens the reminder, and the action that
    // reverts this is of the kind reopenReminder, as it is named after the change just made.
    EXPECT_EQ(reopened.inverse().kind, UndoAction::Kind::reopenReminder);
    EXPECT_FALSE(h.store->reminderRecord(id)->isCompleted);
    auto again = h.revert(reopened.inverse());
    ASSERT_TRUE(again.succeeded());
    EXPECT_TRUE(h.store->reminderRecord(id)->isCompleted);

    // Completing an already completed reminder writes nothing.
    const auto changes = h.store->changeCount();
    h.service->setReminderCompleted(id, true, [&](UndoOutcome o) { completed.emplace(std::move(o)); });
    h.serviceQueue->runUntilIdle();
    // Nothing is saved when the reminder already is in the state asked for, so no change is
    // announced to others either.
    EXPECT_EQ(h.store->changeCount(), changes);

    // Delete and bring back under a new identifier.
    std::optional<UndoOutcome> deleted;
    h.service->deleteReminder(id, [&](UndoOutcome o) { deleted.emplace(std::move(o)); });
    h.serviceQueue->runUntilIdle();
    ASSERT_TRUE(deleted->succeeded());
    EXPECT_FALSE(h.store->reminderRecord(id));
    auto recreated = h.revert(deleted->inverse());
    ASSERT_TRUE(recreated.succeeded());
    EXPECT_EQ(recreated.inverse().kind, UndoAction::Kind::addReminder);
    // The count takes in both states, since a reminder brought back keeps the state it had when it
    // was deleted. One in all means that it exists once and that no copy was made.
    EXPECT_EQ(h.store->incompleteReminders({"list"}).size() + h.store->completedReminders({}, {}, {"list"}).size(), 1u);
}

// Completing a repeating reminder moves the series on to its next due date and leaves a completed
// copy behind. Its undo has two parts: set the series back and remove the copy.
TEST(EventServiceTest, UndoingARepeatingCompletionRestoresTheSeries)
{
    Harness h;
    ReminderRecord weekly;
    weekly.calendarIdentifier = "list";
    weekly.title = "Bins";
    weekly.dueDate = dueOn(2026, 3, 10);
    weekly.recurrenceRule =
        RecurrenceRule{.frequency = RecurrenceRule::Frequency::weekly, .firstWeekday = Weekday::sunday};
    const std::string id = h.store->seedReminder(weekly);

    std::optional<UndoOutcome> completed;
    h.service->setReminderCompleted(id, true, [&](UndoOutcome o) { completed.emplace(std::move(o)); });
    h.serviceQueue->runUntilIdle();
    ASSERT_TRUE(completed->succeeded());
    const auto movedOn = h.store->reminderRecord(id);
    // The series itself stays open, with another due date; the completion shows in the copy
    // counted below.
    EXPECT_FALSE(movedOn->isCompleted);
    EXPECT_NE(movedOn->dueDate, weekly.dueDate);
    ASSERT_EQ(h.store->completedReminders({}, {}, {"list"}).size(), 1u);

    auto undone = h.revert(completed->inverse());
    ASSERT_TRUE(undone.succeeded());
    EXPECT_EQ(h.store->reminderRecord(id)->dueDate->day, std::optional<std::int64_t>(10));
    EXPECT_TRUE(h.store->completedReminders({}, {}, {"list"}).empty()); // the copy is gone

    // When restoring the series fails, its completed copy is still there:
    // the series is saved before the copy is removed.
    h.service->setReminderCompleted(id, true, [&](UndoOutcome o) { completed.emplace(std::move(o)); });
    h.serviceQueue->runUntilIdle();
    // Fails the first of the two steps. If the copy were removed first, a failure here would lose
    // the record that the reminder had ever been done.
    h.faulty->failReminderSaves = true;
    const auto failed = h.revert(completed->inverse());
    ASSERT_FALSE(failed.succeeded());
    EXPECT_EQ(failed.error(), EventServiceError::store("offline"));
    h.faulty->failReminderSaves = false;
    EXPECT_EQ(h.store->completedReminders({}, {}, {"list"}).size(), 1u);
}

TEST(EventServiceTest, UnreadableCalendarIsSkippedInsteadOfBlankingTheDays)
{
    Harness h;
    h.store->seedEvent(event("Work item", at(2026, 3, 10, 10), at(2026, 3, 10, 11), "work"));
    h.store->seedEvent(event("Home item", at(2026, 3, 10, 12), at(2026, 3, 10, 13), "home"));
    // Fails the query for all calendars together and the one for home alone. The work event can be
    // shown only if the service goes on to ask for the calendars separately and skips the one that
    // fails.
    h.faulty->failEvents = [](const std::optional<std::vector<std::string>>& ids) {
        return !ids || (ids->size() == 1 && ids->front() == "home");
    };
    h.show(DayRange::single(day(2026, 3, 10)));
    EXPECT_EQ(h.titlesOn(day(2026, 3, 10)), std::vector<std::string>{"Work item"});
}

// These options decide what is shown of the data already read, so changing them publishes a new
// snapshot without asking the store.
TEST(EventServiceTest, OptionSettersStoreTheirKeysAndPublishWithoutQueries)
{
    Harness h;
    h.show(DayRange::single(day(2026, 3, 10)));
    const auto fetches = h.store->eventFetches().size();
    const auto generation = h.service->current()->generation();
    // Stored in sorted order, home before work, as the selection is a set. The order in which it
    // was given is not kept.
    h.service->setSelectedCalendarIDs({"work", "home"});
    h.run();
    EXPECT_EQ(h.settings.storedObject("calendars.selected"), nlohmann::json::array({"home", "work"}));
    EXPECT_EQ(h.service->current()->generation(), generation + 1);
    EXPECT_EQ(h.store->eventFetches().size(), fetches);

    // An empty choice is stored as an empty array and the key is not removed, because a missing
    // key would mean that all calendars are shown.
    h.service->setSelectedCalendarIDs({});
    h.run();
    EXPECT_EQ(h.settings.storedObject("calendars.selected"), nlohmann::json::array());
    EXPECT_FALSE(h.service->current()->hasSelectedCalendars());

    h.service->setDefaultCalendarID(std::string("work"));
    h.service->setShowsDeclined(true);
    h.service->setMergesDuplicates(false);
    h.service->setShowsOverdue(false);
    h.run();
    EXPECT_EQ(h.settings.storedObject("calendars.defaultCalendar"), nlohmann::json("work"));
    EXPECT_EQ(h.service->current()->defaultCalendarID(), std::optional<std::string>("work"));
    // No default calendar is stored by removing the key, so the service goes back to its own
    // choice.
    h.service->setDefaultCalendarID(std::nullopt);
    h.run();
    EXPECT_FALSE(h.settings.storedObject("calendars.defaultCalendar").has_value());
    EXPECT_EQ(h.store->eventFetches().size(), fetches);
    EXPECT_TRUE(h.store->reminderFetches().empty());
}

TEST(EventServiceTest, ShowsRemindersAsksForAccessWhenUndecided)
{
    {
        Harness h(AccessState::fullAccess, AccessState::notDetermined);
        std::optional<bool> answer;
        // The state is undecided, so the user is asked once, and for reminders alone. After the
        // grant the store is reset, which is the count of 1 below, and the answer reports that
        // reminders are now shown.
        h.service->setShowsReminders(true, [&](bool a) { answer = a; });
        h.run();
        EXPECT_EQ(answer, std::optional<bool>(true));
        EXPECT_EQ(h.store->accessRequests(), std::vector<EventEntity>{EventEntity::reminder});
        EXPECT_EQ(h.store->resetCount(), 1);
        EXPECT_TRUE(h.service->current()->reminders().isEnabled);
    }
    {
        Harness h(AccessState::fullAccess, AccessState::denied);
        std::optional<bool> answer;
        h.service->setShowsReminders(true, [&](bool a) { answer = a; });
        h.run();
        EXPECT_EQ(answer, std::optional<bool>(false));
        // After a refusal the question is not put again: the answer is false at once and the store
        // gets no request.
        EXPECT_TRUE(h.store->accessRequests().empty());
        h.service->setShowsReminders(false, [&](bool a) { answer = a; });
        h.run();
        EXPECT_EQ(answer, std::optional<bool>(false));
    }
}

// A request made when access is already there answers true without asking the user, but still
// reads everything again, so a caller can count on fresh data afterwards.
TEST(EventServiceTest, AccessRequestAlreadyGrantedStillRefetches)
{
    Harness h;
    std::optional<bool> answer;
    h.service->requestEventsAccess([&](bool a) { answer = a; });
    h.run();
    EXPECT_EQ(answer, std::optional<bool>(true));
    EXPECT_TRUE(h.store->accessRequests().empty());
    EXPECT_EQ(h.service->refetchCount(), 1);
}

// Settings can also be changed outside the service. It compares what concerns it and does no more
// than the change calls for: nothing, a new snapshot, or a new read.
TEST(EventServiceTest, SettingsChangedElsewhere)
{
    Harness h;
    h.service->start();
    h.show(DayRange::single(day(2026, 3, 10)));
    const auto generation = h.service->current()->generation();

    // An unrelated key: nothing.
    h.settings.simulateExternalChange({{"panel.size", "large"}});
    h.run();
    EXPECT_EQ(h.service->current()->generation(), generation);

    // The calendar selection: a publish without a fetch.
    const auto fetches = h.store->eventFetches().size();
    // Just the selection differs from before, so the events already read are filtered anew: one
    // new generation and no event query.
    h.settings.simulateExternalChange({{"panel.size", "large"}, {"calendars.selected", {"work"}}});
    h.run();
    EXPECT_EQ(h.service->current()->generation(), generation + 1);
    EXPECT_EQ(h.store->eventFetches().size(), fetches);
    EXPECT_EQ(h.service->options().selectedCalendarIDs, (std::set<std::string>{"work"}));

    // Reminders turned on: the reminders are read again.
    h.settings.simulateExternalChange(
        {{"panel.size", "large"}, {"calendars.selected", {"work"}}, {"calendars.showReminders", true}});
    h.run();
    EXPECT_EQ(h.store->reminderFetches().size(), 2u); // incomplete and recently completed
    EXPECT_EQ(h.service->current()->generation(), generation + 2);
}

// Without full access the lookup succeeds with an empty value. The answer is the same as for an
// event that does not exist, so it does not give away that the event is there.
TEST(EventServiceTest, EventLookupNeedsFullAccess)
{
    Harness h(AccessState::writeOnly);
    const std::string id = h.store->seedEvent(event("Secret", at(2026, 3, 10, 10), at(2026, 3, 10, 11)));
    std::optional<ServiceResult<std::optional<EventRecord>>> found;
    // Clears the last answer first, so a lookup that never completes cannot pass on the result of
    // an earlier one.
    const auto look = [&] {
        found.reset();
        h.service->event(ItemKey(id),
                         [&](ServiceResult<std::optional<EventRecord>> r) { found.emplace(std::move(r)); });
        h.run();
        return found.has_value() && found->succeeded();
    };
    ASSERT_TRUE(look());
    EXPECT_FALSE(found->value().has_value());
}

// The event the composer opens: none when it is not there, the store's
// error when it could not be read; lookups leave such an item out.
TEST(EventServiceTest, AnEventThatCouldNotBeReadIsAFailureNotAMissingEvent)
{
    Harness h;
    const std::string id = h.store->seedEvent(event("Lunch", at(2026, 3, 10, 12), at(2026, 3, 10, 13)));
    const auto read = [&](const ItemKey& key) {
        std::optional<ServiceResult<std::optional<EventRecord>>> found;
        h.service->event(key, [&](ServiceResult<std::optional<EventRecord>> r) { found.emplace(std::move(r)); });
        h.run();
        return std::move(*found);
    };
    const auto there = read(ItemKey(id));
    ASSERT_TRUE(there.succeeded());
    ASSERT_TRUE(there.value().has_value());
    EXPECT_EQ(there.value()->title, "Lunch");
    // An identifier that does not exist is a success without a value. Failure is kept for the case
    // where the store could not say.
    const auto missing = read(ItemKey("gone"));
    ASSERT_TRUE(missing.succeeded());
    EXPECT_FALSE(missing.value().has_value());

    const auto timedOut = EventServiceError::store("The calendar service did not answer in time; nothing was changed.");
    h.store->setReadError(timedOut);
    const auto unread = read(ItemKey(id));
    ASSERT_FALSE(unread.succeeded());
    EXPECT_EQ(unread.error(), timedOut);
    std::optional<EventService::Lookup> looked;
    // The batched lookup has no place for an error per item, so an unreadable event is simply
    // missing from the result. A count of -1 matches no real refetch count, so nothing is taken as
    // known.
    h.service->lookup({id}, {}, {}, -1, [&](EventService::Lookup l) { looked.emplace(std::move(l)); });
    h.run();
    ASSERT_TRUE(looked);
    EXPECT_TRUE(looked->events.empty());
}

// A caller passes the identifiers it already holds and the refetch count they were read at. While
// that count is still current these records are skipped, since they cannot have changed without a
// refetch.
TEST(EventServiceTest, BatchedLookupSkipsCurrentRecordsAndRereadsAfterARefetch)
{
    Harness h;
    const std::string a = h.store->seedEvent(event("A", at(2026, 3, 10, 10), at(2026, 3, 10, 11)));
    const std::string b = h.store->seedEvent(event("B", at(2026, 3, 11, 10), at(2026, 3, 11, 11)));
    ReminderRecord buy;
    buy.calendarIdentifier = "list";
    buy.title = "Buy milk";
    const std::string r = h.store->seedReminder(buy);
    h.show(DayRange::single(day(2026, 3, 10)));
    // Always asks for three events and two reminders, one of each kind missing, so a lookup that
    // skips nothing makes 5 reads.
    const auto lookup = [&](std::set<std::string> known, std::int64_t count) {
        std::optional<EventService::Lookup> result;
        h.service->lookup({a, b, "nothing-here"}, {r, "gone"}, std::move(known), count,
                          [&](EventService::Lookup value) { result.emplace(std::move(value)); });
        h.run();
        return std::move(*result);
    };

    const std::int64_t count = h.service->refetchCount();
    h.faulty->recordReads = 0;
    auto first = lookup({a, "whatever"}, -1); // another count: nothing is skipped
    EXPECT_EQ(first.refetchCount, count);
    ASSERT_EQ(first.events.size(), 2u);
    EXPECT_EQ(first.events.at(b).title, "B");
    ASSERT_EQ(first.reminders.size(), 1u);
    EXPECT_EQ(first.reminders.at(r).title, "Buy milk");
    EXPECT_EQ(h.faulty->recordReads, 5);

    h.faulty->recordReads = 0;
    // Three of the five identifiers are known and the count matches, so the two missing ones are
    // all that is read. An absent record can thus mean "unchanged" as well as "not there", and the
    // caller has to know which ones it passed as known.
    auto second = lookup({a, b, r}, count); // all known and current: only the unknown keys are read
    EXPECT_TRUE(second.events.empty());
    EXPECT_TRUE(second.reminders.empty());
    EXPECT_EQ(h.faulty->recordReads, 2);

    h.service->refetch();
    h.run();
    h.faulty->recordReads = 0;
    // The count passed is now one behind, so the known identifiers are ignored and all 5 reads are
    // made again. The result carries the new count for the next call.
    auto third = lookup({a, b, r}, count); // the count moved: everything again
    EXPECT_EQ(third.refetchCount, count + 1);
    EXPECT_EQ(third.events.size(), 2u);
    EXPECT_EQ(h.faulty->recordReads, 5);
}

// Access is checked for events and reminders separately, so a refusal for one kind leaves the
// other working.
TEST(EventServiceTest, BatchedLookupNeedsFullAccessPerKind)
{
    Harness h(AccessState::fullAccess, AccessState::denied);
    const std::string a = h.store->seedEvent(event("A", at(2026, 3, 10, 10), at(2026, 3, 10, 11)));
    std::optional<EventService::Lookup> result;
    h.service->lookup({a}, {"some-reminder"}, {}, -1, [&](EventService::Lookup value) { result.emplace(value); });
    h.run();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->events.size(), 1u);
    EXPECT_TRUE(result->reminders.empty());
}

TEST(EventServiceTest, DestroyingTheServiceCancelsTimersAndEndsDelivery)
{
    Harness h;
    h.service->start();
    h.show(DayRange::single(day(2026, 3, 10)));
    h.store->saveEvent(event("A", at(2026, 3, 10, 12), at(2026, 3, 10, 13)), EventSpan::thisEvent);
    // Runs the service queue alone: the change has been heard and its delay has begun, but no time
    // has passed, so one timer is waiting.
    h.serviceQueue->runUntilIdle();
    EXPECT_EQ(h.serviceQueue->pendingCount(), 1u); // the debounce timer
    const auto received = h.received.size();
    h.service.reset();
    // The timer must go with the service. One left behind in the queue would later call into an
    // object that no longer exists.
    EXPECT_EQ(h.serviceQueue->pendingCount(), 0u);
    EXPECT_EQ(h.store->subscriberCount(), 0u);
    EXPECT_EQ(h.system.subscriberCount(), 0u);
    h.main.runUntilIdle();
    // Nothing more is delivered to the subscriber, even though the main queue is run after the
    // service has ended.
    EXPECT_EQ(h.received.size(), received);
}

// Uses a real clock and real threads. The test waits on futures, so there is no queue to run and
// no delay to time.
TEST(EventServiceTest, RunsOnItsOwnThread)
{
    auto store =
        std::make_shared<InMemoryEventStore>(utc(), AccessState::fullAccess, AccessState::fullAccess, catalogue());
    store->seedEvent(event("Threaded", at(2026, 3, 10, 10), at(2026, 3, 10, 11)));
    MemorySettingsStore settings;
    // Declared before the service and therefore destroyed after it, as are the settings: the
    // service refers to both until its thread has been joined.
    SerialExecutor completions("service-completions");
    EventService::Configuration configuration{.store = store, .deliverOn = completions};
    configuration.settings = &settings;
    configuration.clock.now = [] { return origin; };
    configuration.makeCalendar = [] { return utc(); };
    auto service = std::make_unique<EventService>(std::move(configuration));
    service->start();
    std::promise<EventService::SnapshotPtr> promise;
    service->snapshot(DayRange::single(day(2026, 3, 10)), [&](EventService::SnapshotPtr s) { promise.set_value(s); });
    const auto snapshot = promise.get_future().get();
    EXPECT_EQ(snapshot->items(day(2026, 3, 10)).size(), 1u);

    std::promise<ServiceResult<WriteResult>> written;
    service->create(request("Also", at(2026, 3, 10, 12), at(2026, 3, 10, 13)),
                    [&](ServiceResult<WriteResult> r) { written.set_value(std::move(r)); });
    auto result = written.get_future().get();
    ASSERT_TRUE(result.succeeded());
    // Checked right after the completion: the snapshot with the new event is already current by
    // the time the write answers.
    EXPECT_EQ(service->current()->items(day(2026, 3, 10)).size(), 2u);
    service.reset(); // joins the thread, with a debounce timer still pending
    EXPECT_EQ(store->subscriberCount(), 0u);
}

// A store that says on which thread it was closed, and whose reads of
// events can be held as a calendar service that hangs would hold them.
class ClosingStore final : public testsupport::ForwardingEventStore {
public:
    explicit ClosingStore(std::shared_ptr<InMemoryEventStore> inner) : ForwardingEventStore(std::move(inner)) {}

    std::vector<EventRecord> events(Instant from, Instant to,
                                    const std::optional<std::vector<std::string>>& ids) override
    {
        // Called on the service's thread. The read is counted and announced before it starts to
        // wait, so waitForARead() returns while the read is still held; the wait gives up the
        // lock, so hold() can take it and let the read go on.
        std::unique_lock lock(mutex_);
        ++reads_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !held_; });
        return inner().events(from, to, ids);
    }
    // Notes the thread it runs on and how many events 10 March had at that moment, which shows
    // whether the writes asked for earlier came first. It reads through inner(), as its own
    // events() would try to take the lock a second time.
    bool close(std::chrono::steady_clock::time_point) override
    {
        std::lock_guard lock(mutex_);
        closedOn_ = std::this_thread::get_id();
        eventsWhenClosed_ = inner().events(at(2026, 3, 10, 0), at(2026, 3, 11, 0), std::nullopt).size();
        changed_.notify_all();
        return closes_;
    }

    void hold(bool held)
    {
        std::lock_guard lock(mutex_);
        held_ = held;
        changed_.notify_all();
    }
    // Waits until a read began (a guard against a hang, not a timing).
    bool waitForARead()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return reads_ > 0; });
    }
    // Returns as soon as the close has happened, or false after 30 s. The wait is for a step on
    // another thread, so a plain check could come too early.
    bool waitForTheClose()
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return closedOn_.has_value(); });
    }
    std::optional<std::thread::id> closedOn()
    {
        std::lock_guard lock(mutex_);
        return closedOn_;
    }
    std::size_t eventsWhenClosed()
    {
        std::lock_guard lock(mutex_);
        return eventsWhenClosed_;
    }
    // What close() answers. It is set without the lock, so it has to be set before the service and
    // its thread are started.
    bool closes_ = true;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int reads_ = 0;
    std::optional<std::thread::id> closedOn_;
    std::size_t eventsWhenClosed_ = 0;
};

// Builds a service with a thread of its own over a ClosingStore.
struct ThreadedService {
    // Sets the store up completely before the service is made, because start() hands it over to
    // another thread.
    explicit ThreadedService(bool storeCloses = true)
        : inner(std::make_shared<InMemoryEventStore>(utc(), AccessState::fullAccess, AccessState::fullAccess,
                                                     catalogue())),
          store(std::make_shared<ClosingStore>(inner)), completions("service-completions")
    {
        store->closes_ = storeCloses;
        EventService::Configuration configuration{.store = store, .deliverOn = completions};
        configuration.settings = &settings;
        configuration.clock.now = [] { return origin; };
        configuration.makeCalendar = [] { return utc(); };
        service = std::make_unique<EventService>(std::move(configuration));
        service->start();
    }

    // The order of the members matters. The service comes last and is destroyed first, while the
    // store, the settings and the executor it uses still exist.
    std::shared_ptr<InMemoryEventStore> inner;
    std::shared_ptr<ClosingStore> store;
    MemorySettingsStore settings;
    SerialExecutor completions;
    std::unique_ptr<EventService> service;
};

// The application's way out: finish() lets the operations already asked for
// run, then closes the store on the service's thread, stops following the
// store, and answers whether all of it ended: as the store's close says.
TEST(EventServiceTest, FinishRunsWhatWasAskedThenClosesTheStoreOnItsThread)
{
    for (const bool storeCloses : {true, false}) {
        SCOPED_TRACE(storeCloses ? "the store closes" : "the store stays open");
        ThreadedService t(storeCloses);
        // The completion is not waited for: finish() is called straight after, and it has to let
        // the queued write run by itself.
        t.service->create(request("Asked before the quit", at(2026, 3, 10, 12), at(2026, 3, 10, 13)), [](auto) {});
        // The deadline of 60 s is far more than the work takes, so the answer depends on what the
        // store's close returned and not on time.
        EXPECT_EQ(t.service->finish(std::chrono::steady_clock::now() + std::chrono::seconds(60)), storeCloses);
        EXPECT_EQ(t.store->eventsWhenClosed(), 1u) << "the write ran before the close";
        ASSERT_TRUE(t.store->closedOn().has_value());
        EXPECT_NE(*t.store->closedOn(), std::this_thread::get_id());
        // Checked before the service is destroyed, so it is finish() that stopped following the
        // store and not the destructor.
        EXPECT_EQ(t.inner->subscriberCount(), 0u);
        t.service.reset();
    }
}

// A store call that hangs keeps the way out waiting until the deadline and
// no longer: finish() answers false, and the close comes once the call
// returns.
TEST(EventServiceTest, FinishGivesUpAtItsDeadlineWhileAStoreCallHangs)
{
    ThreadedService t;
    t.store->hold(true);
    t.service->snapshot(DayRange::single(day(2026, 3, 10)));
    // Makes certain that the read has begun and is being held. Without this, finish() might be
    // called while the service's thread is still free to close the store.
    ASSERT_TRUE(t.store->waitForARead());
    // The deadline is now, so finish() has no time to wait: it must come back with false while the
    // read is still held.
    EXPECT_FALSE(t.service->finish(std::chrono::steady_clock::now()));
    EXPECT_FALSE(t.store->closedOn().has_value());
    // The read has to be let go before the service is reset, since ending the service joins its
    // thread, and that thread is inside the read.
    t.store->hold(false);
    EXPECT_TRUE(t.store->waitForTheClose());
    t.service.reset();
}

TEST(EventServiceTest, DebugLogLines)
{
    Harness h(AccessState::fullAccess, AccessState::notDetermined);
    // Reminder access is undecided and the request is refused, so the request and its answer go
    // through the full path that writes the log line.
    h.store->setGrantsOnRequest(EventEntity::reminder, false);
    h.service->start();
    const bool wasEnabled = Log::enabled();
    Log::setEnabled(true);
    // Captured before the events are sent and the queue is run, as the lines are written while the
    // queued work is carried out.
    testing::internal::CaptureStderr();
    h.system.notify(SystemEvent::timeZone);
    h.service->requestEventsAccess();
    h.service->requestRemindersAccess();
    h.run();
    const std::string log = testing::internal::GetCapturedStderr();
    Log::setEnabled(wasEnabled);
    EXPECT_NE(log.find("] events: time zone changed\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] event access: fullAccess (was fullAccess)\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] reminder access: "), std::string::npos) << log;
    // No range has been shown, so the refetch covers yesterday to tomorrow. The log gives the last
    // day included, the 11th, and not the end of the window on the 12th.
    EXPECT_NE(log.find("] events: fetched 2026-03-09 to 2026-03-11: 0 occurrences\n"), std::string::npos) << log;
}

// A write refetches at once, which makes a waiting timer needless. The store then announces the
// write's own change like any other, and that leads to one more refetch after the usual delay.
TEST(EventServiceTest, WriteRefetchCancelsThePendingTimerAndItsOwnChangeRefetchesOnceMore)
{
    Harness h;
    h.service->start();
    h.show(DayRange::single(day(2026, 3, 10)));
    h.store->saveEvent(event("Elsewhere", at(2026, 3, 10, 12), at(2026, 3, 10, 13)), EventSpan::thisEvent);
    h.serviceQueue->runUntilIdle();
    const std::int64_t base = h.service->refetchCount();
    // The change from elsewhere began its delay at 0 s, so its timer would run at 0.25 s; the
    // write comes at 0.1 s.
    h.advance(0.1);
    ASSERT_TRUE(h.create(request("Mine", at(2026, 3, 10, 14), at(2026, 3, 10, 15))).succeeded());
    EXPECT_EQ(h.service->refetchCount(), base + 1);
    // Now at 0.34 s, past the time of the first timer but just before 0.35 s, which is 0.25 s
    // after the write.
    h.advance(0.24);
    EXPECT_EQ(h.service->refetchCount(), base + 1); // the earlier timer is gone
    h.advance(0.01);
    EXPECT_EQ(h.service->refetchCount(), base + 2); // the write's own change, debounced
    h.advance(5.0);
    EXPECT_EQ(h.service->refetchCount(), base + 2);
}

TEST(EventServiceTest, WithoutAShownRangeTheSnapshotCoversTodayOnly)
{
    Harness h;
    h.service->refetch();
    h.run();
    const auto snapshot = h.service->current();
    EXPECT_EQ(snapshot->range(), DayRange::single(day(2026, 3, 10)));
    ASSERT_EQ(h.store->eventFetches().size(), 1u);
    // The snapshot covers the 10th, while the read goes from the 9th to midnight before the 12th:
    // yesterday and tomorrow are always fetched along with today.
    EXPECT_EQ(h.store->eventFetches()[0].start, at(2026, 3, 9));
    EXPECT_EQ(h.store->eventFetches()[0].end, at(2026, 3, 12));
    h.service->snapshot(DayRange::single(day(2026, 3, 10)));
    h.run();
    EXPECT_EQ(h.store->eventFetches().size(), 1u);
    // Asking for a range that has already been read causes no query but still publishes, as each
    // request is answered by a snapshot made for it.
    EXPECT_EQ(h.service->current()->generation(), snapshot->generation() + 1);
}

TEST(EventServiceTest, EveryRevertKindIsStaleAfterAnEditElsewhere)
{
    const auto due = [] { return dueOn(2026, 3, 10); };
    struct Case {
        const char* name;
        // Makes the change and returns its undo.
        std::function<UndoAction(Harness&)> write;
        // Edits the item in the store behind the service's back.
        std::function<void(Harness&)> edit;
    };
    // Renames open and completed reminders alike. After a completion the reminder, or the copy of
    // a repeating one, is in the completed list, so looking at the open ones alone would miss it.
    const auto renameReminder = [](Harness& h) {
        for (auto reminder : h.store->incompleteReminders({"list"})) {
            reminder.title += " (renamed)";
            h.store->saveReminder(reminder);
        }
        for (auto reminder : h.store->completedReminders({}, {}, {"list"})) {
            reminder.title += " (renamed)";
            h.store->saveReminder(reminder);
        }
    };
    const std::vector<Case> cases = {
        {"update",
         [](Harness& h) {
             auto created = h.create(request("Plan", at(2026, 3, 10, 12), at(2026, 3, 10, 13)));
             std::optional<ServiceResult<WriteResult>> updated;
             h.service->update(created.value().key, request("Plan", at(2026, 3, 10, 15), at(2026, 3, 10, 16)),
                               EventSpan::thisEvent,
                               [&](ServiceResult<WriteResult> r) { updated.emplace(std::move(r)); });
             h.serviceQueue->runUntilIdle();
             return updated->value().undo;
         },
         [](Harness& h) {
             auto record = h.store->events(at(2026, 3, 10), at(2026, 3, 11), std::nullopt).at(0);
             // Ten minutes on the end alone, with the start left as it is: for an update the undo
             // compares the end as well.
             record.end = addingSeconds(record.end, std::int64_t{600});
             h.store->saveEvent(record, EventSpan::thisEvent);
         }},
        {"add reminder",
         [&](Harness& h) {
             ReminderWriteRequest r;
             r.title = "Call";
             r.calendarIdentifier = "list";
             std::optional<ServiceResult<WriteResult>> created;
             h.service->createReminder(r, [&](ServiceResult<WriteResult> v) { created.emplace(std::move(v)); });
             h.serviceQueue->runUntilIdle();
             return created->value().undo;
         },
         renameReminder},
        {"complete",
         [&](Harness& h) {
             ReminderRecord plain;
             plain.calendarIdentifier = "list";
             plain.title = "Plain";
             plain.dueDate = due();
             const std::string id = h.store->seedReminder(plain);
             std::optional<UndoOutcome> done;
             h.service->setReminderCompleted(id, true, [&](UndoOutcome o) { done.emplace(std::move(o)); });
             h.serviceQueue->runUntilIdle();
             return done->inverse();
         },
         renameReminder},
        {"complete repeating",
         [&](Harness& h) {
             ReminderRecord weekly;
             weekly.calendarIdentifier = "list";
             weekly.title = "Weekly";
             weekly.dueDate = due();
             weekly.recurrenceRule = daily();
             const std::string id = h.store->seedReminder(weekly);
             std::optional<UndoOutcome> done;
             h.service->setReminderCompleted(id, true, [&](UndoOutcome o) { done.emplace(std::move(o)); });
             h.serviceQueue->runUntilIdle();
             return done->inverse();
         },
         renameReminder},
    };
    for (const Case& c : cases) {
        Harness h;
        const UndoAction undo = c.write(h);
        c.edit(h);
        // Counted after the edit elsewhere, so the later comparison shows that the refused undo
        // wrote nothing and did not stop partway.
        const auto changes = h.store->changeCount();
        const auto outcome = h.revert(undo);
        ASSERT_FALSE(outcome.succeeded()) << c.name;
        EXPECT_EQ(outcome.error(), EventServiceError::stale()) << c.name;
        EXPECT_EQ(h.store->changeCount(), changes) << c.name;
    }
}

TEST(EventServiceTest, CompletionsRunOnTheExecutorTheyAreDeliveredOn)
{
    Harness h(AccessState::fullAccess, AccessState::fullAccess, true);
    std::vector<std::string> ran;
    // Checks the executor from inside each completion, the one place where it can be seen, and
    // notes the name so that the order can be compared at the end.
    const auto note = [&](std::string name) {
        EXPECT_TRUE(h.main.isCurrent()) << name;
        EXPECT_FALSE(h.serviceQueue->isCurrent()) << name;
        ran.push_back(std::move(name));
    };
    h.service->snapshot(DayRange::single(day(2026, 3, 10)), [&](EventService::SnapshotPtr) { note("snapshot"); });
    h.service->refetch([&] { note("refetch"); });
    h.service->authorization([&](EventSnapshot::Authorization) { note("authorization"); });
    h.service->requestEventsAccess([&](bool) { note("requestEventsAccess"); });
    h.service->setShowsOverdue(true, [&] { note("setShowsOverdue"); });
    h.service->setShowsReminders(true, [&](bool) { note("setShowsReminders"); });
    h.service->event(ItemKey("none"), [&](ServiceResult<std::optional<EventRecord>>) { note("event"); });
    h.service->dump(2, "en_GB", [&](std::string) { note("dump"); });
    // There is no such reminder, so this call fails. Its completion must still run, on the same
    // executor and in its turn.
    h.service->deleteReminder("none", [&](UndoOutcome) { note("deleteReminder"); });
    h.serviceQueue->runUntilIdle();
    // All the work has been done on the service queue by now, but the completions are still
    // waiting on main.
    EXPECT_TRUE(ran.empty()); // nothing ran on the service's executor
    h.main.runUntilIdle();
    EXPECT_EQ(ran,
              (std::vector<std::string>{"snapshot", "refetch", "authorization", "requestEventsAccess",
                                        "setShowsOverdue", "setShowsReminders", "event", "dump", "deleteReminder"}));
}

TEST(EventServiceTest, AWriteAndItsRevertCompleteOnTheCallersExecutorAfterTheSnapshot)
{
    Harness h(AccessState::fullAccess, AccessState::fullAccess, true);
    h.show(DayRange::single(day(2026, 3, 10)));
    std::optional<ServiceResult<WriteResult>> result;
    std::size_t titlesWhenCompleted = 0;
    h.service->create(request("Lunch", at(2026, 3, 10, 12), at(2026, 3, 10, 13)), [&](ServiceResult<WriteResult> r) {
        EXPECT_TRUE(h.main.isCurrent());
        // Reads what the subscriber has received at the moment the completion runs. Both are
        // posted to main, so the snapshot has to be posted first.
        titlesWhenCompleted = h.received.back()->items(day(2026, 3, 10)).size();
        result.emplace(std::move(r));
    });
    h.serviceQueue->runUntilIdle();
    EXPECT_FALSE(result);
    h.main.runUntilIdle();
    ASSERT_TRUE(result && result->succeeded());
    EXPECT_EQ(titlesWhenCompleted, 1u); // the subscriber had the new snapshot first

    std::optional<UndoOutcome> undone;
    result->value().undo.revert([&](UndoOutcome outcome) {
        EXPECT_TRUE(h.main.isCurrent());
        undone.emplace(std::move(outcome));
    });
    h.serviceQueue->runUntilIdle();
    EXPECT_FALSE(undone);
    h.main.runUntilIdle();
    ASSERT_TRUE(undone && undone->succeeded());
    EXPECT_TRUE(h.titlesOn(day(2026, 3, 10)).empty());

    // A revert whose service is gone still answers on the caller's executor.
    const UndoAction redo = undone->inverse();
    // The redo action outlives the service it came from. Reverting must then fail with an answer
    // and must not hang or reach into the ended service.
    h.service.reset();
    std::optional<UndoOutcome> late;
    redo.revert([&](UndoOutcome outcome) { late.emplace(std::move(outcome)); });
    h.serviceQueue->runUntilIdle();
    // The answer is not given from inside revert(), even though nothing is left to do, so a caller
    // can rely on it always coming later and on the same executor.
    EXPECT_FALSE(late);
    h.main.runUntilIdle();
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->succeeded());
}

TEST(EventServiceTest, ReminderUpdateAndItsUndo)
{
    Harness h;
    h.service->setShowsReminders(true);
    h.show(DayRange::single(day(2026, 3, 10)));
    ReminderWriteRequest r;
    r.title = "Call Ana";
    r.calendarIdentifier = "list";
    r.dueDay = day(2026, 3, 10);
    r.notes = "about the flat";
    std::optional<ServiceResult<WriteResult>> created;
    h.service->createReminder(r, [&](ServiceResult<WriteResult> value) { created.emplace(std::move(value)); });
    h.run();
    ASSERT_TRUE(created && created->succeeded());
    const std::string id = created->value().key.identifier;

    // Uses run() and not the service queue alone, so the snapshot has been delivered too and the
    // titles can be checked right after.
    const auto update = [&](std::string identifier, ReminderWriteRequest next) {
        std::optional<ServiceResult<WriteResult>> result;
        h.service->updateReminder(std::move(identifier), std::move(next),
                                  [&](ServiceResult<WriteResult> value) { result.emplace(std::move(value)); });
        h.run();
        return std::move(*result);
    };

    ReminderWriteRequest edited = r;
    // The blanks around the title are cut off before it is stored, and the message uses the
    // trimmed title too.
    edited.title = " Call Ana back ";
    edited.dueTime = ReminderWriteRequest::DueTime{9, 30};
    // A note missing from the request clears the stored one. An update writes all the fields of
    // the form and does not keep the old value of an empty one.
    edited.notes.reset();
    auto updated = update(id, edited);
    ASSERT_TRUE(updated.succeeded());
    EXPECT_EQ(updated.value().key, ItemKey(id));
    EXPECT_EQ(updated.value().undo.kind, UndoAction::Kind::editReminder);
    EXPECT_EQ(updated.value().undo.feedback, "Updated \u201cCall Ana back\u201d to Errands");
    auto stored = h.store->reminderRecord(id).value();
    EXPECT_EQ(stored.title, "Call Ana back");
    EXPECT_EQ(stored.dueDate->hour, 9);
    EXPECT_FALSE(stored.notes);
    EXPECT_EQ(h.titlesOn(day(2026, 3, 10)), std::vector<std::string>{"Call Ana back"});

    // Undo restores the fields, redo writes the edit again.
    auto undone = h.revert(updated.value().undo);
    ASSERT_TRUE(undone.succeeded());
    EXPECT_EQ(undone.inverse().kind, UndoAction::Kind::editReminder);
    stored = h.store->reminderRecord(id).value();
    EXPECT_EQ(stored.title, "Call Ana");
    EXPECT_EQ(stored.notes, std::optional<std::string>("about the flat"));
    // The reminder had a day but no time at first, so the undo has to take the hour away again and
    // not just restore the title.
    EXPECT_FALSE(stored.dueDate->hour);
    auto redone = h.revert(undone.inverse());
    ASSERT_TRUE(redone.succeeded());
    EXPECT_EQ(h.store->reminderRecord(id)->title, "Call Ana back");

    // Changed elsewhere since: the undo is stale and writes nothing.
    ReminderRecord elsewhere = h.store->reminderRecord(id).value();
    elsewhere.title = "Renamed elsewhere";
    h.store->saveReminder(elsewhere);
    const auto changes = h.store->changeCount();
    auto stale = h.revert(redone.inverse());
    ASSERT_FALSE(stale.succeeded());
    EXPECT_EQ(stale.error(), EventServiceError::stale());
    // Comparing the change count, and not just the title, shows that the stale undo did not save
    // the reminder even with unchanged fields.
    EXPECT_EQ(h.store->changeCount(), changes);

    // Errors: validation first, then the reminder, then the list.
    ReminderWriteRequest untitled = r;
    untitled.title = " ";
    // The request is checked before anything is looked up, so a blank title is reported although
    // the reminder exists.
    EXPECT_EQ(update(id, untitled).error().errorDescription(), "Give the reminder a title.");
    EXPECT_EQ(update("missing", r).error(), EventServiceError::itemNotFound("missing"));
    ReminderWriteRequest elsewhereList = r;
    elsewhereList.calendarIdentifier = "gone";
    // The reminder is there and the request is valid, so the missing list is what remains to be
    // reported.
    EXPECT_EQ(update(id, elsewhereList).error(), EventServiceError::calendarNotFound("gone"));
}

TEST(EventServiceTest, ReminderUpdateNeedsReminderAccess)
{
    Harness h(AccessState::fullAccess, AccessState::denied);
    ReminderWriteRequest r;
    r.title = "Call Ana";
    r.calendarIdentifier = "list";
    std::optional<ServiceResult<WriteResult>> result;
    // The identifier does not exist either, yet the error is about access: that check comes before
    // the lookup, so nothing is learnt about which reminders exist.
    h.service->updateReminder("any", r, [&](ServiceResult<WriteResult> value) { result.emplace(std::move(value)); });
    h.run();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error(), EventServiceError::accessNotGranted(EventEntity::reminder));
}

// The panel owns the shown range; the menu-bar item reads today and tomorrow
// from whatever snapshot is current, and the dump reads its own days.
TEST(EventServiceTest, TheDumpLeavesTheShownRangeAndPublishesNothing)
{
    Harness h;
    h.store->seedEvent(event("Standup", at(2026, 3, 10, 10), at(2026, 3, 10, 11)));
    h.store->seedEvent(event("Review", at(2026, 3, 11, 10), at(2026, 3, 11, 11)));
    h.store->seedEvent(event("Offsite", at(2026, 3, 14, 10), at(2026, 3, 14, 11)));
    // A week in April, far from today, so that a dump which took over the shown range, or used it,
    // would be noticed.
    const DayRange shown = DayRange::spanning(day(2026, 4, 6), day(2026, 4, 12));
    const auto panel = h.show(shown);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->range(), shown);
    // What the menu-bar item reads is there without asking for it.
    EXPECT_EQ(h.titlesOn(day(2026, 3, 10)), std::vector<std::string>{"Standup"});
    EXPECT_EQ(h.titlesOn(day(2026, 3, 11)), std::vector<std::string>{"Review"});

    const std::size_t deliveries = h.received.size();
    std::string report;
    h.service->dump(7, "en_GB", [&](std::string text) { report = std::move(text); });
    h.run();
    // The 14th is among the seven days from today, 10 to 16 March, but outside the shown week and
    // outside yesterday to tomorrow, so the dump must have read it for itself.
    EXPECT_NE(report.find("Offsite"), std::string::npos);
    // Compares the pointer: not even an equal snapshot may have taken the place of the current
    // one.
    EXPECT_EQ(h.service->current(), panel); // nothing published
    EXPECT_EQ(h.received.size(), deliveries);

    h.service->refetch();
    h.run();
    EXPECT_EQ(h.service->current()->range(), shown); // later publications keep the panel's range
}

// The report lists its days alone: the days around today that the menu-bar
// item reads are not asked of the store for it.
TEST(EventServiceTest, TheDumpAsksTheStoreForItsDaysAlone)
{
    Harness h;
    h.store->seedEvent(event("Standup", at(2026, 3, 10, 10), at(2026, 3, 10, 11)));
    std::string report;
    h.service->dump(7, "en_GB", [&](std::string text) { report = std::move(text); });
    h.run();
    EXPECT_NE(report.find("Standup"), std::string::npos);
    // One window from midnight on the 10th to midnight on the 17th, which is seven days. A window
    // starting on the 9th would mean that yesterday had been read along with them.
    EXPECT_EQ(h.faulty->eventWindows,
              (std::vector<std::pair<Instant, Instant>>{{at(2026, 3, 10, 0), at(2026, 3, 17, 0)}}));
}

} // namespace VANTREL_TEST_FILE
} // namespace
