/*
 * Exercises EventSnapshotModel against an in-memory event service: how snapshots reach the model
 * and its observers, how undo steps travel through an UndoManager, and which next-event items the
 * current snapshot yields. Tests that need a model build a Harness first and then the model on its
 * service and main executor. Service work is queued, so it takes effect when a test runs the
 * queues; a check placed before run() sees the state from before that work. Draining only the
 * service queue leaves publications waiting on the main executor, which some tests use to catch
 * the moment in between.
 */
#include "EventService/Service/EventSnapshotModel.h"

#include "support/InMemoryEventService.h"
#include "support/TestDates.h"
#include "support/UtcTime.h"

#include <gtest/gtest.h>

using namespace vantrel;
using AccessState = EventSnapshot::AccessState;

namespace {
namespace VANTREL_TEST_FILE {

using testsupport::at;
using testsupport::day;
using testsupport::utc;

// Serves both as the harness's starting time and as the time handed to each model, so "today" is
// 10 March and "next" is judged from 09:00.
const Instant origin = at(2026, 3, 10, 9);

// One local calendar in UTC. Its identifier "work" is what the requests and records below refer
// to, and the access state is the only part a test varies.
struct Harness : testsupport::InMemoryEventService {
    explicit Harness(AccessState events = AccessState::fullAccess)
        : InMemoryEventService(origin, {utc(),
                                        {CalendarInfo{"work", "Work", RGBAColor::neutral, "Local",
                                                      CalendarInfo::SourceKind::local, true, false}},
                                        events})
    {
        // Tests dereference the service straight after construction, so it has to exist by the end
        // of this constructor.
        makeService(configuration([] { return utc(); }));
    }

    UndoManager undo;

    // Writes a 12:00 to 13:00 event through the service and returns the action that reverts it.
    // The result arrives by callback, so the optional stays empty until run() has drained the
    // queues; reading it earlier, or after a failed write, would break. That run() also executes
    // whatever a model built beforehand had queued.
    UndoAction createLunch()
    {
        EventWriteRequest r;
        r.title = "Lunch";
        r.calendarIdentifier = "work";
        r.start = at(2026, 3, 10, 12);
        r.end = at(2026, 3, 10, 13);
        std::optional<ServiceResult<WriteResult>> result;
        service->create(r, [&](ServiceResult<WriteResult> value) { result.emplace(std::move(value)); });
        run();
        return result->value().undo;
    }

