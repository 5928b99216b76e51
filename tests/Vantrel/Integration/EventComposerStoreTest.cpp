/*
 * Drives EventComposerStore over an in-memory calendar service and checks what reaches the store,
 * what comes back, and which identifier names the result. A draft passes from the composer store
 * to the service's queue, and the answer returns on the main queue; the fixtures' wait() starts a
 * call and runs those queues until it is answered. Saved items are named by the store's key plus
 * "#" and a day number, so many checks compare that suffix with the day the user would see. Most
 * tests use the shared Harness, while the time-zone test builds its own world, whose current
 * calendar can move to another zone in the middle of a test.
 */
#include "Vantrel/Integration/EventComposerStore.h"

#include "CalendarCore/Items/DayItem.h"
#include "Platform/CurrentCalendar.h"
#include "Vantrel/Composer/QuickEntryModel.h"
#include "support/DateKeepingEventStore.h"
#include "support/EventComposerStoreWorld.h"
#include "support/RecordingQuickEntryHost.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using AccessState = EventSnapshot::AccessState;

using composerstoretest::at;
using composerstoretest::london;
using composerstoretest::origin;
using Harness = composerstoretest::World;

// A timed draft that names no calendar, so a save has to fall back on the default one. Tests that
// need a variant change a copy. London is still on GMT on 21 March 2024, so noon here is also noon
// UTC.
EventDraft lunch()
{
    EventDraft d;
    d.title = "Lunch";
    d.start = at(2024, 3, 21, 12);
    d.end = at(2024, 3, 21, 13);
    d.timeZoneIdentifier = "Europe/London";
    return d;
}

// The harness holds two writable calendars in different accounts and a read-only one. The
// read-only calendar must not appear as a choice, because the composer offers these groups as
// places to save.
TEST(EventComposerStoreTest, GroupsWritableCalendarsByAccount)
{
    Harness h;
    const auto groups = h.composer->calendarGroups();
    ASSERT_EQ(groups.size(), 2u); // in the calendars' display order
    // The groups are found by title, so the checks below hold whichever of the two comes first.
    const auto& office = groups[0].title == "Office" ? groups[0] : groups[1];
    const auto& local = groups[0].title == "Office" ? groups[1] : groups[0];
    EXPECT_EQ(local.title, "On This Computer");
    ASSERT_EQ(local.calendars.size(), 1u);
    EXPECT_EQ(local.calendars[0].sourceTitle, "On This Computer");
    EXPECT_EQ(office.title, "Office");
    ASSERT_EQ(office.calendars.size(), 1u); // Holidays is read-only
    EXPECT_EQ(h.composer->defaultCalendarIdentifier(), "home");
    EXPECT_EQ(h.composer->reminderAccess(), ComposerReminderAccess::granted);
    EXPECT_EQ(h.composer->reminderLists().size(), 1u);
}

// A saved event must carry the same identifier as its row in the day view, or the application
// could not find the row it has just created. Each performed handle yields the opposite one: undo
// returns a redo, and performing that returns an undo again.
TEST(EventComposerStoreTest, CreateGivesTheDayItemIdAndUndoRedoAlternate)
{
    Harness h;
    auto created = h.wait<ComposerSaveResult>([&](auto done) { h.composer->create(lunch(), done); });
    ASSERT_TRUE(created.succeeded()) << created.error().description();
    // The suffix is built from the local day of the start, 21 March. The part before it is the
    // store's own key, which the test cannot predict, so just the ending is compared.
    const std::string suffix = "#" + std::to_string(DayDate::make(2024, 3, 21)->julianDay());
    EXPECT_TRUE(created.value().id.ends_with(suffix)) << created.value().id;
    EXPECT_EQ(h.composer->lastSavedID(), created.value().id);
    EXPECT_EQ(h.eventsOn(21), 1u);

    // Performing the handle is asynchronous like the save itself. The count on 21 March therefore
    // goes 1, 0, 1 after each wait has finished.
    auto redo = h.wait<ComposerUndoHandle>([&](auto done) { created.value().undo.perform(done); });
    ASSERT_TRUE(redo.succeeded());
    EXPECT_EQ(h.eventsOn(21), 0u);
    auto undoAgain = h.wait<ComposerUndoHandle>([&](auto done) { redo.value().perform(done); });
    ASSERT_TRUE(undoAgain.succeeded());
    EXPECT_EQ(h.eventsOn(21), 1u);
}

