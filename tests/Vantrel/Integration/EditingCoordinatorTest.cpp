#include "Vantrel/Integration/EditingCoordinator.h"

#include "support/EventComposerStoreWorld.h"
#include "support/QtTestApplication.h"
#include "support/SampleDataSource.h"
#include "support/StderrCapture.h"

#include "Platform/Log.h"
#include "Vantrel/Integration/PanelRowFlasher.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

using composerstoretest::at;
using composerstoretest::london;
using composerstoretest::origin; // a Wednesday
const DayDate today = *DayDate::make(2024, 3, 20);
const DayDate thursday = *DayDate::make(2024, 3, 21);

// The application around the coordinator: the panel's window is shown or
// not, a text field of it holds the keyboard or not, and every request is a
// line in `calls` ("toast <symbol> <text>", "hide panel", "composer
// <start day> [reminder <title>]", "edit <id>", ...).
class RecordingApplication final : public EditingCoordinator::Application {
public:
    bool panelShown = false;
    bool textFocused = false;
    std::vector<std::string> calls;
    std::vector<std::pair<EventDraft, std::optional<ReminderDraft>>> composers;

    void showToast(std::string text, std::string symbol) override { calls.push_back("toast " + symbol + " " + text); }
    bool isPanelShown() const override { return panelShown; }
    void hidePanel() override
    {
        calls.push_back("hide panel");
        panelShown = false;
    }
    bool resignPanelTextFocus() override
    {
        calls.push_back("resign");
        return std::exchange(textFocused, false);
    }
    void openDay(DayDate day) override { calls.push_back("open day " + day.description()); }
    void openMeeting(MeetingLink link) override { calls.push_back("open meeting " + link.url); }
    void openComposer(EventDraft draft, std::optional<ReminderDraft> reminder) override
    {
        calls.push_back("composer " + DayDate::containing(draft.start, london()).description() +
                        (reminder ? " reminder " + reminder->title : std::string()));
        composers.emplace_back(std::move(draft), std::move(reminder));
    }
    void openComposerEdit(std::string id) override { calls.push_back("edit " + id); }
    void requestCalendarAccess() override { calls.push_back("request"); }
    void openAccessSettings() override { calls.push_back("access settings"); }

    std::vector<std::string> toasts() const
    {
        std::vector<std::string> found;
        for (const std::string& call : calls)
            if (call.rfind("toast ", 0) == 0)
                found.push_back(call);
        return found;
    }
};

// The coordinator over the composer store and the event service of an
// in-memory calendar store (with a daily stand-up at work and a chore to do),
// the panel's model with an empty agenda, quick entry and the application's
// undo stack, all on manual executors with a fake clock.
class EditingCoordinatorTest : public ::testing::Test {
protected:
    EditingCoordinatorTest()
    {
        EventRecord standup;
        standup.calendarIdentifier = "work";
        standup.title = "Stand-up";
        standup.start = at(2024, 3, 20, 11);
        standup.end = at(2024, 3, 20, 11, 15);
        standup.recurrenceRule = RecurrenceRule{.frequency = RecurrenceRule::Frequency::daily};
        world.store->seedEvent(standup);
        ReminderRecord milk;
        milk.calendarIdentifier = "chores";
        milk.title = "Buy milk";
        milkID = world.store->seedReminder(milk);
        world.model->refresh();

        world.settings.set("appearance.timeZones",
                           nlohmann::json::array({{{"identifier", "Asia/Tokyo"}, {"label", "Office"}},
                                                  {{"identifier", "America/Chicago"}}}));
        panel = std::make_unique<PanelModel>(PanelModel::Dependencies{
            .dataSource = source, .settings = world.settings, .main = world.main, .clock = now, .calendar = london()});
        flasher = std::make_unique<PanelRowFlasher>(*panel, world.main, now);
        const auto defaults = [] { return EventDraft::Defaults(60, -600.0, 32400.0, "work", "Europe/London"); };
        quickEntry = std::make_unique<QuickEntryModel>(
            world.composer, london(), QuickEntryScale::medium, defaults, [this] { return &world.undo; }, world.main);
        quickEntry->now = now;
        coordinator =
            std::make_unique<EditingCoordinator>(EditingCoordinator::Dependencies{.application = application,
                                                                                  .panel = *panel,
                                                                                  .flasher = *flasher,
                                                                                  .quickEntry = *quickEntry,
                                                                                  .composerStore = *world.composer,
                                                                                  .undo = world.undo,
                                                                                  .defaults = defaults,
                                                                                  .clock = now,
                                                                                  .calendar = [] { return london(); }});
        run();
    }