    // Reads the store and not a snapshot, so it shows what was really written. It counts whatever
    // lies in the window from 10 to 11 March, whatever its title.
    std::size_t lunches() const { return store->events(at(2026, 3, 10), at(2026, 3, 11), std::nullopt).size(); }
};

TEST(EventSnapshotModelTest, StartsWithPlaceholderAndTakesEverySnapshot)
{
    Harness h;
    EventSnapshotModel model(*h.service, h.main, utc(), origin);
    EXPECT_EQ(model.snapshot()->generation(), 0);
    EXPECT_EQ(model.snapshot()->today(), day(2026, 3, 10));
    // Kept for a pointer comparison: the service's own placeholder also has generation 0, so the
    // number could not tell the two apart.
    const auto placeholder = model.snapshot();
    std::vector<std::int64_t> announced;
    const auto connection = model.observe([&](const EventSnapshotModel::SnapshotPtr& next) {
        EXPECT_EQ(next, model.snapshot()); // told after the change
        announced.push_back(next->generation());
    });
    h.run();
    EXPECT_NE(model.snapshot(), placeholder); // the service's placeholder replaces ours
    model.show(DayRange::single(day(2026, 3, 10)));
    h.run();
    EXPECT_EQ(model.snapshot()->generation(), 1);
    model.refresh();
    h.run();
    // Generation 0 is the service's placeholder, 1 follows show() and 2 follows refresh(). The
    // model's initial placeholder was in place before the observer and is not announced.
    EXPECT_EQ(announced, (std::vector<std::int64_t>{0, 1, 2}));
}

TEST(EventSnapshotModelTest, ReleasedModelReceivesNothing)
{
    Harness h;
    std::vector<std::int64_t> seen;
    {
        EventSnapshotModel model(*h.service, h.main, utc(), origin);
        const auto connection =
            model.observe([&](const EventSnapshotModel::SnapshotPtr& next) { seen.push_back(next->generation()); });
        h.run();
        h.service->refetch();
        // Runs the service side alone, so the refetched snapshot is still waiting on the main
        // executor when the model is destroyed at the closing brace. The run() after it must then
        // deliver to nobody.
        h.serviceQueue->runUntilIdle();
    }
    h.run();
    EXPECT_EQ(seen, std::vector<std::int64_t>{0});
}

// The undo manager outlives the model: an undo step the model registered does
// nothing once the model is gone.
TEST(EventSnapshotModelTest, UndoOfAReleasedModelDoesNothing)
{
    Harness h;
    {
        EventSnapshotModel model(*h.service, h.main, utc(), origin);
        model.registerUndo(h.createLunch(), h.undo, [](UndoOutcome) { FAIL() << "no outcome without the model"; });
    }
    // The manager still holds the step and accepts the undo; only its effect is missing, so the
    // event stays and no redo appears.
    ASSERT_TRUE(h.undo.undo());
    h.run();
    EXPECT_EQ(h.lunches(), 1u);
    EXPECT_FALSE(h.undo.canRedo());
}

TEST(EventSnapshotModelTest, UndoRedoUndoThroughTheUndoManager)
{
    Harness h;
    EventSnapshotModel model(*h.service, h.main, utc(), origin);
    std::vector<std::string> results;
    // On success the text comes from the inverse action, whose feedback describes what has just
    // happened: reverting the creation yields the "Deleted" message.
    const auto onResult = [&](UndoOutcome o) {
        results.push_back(o.succeeded() ? o.inverse().feedback : o.error().errorDescription());
    };
    model.registerUndo(h.createLunch(), h.undo, onResult);
    EXPECT_EQ(h.undo.undoActionName(), "Add Event");
    EXPECT_EQ(h.lunches(), 1u);

    ASSERT_TRUE(h.undo.undo());
    EXPECT_EQ(h.undo.redoActionName(), "Add Event"); // registered before the revert ran
    h.run();
    EXPECT_EQ(h.lunches(), 0u);
    ASSERT_TRUE(h.undo.redo());
    h.run();
    EXPECT_EQ(h.lunches(), 1u);
    ASSERT_TRUE(h.undo.undo());
    h.run();
    EXPECT_EQ(h.lunches(), 0u);
    EXPECT_EQ(results, (std::vector<std::string>{"Deleted \u201cLunch\u201d", "Added \u201cLunch\u201d to Work",
                                                 "Deleted \u201cLunch\u201d"}));
}

TEST(EventSnapshotModelTest, RedoInvokedBeforeTheUndoFinishedWaitsForIt)
{
    Harness h;
    EventSnapshotModel model(*h.service, h.main, utc(), origin);
    int calls = 0;
    model.registerUndo(h.createLunch(), h.undo, [&](UndoOutcome o) {
        ++calls;
        EXPECT_TRUE(o.succeeded());
    });
    // Neither call is followed by run(), so the redo is asked for while the inverse it needs does
    // not exist yet. It has to wait for the undo's outcome and then revert that.
    h.undo.undo();
    h.undo.redo(); // nothing ran yet
    EXPECT_EQ(h.lunches(), 1u);
    h.run();
    // One outcome for the undo and one for the redo.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(h.lunches(), 1u); // deleted, then re-created
    EXPECT_EQ(h.undo.undoActionName(), "Add Event");
}

// An undo that changed nothing leaves the change in the calendar: its undo
// stays offered and there is nothing to redo.
TEST(EventSnapshotModelTest, AFailedUndoKeepsItsUndoAndOffersNoRedo)
{
    Harness h;
    EventSnapshotModel model(*h.service, h.main, utc(), origin);
    std::vector<std::string> errors;
    const UndoAction action = h.createLunch();
    auto stored = h.store->events(at(2026, 3, 10), at(2026, 3, 11), std::nullopt).at(0);
    stored.title = "Renamed";
    // Changing the event behind the action's back makes the stored event differ from the one the
    // action was made for, so the revert is refused.
    h.store->saveEvent(stored, EventSpan::thisEvent);
    model.registerUndo(action, h.undo, [&](UndoOutcome o) {
        errors.push_back(o.succeeded() ? std::string("ok") : o.error().errorDescription());
    });
    // Taken after the rename, so a write made by either failed undo would show up as a difference.
    const auto changes = h.store->changeCount();
    // The first pass shows that the failed step is offered again, the second that the step offered
    // again behaves the same. The count stays at 1, so the step is neither lost nor doubled.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_TRUE(h.undo.undo());
        h.run();
        EXPECT_FALSE(h.undo.canRedo());
        EXPECT_EQ(h.undo.undoCount(), 1u);
        EXPECT_EQ(h.undo.undoActionName(), "Add Event");
    }
    EXPECT_EQ(h.store->changeCount(), changes);
    EXPECT_EQ(errors, std::vector<std::string>(2, "That item changed since, so nothing was undone."));
}

// A revert that fails for a passing reason (the service did not answer)
// succeeds when the user asks again, and then offers its redo.
TEST(EventSnapshotModelTest, AnUndoThatFailedOnceSucceedsWhenAskedAgain)
{
    Harness h;
    EventSnapshotModel model(*h.service, h.main, utc(), origin);
    int reverts = 0;
    int redone = 0;
    // Declared before the undo action because that action's callback refers to it. It is offered
    // but not invoked here, which the zero count at the end confirms.
    const UndoAction redo{UndoAction::Kind::completeReminder, "Completed", [&](UndoAction::Completion done) {
                              ++redone;
                              done(EventServiceError::store("not asked"));
                          }};
    const UndoAction undo{UndoAction::Kind::completeReminder, "Reopened", [&](UndoAction::Completion done) {
                              ++reverts;
                              // The first call fails and the second hands over the redo as its
                              // inverse, so the step must survive the failure to be called twice.
                              if (reverts == 1)
                                  done(EventServiceError::store("The calendar service did not answer."));
                              else
                                  done(redo);
                          }};
    std::vector<std::string> results;
    model.registerUndo(undo, h.undo, [&](UndoOutcome o) {
        results.push_back(o.succeeded() ? o.inverse().feedback : o.error().errorDescription());
    });
    ASSERT_TRUE(h.undo.undo());
    h.run();
    EXPECT_FALSE(h.undo.canRedo());
    ASSERT_TRUE(h.undo.undo());
    h.run();
    EXPECT_FALSE(h.undo.canUndo());
    EXPECT_EQ(h.undo.redoActionName(), "Complete Reminder");
    EXPECT_EQ(reverts, 2);
    EXPECT_EQ(redone, 0);
    // "Completed" is the feedback of the redo action, since a successful outcome carries the
    // inverse.
    EXPECT_EQ(results, (std::vector<std::string>{"The calendar service did not answer.", "Completed"}));
}

TEST(EventSnapshotModelTest, ActionNamesFollowTheKind)
{
    Harness h;
    EventSnapshotModel model(*h.service, h.main, utc(), origin);
    for (const auto kind : UndoAction::allKinds) {
        // Each registration lands on top of the previous one, so the manager's name is that of the
        // kind just added. The revert never reports back, which does no harm as no step is undone.
        model.registerUndo(UndoAction{kind, "x", [](UndoAction::Completion) {}}, h.undo, {});
        EXPECT_EQ(h.undo.undoActionName(), UndoAction::actionName(kind));
    }
    // The loop compares the manager with the same function that supplies the names; this literal
    // pins one real value.
    EXPECT_EQ(UndoAction::actionName(UndoAction::Kind::completeReminder), "Complete Reminder");
}

TEST(EventSnapshotModelTest, PendingUndoHandsOneOutcomeToEveryWaiter)
{
    PendingUndo pending;
    std::vector<std::string> seen;
    pending.value([&](UndoOutcome o) { seen.push_back("early " + o.error().errorDescription()); });
    pending.value([&](UndoOutcome o) { seen.push_back("second " + o.error().errorDescription()); });
    EXPECT_TRUE(seen.empty());
    // The first resolution settles the outcome: both waiters get it in the order they asked, the
    // second resolution is ignored, and a waiter arriving later is answered from the stored
    // outcome without any queue being run.
    pending.resolve(EventServiceError::stale());
    pending.resolve(EventServiceError::store("ignored"));
    pending.value([&](UndoOutcome o) { seen.push_back("late " + o.error().errorDescription()); });
    const std::string text = "That item changed since, so nothing was undone.";
    EXPECT_EQ(seen, (std::vector<std::string>{"early " + text, "second " + text, "late " + text}));
}

TEST(EventSnapshotModelTest, NextEventItemsNeedFullAccessAndStartingItems)
{
    {
        Harness h;
        EventRecord overnight;
        overnight.title = "Night shift";
        overnight.calendarIdentifier = "work";
        // From 22:00 on the 9th to 06:00 on the 10th: inside the shown range, but begun and
        // finished before 09:00, so it must not count as a next event.
        overnight.start = at(2026, 3, 9, 22);
        overnight.end = at(2026, 3, 10, 6);
        h.store->seedEvent(overnight);
        EventRecord tomorrow = overnight;
        tomorrow.title = "Tomorrow";
        tomorrow.start = at(2026, 3, 11, 8);
        tomorrow.end = at(2026, 3, 11, 9);
        h.store->seedEvent(tomorrow);
        EventSnapshotModel model(*h.service, h.main, utc(), origin);
        model.show(DayRange::spanning(day(2026, 3, 9), day(2026, 3, 11)));
        h.run();
        const auto items = model.nextEventItems(origin, utc());
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].title, "Tomorrow");
    }
    Harness h(AccessState::denied);
    EventSnapshotModel model(*h.service, h.main, utc(), origin);
    model.refresh();
    h.run();
    EXPECT_TRUE(model.nextEventItems(origin, utc()).empty());
}

