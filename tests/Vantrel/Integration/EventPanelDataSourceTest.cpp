/*
 * Tests how the panel's data source turns event snapshots into items, details and reminder
 * completions, using an in-memory store. The queues move only when a test runs them, so a test can
 * look at the source before, between and after the steps of a read. The usual path is to seed the
 * store, call items() for a range, which also requests that range, run the queues, and call
 * items() again for the result. detail() follows the same pattern for one item: without a record
 * it answers from the item alone and starts a lookup, and a later call has the record, unless
 * prepareDetails() had it read beforehand. Signals are counted in the harness, while completions
 * are checked through the store, a recording host and an undo manager.
 */
#include "Vantrel/Integration/EventPanelDataSource.h"

#include "CalendarCore/Recurrence/RecurrenceDescriber.h"
#include "Platform/CurrentCalendar.h"
#include "support/CLibraryLocale.h"
#include "support/DefaultLocale.h"
#include "support/InMemoryEventService.h"
#include "support/OtherCalendarLocales.h"
#include "support/RecordingPanelDataSourceHost.h"
#include "support/ReminderDueDates.h"
#include "support/TestDates.h"
#include "support/UtcTime.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using testsupport::dueOn;

using AccessState = EventSnapshot::AccessState;

using testsupport::at;
using testsupport::day;
using testsupport::utc;

// Defaults to someone else who has accepted. Tests about responding pass pending and true instead,
// because canRespond needs an attendee who is the current user. Name and email are both optional,
// so an attendee with neither can be built.
EventRecord::Attendee person(std::optional<std::string> name, std::optional<std::string> email,
                             DayItem::ParticipationStatus status = DayItem::ParticipationStatus::accepted,
                             bool me = false)
{
    EventRecord::Attendee a;
    a.name = std::move(name);
    a.email = std::move(email);
    a.status = status;
    a.isCurrentUser = me;
    return a;
}

struct Harness : testsupport::InMemoryEventService {
    // The service, the store and the data source share it, as in the application.
    CurrentCalendar calendar;
    // The source is built on a reference to this model, and the model on the service, so each must
    // outlive the one after it.
    std::unique_ptr<EventSnapshotModel> events;
    std::unique_ptr<EventPanelDataSource> source;
    // Read through the lambda at each call, and given for both parts of the authorization. It
    // decides the access state while no snapshot has come.
    AccessState fallback = AccessState::fullAccess;
    int changeCount = 0;
    Connection connection;

    explicit Harness(AccessState access = AccessState::fullAccess, bool workWritable = true,
                     const PlatformCalendar& days = utc())
        : InMemoryEventService(at(2026, 3, 10, 9), {days,
                                                    {CalendarInfo{"work", "Work", RGBAColor::neutral, "Local",
                                                                  CalendarInfo::SourceKind::local, workWritable, false},
                                                     CalendarInfo{"todo", "To do", RGBAColor::neutral, "Local",
                                                                  CalendarInfo::SourceKind::local, true, true}},
                                                    access}),
          calendar(days)
    {
        // The service has to exist before the next line dereferences it for the model, and the
        // model before the source is built on it.
        makeService(configuration(calendar.reader()));
        events = std::make_unique<EventSnapshotModel>(*service, main, utc(), at(2026, 3, 10, 9));
        source = std::make_unique<EventPanelDataSource>(*events, calendar, [this] {
            return EventSnapshot::Authorization{fallback, fallback};
        });
        // Connected last, so changeCount covers what the finished source signals. The slot
        // captures this, which is why the destructor drops the connection before anything else.
        connection = source->changes().connect([this] { ++changeCount; });
    }

    // The service goes before the calendar it reads.
    ~Harness()
    {
        // Taken down in the reverse order of construction: the slot that writes to changeCount,
        // the source that refers to the model, the model that refers to the service, then the
        // service. The last reset is needed because the service belongs to the base class, whose
        // members are destroyed after this struct's own; left to itself it would outlive the
        // calendar.
        connection.reset();
        source.reset();
        events.reset();
        service.reset();
    }

