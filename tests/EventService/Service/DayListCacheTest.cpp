/*
 * Checks that per-day event lists kept between fetches are remade exactly when something they were
 * built from changes. One group of tests drives a whole service: it changes the store, a setting
 * or the environment, then compares the service's snapshot with that of a second service started
 * from nothing over the same world. The other group drives the cache directly and reads its
 * running counts of projected and listed days, or the reference counts of the record blocks it
 * holds. Work is queued rather than immediate in the first group, so the queue has to be drained
 * before a snapshot is compared.
 */
#include "EventService/Service/DayListCache.h"

#include "EventService/Service/EventService.h"
#include "support/DefaultLocale.h"
#include "support/InMemoryEventService.h"
#include "support/UtcTime.h"

#include "support/EventRecords.h"
#include "support/ForwardingEventStore.h"
#include "support/ReminderDueDates.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

using namespace vantrel;
using AccessState = EventSnapshot::AccessState;

namespace {
namespace VANTREL_TEST_FILE {

using testsupport::at;
using testsupport::day;
using testsupport::dueOn;
using testsupport::event;
using testsupport::utc;

// The order matters to callers: the cache tests take entry 0 as the work calendar and entry 1 as
// home. The third entry is the one the seeded reminders belong to.
std::vector<CalendarInfo> catalogue()
{
    return {
        CalendarInfo{"work", "Work", RGBAColor::make(1, 0, 0), "Local", CalendarInfo::SourceKind::local, true, false},
        CalendarInfo{"home", "Home", RGBAColor::make(0, 0, 1), "Local", CalendarInfo::SourceKind::local, true, false},
        CalendarInfo{"list", "Errands", RGBAColor::neutral, "Local", CalendarInfo::SourceKind::local, true, true},
    };
}

// An in-memory store whose calendars' titles and colours a test can change.
class EditableCalendarsStore final : public testsupport::ForwardingEventStore {
public:
    explicit EditableCalendarsStore(std::shared_ptr<InMemoryEventStore> inner) : ForwardingEventStore(std::move(inner))
    {}

    // The edit is stored, not applied here. It is replayed on the answer of each later
    // calendarInfos call, so the inner store keeps its original titles and colours. Edits for one
    // id run in the order they were added, and an id that matches no calendar has no effect.
    void editCalendar(const std::string& id, const std::function<void(CalendarInfo&)>& edit)
    {
        std::lock_guard lock(mutex_);
        edits_.emplace_back(id, edit);
    }

    std::vector<CalendarInfo> calendarInfos(EventEntity e) override
    {
        // The inner store is asked before the lock is taken, so the mutex covers just the list of
        // edits. The edits themselves run under that lock and must not call editCalendar, because
        // the mutex is not recursive.
        auto infos = inner().calendarInfos(e);
        std::lock_guard lock(mutex_);
        for (auto& info : infos)
            for (const auto& [id, edit] : edits_)
                if (info.id == id)
                    edit(info);
        return infos;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<std::string, std::function<void(CalendarInfo&)>>> edits_;
};

// 2026-03-10 09:00 UTC, a Tuesday.
const Instant origin = at(2026, 3, 10, 9);

// A store with events over the shown days, a repeating series, copies of one
// event in two calendars, a declined invitation, reminders (one overdue), and
// a service that shows six weeks of it.
struct World : testsupport::InMemoryEventService {
    // The store the services read, over the in-memory one.
    std::shared_ptr<EditableCalendarsStore> editable;
    // What the service's makeCalendar answers.
    std::shared_ptr<PlatformCalendar> zone = std::make_shared<PlatformCalendar>(utc());
    // Monday 2 March to Sunday 12 April: 30 days in March and 12 in April, 42 in all.
    const DayRange shown = DayRange::spanning(day(2026, 3, 2), day(2026, 4, 12));
    // Identifiers the store gave to the seeded records. The change cases use them to find the
    // record they edit.
    std::string standup;
    std::string lunch;
    std::string invitation;
    std::string apples;
    std::string errand;