TEST(EventSnapshotModelTest, ABurstOfSnapshotsIsToldOnceWithTheLatest)
{
    Harness h;
    EventSnapshotModel model(*h.service, h.main, utc(), origin);
    // Delivers the service's placeholder before anyone observes, so generation 0 does not appear
    // in the list.
    h.run();
    std::vector<std::int64_t> told;
    const auto connection = model.observe([&](const EventSnapshotModel::SnapshotPtr& current) {
        EXPECT_EQ(current, model.snapshot());
        told.push_back(current->generation());
    });
    model.show(DayRange::single(day(2026, 3, 10)));
    model.refresh();
    model.refresh();
    h.serviceQueue->runUntilIdle(); // three publications wait on the main executor
    EXPECT_TRUE(told.empty());
    h.main.runUntilIdle(); // one turn of the main loop
    // Generations 1, 2 and 3 were published, yet the observer hears once, with the newest.
    EXPECT_EQ(told, std::vector<std::int64_t>{3});
    EXPECT_EQ(model.snapshot()->generation(), 3);

    // A later snapshot must still be announced, so merging a burst must not silence the next
    // round.
    model.refresh();
    h.run();
    EXPECT_EQ(told, (std::vector<std::int64_t>{3, 4}));
}

TEST(EventSnapshotModelTest, ObserversRemovedWhileBeingToldAreNotTold)
{
    Harness h;
    EventSnapshotModel model(*h.service, h.main, utc(), origin);
    h.run();
    int first = 0;
    int second = 0;
    // Declared ahead of the first observer, whose callback captures it by reference, and filled in
    // only afterwards.
    Connection secondConnection;
    const auto firstConnection = model.observe([&](const EventSnapshotModel::SnapshotPtr&) {
        ++first;
        secondConnection.reset();
    });
    secondConnection = model.observe([&](const EventSnapshotModel::SnapshotPtr&) { ++second; });
    model.refresh();
    h.run();
    EXPECT_EQ(first, 1);
    // The first observer ended this connection during the same round, before the second one's
    // turn.
    EXPECT_EQ(second, 0);
}