    // Lets every delayed step of the service and the main queue run.
    void settle()
    {
        // Work on one queue can post to the other, so a single pass may leave steps behind. Each
        // of the five rounds moves the service queue on by 1.0, which releases delayed steps, and
        // then runs what has become ready, so delays up to 5.0 in total are covered.
        for (int i = 0; i < 5; ++i) {
            serviceQueue->advance(1.0);
            run();
        }
    }

    // Hides the base class's run, so the call has to be qualified: a plain run(20) would find only
    // this version, which takes no argument. Unlike settle(), it does not itself move the service
    // queue's time on.
    void run() { InMemoryEventService::run(20); }

    // Lunch on 12 March, 12:00 to 13:00, in the work calendar.
    void seedLunch()
    {
        EventRecord lunch;
        lunch.calendarIdentifier = "work";
        lunch.title = "Lunch";
        lunch.start = at(2026, 3, 12, 12);
        lunch.end = at(2026, 3, 12, 13);
        store->seedEvent(lunch);
    }

    // Both ends belong to the range. It holds the harness's present, 10 March, and the March days
    // on which the tests seed their items.
    const DayRange march{day(2026, 3, 1), day(2026, 3, 31)};
};

TEST(EventPanelDataSourceTest, MapsAccessStates)
{
    // Five states become four: denied and restricted both reach the panel as denied. The mapping
    // is static, so no harness is needed.
    const std::pair<AccessState, PanelAccessState> rows[] = {
        {AccessState::notDetermined, PanelAccessState::notDetermined},
        {AccessState::fullAccess, PanelAccessState::granted},
        {AccessState::writeOnly, PanelAccessState::writeOnly},
        {AccessState::denied, PanelAccessState::denied},
        {AccessState::restricted, PanelAccessState::denied},
    };
    for (const auto& [state, expected] : rows)
        EXPECT_EQ(EventPanelDataSource::accessState(state), expected);
}

TEST(EventPanelDataSourceTest, BeforeTheFirstSnapshotUsesTheFallbackAndHasNothingLoaded)
{
    Harness h;
    EXPECT_EQ(h.source->accessState(), PanelAccessState::granted);
    EXPECT_TRUE(h.source->calendars().empty());
    // This call also requests March, but the queues are not run, so the checks after it still see
    // a source without a snapshot.
    EXPECT_TRUE(h.source->items(h.march).empty());
    EXPECT_FALSE(h.source->hasLoaded(h.march));
    // Nothing is read yet: no calendar known is not none selected, and
    // every day asked for is still being read.
    EXPECT_FALSE(h.source->hasReadCalendars());
    // The expected answer is built as a window with all of March marked, since readingDays()
    // returns a set of days rather than one range.
    FetchWindow all;
    all.markFetched(h.march);
    EXPECT_EQ(h.source->readingDays(h.march), all);
}

// Once a snapshot has come, the days outside its range are those still
// being read; the calendars are read.
TEST(EventPanelDataSourceTest, TheDaysOutsideTheSnapshotAreStillBeingRead)
{
    Harness h;
    h.seedLunch();
    // Called for its request alone; the result is still empty here and is dropped.
    h.source->items(h.march);
    h.run();
    ASSERT_TRUE(h.source->hasLoaded(h.march));
    EXPECT_TRUE(h.source->hasReadCalendars());
    EXPECT_TRUE(h.source->readingDays(h.march).isEmpty());
    // The snapshot may hold more than the month asked for, so the test starts from the range it
    // really has. If that were 1 to 31 March, wider would be 27 February to 3 April, and the days
    // still being read would be 27 to 28 February and 1 to 3 April: two separate stretches with
    // the held days left out.
    const DayRange held = h.source->snapshot()->range();
    const DayRange wider{held.lower.addingDays(-2), held.upper.addingDays(3)};
    FetchWindow outside;
    outside.markFetched(DayRange{wider.lower, held.lower.addingDays(-1)});
    outside.markFetched(DayRange{held.upper.addingDays(1), wider.upper});
    EXPECT_EQ(h.source->readingDays(wider), outside);
    // Shares no day with the snapshot, so the whole range must come back as still being read.
    const DayRange later{day(2027, 6, 1), day(2027, 6, 30)};
    FetchWindow all;
    all.markFetched(later);
    EXPECT_EQ(h.source->readingDays(later), all);
}