    World() : InMemoryEventService(origin, {utc(), catalogue()}, nlohmann::json{{"calendars.showReminders", true}})
    {
        // Seeding below goes straight to the inner store, while the services read through this
        // wrapper. Both see the same records, and calendar edits appear only on the reading side.
        editable = std::make_shared<EditableCalendarsStore>(store);
        for (int d = 2; d <= 31; d += 3)
            store->seedEvent(event("Event " + std::to_string(d), at(2026, 3, d, 8), at(2026, 3, d, 9), "home"));
        // The series starts on 1 March, one day before the shown range, so its occurrences reach
        // back past the first shown day. The rule sets no end here.
        EventRecord series = event("Standup", at(2026, 3, 1, 9), at(2026, 3, 1, 9, 15));
        series.recurrenceRule =
            RecurrenceRule{.frequency = RecurrenceRule::Frequency::daily, .firstWeekday = Weekday::sunday};
        standup = store->seedEvent(series);
        // This event and the next have the same times and titles that differ only in case, but sit
        // in different calendars. They are the pair that the merging cases work on.
        lunch = store->seedEvent(event("Lunch", at(2026, 3, 11, 12), at(2026, 3, 11, 13)));
        store->seedEvent(event("lunch", at(2026, 3, 11, 12), at(2026, 3, 11, 13), "home"));
        EventRecord invited = event("Review", at(2026, 3, 12, 14), at(2026, 3, 12, 15));
        EventRecord::Attendee me;
        me.email = "me@example.com";
        me.isCurrentUser = true;
        // Seeded as accepted. The cases that need a declined invitation change this status
        // themselves.
        me.status = DayItem::ParticipationStatus::accepted;
        invited.attendees.push_back(me);
        invitation = store->seedEvent(invited);
        // Starts at the same moment as Zebra, so only the titles can decide their order, and that
        // order depends on the locale. The capital letter is stored here as one precomposed
        // character.
        apples = store->seedEvent(event("\xC3\x84pfel", at(2026, 3, 13, 10), at(2026, 3, 13, 11)));
        store->seedEvent(event("Zebra", at(2026, 3, 13, 10), at(2026, 3, 13, 11)));
        // Touches four days, 16 to 19 March, so that a day's list also has to hold events that
        // began on an earlier day.
        store->seedEvent(event("Trip", at(2026, 3, 16, 18), at(2026, 3, 19, 10), "home"));
        ReminderRecord overdue;
        overdue.calendarIdentifier = "list";
        overdue.title = "File taxes";
        // Five days before the world's clock, which starts on 10 March. The other reminder is due
        // on 11 March, one day after it.
        overdue.dueDate = dueOn(2026, 3, 5);
        store->seedReminder(overdue);
        ReminderRecord soon;
        soon.calendarIdentifier = "list";
        soon.title = "Buy milk";
        soon.dueDate = dueOn(2026, 3, 11);
        errand = store->seedReminder(soon);
    }

    // A service of its own over the editable store, completing on the
    // service's queue.
    std::unique_ptr<EventService> makeOwnService()
    {
        // The lambda copies the shared pointer, not the calendar, and reads through it on each
        // call. Assigning a new value to the pointed-to zone therefore reaches services that
        // already exist. The queue is passed as a plain pointer, so a service made here must be
        // destroyed before its World.
        return std::make_unique<EventService>(
            configuration([zone = zone] { return *zone; }, editable, serviceQueue.get()));
    }

    EventService::SnapshotPtr show(EventService& own)
    {
        EventService::SnapshotPtr result;
        // The callback writes to a local variable by reference, so the queue has to run before
        // this method returns. If the callback did not run, the result would be a null pointer.
        own.snapshot(shown, [&](EventService::SnapshotPtr s) { result = std::move(s); });
        serviceQueue->runUntilIdle();
        return result;
    }

    void refetch(EventService& own)
    {
        own.refetch();
        serviceQueue->runUntilIdle();
    }