    // Lets the event service and the main executor answer.
    void run() { world.run(); }

    void type(const std::string& text)
    {
        quickEntry->setFocused(true);
        quickEntry->setText(text);
        run();
    }

    DayItem standupOn(DayDate day) const
    {
        for (const DayItem& item : world.model->snapshot()->items(day))
            if (item.title == "Stand-up")
                return item;
        ADD_FAILURE() << "no stand-up on " << day.description();
        return {};
    }

    DayItem milkReminder() const
    {
        DayItem item;
        item.isReminder = true;
        item.sourceIdentifier = milkID;
        item.calendarIdentifier = "chores";
        item.calendarTitle = "Chores";
        item.title = "Buy milk";
        item.day = today;
        return item;
    }

    std::size_t standupsThisWeek() const
    {
        return world.store->events(at(2024, 3, 20), at(2024, 3, 23), std::nullopt).size();
    }

    composerstoretest::World world;
    std::function<Instant()> now = ServiceClock::fake(world.clock, origin).now;
    std::string milkID;
    SampleDataSource source{SampleMode::full, london(), {}};
    std::unique_ptr<PanelModel> panel;
    std::unique_ptr<PanelRowFlasher> flasher;
    std::unique_ptr<QuickEntryModel> quickEntry;
    RecordingApplication application;
    std::unique_ptr<EditingCoordinator> coordinator;
};

// A composer save confirms under quick entry (emptied) while the panel
// shows, else in a toast that leaves quick entry alone; either way the day
// is selected and the saved row waited for.
TEST_F(EditingCoordinatorTest, AComposerSaveConfirmsWhereTheUserLooksAndShowsItsRow)
{
    const ComposerFeedback added{ComposerFeedback::Kind::added, "Lunch", "Work"};
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "panel shown" : "panel hidden");
        application.calls.clear();
        application.panelShown = shown;
        panel->select(today);
        quickEntry->clear();
        type("Tea 4pm");
        coordinator->didSave("lunch#2460391", thursday, added);
        if (shown) {
            EXPECT_EQ(quickEntry->text(), "");
            EXPECT_EQ(quickEntry->hint(), QuickEntryHint::confirmation(added));
            EXPECT_TRUE(application.toasts().empty());
        } else {
            EXPECT_EQ(quickEntry->text(), "Tea 4pm");
            EXPECT_EQ(application.toasts(),
                      std::vector<std::string>{"toast checkmark.circle.fill Added \u201CLunch\u201D to Work"});
        }
        EXPECT_EQ(panel->selectedDate(), thursday);
        EXPECT_EQ(flasher->pendingRowID(), "lunch#2460391");
    }
}

// After a composer save the row waited for is the one the store saved last
// (an edit of one occurrence saves a new event); a save without a day, from
// the composer or from quick entry, selects and flashes nothing.
TEST_F(EditingCoordinatorTest, TheRowFlashedIsTheStoresLastSavedAndNoDayShowsNothing)
{
    EventDraft lunch;
    lunch.title = "Lunch";
    lunch.calendarIdentifier = "work";
    lunch.start = at(2024, 3, 21, 12);
    lunch.end = at(2024, 3, 21, 13);
    lunch.timeZoneIdentifier = "Europe/London";
    bool created = false;
    world.composer->create(lunch, [&](ComposerResult<ComposerSaveResult> result) { created = result.succeeded(); });
    run();
    ASSERT_TRUE(created);
    ASSERT_TRUE(world.composer->lastSavedID().has_value());

    coordinator->didSave("asked-for", thursday, {ComposerFeedback::Kind::updated, "Lunch", std::nullopt});
    EXPECT_EQ(flasher->pendingRowID(), world.composer->lastSavedID());

    panel->select(today);
    flasher->flash("earlier");
    coordinator->didSave("reminder-1", std::nullopt, {ComposerFeedback::Kind::added, "Call Ana", "Chores"});
    coordinator->onSaved({"reminder-2", std::nullopt, {ComposerFeedback::Kind::added, "Call Bo", "Chores"}});
    EXPECT_EQ(panel->selectedDate(), today);
    EXPECT_EQ(flasher->pendingRowID(), "earlier");
}