TEST(EventPanelDataSourceTest, AskingForARangeFetchesItOnceAndSignals)
{
    Harness h;
    h.seedLunch();

    // Both requests are made before any queue runs, so the second meets the first still under way.
    h.source->items(h.march);
    h.source->items(h.march);
    h.run();
    EXPECT_GE(h.changeCount, 1);
    EXPECT_TRUE(h.source->hasLoaded(h.march));
    // The snapshot may reach past March, so 1 April is allowed to be loaded. The check fails only
    // if the source calls the longer range loaded while its snapshot does not contain that day.
    EXPECT_FALSE(h.source->hasLoaded(DayRange{day(2026, 3, 1), day(2026, 4, 1)}) &&
                 !h.source->snapshot()->range().contains(day(2026, 4, 1)));
    const auto items = h.source->items(h.march);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].title, "Lunch");
    ASSERT_EQ(h.source->calendars().size(), 1u + (h.source->snapshot()->reminders().isEnabled ? 1u : 0u));
    EXPECT_EQ(h.source->calendars()[0].id, "work");
    EXPECT_FALSE(h.source->calendars()[0].isReadOnly);
}

// In Bangkok with Thai as the system's language (or another language whose
// region counts years in another calendar), the panel's days bring the
// events on them, all-day ones too.
TEST(EventPanelDataSourceTest, FetchesGregorianDaysInALocaleWithAnotherCalendar)
{
    const PlatformTimeZone bangkok = *PlatformTimeZone::named("Asia/Bangkok");
    const PlatformCalendar gregorian = PlatformCalendar::gregorian(bangkok);
    for (const std::string& locale : testsupport::localesWithAnotherCalendar()) {
        SCOPED_TRACE(locale);
        // Has to stand before the harness, which is built from PlatformCalendar::current() while
        // this locale is in force. Being declared first, it is also destroyed last, after the
        // harness has gone.
        testsupport::ScopedDefaultLocale guard(locale.c_str());
        // As the application makes its calendar.
        Harness h(AccessState::fullAccess, true, PlatformCalendar::current().withTimeZone(bangkok));
        h.seedLunch(); // 19:00 in Bangkok
        EventRecord offsite;
        offsite.calendarIdentifier = "work";
        offsite.title = "Offsite";
        offsite.isAllDay = true;
        // The bounds come from an explicitly Gregorian calendar, so the seeded days are the same
        // in every locale of the loop. The end is the start of the 14th and is exclusive: the
        // event lies on the 13th alone.
        offsite.start = day(2026, 3, 13).startOfDay(gregorian);
        offsite.end = day(2026, 3, 14).startOfDay(gregorian);
        h.store->seedEvent(offsite);

        h.source->items(h.march);
        h.settle();
        EXPECT_TRUE(h.source->hasLoaded(h.march));
        const auto lunch = h.source->items(DayRange{day(2026, 3, 12), day(2026, 3, 12)});
        ASSERT_EQ(lunch.size(), 1u);
        EXPECT_EQ(lunch[0].title, "Lunch");
        EXPECT_EQ(lunch[0].day, day(2026, 3, 12));
        const auto off = h.source->items(DayRange{day(2026, 3, 13), day(2026, 3, 13)});
        ASSERT_EQ(off.size(), 1u);
        EXPECT_EQ(off[0].title, "Offsite");
        EXPECT_TRUE(off[0].isAllDay);
        EXPECT_EQ(h.source->items(h.march).size(), 2u);
    }
}