// A draft's all-day end is exclusive, the midnight after the last day, while the request sent to
// the service ends inside that last day. A one-day trip on 5 March is 5 March 00:00 to 6 March
// 00:00 as a draft, and ends 5 March 23:59:59 as a request. Fetching must turn it back into 6
// March 00:00, or opening and saving the event again would change its length.
TEST(EventComposerStoreTest, AllDayDraftsSaveInsideTheirLastDayAndFetchBack)
{
    Harness h;
    EventDraft d;
    d.title = "Trip";
    d.isAllDay = true;
    d.start = at(2024, 3, 5);
    d.end = at(2024, 3, 6);
    auto request = h.composer->request(d);
    ASSERT_TRUE(request.succeeded());
    EXPECT_EQ(request.value().end, at(2024, 3, 5, 23, 59, 59));
    // The draft named no calendar, so request() filled in the default.
    EXPECT_EQ(request.value().calendarIdentifier, "home");

    auto created = h.wait<ComposerSaveResult>([&](auto done) { h.composer->create(d, done); });
    ASSERT_TRUE(created.succeeded());
    auto fetched =
        h.wait<std::optional<ComposerStoredEvent>>([&](auto done) { h.composer->fetch(created.value().id, done); });
    ASSERT_TRUE(fetched.succeeded());
    ASSERT_TRUE(fetched.value().has_value());
    EXPECT_EQ(fetched.value()->draft.start, at(2024, 3, 5));
    EXPECT_EQ(fetched.value()->draft.end, at(2024, 3, 6));
    EXPECT_FALSE(fetched.value()->isRecurring);
    EXPECT_EQ(fetched.value()->id, created.value().id);
}

// Two edges of the day arithmetic: a start half an hour after midnight must still be named by 21
// March, and an all-day record of no length must open in the composer as a whole day.
TEST(EventComposerStoreTest, AnEarlyStartKeepsItsDayAndAnEmptyAllDayRecordEditsAsOneDay)
{
    Harness h;
    EventDraft early = lunch();
    early.start = at(2024, 3, 21, 0, 30);
    early.end = at(2024, 3, 21, 1, 30);
    auto created = h.wait<ComposerSaveResult>([&](auto done) { h.composer->create(early, done); });
    ASSERT_TRUE(created.succeeded()) << created.error().description();
    EXPECT_TRUE(created.value().id.ends_with("#" + std::to_string(DayDate::make(2024, 3, 21)->julianDay())))
        << created.value().id;

    // With start and end both at 5 March 00:00, the exclusive end would leave no day at all.
    // draft() widens it to 6 March 00:00, and gives no time zone because an all-day event belongs
    // to dates.
    EventRecord record;
    record.title = "Holiday";
    record.isAllDay = true;
    record.start = record.end = at(2024, 3, 5);
    const EventDraft d = EventComposerStore::draft(record, london());
    EXPECT_EQ(d.start, at(2024, 3, 5));
    EXPECT_EQ(d.end, at(2024, 3, 6));
    EXPECT_EQ(d.timeZoneIdentifier, std::nullopt);
}

// Before the first snapshot a fetch is not refused for access: the service
// answers.
TEST(EventComposerStoreTest, AFetchBeforeTheFirstSnapshotAsksTheService)
{
    // Without settling, the model still holds its placeholder snapshot when the fetch is made.
    Harness h(AccessState::fullAccess, /*settle=*/false);
    // In the store only: no snapshot has it, so only the service can answer.
    EventRecord stored;
    stored.calendarIdentifier = "home";
    stored.title = "Lunch";
    stored.start = at(2024, 3, 21, 12);
    stored.end = at(2024, 3, 21, 13);
    // The identifier is put together by hand in the form a row would have, key, "#" and day
    // number, since no row exists yet to take it from.
    const std::string id = h.store->seedEvent(stored) + "#" + std::to_string(DayDate::make(2024, 3, 21)->julianDay());
    // Guards the premise: with a real snapshot already there, the fetch below would no longer show
    // what happens before the first one.
    ASSERT_TRUE(h.model->snapshot()->isPlaceholder());
    auto fetched = h.wait<std::optional<ComposerStoredEvent>>([&](auto done) { h.composer->fetch(id, done); });
    ASSERT_TRUE(fetched.succeeded()) << fetched.error().description();
    ASSERT_TRUE(fetched.value().has_value());
    EXPECT_EQ(fetched.value()->id, id);
    EXPECT_EQ(fetched.value()->draft.title, "Lunch");
    EXPECT_EQ(fetched.value()->draft.start, at(2024, 3, 21, 12));
}