// A quick-entry save selects its day, waits for its row and hands the
// keyboard to the month grid; quick entry confirms the save itself.
TEST_F(EditingCoordinatorTest, AQuickEntrySaveShowsItsDayAndRowAndFocusesTheGrid)
{
    application.panelShown = true;
    application.textFocused = true;
    type("Lunch with Vod tomorrow 1pm");
    quickEntry->submit(false);
    run();
    ASSERT_EQ(standupsThisWeek(), 4u) << (quickEntry->hint().kind == QuickEntryHint::Kind::error
                                              ? quickEntry->hint().text
                                              : "");
    EXPECT_EQ(panel->selectedDate(), thursday);
    EXPECT_EQ(flasher->pendingRowID(), world.composer->lastSavedID());
    EXPECT_EQ(panel->focus(), PanelKeyMap::Focus::grid);
    EXPECT_FALSE(application.textFocused);
    EXPECT_EQ(quickEntry->hint().kind, QuickEntryHint::Kind::feedback);
    EXPECT_TRUE(application.toasts().empty());
    EXPECT_EQ(world.undo.undoActionName(), "Add Event");
}

// Deleting from the panel goes through the composer store (one occurrence,
// or it and the later ones), with its undo on the application's stack; the
// confirmation is a toast while the panel is hidden.
TEST_F(EditingCoordinatorTest, DeletingAnEventConfirmsAndRegistersItsUndo)
{
    ASSERT_EQ(standupsThisWeek(), 3u);
    coordinator->deleteItem(standupOn(*DayDate::make(2024, 3, 22)), PanelActions::DeleteSpan::future);
    run();
    EXPECT_EQ(standupsThisWeek(), 2u);

    coordinator->deleteItem(standupOn(thursday), PanelActions::DeleteSpan::thisOnly);
    run();
    EXPECT_EQ(standupsThisWeek(), 1u);
    EXPECT_EQ(application.toasts(),
              std::vector<std::string>(2, "toast checkmark.circle.fill Deleted \u201CStand-up\u201D"));
    ASSERT_TRUE(world.undo.canUndo());
    EXPECT_EQ(world.undo.undoActionName(), "Delete Event");
    ASSERT_TRUE(world.undo.undo());
    run();
    EXPECT_EQ(standupsThisWeek(), 2u);
}

// A reminder goes through the event service, whatever the span; its undo is
// named after it, and the confirmation goes under quick entry while the
// panel shows.
TEST_F(EditingCoordinatorTest, DeletingAReminderConfirmsInlineAndUndoesUnderItsName)
{
    application.panelShown = true;
    coordinator->deleteItem(milkReminder(), PanelActions::DeleteSpan::future);
    run();
    EXPECT_FALSE(world.store->reminderRecord(milkID).has_value());
    EXPECT_EQ(quickEntry->hint(),
              QuickEntryHint::confirmation({ComposerFeedback::Kind::deleted, "Buy milk", "Chores"}));
    EXPECT_TRUE(application.toasts().empty());
    ASSERT_EQ(world.undo.undoActionName(), "Delete Reminder");
    ASSERT_TRUE(world.undo.undo());
    run();
    EXPECT_EQ(world.store->incompleteReminders({"chores"}).size(), 1u);
}

// A reminder's undo that fails leaves the reminder deleted: its undo stays
// offered under its name, nothing is left to redo, and the failure is told
// in the service's words; the next undo brings it back.
TEST_F(EditingCoordinatorTest, AReminderDeleteWhoseUndoFailsKeepsItsUndo)
{
    coordinator->deleteItem(milkReminder(), std::nullopt);
    run();
    ASSERT_FALSE(world.store->reminderRecord(milkID).has_value());
    const EventServiceError full = EventServiceError::store("The disk is full.");
    world.store->setSaveError(full);
    ASSERT_TRUE(world.undo.undo());
    run();
    EXPECT_EQ(application.toasts().back(), "toast exclamationmark.circle.fill " + full.errorDescription());
    EXPECT_FALSE(world.undo.canRedo());
    ASSERT_TRUE(world.undo.canUndo());
    EXPECT_EQ(world.undo.undoActionName(), "Delete Reminder");

    world.store->setSaveError(std::nullopt);
    ASSERT_TRUE(world.undo.undo());
    run();
    EXPECT_EQ(world.store->incompleteReminders({"chores"}).size(), 1u);
    EXPECT_TRUE(world.undo.canRedo());
}