TEST(EventPanelDataSourceTest, DetailArrivesWithAttendeesAndRule)
{
    Harness h;
    EventRecord standup;
    standup.calendarIdentifier = "work";
    standup.title = "Stand-up";
    standup.start = at(2026, 3, 10, 9, 30);
    standup.end = at(2026, 3, 10, 9, 45);
    standup.timeZone = PlatformTimeZone::named("Europe/Paris");
    standup.recurrenceRule = RecurrenceRule{.frequency = RecurrenceRule::Frequency::weekly};
    // The organiser's address differs from Ada L.'s only in case, and the name and status differ
    // too. This shows later which of the two entries the detail is built from.
    standup.organizer = person("Ada", "ADA@example.com", DayItem::ParticipationStatus::unknown);
    standup.attendees = {person("Grace", "grace@example.com", DayItem::ParticipationStatus::tentative),
                         person("Ada L.", "ada@example.com", DayItem::ParticipationStatus::accepted),
                         person("Me", "me@example.com", DayItem::ParticipationStatus::pending, true),
                         person(std::nullopt, std::nullopt)};
    h.store->seedEvent(standup);
    h.source->items(h.march);
    // The snapshot arrives; the lookup it starts has not run yet.
    h.serviceQueue->runUntilIdle();
    h.main.runUntilIdle();
    const auto items = h.source->items(DayRange::single(day(2026, 3, 10)));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(EventPanelDataSource::isRecurringEvent(items[0]));

    const int before = h.changeCount;
    // Without the record, the answer has no attendees and allows no response, but the source title
    // is already there because it does not need the record. The call also starts the lookup.
    const auto first = h.source->detail(items[0]);
    EXPECT_TRUE(first.attendees.empty());
    EXPECT_FALSE(first.canRespond);
    EXPECT_EQ(first.sourceTitle, "Local");
    h.source->detail(items[0]); // asked twice: still answered from the item alone
    h.settle();
    EXPECT_GT(h.changeCount, before) << "the record's arrival is signalled";

    const auto detail = h.source->detail(items[0]);
    // The organiser is matched to an attendee and not added as a fifth person. The matched entry
    // moves to the front with the attendee's own name and status, "Ada L." and accepted, while the
    // others keep their order. The attendee with neither name nor address is shown as "Unknown".
    ASSERT_EQ(detail.attendees.size(), 4u);
    EXPECT_EQ(detail.attendees[0],
              (PanelEventDetail::Attendee{"Ada L.", DayItem::ParticipationStatus::accepted, true, false}));
    EXPECT_EQ(detail.attendees[1].name, "Grace");
    EXPECT_EQ(detail.attendees[2].name, "Me");
    EXPECT_EQ(detail.attendees[3].name, "Unknown");
    ASSERT_TRUE(detail.recurrenceDescription);
    EXPECT_FALSE(detail.recurrenceDescription->empty());
    EXPECT_EQ(detail.timeZoneIdentifier, "Europe/Paris");
    // Both conditions hold: one attendee is the current user, and the "work" calendar is writable.
    EXPECT_TRUE(detail.canRespond);

    // Once cached, asking again starts nothing and signals nothing.
    const int settled = h.changeCount;
    h.source->detail(items[0]);
    h.settle();
    EXPECT_EQ(h.changeCount, settled);
}