// key() removes the day suffix of a row identifier to get back to the stored item. It removes "#"
// only when a number follows: "#x" and a bare "#" stay part of the identifier, so an identifier
// that itself contains "#" is not cut short.
TEST(EventComposerStoreTest, KeysFromItemIds)
{
    EXPECT_EQ(EventComposerStore::key("abc@1700000000#2460000"), ItemKey::parse("abc@1700000000"));
    EXPECT_EQ(EventComposerStore::key("abc#x").identifier, "abc#x");
    EXPECT_EQ(EventComposerStore::key("abc#").identifier, "abc#");
    EXPECT_EQ(EventComposerStore::key("plain").identifier, "plain");
}

// Errors must keep their meaning on the way to the form: a missing event is notFound, with its own
// sentence, while a service failure keeps the service's words.
TEST(EventComposerStoreTest, MissingEventsAndFailuresMapToComposerErrors)
{
    Harness h;
    auto updated = h.wait<ComposerUndoHandle>(
        [&](auto done) { h.composer->update("gone#2460000", lunch(), ComposerSpan::thisEvent, done); });
    ASSERT_FALSE(updated.succeeded());
    EXPECT_EQ(updated.error(), ComposerStoreError::notFound());
    auto deleted =
        h.wait<ComposerUndoHandle>([&](auto done) { h.composer->deleteEvent("gone", ComposerSpan::thisEvent, done); });
    EXPECT_EQ(deleted.error().description(), "That event is no longer in the calendar.");

    // An event the store could not read is not a missing one: the delete
    // says what went wrong, and the event stays.
    auto lunchSaved = h.wait<ComposerSaveResult>([&](auto done) { h.composer->create(lunch(), done); });
    ASSERT_TRUE(lunchSaved.succeeded()) << lunchSaved.error().description();
    const std::string unanswered = "The calendar service did not answer in time; nothing was changed.";
    // Both calls below run while reads fail. If the failure were taken for "no such event", the
    // user would be told that an existing event had gone.
    h.store->setReadError(EventServiceError::store(unanswered));
    auto unread = h.wait<ComposerUndoHandle>(
        [&](auto done) { h.composer->deleteEvent(lunchSaved.value().id, ComposerSpan::thisEvent, done); });
    auto unopened =
        h.wait<std::optional<ComposerStoredEvent>>([&](auto done) { h.composer->fetch(lunchSaved.value().id, done); });
    // Cleared once both calls have been answered, so the count on 21 March below is taken from a
    // readable store and shows that the refused delete left the event in place.
    h.store->setReadError(std::nullopt);
    ASSERT_FALSE(unread.succeeded());
    EXPECT_EQ(unread.error(), ComposerStoreError::failed(unanswered));
    EXPECT_EQ(h.eventsOn(21), 1u);
    ASSERT_FALSE(unopened.succeeded());
    EXPECT_EQ(unopened.error(), ComposerStoreError::failed(unanswered));
    EventDraft untitled = lunch();
    // A title of one space counts as no title. The wording of the refusal is left open here; it
    // just must not be empty, since the form has to show something.
    untitled.title = " ";
    auto rejected = h.wait<ComposerSaveResult>([&](auto done) { h.composer->create(untitled, done); });
    ASSERT_FALSE(rejected.succeeded());
    EXPECT_EQ(rejected.error().kind(), ComposerStoreError::Kind::failed);
    EXPECT_FALSE(rejected.error().description().empty());
}