// Failed writes (also a reminder's completion from the panel) are logged and
// told in a toast, and leave nothing to undo; an event the composer cannot
// open is told in a toast only.
TEST_F(EditingCoordinatorTest, FailuresAreToldInAToast)
{
    Log::setEnabled(true);
    test::StderrCapture capture;
    DayItem gone = standupOn(thursday);
    gone.sourceIdentifier = "evt-none";
    coordinator->deleteItem(gone, std::nullopt);
    DayItem goneReminder = milkReminder();
    goneReminder.sourceIdentifier = "rem-none";
    coordinator->deleteItem(goneReminder, std::nullopt);
    run();
    coordinator->didFail("The calendar service did not answer.");
    // A reminder completed from the panel that failed.
    const EventServiceError completion = EventServiceError::itemNotFound("rem-none");
    EventPanelDataSource::Host& dataSourceHost = *coordinator;
    dataSourceHost.completionFailed(completion);
    const std::string log = capture.text();
    Log::setEnabled(false);

    const std::vector<std::string> toasts = application.toasts();
    ASSERT_EQ(toasts.size(), 4u);
    for (const std::string& toast : toasts)
        EXPECT_EQ(toast.rfind("toast exclamationmark.circle.fill ", 0), 0u) << toast;
    EXPECT_EQ(toasts[2], "toast exclamationmark.circle.fill The calendar service did not answer.");
    EXPECT_EQ(toasts[3], "toast exclamationmark.circle.fill " + completion.errorDescription());
    for (const std::size_t i : {0u, 1u, 3u}) {
        const std::string message = toasts[i].substr(std::string("toast exclamationmark.circle.fill ").size());
        EXPECT_NE(log.find("write failed: " + message + "\n"), std::string::npos) << log;
    }
    EXPECT_EQ(log.find("write failed: The calendar service"), std::string::npos) << log;
    EXPECT_FALSE(world.undo.canUndo());
    EXPECT_EQ(standupsThisWeek(), 3u);
}

// New items open the composer with a draft for their day: the panel's new
// event, and a reminder typed into quick entry (for its due day, else
// today); reminders are not edited here, events open by id.
TEST_F(EditingCoordinatorTest, NewItemsOpenTheComposerOnTheirDayAndRemindersAreNotEdited)
{
    coordinator->newEvent(thursday);
    ReminderDraft due;
    due.title = "Pay rent";
    due.dueDay = *DayDate::make(2024, 4, 1);
    coordinator->onOpenReminderForm(due);
    ReminderDraft undated;
    undated.title = "Call Ana";
    coordinator->onOpenReminderForm(undated);
    coordinator->editItem(milkReminder());
    const DayItem standup = standupOn(thursday);
    coordinator->editItem(standup);
    coordinator->respond(standup, DayItem::ParticipationStatus::accepted);

    EXPECT_EQ(application.calls,
              (std::vector<std::string>{"composer 2024-03-21", "composer 2024-04-01 reminder Pay rent",
                                        "composer 2024-03-20 reminder Call Ana",
                                        "toast checklist Reminders can be edited in your tasks app",
                                        "edit " + standup.id(), "open day 2024-03-21"}));
    ASSERT_EQ(application.composers.size(), 3u);
    EXPECT_EQ(application.composers[0].first.calendarIdentifier, "work");
    EXPECT_EQ(application.composers[0].first.end - application.composers[0].first.start, std::chrono::minutes(60));
}

// The panel's meetings and days reach the desktop through the application.
TEST_F(EditingCoordinatorTest, MeetingsAndDaysOpenThroughTheApplication)
{
    MeetingLink link;
    link.url = "https://meet.example.com/abc";
    PanelActions& actions = *coordinator;
    actions.openMeeting(link);
    actions.openDay(thursday);
    EXPECT_EQ(application.calls,
              (std::vector<std::string>{"open meeting https://meet.example.com/abc", "open day 2024-03-21"}));
}

// The composer opens beside a pinned panel and hides an unpinned one; its
// zone menu offers the panel's zones and its undo goes on the application's
// stack. Escape from the empty quick-entry field leads to the month grid.
TEST_F(EditingCoordinatorTest, TheComposerHidesAnUnpinnedPanelAndSharesTheZonesAndTheUndoStack)
{
    application.panelShown = true;
    coordinator->willOpen();
    EXPECT_FALSE(application.panelShown);
    application.panelShown = true;
    panel->togglePin();
    coordinator->willOpen();
    EXPECT_TRUE(application.panelShown);

    EXPECT_EQ(coordinator->extraTimeZoneIdentifiers(), (std::vector<std::string>{"Asia/Tokyo", "America/Chicago"}));
    EXPECT_EQ(coordinator->undoManager(), &world.undo);

    EXPECT_TRUE(quickEntry->escape());
    EXPECT_EQ(panel->focus(), PanelKeyMap::Focus::grid);

    // The form's ways out of an unusable calendar service are the application's.
    application.calls.clear();
    coordinator->tryServiceAgain();
    coordinator->openAccessSettings();
    EXPECT_EQ(application.calls, (std::vector<std::string>{"request", "access settings"}));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