// The organiser is found among the attendees by address in any case, by
// ASCII's rules: in Turkish the C library lowers "I" to itself.
TEST(EventPanelDataSourceTest, TheOrganiserIsFoundInAnyCaseInTurkish)
{
    testsupport::ScopedCLibraryLocale turkish("tr_TR.UTF-8");
    // Without the locale the test would run under other case rules and prove nothing, so it is
    // skipped rather than passed.
    if (!turkish.installed())
        GTEST_SKIP() << "tr_TR.UTF-8 is not installed";
    EventRecord record;
    record.organizer = person("Ida", "IDA@EXAMPLE.COM", DayItem::ParticipationStatus::unknown);
    record.attendees = {person("Grace", "grace@example.com"), person("Ida B.", "ida@example.com")};
    // Works on a bare record, with no store or snapshot. Two entries in the result mean that the
    // organiser was recognised; the match also brings Ida B. from second place to first.
    const auto attendees = EventPanelDataSource::attendees(record);
    ASSERT_EQ(attendees.size(), 2u);
    EXPECT_EQ(attendees[0].name, "Ida B.");
    EXPECT_TRUE(attendees[0].isOrganiser);
    EXPECT_EQ(attendees[1].name, "Grace");
}

// After the system's zone changed, the repeat text starts from the day the
// event starts on in the new zone: 23:30 on Tuesday in UTC is Wednesday in
// Tokyo.
TEST(EventPanelDataSourceTest, TheRepeatTextFollowsATimeZoneChange)
{
    Harness h;
    EventRecord late;
    late.calendarIdentifier = "work";
    late.title = "Late call";
    late.start = at(2026, 3, 10, 23, 30);
    late.end = at(2026, 3, 10, 23, 45);
    // A monthly rule is used because its text depends on the starting day, here the 10th or the
    // 11th.
    late.recurrenceRule = RecurrenceRule{.frequency = RecurrenceRule::Frequency::monthly};
    h.store->seedEvent(late);
    h.source->items(h.march);
    h.settle();
    const auto items = h.source->items(DayRange::single(day(2026, 3, 10)));
    ASSERT_EQ(items.size(), 1u);

    const PlatformCalendar tokyo = utc().withTimeZone(*PlatformTimeZone::named("Asia/Tokyo"));
    // The source shares this calendar, so the change reaches it without a new snapshot. The item
    // was fetched before the change and still comes from the UTC day, but 23:30 UTC is 08:30 on 11
    // March in Tokyo, nine hours ahead.
    h.calendar.setTimeZone(tokyo.timeZone());
    h.source->detail(items[0]);
    h.settle();
    const auto detail = h.source->detail(items[0]);
    ASSERT_TRUE(detail.recurrenceDescription);
    const std::string wednesday =
        RecurrenceDescriber::describe(*late.recurrenceRule, day(2026, 3, 11), tokyo, tokyo.localeId());
    // Makes sure the two days really give different texts; otherwise the last check would pass
    // with the wrong day as well.
    ASSERT_NE(wednesday,
              RecurrenceDescriber::describe(*late.recurrenceRule, day(2026, 3, 10), tokyo, tokyo.localeId()));
    EXPECT_EQ(*detail.recurrenceDescription, wednesday);
}

TEST(EventPanelDataSourceTest, ReadOnlyCalendarNeverResponds)
{
    Harness h(AccessState::fullAccess, false);
    EventRecord talk;
    talk.calendarIdentifier = "work";
    talk.title = "Talk";
    talk.start = at(2026, 3, 11, 9);
    talk.end = at(2026, 3, 11, 10);
    talk.attendees = {person("Me", "me@example.com", DayItem::ParticipationStatus::pending, true)};
    h.store->seedEvent(talk);
    h.source->items(h.march);
    h.run();
    // at() throws on an empty list, which ends the test with a failure instead of reading past the
    // end.
    const auto item = h.source->items(DayRange::single(day(2026, 3, 11))).at(0);
    h.source->detail(item);
    h.run();
    const auto detail = h.source->detail(item);
    EXPECT_TRUE(detail.isReadOnly);
    // The attendee proves that the record has arrived. The refusal in the next check therefore
    // comes from the read-only calendar and not from a record still to be read.
    EXPECT_EQ(detail.attendees.size(), 1u);
    EXPECT_FALSE(detail.canRespond);
}