    // Gives a copy, so edits to it reach the store only through save. An unknown identifier makes
    // value() throw and ends the test.
    EventRecord stored(const std::string& identifier) { return store->eventRecord(ItemKey(identifier)).value(); }

    void save(const EventRecord& record) { store->saveEvent(record, EventSpan::thisEvent); }
};

// What a user sees of a snapshot: every day's list, the overdue list, the
// calendars and the selections.
void expectSameContent(const EventSnapshot& actual, const EventSnapshot& expected)
{
    EXPECT_EQ(actual.days(), expected.days());
    // Walks the expected days, after the check above that both snapshots hold the same ones. The
    // description names the day in a failure, as one case can differ on several days.
    for (DayDate d : expected.days())
        EXPECT_EQ(actual.items(d), expected.items(d)) << d.description();
    EXPECT_EQ(actual.overdue(), expected.overdue());
    EXPECT_EQ(actual.calendars(), expected.calendars());
    EXPECT_EQ(actual.selectedCalendarIDs(), expected.selectedCalendarIDs());
    EXPECT_EQ(actual.selectedReminderListIDs(), expected.selectedReminderListIDs());
    EXPECT_EQ(actual.today(), expected.today());
}

struct ChangeCase {
    const char* name;
    // Changes the store, the settings or the environment through `service`
    // (the one whose kept days are under test) and lets it refetch or
    // publish as the application would.
    std::function<void(World&, EventService&)> change;
    // Runs once the comparison is over (puts back process-wide state).
    std::function<void()> after = {};
};

class DayReuseTest : public testsupport::UsEnglishDefaultLocaleTest {};

// After each change, the snapshot of a service that kept its days across
// refetches equals the one a new service makes from nothing: no day keeps a
// list made from what changed.
TEST_F(DayReuseTest, KeptDaysNeverOutliveWhatTheyWereMadeFrom)
{
    // The cases come in two shapes. Changes to the store or the environment are followed by a
    // refetch, while changes made through a setter only drain the queue, since the service has to
    // publish again without being asked. The first case is the control.
    const std::vector<ChangeCase> cases = {
        {"nothing changed", [](World& w, EventService& s) { w.refetch(s); }},
        {"an event's title",
         [](World& w, EventService& s) {
             auto record = w.stored(w.lunch);
             record.title = "Long lunch";
             w.save(record);
             w.refetch(s);
         }},
        {"a title that changes only its normal form",
         [](World& w, EventService& s) {
             auto record = w.stored(w.apples);
             // Both spellings are canonically equivalent in Unicode but differ in their bytes. The
             // records therefore look different only to a comparison that does not normalise
             // titles.
             record.title = "A\xCC\x88pfel"; // A and a combining diaeresis
             w.save(record);
             w.refetch(s);
         }},
        {"an event moved to another day",
         [](World& w, EventService& s) {
             auto record = w.stored(w.lunch);
             // Two days change at once: 11 March loses the event and 20 March gains it. The home
             // copy stays on the 11th and no longer has a duplicate to merge with.
             record.start = at(2026, 3, 20, 12);
             record.end = at(2026, 3, 20, 13);
             w.save(record);
             w.refetch(s);
         }},
        {"an event's location becomes a meeting link",
         [](World& w, EventService& s) {
             auto record = w.stored(w.lunch);
             record.location = "https://zoom.us/j/123456789";
             w.save(record);
             w.refetch(s);
         }},
        {"an invitation declined",
         [](World& w, EventService& s) {
             auto record = w.stored(w.invitation);
             record.attendees[0].status = DayItem::ParticipationStatus::declined;
             w.save(record);
             w.refetch(s);
         }},
        {"an event removed",
         [](World& w, EventService& s) {
             w.store->removeEvent(ItemKey(w.lunch), EventSpan::thisEvent);
             w.refetch(s);
         }},
        {"an event added",
         [](World& w, EventService& s) {
             w.store->seedEvent(event("Dentist", at(2026, 3, 11, 15), at(2026, 3, 11, 16), "home"));
             w.refetch(s);
         }},
        {"one occurrence of a series changed",
         [](World& w, EventService& s) {
             // An occurrence is addressed by the series identifier together with its original
             // start, 17 March 09:00. The new start is later on the same day, and the thisEvent
             // span leaves the rest of the series alone.
             auto occurrence = w.store->eventRecord(ItemKey(w.standup, at(2026, 3, 17, 9))).value();
             occurrence.title = "Standup (moved)";
             occurrence.start = at(2026, 3, 17, 16);
             occurrence.end = at(2026, 3, 17, 16, 15);
             w.store->saveEvent(occurrence, EventSpan::thisEvent);
             w.refetch(s);
         }},
        {"a calendar's colour",
         [](World& w, EventService& s) {
             // No event record changes here, so comparing records alone would not reveal that the
             // home days are out of date.
             w.editable->editCalendar("home", [](CalendarInfo& info) { info.color = RGBAColor::make(0, 0.5, 0); });
             w.refetch(s);
         }},
        {"a calendar's title",
         [](World& w, EventService& s) {
             // Office still sorts after Home, so the order of the two calendars stays as it was.
             // The next case uses Aardvark, which sorts before Home and swaps them.
             w.editable->editCalendar("work", [](CalendarInfo& info) { info.title = "Office"; });
             w.refetch(s);
         }},
        {"the calendar order that decides which copy survives merging",
         [](World& w, EventService& s) {
             w.editable->editCalendar("work", [](CalendarInfo& info) { info.title = "Aardvark"; });
             w.refetch(s);
         }},
        {"a calendar hidden",
         [](World& w, EventService& s) {
             s.setSelectedCalendarIDs({"work"});
             w.serviceQueue->runUntilIdle();
         }},
        {"declined events shown",
         [](World& w, EventService& s) {
             // The invitation has to be declined and fetched first. It is seeded as accepted, so
             // turning on declined events by itself would change nothing on its day.
             auto record = w.stored(w.invitation);
             record.attendees[0].status = DayItem::ParticipationStatus::declined;
             w.save(record);
             w.refetch(s);
             s.setShowsDeclined(true);
             w.serviceQueue->runUntilIdle();
         }},
        {"duplicates no longer merged",
         [](World& w, EventService& s) {
             s.setMergesDuplicates(false);
             w.serviceQueue->runUntilIdle();
         }},
        {"reminders hidden",
         [](World& w, EventService& s) {
             s.setShowsReminders(false);
             w.serviceQueue->runUntilIdle();
         }},
        {"a reminder list deselected",
         [](World& w, EventService& s) {
             s.setSelectedReminderListIDs({});
             w.serviceQueue->runUntilIdle();
         }},
        {"a reminder's title",
         [](World& w, EventService& s) {
             auto reminder = w.store->reminderRecord(w.errand).value();
             reminder.title = "Buy oat milk";
             w.store->writeReminder(reminder);
             w.refetch(s);
         }},
        {"overdue reminders hidden",
         [](World& w, EventService& s) {
             s.setShowsOverdue(false);
             w.serviceQueue->runUntilIdle();
         }},
        {"the time zone",
         [](World& w, EventService& s) {
             *w.zone = PlatformCalendar::gregorian(PlatformTimeZone::named("Pacific/Auckland").value());
             // The zone was overwritten in place, so the service sees it at this refetch. Auckland
             // is 13 hours ahead of UTC on 11 March, which puts Lunch at 12:00 UTC on 12 March at
             // 01:00 and so on another day.
             w.refetch(s);
         }},
        {"the day (midnight passed)",
         [](World& w, EventService& s) {
             // From 10 March 09:00, 16 hours lead to 11 March 01:00. The records stay the same,
             // but today moves on by one day.
             w.clock->advance(16.0 * 3600);
             w.refetch(s);
         }},
        {"the sort locale",
         [](World& w, EventService& s) {
             UErrorCode status = U_ZERO_ERROR;
             icu::Locale::setDefault(icu::Locale("sv_SE"), status);
             w.refetch(s);
         },
         [] {
             // Put back only after the comparison, because the new service has to sort under the
             // Swedish locale too. ICU's default locale belongs to the whole process and would
             // otherwise carry over into later tests.
             UErrorCode status = U_ZERO_ERROR;
             icu::Locale::setDefault(icu::Locale("en_US"), status);
         }},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case, so that changes do not add up from one case to the next.
        World world;
        auto kept = world.makeOwnService();
        world.show(*kept);
        world.refetch(*kept); // every day kept from the first fetch
        c.change(world, *kept);
        // Made after the change and given nothing from the kept service. A case that changes a
        // setting can therefore match only if the new service finds that setting through the
        // world's configuration.
        auto fresh = world.makeOwnService();
        const auto expected = world.show(*fresh);
        const auto actual = kept->current();
        expectSameContent(*actual, *expected);
        if (c.after)
            c.after();
    }
}

// The table above is only worth something when the changes show: each one
// changes what the service shows.
TEST_F(DayReuseTest, SortLocaleChangesTheOrderOfADay)
{
    World world;
    auto service = world.makeOwnService();
    const auto before = world.show(*service);
    ASSERT_EQ(before->items(day(2026, 3, 13)).size(), 3u);
    // Standup at 09:00 comes first, so index 1 is the first of the two events at 10:00. English
    // sorts the umlaut with A, ahead of Zebra, whereas Swedish places it after Z.
    EXPECT_EQ(before->items(day(2026, 3, 13))[1].title, "\xC3\x84pfel");
    testsupport::ScopedDefaultLocale swedish("sv_SE");
    // No record differs from the first fetch, so the order can change only if the locale counts as
    // an input of the list.
    world.refetch(*service);
    EXPECT_EQ(service->current()->items(day(2026, 3, 13))[1].title, "Zebra");
}

// The counts are running totals, so each expected number is the previous one plus the days made
// again in that step. A pass over the whole week adds 7.
TEST(DayListCacheTest, ProjectsAndListsADayAgainOnlyWhenItsInputsDiffer)
{
    DayListCache cache;
    const DayRange week = DayRange::spanning(day(2026, 3, 9), day(2026, 3, 15));
    cache.setProjection(DayListCache::Projection{utc(), {{"work", catalogue()[0]}}});
    DayListCache::Rules rules;
    rules.selectedCalendarIDs = {"work"};
    rules.sortLocale = "en_US";
    cache.setRules(rules);
    // B is given first but starts an hour after A, which lets the title check below prove that the
    // day was sorted.
    std::vector<EventRecord> records = {event("B", at(2026, 3, 10, 9), at(2026, 3, 10, 10)),
                                        event("A", at(2026, 3, 10, 8), at(2026, 3, 10, 9)),
                                        event("Trip", at(2026, 3, 12, 18), at(2026, 3, 14, 10))};
    records[0].identifier = "b";
    records[1].identifier = "a";
    records[2].identifier = "trip";
    // Asks for each day of the week with no reminders. Listing is counted when a list is asked
    // for, so this has to run before the listed count is read.
    const auto listAll = [&] { week.forEachDay([&](DayDate d) { cache.list(d, {}); }); };

    cache.fetched(records, week);
    listAll();
    EXPECT_EQ(cache.counts().projectedDays, 7);
    EXPECT_EQ(cache.counts().listedDays, 7);
    ASSERT_EQ(cache.list(day(2026, 3, 10), {})->size(), 2u);
    EXPECT_EQ((*cache.list(day(2026, 3, 10), {}))[0].title, "A");
    // Trip runs from 12 to 14 March, so the 13th holds it although it neither starts nor ends
    // there.
    EXPECT_EQ(cache.events(day(2026, 3, 13)).size(), 1u);

    // The same records again: nothing is made again.
    cache.fetched(records, week);
    listAll();
    EXPECT_EQ(cache.counts().projectedDays, 7);
    EXPECT_EQ(cache.counts().listedDays, 7);

    // A changed record: only its day.
    records[0].title = "C";
    cache.fetched(records, week);
    listAll();
    // 7 + 1: the changed title belongs to an event on 10 March alone, and the other six days are
    // reused.
    EXPECT_EQ(cache.counts().projectedDays, 8);
    EXPECT_EQ(cache.counts().listedDays, 8);

    // A reminder on a day: only that day's list.
    DayItem reminder;
    reminder.sourceIdentifier = "rem";
    reminder.title = "Milk";
    reminder.calendarIdentifier = "list";
    reminder.isReminder = true;
    reminder.isAllDay = true;
    reminder.day = day(2026, 3, 11);
    rules.selectedReminderListIDs = {"list"};
    rules.remindersEnabled = true;
    cache.setRules(rules);
    listAll();
    EXPECT_EQ(cache.counts().listedDays, 15); // new rules: every list again
    // The same day listed with a reminder differs from the list made without one, so the total
    // goes from 15 to 16. The repeat below passes the same reminder and reuses that list.
    EXPECT_EQ(cache.list(day(2026, 3, 11), {&reminder})->size(), 1u);
    EXPECT_EQ(cache.counts().listedDays, 16);
    EXPECT_EQ(cache.list(day(2026, 3, 11), {&reminder})->size(), 1u);
    EXPECT_EQ(cache.counts().listedDays, 16);

    // A new colour: every day projected again, from the records it kept.
    CalendarInfo recoloured = catalogue()[0];
    recoloured.color = RGBAColor::make(0, 1, 0);
    cache.setProjection(DayListCache::Projection{utc(), {{"work", recoloured}}});
    // 8 + 7, read before any list is asked for and with no fetch in between. Setting the
    // projection is enough to bring the projected days up to date.
    EXPECT_EQ(cache.counts().projectedDays, 15);
    EXPECT_EQ(cache.events(day(2026, 3, 13)).at(0).calendarColor, recoloured.color);
    // The list has to be made again as well, since its items carry the colour they were projected
    // with.
    EXPECT_EQ(cache.list(day(2026, 3, 13), {})->at(0).calendarColor, recoloured.color);

    // Days the window no longer holds are forgotten.
    FetchWindow window;
    window.markFetched(DayRange::single(day(2026, 3, 10)));
    cache.retain(window);
    EXPECT_TRUE(cache.events(day(2026, 3, 13)).empty());
    EXPECT_EQ(cache.events(day(2026, 3, 10)).size(), 2u);
}

// Each field the projection reads tells two records apart; fields it does
// not read do not.
// The cache holds the store's blocks themselves, and lets go of a block
// once no day refers to it: a calendar answered anew does not keep its old
// records alive.
TEST(DayListCacheTest, HoldsTheStoresBlocksAndLetsGoOfReplacedOnes)
{
    DayListCache cache;
    const DayRange week = DayRange::spanning(day(2026, 3, 9), day(2026, 3, 15));
    cache.setProjection(DayListCache::Projection{utc(), {{"work", catalogue()[0]}, {"home", catalogue()[1]}}});
    auto work = EventRecordList::block({event("Standup", at(2026, 3, 10, 9), at(2026, 3, 10, 10), "work")});
    const auto home = EventRecordList::block({event("Dinner", at(2026, 3, 12, 19), at(2026, 3, 12, 21), "home")});
    // Captures the blocks by reference, so a later call picks up whatever block work then points
    // to. The list it returns is a temporary that is gone once the fetched call ends, which leaves
    // the cache as the only holder besides the test's own variables.
    const auto answer = [&] {
        EventRecordList list;
        list.append(work);
        list.append(home);
        return list;
    };

    cache.fetched(answer(), week);
    // More than one owner shows that the cache shares the block instead of copying its records.
    EXPECT_GT(work.use_count(), 1);
    EXPECT_GT(home.use_count(), 1);
    EXPECT_EQ(cache.counts().projectedDays, 7);

    // Work answered anew (its record changed); home is the same block.
    const std::weak_ptr<const std::vector<EventRecord>> oldWork = work;
    // The assignment drops the test's own reference to the old block. From here until the next
    // fetch only the cache keeps it alive, so the weak pointer can tell when the cache lets go.
    work = EventRecordList::block({event("Standup moved", at(2026, 3, 10, 11), at(2026, 3, 10, 12), "work")});
    cache.fetched(answer(), week);
    EXPECT_TRUE(oldWork.expired());
    // 7 + 1: only 10 March is projected again. Dinner on the 12th comes from a block that did not
    // change.
    EXPECT_EQ(cache.counts().projectedDays, 8);
    ASSERT_EQ(cache.events(day(2026, 3, 10)).size(), 1u);
    EXPECT_EQ(cache.events(day(2026, 3, 10))[0].title, "Standup moved");
    EXPECT_EQ(cache.events(day(2026, 3, 12))[0].title, "Dinner");

    // Once the window moves past every day of a block, the block goes too.
    cache.retain(FetchWindow());
    // The one owner left is the test's own variable.
    EXPECT_EQ(home.use_count(), 1);
}

TEST(DayListCacheTest, RecordsProjectAlikeOnlyWhenEveryShownFieldIsEqual)
{
    EventRecord base = event("Lunch", at(2026, 3, 11, 12), at(2026, 3, 11, 13));
    base.identifier = "lunch";
    const std::vector<std::pair<const char*, std::function<void(EventRecord&)>>> shown = {
        {"identifier", [](EventRecord& r) { r.identifier = "other"; }},
        {"title", [](EventRecord& r) { r.title = "Lunch!"; }},
        {"title's normal form", [](EventRecord& r) { r.title = "Caf\xC3\xA9"; }},
        {"calendar", [](EventRecord& r) { r.calendarIdentifier = "home"; }},
        {"start", [](EventRecord& r) { r.start = at(2026, 3, 11, 11); }},
        {"end", [](EventRecord& r) { r.end = at(2026, 3, 11, 14); }},
        {"all-day", [](EventRecord& r) { r.isAllDay = true; }},
        {"location", [](EventRecord& r) { r.location = "Canteen"; }},
        {"notes", [](EventRecord& r) { r.notes = "Bring cake"; }},
        {"url", [](EventRecord& r) { r.url = "https://example.com"; }},
        {"occurrence date", [](EventRecord& r) { r.occurrenceDate = at(2026, 3, 11, 12); }},
        {"repeats",
         [](EventRecord& r) {
             r.recurrenceRule =
                 RecurrenceRule{.frequency = RecurrenceRule::Frequency::daily, .firstWeekday = Weekday::sunday};
         }},
        {"my participation",
         [](EventRecord& r) {
             EventRecord::Attendee me;
             me.isCurrentUser = true;
             me.status = DayItem::ParticipationStatus::declined;
             r.attendees.push_back(me);
         }},
    };
    EventRecord decomposed = base;
    decomposed.title = "Cafe\xCC\x81";
    // Each entry changes one aspect of the record, so a failure points to the field that the
    // comparison ignores.
    for (const auto& [name, change] : shown) {
        SCOPED_TRACE(name);
        // The normal form entry starts from the decomposed spelling, so the two titles are the
        // same word encoded in two ways. Starting from Lunch would compare two different words and
        // prove nothing about normal forms. The name is turned into a std::string because
        // comparing character pointers would compare addresses.
        EventRecord changed = name == std::string("title's normal form") ? decomposed : base;
        change(changed);
        EXPECT_FALSE(
            EventProjection::projectsAlike(name == std::string("title's normal form") ? decomposed : base, changed));
    }
    // Alarm offsets and the modification time do not count as shown fields, so a record that
    // differs only in these leaves its day as it is.
    EventRecord alarms = base;
    alarms.alarmOffsets = {-600};
    alarms.lastModified = at(2026, 3, 1);
    EXPECT_TRUE(EventProjection::projectsAlike(base, alarms));
}

} // namespace VANTREL_TEST_FILE
} // namespace