TEST(EventSnapshotModelTest, AWriteCompletionFindsItsSnapshotInTheModel)
{
    Harness h;
    EventSnapshotModel model(*h.service, h.main, utc(), origin);
    model.show(DayRange::single(day(2026, 3, 10)));
    h.run();
    EventWriteRequest r;
    r.title = "Lunch";
    r.calendarIdentifier = "work";
    r.start = at(2026, 3, 10, 12);
    r.end = at(2026, 3, 10, 13);
    std::size_t itemsWhenCompleted = 0;
    bool completedOnMain = false;
    h.service->create(r, [&](ServiceResult<WriteResult> result) {
        // A failed assertion returns from this callback only; the flag then stays false and the
        // checks after run() fail as well.
        ASSERT_TRUE(result.succeeded());
        completedOnMain = h.main.isCurrent();
        // Reads the model and not the result, so the snapshot holding the new event must have
        // reached the model before the completion is called.
        itemsWhenCompleted = model.snapshot()->items(day(2026, 3, 10)).size();
    });
    h.run();
    EXPECT_TRUE(completedOnMain);
    EXPECT_EQ(itemsWhenCompleted, 1u);
}

// The panel shows a range far from today; the menu-bar item's next event,
// read from the same snapshot, is still there, and a dump changes neither.
TEST(EventSnapshotModelTest, ThePanelsRangeAndTheMenuBarsNextEventShareOneSnapshot)
{
    Harness h;
    EventRecord standup;
    standup.title = "Standup";
    standup.calendarIdentifier = "work";
    standup.start = at(2026, 3, 10, 10);
    standup.end = at(2026, 3, 10, 11);
    h.store->seedEvent(standup);
    EventSnapshotModel model(*h.service, h.main, utc(), origin);
    const DayRange shown = DayRange::spanning(day(2026, 5, 1), day(2026, 5, 31));
    model.show(shown);
    h.run();
    ASSERT_EQ(model.snapshot()->range(), shown);
    const auto next = model.nextEventItems(origin, utc());
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].title, "Standup");

    const auto before = model.snapshot();
    int told = 0;
    const auto connection = model.observe([&](const EventSnapshotModel::SnapshotPtr&) { ++told; });
    h.service->dump(3, "en_GB", [](std::string) {});
    h.run();
    // Compares pointers, so even an equal snapshot published in its place would be noticed.
    EXPECT_EQ(model.snapshot(), before);
    EXPECT_EQ(told, 0);
}

TEST(EventSnapshotModelTest, AnObserverConnectionToldUntilItEnds)
{
    Harness h;
    // Held on the heap so that the model can be destroyed while a connection to it remains.
    auto model = std::make_unique<EventSnapshotModel>(*h.service, h.main, utc(), origin);
    h.run();
    std::vector<std::int64_t> told;
    Connection connection =
        model->observe([&](const EventSnapshotModel::SnapshotPtr& current) { told.push_back(current->generation()); });
    model->refresh();
    h.run();
    connection.reset();
    model->refresh();
    h.run();
    // Generation 2 came after the connection ended and is missing.
    EXPECT_EQ(told, std::vector<std::int64_t>{1});

    // A connection may outlive the model.
    connection = model->observe([&](const EventSnapshotModel::SnapshotPtr&) { told.push_back(-1); });
    model.reset();
    h.service->refetch();
    h.run();
    // A call after the model's end would have added -1.
    EXPECT_EQ(told, std::vector<std::int64_t>{1});
}

} // namespace VANTREL_TEST_FILE
} // namespace