// The items' addresses, as the panel prepares them.
std::vector<const DayItem*> addresses(const std::vector<DayItem>& items)
{
    // The pointers lead into the caller's vector and hold only while it lives and is not resized.
    // Callers therefore pass a named vector, never a temporary.
    std::vector<const DayItem*> result;
    for (const DayItem& item : items)
        result.push_back(&item);
    return result;
}

TEST(EventPanelDataSourceTest, DayListsAreTheSnapshotsOwn)
{
    Harness h;
    h.seedLunch();
    h.source->items(h.march);
    h.settle();

    const auto lists = h.source->dayLists(h.march);
    ASSERT_EQ(lists.size(), 1u) << "only days with items";
    // Compares pointers, not contents: the source must hand out the snapshot's own list for the
    // day rather than an equal copy.
    EXPECT_EQ(lists.at(day(2026, 3, 12)), h.source->snapshot()->sharedItems(day(2026, 3, 12)));
    ASSERT_EQ(lists.at(day(2026, 3, 12))->size(), 1u);
    EXPECT_EQ(lists.at(day(2026, 3, 12))->front().title, "Lunch");
    // A day without items has no entry at all, so callers cannot count on finding every day they
    // asked for.
    EXPECT_TRUE(h.source->dayLists(DayRange::single(day(2026, 3, 13))).empty());
}

TEST(EventPanelDataSourceTest, KeepsOnlyThePreparedAndTheAskedRecords)
{
    Harness h;
    const auto seed = [&](const std::string& title, int hour) {
        EventRecord event;
        event.calendarIdentifier = "work";
        event.title = title;
        event.start = at(2026, 3, 11, hour);
        event.end = at(2026, 3, 11, hour + 1);
        // The current user is pending in a writable calendar, so canRespond is true exactly when
        // the record is at hand. The test uses it throughout to tell whether a record is held.
        event.attendees = {person("Me", "me@example.com", DayItem::ParticipationStatus::pending, true)};
        h.store->seedEvent(event);
    };
    seed("Talk", 9);
    seed("Review", 14);
    h.source->items(h.march);
    h.settle();
    const auto all = h.source->items(h.march);
    ASSERT_EQ(all.size(), 2u);
    // Both events are on the same day; they are told apart by title so that the test does not rest
    // on their order.
    const DayItem talk = all[0].title == "Talk" ? all[0] : all[1];
    const DayItem review = all[0].title == "Talk" ? all[1] : all[0];
    // The call answers without the record but also asks for it. That is why Review can respond
    // further down although only Talk is prepared.
    EXPECT_FALSE(h.source->detail(review).canRespond) << "nothing prepared: not read before it is asked for";

    std::vector<DayItem> shown{talk};
    h.source->prepareDetails(addresses(shown));
    h.settle();
    // Taken once both records are in, so the final comparison shows that answering from held
    // records signals nothing.
    const int before = h.changeCount;
    EXPECT_TRUE(h.source->detail(talk).canRespond) << "prepared: read at once";
    EXPECT_TRUE(h.source->detail(review).canRespond) << "asked for: read, and kept while its item is shown";
    h.settle();
    EXPECT_EQ(h.changeCount, before);

    // The agenda lists other items: the record that is neither prepared nor asked for is let go.
    shown = {review};
    h.source->prepareDetails(addresses(shown));
    h.settle();
    // The answer shows that the record was let go, and the same call starts a new lookup. The
    // settle() further down completes it, so the last check succeeds.
    EXPECT_FALSE(h.source->detail(talk).canRespond);
    EXPECT_TRUE(h.source->detail(review).canRespond);
    h.settle();
    EXPECT_TRUE(h.source->detail(talk).canRespond) << "asked for again: read again";
}