// The service posts each answer to the main queue once; the store hands it
// on in that same task, and posts itself only what fails before the service
// is asked.
TEST(EventComposerStoreTest, AnAnswerTakesOneMainQueueTaskAndNeverComesInsideTheCall)
{
    // Calls fetch() directly instead of through wait(), because wait() would run the queues and
    // hide which of them delivers the answer.
    Harness h;
    std::optional<ComposerResult<std::optional<ComposerStoredEvent>>> fetched;
    h.composer->fetch("gone#2460000", [&](auto result) { fetched.emplace(std::move(result)); });
    EXPECT_FALSE(fetched);
    // The service does its work here and posts the answer to the main queue. The completion must
    // still be waiting afterwards, as it belongs on the main queue.
    h.serviceQueue->runUntilIdle();
    EXPECT_FALSE(fetched) << "not on the service's queue";
    // Exactly one task: if the store posted the answer onwards a second time, the count would be
    // higher.
    EXPECT_EQ(h.main.runUntilIdle(), 1u);
    ASSERT_TRUE(fetched);
    ASSERT_TRUE(fetched->succeeded());
    // For fetch(), a missing event is a success with no value, unlike update() and deleteEvent(),
    // which answer notFound.
    EXPECT_FALSE(fetched->value());

    Harness noLists(AccessState::notDetermined);
    const ReminderDraft errand{"Buy milk", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    std::optional<ComposerResult<ComposerSaveResult>> refused;
    noLists.composer->createReminder(errand, [&](auto result) { refused.emplace(std::move(result)); });
    EXPECT_FALSE(refused) << "a failure found before asking the service still comes later";
    // The service's queue is not run at all here, so the refusal can only have been posted by the
    // store itself.
    EXPECT_EQ(noLists.main.runUntilIdle(), 1u);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error(), ComposerStoreError::failed("None of your reminder lists can be edited here."));
}

// Without reminder access there are no lists to write to, so a save is refused with a message
// instead of reaching the service. With access, a due day gives the identifier its day suffix, and
// a reminder with no due day gets none, as it belongs to no day.
TEST(EventComposerStoreTest, RemindersNeedAccessAndAList)
{
    Harness h(AccessState::notDetermined);
    EXPECT_EQ(h.composer->reminderAccess(), ComposerReminderAccess::notDetermined);
    EXPECT_TRUE(h.composer->reminderListGroups().empty());
    ReminderDraft r{"Buy milk", std::nullopt, DayDate::make(2024, 3, 22), std::nullopt, std::nullopt};
    auto refused = h.wait<ComposerSaveResult>([&](auto done) { h.composer->createReminder(r, done); });
    EXPECT_EQ(refused.error(), ComposerStoreError::failed("None of your reminder lists can be edited here."));

    Harness granted;
    auto saved = granted.wait<ComposerSaveResult>([&](auto done) { granted.composer->createReminder(r, done); });
    ASSERT_TRUE(saved.succeeded()) << saved.error().description();
    EXPECT_TRUE(saved.value().id.ends_with("#" + std::to_string(DayDate::make(2024, 3, 22)->julianDay())));
    r.dueDay.reset();
    auto undated = granted.wait<ComposerSaveResult>([&](auto done) { granted.composer->createReminder(r, done); });
    ASSERT_TRUE(undated.succeeded());
    EXPECT_EQ(undated.value().id.find('#'), std::string::npos);
}

// Until the first snapshot arrives the system's current access answers;
// from then on the snapshot's, whatever the system says.
TEST(EventComposerStoreTest, ReminderAccessBeforeAndAfterTheFirstSnapshot)
{
    // Pairs the system's state with what the composer reports. Both denied and restricted become
    // denied, so five states give four answers.
    const std::pair<AccessState, ComposerReminderAccess> cases[] = {
        {AccessState::notDetermined, ComposerReminderAccess::notDetermined},
        {AccessState::fullAccess, ComposerReminderAccess::granted},
        {AccessState::writeOnly, ComposerReminderAccess::writeOnly},
        {AccessState::denied, ComposerReminderAccess::denied},
        {AccessState::restricted, ComposerReminderAccess::denied},
    };
    for (const auto& [state, access] : cases) {
        SCOPED_TRACE(EventSnapshot::rawValue(state));
        Harness h(state, /*settle=*/false);
        ASSERT_TRUE(h.model->snapshot()->isPlaceholder());
        EXPECT_EQ(h.composer->reminderAccess(), access);

        // Picks a state that maps to a different answer from the one under test, so that a store
        // still asking the system after the snapshot would be caught. For fullAccess it is denied;
        // for the other four it is fullAccess.
        const AccessState other = state == AccessState::fullAccess ? AccessState::denied : AccessState::fullAccess;
        h.currentAuthorization = [other] { return EventSnapshot::Authorization{AccessState::fullAccess, other}; };
        // Delivers the first real snapshot, which carries the access the harness began with, not
        // the state just swapped in.
        h.run();
        ASSERT_FALSE(h.model->snapshot()->isPlaceholder());
        EXPECT_EQ(h.composer->reminderAccess(), access);
        // Lists are offered with full access alone; write-only access gives none either.
        EXPECT_EQ(h.composer->reminderListGroups().empty(), access != ComposerReminderAccess::granted);
    }
}

