#include "Vantrel/Integration/EventComposerStore.h"

#include "Vantrel/Composer/QuickEntryModel.h"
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

EventDraft lunch()
{
    EventDraft d;
    d.title = "Lunch";
    d.start = at(2024, 3, 21, 12);
    d.end = at(2024, 3, 21, 13);
    d.timeZoneIdentifier = "Europe/London";
    return d;
}

TEST(EventComposerStoreTest, GroupsWritableCalendarsByAccount)
{
    Harness h;
    const auto groups = h.composer->calendarGroups();
    ASSERT_EQ(groups.size(), 2u); // in the calendars' display order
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

TEST(EventComposerStoreTest, CreateGivesTheDayItemIdAndUndoRedoAlternate)
{
    Harness h;
    auto created = h.wait<ComposerSaveResult>([&](auto done) { h.composer->create(lunch(), done); });
    ASSERT_TRUE(created.succeeded()) << created.error().description();
    const std::string suffix = "#" + std::to_string(DayDate::make(2024, 3, 21)->julianDay());
    EXPECT_TRUE(created.value().id.ends_with(suffix)) << created.value().id;
    EXPECT_EQ(h.composer->lastSavedID(), created.value().id);
    EXPECT_EQ(h.eventsOn(21), 1u);

    auto redo = h.wait<ComposerUndoHandle>([&](auto done) { created.value().undo.perform(done); });
    ASSERT_TRUE(redo.succeeded());
    EXPECT_EQ(h.eventsOn(21), 0u);
    auto undoAgain = h.wait<ComposerUndoHandle>([&](auto done) { redo.value().perform(done); });
    ASSERT_TRUE(undoAgain.succeeded());
    EXPECT_EQ(h.eventsOn(21), 1u);
}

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

TEST(EventComposerStoreTest, KeysFromItemIds)
{
    EXPECT_EQ(EventComposerStore::key("abc@1700000000#2460000"), ItemKey::parse("abc@1700000000"));
    EXPECT_EQ(EventComposerStore::key("abc#x").identifier, "abc#x");
    EXPECT_EQ(EventComposerStore::key("abc#").identifier, "abc#");
    EXPECT_EQ(EventComposerStore::key("plain").identifier, "plain");
}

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
    EventDraft untitled = lunch();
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
    Harness h;
    std::optional<ComposerResult<std::optional<ComposerStoredEvent>>> fetched;
    h.composer->fetch("gone#2460000", [&](auto result) { fetched.emplace(std::move(result)); });
    EXPECT_FALSE(fetched);
    h.serviceQueue->runUntilIdle();
    EXPECT_FALSE(fetched) << "not on the service's queue";
    EXPECT_EQ(h.main.runUntilIdle(), 1u);
    ASSERT_TRUE(fetched);
    ASSERT_TRUE(fetched->succeeded());
    EXPECT_FALSE(fetched->value());

    Harness noLists(AccessState::notDetermined);
    const ReminderDraft errand{"Buy milk", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    std::optional<ComposerResult<ComposerSaveResult>> refused;
    noLists.composer->createReminder(errand, [&](auto result) { refused.emplace(std::move(result)); });
    EXPECT_FALSE(refused) << "a failure found before asking the service still comes later";
    EXPECT_EQ(noLists.main.runUntilIdle(), 1u);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->error(), ComposerStoreError::failed("None of your reminder lists can be edited here."));
}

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

TEST(EventComposerStoreTest, QuickEntryWritesThroughTheServiceAndUndoes)
{
    Harness h;
    QuickEntryModel quick(
        h.composer, london(), QuickEntryScale::medium,
        [] { return EventDraft::Defaults(60, -600.0, 32400.0, "home", "Europe/London"); }, [&h] { return &h.undo; },
        h.main);
    quick.now = [&h] { return origin + std::chrono::duration_cast<std::chrono::milliseconds>(h.clock->now()); };
    testsupport::RecordingQuickEntryHost host;
    quick.setHost(&host);
    quick.setFocused(true);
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

    ASSERT_TRUE(h.undo.undo());
    h.run();
    EXPECT_EQ(h.eventsOn(21), 0u);
    ASSERT_TRUE(h.undo.redo());
    h.run();
    EXPECT_EQ(h.eventsOn(21), 1u);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