TEST(EventPanelDataSourceTest, EveryNewSnapshotLooksThePreparedRecordsUpInOneBatch)
{
    Harness h;
    EventRecord talk;
    talk.calendarIdentifier = "work";
    talk.title = "Talk";
    talk.start = at(2026, 3, 11, 9);
    talk.end = at(2026, 3, 11, 10);
    talk.timeZone = PlatformTimeZone::named("Asia/Tokyo");
    talk.attendees = {person("Me", "me@example.com", DayItem::ParticipationStatus::pending, true)};
    // The identifier is kept so that this event can be removed from the store later.
    const std::string id = h.store->seedEvent(talk);
    EventRecord holiday;
    holiday.calendarIdentifier = "work";
    holiday.title = "Holiday";
    holiday.start = at(2026, 3, 12);
    holiday.end = at(2026, 3, 13);
    holiday.isAllDay = true;
    holiday.timeZone = PlatformTimeZone::named("Asia/Tokyo");
    h.store->seedEvent(holiday);
    h.source->items(h.march);
    h.settle();
    const auto all = h.source->items(h.march); // the range already shown: no new request
    h.source->prepareDetails(addresses(all));
    h.settle();

    // No detail was asked: the records are there already, and no change was signalled for them.
    const int before = h.changeCount;
    // Dereferences the search result without comparing it to the end, so the title must be
    // present. The size check before its first use makes sure that both seeded events arrived.
    const auto titled = [&](const std::string& title) {
        return *std::find_if(all.begin(), all.end(), [&](const DayItem& item) { return item.title == title; });
    };
    ASSERT_EQ(all.size(), 2u);
    const auto detail = h.source->detail(titled("Talk"));
    EXPECT_TRUE(detail.canRespond);
    EXPECT_EQ(detail.timeZoneIdentifier, "Asia/Tokyo");
    const auto allDay = h.source->detail(titled("Holiday"));
    // The record does carry Asia/Tokyo, but an all-day event shows no time zone.
    EXPECT_FALSE(allDay.timeZoneIdentifier.has_value());
    h.settle();
    EXPECT_EQ(h.changeCount, before);

    // After a full refetch the records are read again; one whose item left is forgotten.
    h.store->removeEvent(ItemKey(id), EventSpan::thisEvent);
    h.service->refetch();
    h.settle();
    // A copy of the item from before the refetch, as a caller might still hold it. Its event is
    // gone from the store, so the detail falls back to what the item alone can tell.
    DayItem stale = detail.item;
    const auto after = h.source->detail(stale);
    EXPECT_TRUE(after.attendees.empty());
    EXPECT_FALSE(after.canRespond);
}

TEST(EventPanelDataSourceTest, ReminderDetailDescribesItsRuleFromTheDueDay)
{
    Harness h;
    // Reminders have to be switched on before those due in March can show up among the items.
    h.service->setShowsReminders(true);
    h.run();
    ReminderRecord water;
    water.calendarIdentifier = "todo";
    water.title = "Water the plants";
    water.dueDate = dueOn(2026, 3, 10);
    water.recurrenceRule = RecurrenceRule{.frequency = RecurrenceRule::Frequency::weekly};
    h.store->seedReminder(water);
    ReminderRecord plain;
    plain.calendarIdentifier = "todo";
    plain.title = "Call back";
    plain.dueDate = dueOn(2026, 3, 10);
    h.store->seedReminder(plain);
    h.source->items(h.march);
    // Reads the store again after the seeding, so that both reminders are in the snapshot.
    h.service->refetch();
    h.settle();

    const auto items = h.source->items(DayRange::single(day(2026, 3, 10)));
    ASSERT_EQ(items.size(), 2u);
    h.source->prepareDetails(addresses(items));
    h.settle();
    // Both reminders are due on the same day, and the title decides which expectation applies, so
    // their order does not matter. Only the one with a weekly rule may have a repeat text.
    for (const auto& item : items) {
        ASSERT_TRUE(item.isReminder);
        const auto detail = h.source->detail(item);
        EXPECT_TRUE(detail.attendees.empty());
        EXPECT_FALSE(detail.canRespond);
        EXPECT_FALSE(detail.timeZoneIdentifier.has_value());
        EXPECT_EQ(detail.sourceTitle, "Local");
        if (item.title == "Water the plants") {
            ASSERT_TRUE(detail.recurrenceDescription) << "a repeating reminder tells its repeat";
            EXPECT_NE(detail.recurrenceDescription->find("week"), std::string::npos) << *detail.recurrenceDescription;
        } else {
            EXPECT_FALSE(detail.recurrenceDescription.has_value());
        }
    }
}