// Follows one typed line through parsing, the real composer store and the service, then through
// the undo manager the model was handed.
TEST(EventComposerStoreTest, QuickEntryWritesThroughTheServiceAndUndoes)
{
    Harness h;
    QuickEntryModel quick(
        h.composer, london(), QuickEntryScale::medium,
        [] { return EventDraft::Defaults(60, -600.0, 32400.0, "home", "Europe/London"); }, [&h] { return &h.undo; },
        h.main);
    // Ties the model's idea of now to the harness clock, so "tomorrow" means the same day on every
    // run.
    quick.now = [&h] { return origin + std::chrono::duration_cast<std::chrono::milliseconds>(h.clock->now()); };
    testsupport::RecordingQuickEntryHost host;
    quick.setHost(&host);
    quick.setFocused(true);
    // "tomorrow" is 21 March, "1pm 45m" gives 13:00 to 13:45 in place of the default length, and
    // "/Work" overrides the default calendar "home". What is left, "Lunch with Vod", becomes the
    // title.
    quick.setText("Lunch with Vod tomorrow 1pm 45m /Work");
    h.main.advance(0.06);
    quick.submit(false);
    h.run();
    ASSERT_EQ(host.saves.size(), 1u) << (quick.hint().kind == QuickEntryHint::Kind::error ? quick.hint().text : "");
    const auto events = h.store->events(at(2024, 3, 21), at(2024, 3, 22), std::nullopt);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].title, "Lunch with Vod");
    EXPECT_EQ(events[0].calendarIdentifier, "work");
    EXPECT_EQ(events[0].start, at(2024, 3, 21, 13));
    EXPECT_EQ(events[0].end, at(2024, 3, 21, 13, 45));
    EXPECT_EQ(host.saves[0].id, h.composer->lastSavedID());
    EXPECT_EQ(quick.hint().feedback.toastText(), "Added \u201CLunch with Vod\u201D to Work");

    // undo() and redo() only start the store's work, so the queues are run before the events are
    // counted.
    ASSERT_TRUE(h.undo.undo());
    h.run();
    EXPECT_EQ(h.eventsOn(21), 0u);
    ASSERT_TRUE(h.undo.redo());
    h.run();
    EXPECT_EQ(h.eventsOn(21), 1u);
}

// The application's parts over a store that keeps all-day events as dates
// (as the calendar service does), all reading one current calendar that
// follows the system's time-zone changes.
struct MovingZoneWorld : testsupport::InMemoryEventService {
    // Declaration order matters: the calendar is built from systemZone, and the subscription needs
    // both the calendar and the event source. Being declared after them, the subscription is also
    // destroyed before them.
    SystemEventSource system;
    PlatformTimeZone systemZone;
    CurrentCalendar calendar;
    SystemEventSource::Subscription following;
    std::unique_ptr<EventSnapshotModel> model;
    std::unique_ptr<EventComposerStore> composer;