TEST(EventPanelDataSourceTest, CompletingAReminderRegistersItsUndo)
{
    Harness h;
    UndoManager undo;
    testsupport::RecordingPanelDataSourceHost host;
    // The source registers undo steps with the manager its host provides, so the test can watch
    // the stack from outside.
    host.undo = &undo;
    h.source->setHost(&host);
    ReminderRecord buy;
    buy.calendarIdentifier = "todo";
    buy.title = "Buy milk";
    buy.dueDate = dueOn(2026, 3, 10);
    const std::string id = h.store->seedReminder(buy);
    h.service->setShowsReminders(true);
    h.run();
    h.source->items(h.march);
    h.service->refetch();
    h.settle();
    const auto items = h.source->items(DayRange::single(day(2026, 3, 10)));
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(items[0].isReminder);

    h.source->setCompleted(items[0], true);
    h.run();
    // Checked in the store and only after the queues have run, because setCompleted() does not
    // finish the write by itself.
    EXPECT_TRUE(h.store->reminderRecord(id)->completionDate.has_value());
    ASSERT_TRUE(undo.canUndo());

    // Undoing is a write to the store as well and needs its own run. It clears the completion date
    // and leaves a step that can be redone.
    EXPECT_TRUE(undo.undo());
    h.run();
    EXPECT_FALSE(h.store->reminderRecord(id)->completionDate.has_value());
    EXPECT_TRUE(undo.canRedo());

    // The same reminder with only the flag changed, so the flag alone must stop the call. The redo
    // step has to survive too: registering a new action would normally clear it.
    DayItem event = items[0];
    event.isReminder = false;
    h.source->setCompleted(event, true); // not a reminder: ignored
    h.run();
    EXPECT_FALSE(h.store->reminderRecord(id)->completionDate.has_value());
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(undo.canRedo());
    EXPECT_TRUE(host.failures.empty());
    // The host is declared after the harness and is destroyed first, so the source must let go of
    // the pointer before the test ends.
    h.source->setHost(nullptr);
}

// A reminder gone from the store cannot be completed: the host hears of it,
// and nothing goes on its undo stack. Without a host the failure is only
// logged.
TEST(EventPanelDataSourceTest, ACompletionThatFailsIsToldToTheHost)
{
    Harness h;
    UndoManager undo;
    testsupport::RecordingPanelDataSourceHost host;
    host.undo = &undo;
    h.source->setHost(&host);
    ReminderRecord buy;
    buy.calendarIdentifier = "todo";
    buy.title = "Buy milk";
    buy.dueDate = dueOn(2026, 3, 10);
    const std::string id = h.store->seedReminder(buy);
    h.service->setShowsReminders(true);
    h.run();
    h.source->items(h.march);
    h.service->refetch();
    h.settle();
    const auto items = h.source->items(DayRange::single(day(2026, 3, 10)));
    ASSERT_EQ(items.size(), 1u);
    // Removed after the snapshot was read: the item is still at hand, but the store no longer has
    // a record to complete.
    h.store->removeReminder(id);

    h.source->setCompleted(items[0], true);
    h.run();
    EXPECT_EQ(host.failures.size(), 1u);
    EXPECT_FALSE(undo.canUndo());

    // From here on there is no host to tell. The count staying at 1 shows that the second failure
    // did not reach the former host.
    h.source->setHost(nullptr);
    h.source->setCompleted(items[0], true);
    h.run();
    EXPECT_EQ(host.failures.size(), 1u);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