    // The base class is constructed before the members, so it gets a plain Gregorian calendar, and
    // the service is made in the body, once the current calendar exists. "home" is the one
    // calendar here.
    explicit MovingZoneWorld(const char* zone)
        : InMemoryEventService(origin, {PlatformCalendar::gregorian(),
                                        {CalendarInfo{"home", "Home", RGBAColor::neutral, "",
                                                      CalendarInfo::SourceKind::local, true, false}}}),
          systemZone(*PlatformTimeZone::named(zone)), calendar(PlatformCalendar("en_US", systemZone, "gregorian")),
          following(calendar.follow(system, [this] { return systemZone; }))
    {
        store->setDefaultCalendarID("home", EventEntity::event);
        // The service and the date-keeping wrapper read the same calendar through its reader, so
        // both see a zone change. The wrapper writes to `store`, which lets the tests inspect the
        // saved records directly.
        auto setup = configuration(calendar.reader(),
                                   std::make_shared<testsupport::DateKeepingEventStore>(store, calendar.reader()));
        setup.systemEvents = &system;
        makeService(std::move(setup));
        service->start();
        model = std::make_unique<EventSnapshotModel>(*service, main, calendar.calendar(), origin);
        composer = std::make_unique<EventComposerStore>(*model, calendar, main, [] {
            return EventSnapshot::Authorization{AccessState::fullAccess, AccessState::fullAccess};
        });
        // Shows all of March, so the rows the test looks up later fall within the loaded range.
        model->show(DayRange{DayDate::make(2024, 3, 1).value(), DayDate::make(2024, 3, 31).value()});
        run();
    }

    // The service goes before the system events and the calendar it follows.
    ~MovingZoneWorld()
    {
        // These must be released by hand: members are destroyed before the base class, so the
        // base's service would otherwise outlive the calendar and event source declared here. The
        // order is the reverse of construction, since the composer refers to the model and the
        // model to the service.
        composer.reset();
        model.reset();
        service.reset();
    }

    void run() { InMemoryEventService::run(20); }

    // The system's zone changes; the service refetches after its pause.
    void moveTo(const char* zone)
    {
        // The zone changes before the notification goes out, because the calendar's subscription
        // reads systemZone to learn the new zone.
        systemZone = *PlatformTimeZone::named(zone);
        system.notify(SystemEvent::timeZone);
        run();
        // The first run delivers the change, advancing the queue gets past the service's pause,
        // and the second run brings in the refetched snapshot.
        serviceQueue->advance(2.0);
        run();
    }

    // For calls that are expected to succeed: it returns the value itself, not a result to check.
    // The completion writes to a local variable, so the answer has to arrive during run().
    template <typename T>
    T wait(std::function<void(ComposerStore::Completion<T>)> start)
    {
        std::optional<ComposerResult<T>> result;
        start([&](ComposerResult<T> r) { result.emplace(std::move(r)); });
        run();
        EXPECT_TRUE(result && result->succeeded());
        return result->value();
    }

    // The days the store keeps the event on.
    std::pair<DayDate, DayDate> storedDays(const std::string& id) const
    {
        // key() drops the day suffix, so a row identifier can be passed as it is.
        return testsupport::DateKeepingEventStore::days(*store->eventRecord(EventComposerStore::key(id)));
    }
};

struct ZoneMove {
    const char* from;
    const char* to;
};

// An all-day event on 5 March, made in one zone, is edited after the system
// moved to another: the composer shows 5 March, and a save that changes only
// the title keeps it on 5 March. A timed event keeps its wall-clock time in
// its own zone. A row saved near midnight afterwards is named by its day in
// the new zone, as the panel names it.
TEST(EventComposerStoreTest, EditsAfterATimeZoneChangeKeepTheirDays)
{
    // The same three edits are made for moves east and west, because each direction breaks a store
    // of plain instants differently. Midnight on 5 March in Berlin is 18:00 on 4 March in New
    // York, so the event would slip a day back. In Tokyo it is 08:00 on 5 March, and the end at
    // 08:00 on 6 March would spill into a second day.
    const DayDate fifth = *DayDate::make(2024, 3, 5);
    for (const ZoneMove move :
         {ZoneMove{"America/New_York", "Europe/Berlin"}, ZoneMove{"Europe/Berlin", "America/New_York"},
          ZoneMove{"Europe/Berlin", "Asia/Tokyo"}}) {
        SCOPED_TRACE(std::string(move.from) + " to " + move.to);
        MovingZoneWorld w(move.from);
        // Kept from before the move, so the drafts are written in the old zone's times.
        const PlatformCalendar before = w.calendar.calendar();
        EventDraft allDay;
        allDay.title = "Holiday";
        allDay.isAllDay = true;
        allDay.start = fifth.startOfDay(before);
        allDay.end = fifth.addingDays(1).startOfDay(before);
        const std::string allDayID =
            w.wait<ComposerSaveResult>([&](auto done) { w.composer->create(allDay, done); }).id;
        ASSERT_EQ(w.storedDays(allDayID), std::pair(fifth, fifth));

        EventDraft timed;
        timed.title = "Call";
        timed.start = *before.instant(2024, 3, 5, 9, 0);
        timed.end = *before.instant(2024, 3, 5, 10, 0);
        timed.timeZoneIdentifier = move.from;
        const std::string timedID = w.wait<ComposerSaveResult>([&](auto done) { w.composer->create(timed, done); }).id;

        w.moveTo(move.to);
        const PlatformCalendar after = w.calendar.calendar();
        ASSERT_EQ(after.timeZoneId(), move.to);

        const auto fetched =
            w.wait<std::optional<ComposerStoredEvent>>([&](auto done) { w.composer->fetch(allDayID, done); });
        ASSERT_TRUE(fetched);
        EXPECT_EQ(DayDate::containing(fetched->draft.start, after), fifth);
        // The end is exclusive: midnight on 6 March belongs to the 6th, and one millisecond
        // earlier is still the 5th, the event's last day.
        EXPECT_EQ(DayDate::containing(addingMilliseconds(fetched->draft.end, -1), after), fifth);
        EventDraft renamed = fetched->draft;
        renamed.title = "Bank holiday";
        w.wait<ComposerUndoHandle>(
            [&](auto done) { w.composer->update(allDayID, renamed, ComposerSpan::thisEvent, done); });
        EXPECT_EQ(w.storedDays(allDayID), std::pair(fifth, fifth));
        // An update also sets lastSavedID, and its suffix must name 5 March in the new zone, or
        // the panel would look for the row on the wrong day.
        EXPECT_EQ(w.composer->lastSavedID(), DayItem::makeID(EventComposerStore::key(allDayID).string(), fifth));

        const auto fetchedTimed =
            w.wait<std::optional<ComposerStoredEvent>>([&](auto done) { w.composer->fetch(timedID, done); });
        ASSERT_TRUE(fetchedTimed);
        EXPECT_EQ(fetchedTimed->draft.timeZoneIdentifier, move.from);
        EventDraft renamedTimed = fetchedTimed->draft;
        renamedTimed.title = "Call back";
        w.wait<ComposerUndoHandle>(
            [&](auto done) { w.composer->update(timedID, renamedTimed, ComposerSpan::thisEvent, done); });
        const auto storedTimed = w.store->eventRecord(EventComposerStore::key(timedID));
        ASSERT_TRUE(storedTimed);
        // Compared as an instant: 09:00 in New York is 15:00 in Berlin on that day, and the save
        // must not turn it into 09:00 Berlin time.
        EXPECT_EQ(storedTimed->start, timed.start) << "09:00 in " << move.from;

        // Half past midnight on 6 March in the new zone is still 5 March in
        // the old one (or half past eleven on 5 March, when going west).
        EventDraft late;
        late.title = "Late";
        // The two zones disagree about the date in all three moves. 00:30 on 6 March in Berlin is
        // 18:30 on 5 March in New York, and in Tokyo it is 16:30 on 5 March in Berlin. Going west,
        // 23:30 on 5 March in New York is already 05:30 on 6 March in Berlin. An identifier made
        // with the old zone would therefore carry the wrong day.
        late.start = std::string(move.to) == "America/New_York" ? *after.instant(2024, 3, 5, 23, 30)
                                                                : *after.instant(2024, 3, 6, 0, 30);
        late.end = addingSeconds(late.start, std::int64_t{15 * 60});
        late.timeZoneIdentifier = move.to;
        const std::string lateID = w.wait<ComposerSaveResult>([&](auto done) { w.composer->create(late, done); }).id;
        w.run();
        std::optional<std::string> rowID;
        // Searches both days the row could fall on. If no row is found, rowID stays empty and the
        // comparison below fails.
        for (const DayItem& item : w.model->snapshot()->items(DayRange{fifth, fifth.addingDays(1)}))
            if (item.title == "Late")
                rowID = item.id();
        EXPECT_EQ(rowID, lateID) << "the panel's row of the saved event";
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
