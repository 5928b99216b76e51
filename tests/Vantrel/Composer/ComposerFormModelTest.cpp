/*
 * Drives the composer's form model the way its window would and checks what it shows, stores and
 * reports. A test builds a form with make, or stores an event and opens it with edit, then changes
 * the draft and asks for a save, delete or cancel. Writes are answered on the world's main queue,
 * so a test lets them finish with settle, or advances that queue's clock, before it reads the
 * recorded outcomes, the store's log and the undo name. The last tests change the system's time
 * zone under an open form, before or after the form is told.
 */
#include "Vantrel/Composer/ComposerFormModel.h"

#include "support/ComposerTestSupport.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using composertest::at;
using composertest::local;
using Model = ComposerFormModel;

class ComposerFormModelTest : public ::testing::Test {
protected:
    // Holds the store, the undo stack, the clock and the main queue. All the forms of a test share
    // it, so what one form writes is visible to the next and stays until the test clears it.
    composertest::World world;
    // Collects from all the forms of a test in the order they report, which is why tests with
    // several forms read the last entry or clear the list first.
    std::vector<Model::Outcome> outcomes;
    int beeps = 0;
    // The owner the models report to: it records.
    struct Reports final : Model::Host {
        ComposerFormModelTest& test;
        explicit Reports(ComposerFormModelTest& t) : test(t) {}
        void onOutcome(const Model&, Model::Outcome outcome) override { test.outcomes.push_back(std::move(outcome)); }
        void beep() override { ++test.beeps; }
    };
    // The fixture owns the host itself, so a form whose window has let go of it in mid-write still
    // has something to report to.
    std::shared_ptr<Reports> reports = std::make_shared<Reports>(*this);

    static EventDraft timed(const char* start = "2024-03-20 10:00", const char* end = "2024-03-20 11:00")
    {
        return composertest::timedDraft(start, end);
    }

    std::shared_ptr<Model> make(const EventDraft& draft, Model::Mode mode = Model::Mode::newItem(),
                                Model::Kind kind = Model::Kind::event,
                                std::optional<ReminderDraft> reminder = std::nullopt,
                                CurrentCalendar calendar = composertest::calendar())
    {
        auto model = std::make_shared<Model>(
            mode, draft, world.store, std::move(calendar), world.defaults(),
            std::vector<std::string>{"Asia/Tokyo", "Europe/London"}, [this] { return &world.undo; }, reminder, kind,
            world.main);
        // The clock and the current zone are replaced so that results do not depend on the
        // computer running the tests. The zone stays London even when a test passes a calendar in
        // another zone.
        model->now = [this] { return world.now(); };
        model->currentTimeZoneIdentifier = [] { return std::string("Europe/London"); };
        model->setHost(reports);
        return model;
    }

    // Stores an event and opens it for editing.
    std::shared_ptr<Model> edit(EventDraft draft, CurrentCalendar calendar = composertest::calendar())
    {
        const std::string id = "event-" + std::to_string(world.store->nextIdentifier++);
        // Put straight into the store's map, not through a write, so the log stays empty and a
        // test can check that nothing was written.
        world.store->events[id] = draft;
        // The mode carries whether the stored event repeats; that is what later makes a save or
        // delete ask for a span instead of going ahead.
        return make(draft, Model::Mode::edit(id, draft.recurrence.has_value()), Model::Kind::event, std::nullopt,
                    std::move(calendar));
    }

    // Runs the queued answers of the store. Before this a saving form is still busy and has
    // reported nothing, and an undo has not reached the store either.
    void settle() { world.main.runUntilIdle(); }
};

TEST_F(ComposerFormModelTest, NewFormSetUp)
{
    auto model = make(timed());
    EXPECT_EQ(model->windowTitle(), "New event");
    EXPECT_EQ(model->kind(), Model::Kind::event);
    EXPECT_FALSE(model->isDirty());
    // No reminder was passed in, so the form makes one from the event: its day is the day of the
    // start, but the 10:00 start is not taken over as a due time.
    EXPECT_EQ(model->reminder().dueDay, DayDate::make(2024, 3, 20));
    EXPECT_FALSE(model->reminder().dueTime.has_value());
    EXPECT_EQ(model->reminder().listIdentifier, "chores");
    EXPECT_TRUE(model->issues().empty());
    EXPECT_EQ(model->pending(), Model::Pending::none);

    auto reminderForm = make(timed(), Model::Mode::newItem(), Model::Kind::reminder);
    EXPECT_EQ(reminderForm->windowTitle(), "New reminder");
}

TEST_F(ComposerFormModelTest, EditFormIsAnEventAndTakesTheDefaultCalendarForAnUnknownOne)
{
    EventDraft d = timed();
    // A calendar the form cannot offer. It is swapped for the default "home" while the form opens,
    // and the swap counts as part of the opening state, so the form is still clean.
    d.calendarIdentifier = "read-only";
    world.store->events["x"] = d;
    // The reminder kind asked for here is overruled: a form in edit mode is an event form.
    auto model = make(d, Model::Mode::edit("x", false), Model::Kind::reminder);
    EXPECT_EQ(model->windowTitle(), "Edit event");
    EXPECT_EQ(model->kind(), Model::Kind::event);
    EXPECT_EQ(model->draft().calendarIdentifier, "home");
    EXPECT_FALSE(model->isDirty());
    // Saving a clean form still writes, which is how the swapped calendar gets into the store.
    model->save();
    settle();
    EXPECT_EQ(world.store->events["x"].calendarIdentifier, "home");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].type, Model::Outcome::Type::saved);
    EXPECT_EQ(outcomes[0].id, "x");
    EXPECT_EQ(outcomes[0].feedback.kind, ComposerFeedback::Kind::updated);
    EXPECT_EQ(world.undo.undoActionName(), "Edit Event");
}

TEST_F(ComposerFormModelTest, URLSpacesDoNotDirtyButANewlineDoes)
{
    EventDraft d = timed();
    d.url = "https://example.com/";
    auto model = make(d);
    model->setURLText("  https://example.com/\t");
    EXPECT_FALSE(model->isDirty());
    // Spaces outside ASCII, written here as UTF-8 bytes, count for nothing at either end, like the
    // blanks and the tab above. A line break does count, as the next check shows.
    model->setURLText("\xC2\xA0https://example.com/\xE2\x80\x83");
    EXPECT_FALSE(model->isDirty());
    model->setURLText("https://example.com/\n");
    EXPECT_TRUE(model->isDirty());
}

TEST_F(ComposerFormModelTest, StepperMinutesBecomeFiveMinuteSteps)
{
    struct Row {
        const char* from;
        const char* to;
        const char* expected;
    };
    // A change of exactly one minute is taken as a press of the stepper and stretched to five in
    // the same direction: 10:03 to 10:04 becomes 10:08, and 10:00 to 09:59 becomes 09:55. A change
    // of two minutes, 10:05 to 10:07, is taken as typed and left alone.
    for (const Row& row : {Row{"2024-03-20 10:05", "2024-03-20 10:06", "2024-03-20 10:10"},
                           Row{"2024-03-20 10:03", "2024-03-20 10:04", "2024-03-20 10:08"},
                           Row{"2024-03-20 10:05", "2024-03-20 10:07", "2024-03-20 10:07"},
                           Row{"2024-03-20 10:00", "2024-03-20 09:59", "2024-03-20 09:55"}}) {
        auto model = make(timed(row.from, "2024-03-20 11:30"));
        const double duration = model->draft().duration();
        model->setStart(at(row.to));
        EXPECT_EQ(local(model->draft().start), row.expected) << row.from << " -> " << row.to;
        // Moving the start takes the end along. In the first row the event lasts 85 minutes, 10:05
        // to 11:30, and still does after the start has gone to 10:10.
        EXPECT_EQ(model->draft().duration(), duration);
    }
}

TEST_F(ComposerFormModelTest, AStepFromAFiveMinuteMarkLandsOnTheNearestFiveMinutes)
{
    const struct {
        int toMinute;
        const char* expected;
    } cases[] = {{6, "2024-03-20 10:10"}, {4, "2024-03-20 10:00"}};
    for (const auto& c : cases) {
        auto model = make(timed("2024-03-20 10:05", "2024-03-20 11:30"));
        EventDraft withSeconds = model->draft();
        // The draft is moved directly and handed over whole, so the 40 seconds get in without
        // going through the stepper rule of setStart.
        withSeconds.moveStart(*composertest::calendar().instant(2024, 3, 20, 10, 5, 40));
        model->setDraft(withSeconds);
        // One minute on from 10:05:40 is 10:06:40. The step makes that 10:10:40, which is then
        // rounded to 10:10:00; one minute back ends at 10:00:00 in the same way.
        model->setStart(*composertest::calendar().instant(2024, 3, 20, 10, c.toMinute, 40));
        EXPECT_EQ(model->draft().start, at(c.expected)) << c.expected << ": the seconds are rounded away";
    }
}

TEST_F(ComposerFormModelTest, AnEndBeforeTheStartBecomesFiveMinutesLater)
{
    auto model = make(timed());
    // 08:00 lies before the 10:00 start, so the end is not taken as given but put five minutes
    // after the start, at 10:05.
    model->setEnd(at("2024-03-20 08:00"));
    EXPECT_EQ(local(model->draft().end), "2024-03-20 10:05");
}

TEST_F(ComposerFormModelTest, AllDayRoundTripRestoresTimesAndAlerts)
{
    auto model = make(timed());
    model->setAllDay(true);
    EXPECT_TRUE(model->draft().isAllDay);
    // The alert changes its meaning with the switch: -600 is ten minutes before a timed start,
    // 32400 is 09:00 on the day. The list of choices changes with it, and switching back brings
    // -600 and the old times again.
    EXPECT_EQ(model->draft().alertOffset, 32400.0);
    EXPECT_EQ(model->alertOptions().size(), EventDraft::allDayAlertOffsets.size());
    model->setAllDay(false);
    EXPECT_EQ(local(model->draft().start), "2024-03-20 10:00");
    EXPECT_EQ(local(model->draft().end), "2024-03-20 11:00");
    EXPECT_EQ(model->draft().alertOffset, -600.0);

    // An event without an alert must not gain the all-day default just because all-day was
    // switched on.
    EventDraft silent = timed();
    silent.alertOffset.reset();
    auto quiet = make(silent);
    quiet->setAllDay(true);
    EXPECT_FALSE(quiet->draft().alertOffset.has_value());
}

TEST_F(ComposerFormModelTest, TimeZoneOptionsAndSearch)
{
    EventDraft d = timed();
    d.timeZoneIdentifier = "America/New_York";
    auto model = make(d);
    const auto options = model->timeZoneOptions();
    // Three and not four: London is both the current zone and one of the recent ones but is listed
    // once. The current zone comes first, and the event's own zone is added last because it is in
    // neither place.
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(options[0].id, "Europe/London");
    EXPECT_EQ(options[1].label, "Tokyo (UTC+9)");
    // The offset is that of the event's date. New York is at UTC-4 on 20 March, after its clocks
    // went forward, and at UTC-5 for the January event further down.
    EXPECT_EQ(options[2].label, "New York (UTC-4)");
}

// The repeat rows and the zone search edit the form's draft and redraw the form.
TEST_F(ComposerFormModelTest, ItsRepeatAndZoneSearchPartsEditTheFormsDraft)
{
    auto model = make(timed());
    int redraws = 0;
    const auto connection = model->observe([&redraws] { ++redraws; });
    model->repeat().setPreset(EventDraft::RecurrencePreset::weekly);
    // One change gives one redraw. The counts here are exact, so a part that notified twice, or
    // not at all, would fail.
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(model->repeat().preset(), EventDraft::RecurrencePreset::weekly);
    model->repeat().setPreset(EventDraft::RecurrencePreset::custom); // the same rule, the rows open
    EXPECT_EQ(redraws, 2);
    EXPECT_TRUE(model->repeat().showsCustomRows());
    EXPECT_TRUE(model->isDirty());

    model->zoneSearch().setShowing(true);
    model->zoneSearch().setQuery("tokyo");
    // Opening the search and typing the query redraw once each, which takes the count from 2 to 4.
    EXPECT_EQ(redraws, 4);
    model->zoneSearch().choose(model->zoneSearch().results().front().id);
    EXPECT_EQ(model->timeZoneIdentifier(), "Asia/Tokyo");
    EXPECT_FALSE(model->zoneSearch().isShowing());

    // Cancel closes an open search before it asks about the changes.
    model->zoneSearch().setShowing(true);
    EXPECT_FALSE(model->cancel());
    EXPECT_FALSE(model->zoneSearch().isShowing());
    EXPECT_FALSE(model->confirmingDiscard());
}

// An event at 11:00 in New York, opened on a computer in London: the times
// beside "New York (UTC-5)" are New York's, and saving keeps the zone and the
// moment.
TEST_F(ComposerFormModelTest, TheTimesBesideAZoneAreThatZonesTimes)
{
    EventDraft d = timed("2024-01-10 16:00", "2024-01-10 16:30"); // 11:00-11:30 in New York
    d.timeZoneIdentifier = "America/New_York";
    auto model = edit(d);
    // Formats a moment in the calendar the form gives its time pickers. The hour is not padded, so
    // one in the morning reads "1:00".
    const auto shownWith = [&](const Model& m, Instant t) {
        const auto c = m.timeZoneCalendar().components(t);
        return std::to_string(c->hour) + ":" + (c->minute < 10 ? "0" : "") + std::to_string(c->minute);
    };
    EXPECT_EQ(model->timeZoneCalendar().timeZoneId(), "America/New_York");
    EXPECT_EQ(shownWith(*model, model->draft().start), "11:00");
    EXPECT_EQ(shownWith(*model, model->draft().end), "11:30");
    const auto options = model->timeZoneOptions();
    const auto shown = std::find_if(options.begin(), options.end(),
                                    [&](const auto& o) { return o.id == model->timeZoneIdentifier(); });
    ASSERT_NE(shown, options.end());
    EXPECT_EQ(shown->label, "New York (UTC-5)");

    // Another zone chosen: the pickers follow it; the moment stays.
    model->setTimeZoneIdentifier("Asia/Tokyo");
    // 16:00 UTC is 01:00 on the next day in Tokyo. Only the reading changes; choosing a zone does
    // not move the event.
    EXPECT_EQ(shownWith(*model, model->draft().start), "1:00");
    model->setTimeZoneIdentifier("America/New_York");

    // A later start typed in the pickers is a New York time.
    model->setStart(*model->timeZoneCalendar().instant(2024, 1, 10, 12, 0));
    EXPECT_EQ(local(model->draft().start), "2024-01-10 17:00");
    model->save();
    settle();
    ASSERT_EQ(outcomes.size(), 1u);
    const EventDraft& saved = world.store->events.begin()->second;
    EXPECT_EQ(saved.timeZoneIdentifier, "America/New_York");
    EXPECT_EQ(local(saved.start), "2024-01-10 17:00");
    EXPECT_EQ(local(saved.end), "2024-01-10 17:30");

    // Without a zone of its own, an event shows the current zone's times.
    EventDraft floating = timed();
    // With no zone in the draft, the form falls back to the current one, London in this fixture.
    floating.timeZoneIdentifier.reset();
    EXPECT_EQ(make(floating)->timeZoneCalendar().timeZoneId(), "Europe/London");
}

TEST_F(ComposerFormModelTest, AnEventStoredUnderAnOlderZoneNameKeepsIt)
{
    // An event stored under the older name opens with it, as before.
    EventDraft stored = timed();
    stored.timeZoneIdentifier = "Asia/Calcutta";
    auto opened = edit(stored);
    EXPECT_EQ(opened->timeZoneIdentifier(), "Asia/Calcutta");
    // The older identifier is neither replaced by the newer one nor dropped from the choices. It
    // stands last, where a zone that is not current or recent is added, so the picker has an entry
    // for the form's value.
    EXPECT_EQ(opened->timeZoneOptions().back(), (Model::TimeZoneOption{"Asia/Calcutta", "Calcutta (UTC+5:30)"}));
}

TEST_F(ComposerFormModelTest, AlertKeysAndOptions)
{
    EXPECT_EQ(Model::alertKey(std::nullopt), "none");
    EXPECT_EQ(Model::alertKey(0.0), "0");
    EXPECT_EQ(Model::alertKey(-600.0), "-600");
    EventDraft d = timed();
    // An offset outside the standard list gets its own entry, so that the picker can show what the
    // event really has. It is placed by size among the others, which makes the list one longer
    // than the standard one.
    d.alertOffset = -1200; // 20 minutes, not a standard choice
    auto model = make(d);
    auto options = model->alertOptions();
    ASSERT_EQ(options.size(), EventDraft::timedAlertOffsets.size() + 1);
    EXPECT_EQ(options[5], -1200.0); // after -900, before -1800
    model->setAlertKey("-300");
    EXPECT_EQ(model->draft().alertOffset, -300.0);
    // A key that is not a number clears the alert, just as "none" would; the -300 set before does
    // not stay.
    model->setAlertKey("soon");
    EXPECT_FALSE(model->draft().alertOffset.has_value());
}

TEST_F(ComposerFormModelTest, RepeatingEditAsksForTheSpanUnlessTheCalendarChanged)
{
    EventDraft d = timed();
    d.recurrence = EventDraft::rule(EventDraft::RecurrencePreset::weekly, RecurrenceRule::End::never());
    auto model = edit(d);
    model->setDraft([&] {
        EventDraft e = model->draft();
        e.title = "Weekly";
        return e;
    }());
    // For a repeating event this first call writes nothing. It opens the span question, and
    // performSave with the chosen span does the write. While the question is open the form cannot
    // be saved again, and cancel answers the question rather than closing the form.
    model->save();
    EXPECT_EQ(model->pending(), Model::Pending::saveSpan);
    EXPECT_FALSE(model->canSave());
    EXPECT_FALSE(model->cancel()); // closes only the question
    EXPECT_EQ(model->pending(), Model::Pending::none);
    model->save();
    model->performSave(ComposerSpan::thisEvent);
    settle();
    EXPECT_EQ(world.store->log.back(), "update event-1 thisEvent");

    auto moved = edit(d);
    // Moving a repeating event to another calendar leaves no span to choose: save goes straight to
    // the store and covers the future events.
    moved->setCalendarIdentifier("chess");
    moved->save();
    settle();
    EXPECT_EQ(world.store->log.back(), "update event-2 futureEvents");
}

TEST_F(ComposerFormModelTest, AChangeToLaterOccurrencesSavedAgainSendsTheSameIdentity)
{
    // The new series such a change splits off is stored under it: a save
    // again after a failure (one that timed out may have been stored) is
    // that series again.
    EventDraft d = timed();
    d.recurrence = EventDraft::rule(EventDraft::RecurrencePreset::weekly, RecurrenceRule::End::never());
    auto model = edit(d);
    world.store->failNextWrite =
        ComposerStoreError::failed("The calendar service did not answer in time; the change may not be saved.");
    model->save();
    model->performSave(ComposerSpan::futureEvents);
    settle();
    EXPECT_TRUE(model->errorMessage());
    // The failed attempt leaves the form open with its message, and the second attempt goes
    // through the span question again like the first.
    model->save();
    model->performSave(ComposerSpan::futureEvents);
    settle();
    EXPECT_EQ(world.store->log.back(), "update event-1 futureEvents");
    // The store notes the identity of an attempt even when it fails, hence two entries. They must
    // be equal, since a fresh identity on the second attempt would split off a second series.
    ASSERT_EQ(world.store->updateIdentities.size(), 2u);
    EXPECT_TRUE(world.store->updateIdentities[0]);
    EXPECT_EQ(world.store->updateIdentities[1], world.store->updateIdentities[0]);
}

TEST_F(ComposerFormModelTest, DeleteSingleAndRepeating)
{
    auto single = edit(timed());
    // A single event is deleted at once, without a question; the repeating one below waits for
    // performDelete.
    single->requestDelete();
    settle();
    EXPECT_EQ(world.store->log.back(), "delete event-1 thisEvent");
    ASSERT_EQ(outcomes.back().type, Model::Outcome::Type::deleted);
    EXPECT_EQ(outcomes.back().feedback.toastText(), "Deleted \u201CStandup\u201D");
    EXPECT_EQ(world.undo.undoActionName(), "Delete Event");
    // The undo is itself a write that the store answers later, so it needs its own settle. The
    // event comes back under its old identifier.
    world.undo.undo();
    settle();
    EXPECT_EQ(world.store->events.count("event-1"), 1u);

    EventDraft d = timed();
    d.recurrence = EventDraft::rule(EventDraft::RecurrencePreset::daily, RecurrenceRule::End::never());
    auto repeating = edit(d);
    repeating->requestDelete();
    EXPECT_EQ(repeating->pending(), Model::Pending::deleteSpan);
    repeating->performDelete(ComposerSpan::futureEvents);
    settle();
    EXPECT_EQ(world.store->log.back(), "delete event-2 futureEvents");
}

TEST_F(ComposerFormModelTest, CancelClosesCleanFormsAndAsksForDirtyOnes)
{
    auto model = make(timed());
    // cancel returns true when the form may close and reports the cancellation to the host. It
    // returns false when something has to be answered first, and then reports nothing.
    EXPECT_TRUE(model->cancel());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].type, Model::Outcome::Type::cancelled);
    outcomes.clear();
    model->setDraft([&] {
        EventDraft e = model->draft();
        e.title = "Changed";
        return e;
    }());
    EXPECT_FALSE(model->cancel());
    EXPECT_TRUE(model->confirmingDiscard());
    EXPECT_TRUE(outcomes.empty());
}

TEST_F(ComposerFormModelTest, ValidationMessagesAfterASaveAttempt)
{
    EventDraft d = timed();
    d.title = "";
    auto model = make(d);
    // A new form does not complain about its empty title until the user tries to save; from then
    // on the message shows as an error.
    EXPECT_FALSE(model->validationMessage().has_value());
    model->save();
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(model->validationMessage(), "Give it a title");
    EXPECT_TRUE(model->validationIsError());
    EXPECT_TRUE(world.store->log.empty());

    auto badURL = make(timed());
    // A well-formed URI is not enough, the address must be one of the web. The draft is refused
    // before the store is asked, so the log stays empty.
    badURL->setURLText("javascript:alert(1)");
    badURL->save();
    EXPECT_EQ(badURL->validationMessage(), "The URL is not a web address");
    EXPECT_TRUE(world.store->log.empty());
}

TEST_F(ComposerFormModelTest, ASpanSaveOfAnInvalidDraftBeepsAndSaysWhy)
{
    EventDraft d = timed();
    d.recurrence = EventDraft::rule(EventDraft::RecurrencePreset::weekly, RecurrenceRule::End::never());
    auto model = edit(d);
    model->save();
    ASSERT_EQ(model->pending(), Model::Pending::saveSpan);
    // The title is emptied while the span question is open.
    EventDraft changed = model->draft();
    changed.title = "  ";
    model->setDraft(changed);
    // The draft was valid when save asked for the span but can change before the answer, so
    // performSave has to check it again. It refuses before the form turns busy; otherwise the form
    // would wait for a write that was never sent.
    model->performSave(ComposerSpan::thisEvent);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(model->validationMessage(), "Give it a title");
    EXPECT_FALSE(model->isBusy());
    EXPECT_TRUE(world.store->log.empty());
}

TEST_F(ComposerFormModelTest, StoreFailureKeepsTheFormOpen)
{
    auto model = edit(timed());
    world.store->failNextWrite = ComposerStoreError::notFound();
    model->save();
    // Busy begins with the call itself, not when the queue runs, so a second press of Save in
    // between finds the form busy.
    EXPECT_TRUE(model->isBusy());
    settle();
    EXPECT_FALSE(model->isBusy());
    EXPECT_EQ(model->validationMessage(), "That event is no longer in the calendar.");
    // No outcome means that the host is not told to close the window, and the user can still read
    // the message and try again.
    EXPECT_TRUE(outcomes.empty());
}

// A save or delete that takes longer than a moment says so in the form's
// message line (not as an error) until it ends; what it then says is its
// outcome.
TEST_F(ComposerFormModelTest, ASlowSaveOrDeleteSaysSoPastAMoment)
{
    struct Case {
        const char* name;
        bool deletes;
        bool fails;
        // What the message line says once the delay is reached, while the store still has not
        // answered.
        std::optional<std::string> notice;
        // What it says after the answer: nothing when the write worked, the store's error when it
        // failed.
        std::optional<std::string> after;
    };
    const Case cases[] = {
        {"save", false, false, "Saving\u2026", std::nullopt},
        {"failed save", false, true, "Saving\u2026", "That event is no longer in the calendar."},
        {"delete", true, false, "Deleting\u2026", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = edit(timed());
        // Longer than the form's busy delay, so the notice is due well before the answer arrives.
        world.store->answerDelay = 25;
        if (c.fails)
            world.store->failNextWrite = ComposerStoreError::notFound();
        if (c.deletes)
            model->requestDelete();
        else
            model->save();
        ASSERT_TRUE(model->isBusy());
        // Stops a thousandth short of the delay, where the line must still be empty; the next step
        // reaches the delay exactly. This pins the limit from both sides.
        world.main.advance(Model::busyNoticeDelay - 0.001);
        EXPECT_EQ(model->validationMessage(), std::nullopt) << "not before a moment has passed";
        world.main.advance(0.001);
        EXPECT_EQ(model->busyNotice(), c.notice);
        EXPECT_EQ(model->validationMessage(), c.notice);
        EXPECT_FALSE(model->validationIsError());
        world.main.advance(25.0);
        EXPECT_FALSE(model->isBusy());
        EXPECT_EQ(model->busyNotice(), std::nullopt);
        EXPECT_EQ(model->validationMessage(), c.after);
        // The world is shared by the cases, so the delay is taken back here rather than carried
        // into later writes.
        world.store->answerDelay = 0;
    }
}

TEST_F(ComposerFormModelTest, ASaveRetriedAfterATimeOutKeepsOneItem)
{
    // The store ran out of time but the first attempt was stored after all:
    // the second Save, with the title changed meanwhile, is the same item.
    const ComposerStoreError timedOut =
        ComposerStoreError::failed("The calendar service did not answer in time; the change may not be saved.");
    for (const Model::Kind kind : {Model::Kind::event, Model::Kind::reminder}) {
        SCOPED_TRACE(rawValue(kind));
        // The checks below read the log by position, so each kind has to start with an empty one.
        world.store->log.clear();
        auto model = make(timed(), Model::Mode::newItem(), kind);
        if (kind == Model::Kind::reminder) {
            ReminderDraft r = model->reminder();
            r.title = "Standup";
            model->setReminder(r);
        }
        // The store keeps the item and then answers with an error, which looks to the form the
        // same as a write that never happened.
        world.store->failNextCreateAfterStoring = timedOut;
        model->save();
        settle();
        EXPECT_EQ(model->errorMessage(), timedOut.description());
        EXPECT_TRUE(model->canSave());
        if (kind == Model::Kind::event) {
            EventDraft d = model->draft();
            d.title = "Standup (moved)";
            model->setDraft(d);
        } else {
            ReminderDraft r = model->reminder();
            r.title = "Standup (moved)";
            model->setReminder(r);
        }
        model->save();
        settle();
        ASSERT_FALSE(outcomes.empty());
        EXPECT_EQ(outcomes.back().type, Model::Outcome::Type::saved);
        ASSERT_EQ(world.store->log.size(), 2u);
        const std::string id = world.store->log[0].substr(std::string("create ").size());
        // "create again" is what the store logs when a create arrives with an identity it already
        // knows. The item takes the new title under its first identifier, and the map still holds
        // one entry.
        EXPECT_EQ(world.store->log[1], "create again " + id);
        EXPECT_EQ(outcomes.back().id, id);
        if (kind == Model::Kind::event) {
            ASSERT_EQ(world.store->events.size(), 1u);
            EXPECT_EQ(world.store->events.at(id).title, "Standup (moved)");
        } else {
            ASSERT_EQ(world.store->reminders.size(), 1u);
            EXPECT_EQ(world.store->reminders.at(id).title, "Standup (moved)");
        }
        // Emptied so that the count of one holds for the next kind, and for the separate form
        // after the loop.
        world.store->events.clear();
        world.store->reminders.clear();
    }
    // Another composer's item is another item.
    auto other = make(timed());
    other->save();
    settle();
    EXPECT_EQ(world.store->events.size(), 1u);
    // rfind with position 0 tests for a prefix. "create event-" and not "create again" shows that
    // a new form brings an identity of its own.
    EXPECT_EQ(world.store->log.back().rfind("create event-", 0), 0u) << world.store->log.back();
}

TEST_F(ComposerFormModelTest, KindSwitchCarriesTheItemAcross)
{
    auto model = make(timed());
    model->setKind(Model::Kind::reminder);
    EXPECT_EQ(model->windowTitle(), "New reminder");
    EXPECT_EQ(model->reminder().title, "Standup");
    EXPECT_EQ(model->reminder().dueDay, DayDate::make(2024, 3, 20));
    EXPECT_FALSE(model->reminder().dueTime.has_value()); // times untouched: the reminder's own
    // The day is changed on the reminder side to see it carried back. The reminder has no time, so
    // the event starts at 00:00 on the 25th instead of its former 10:00, and its length of one
    // hour is kept.
    model->setReminderDayDate(at("2024-03-25 12:00"));
    model->toggleKind();
    EXPECT_EQ(model->kind(), Model::Kind::event);
    EXPECT_EQ(local(model->draft().start), "2024-03-25 00:00");
    EXPECT_EQ(model->draft().duration(), 3600.0);
}

TEST_F(ComposerFormModelTest, ReminderTimeDefaults)
{
    // Half an hour before midnight, on the day the reminder is due. The next full hour would fall
    // on the 21st, so the time is held at 23:00 to stay on the due day.
    world.start = at("2024-03-20 23:30");
    auto model = make(timed(), Model::Mode::newItem(), Model::Kind::reminder);
    model->setReminderHasTime(true);
    EXPECT_EQ(model->reminder().dueTime, (ReminderDraft::TimeOfDay{23, 0}));
    model->setReminderHasTime(false);
    // The 22nd is not today, so the clock does not matter and the time starts at 9:00. It was
    // switched off first, so that switching it on has to pick a time afresh.
    model->setReminderDayDate(at("2024-03-22 12:00"));
    model->setReminderHasTime(true);
    EXPECT_EQ(model->reminder().dueTime, (ReminderDraft::TimeOfDay{9, 0}));
}

TEST_F(ComposerFormModelTest, ReminderSaveAndAccess)
{
    world.store->access = ComposerReminderAccess::notDetermined;
    auto model = make(timed(), Model::Mode::newItem(), Model::Kind::reminder);
    model->setReminder([&] {
        ReminderDraft r = model->reminder();
        r.title = "Call the bank";
        return r;
    }());
    // The title is there, but without access to reminders the form cannot save. Asking is also
    // answered through the queue, and until then the form shows the request as running.
    EXPECT_FALSE(model->canSave());
    model->requestReminderAccess();
    EXPECT_TRUE(model->isRequestingReminderAccess());
    settle();
    EXPECT_FALSE(model->isRequestingReminderAccess());
    EXPECT_TRUE(model->canSave());
    model->save();
    settle();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].id, "reminder-event-1");
    EXPECT_EQ(outcomes[0].day, DayDate::make(2024, 3, 20));
    EXPECT_EQ(outcomes[0].feedback.toastText(), "Added \u201CCall the bank\u201D to Chores");
    EXPECT_EQ(world.undo.undoActionName(), "Add Event");
}

TEST_F(ComposerFormModelTest, AWriteFinishesItsBookkeepingAfterTheWindowLetGo)
{
    auto model = make(timed());
    model->save();
    // Lets go of the test's reference while the write is still queued. The answer must still
    // report the outcome and register the undo, so neither may depend on the window holding the
    // form.
    model.reset();
    settle();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].type, Model::Outcome::Type::saved);
    EXPECT_EQ(world.undo.undoActionName(), "Add Event");
}

// The user's calendar in another zone.
PlatformCalendar in(std::string_view zone)
{
    // Changes the zone and keeps the other settings of the test calendar. The name has to be a
    // known zone, because the result of the lookup is dereferenced unchecked.
    return composertest::calendar().withTimeZone(*PlatformTimeZone::named(zone));
}

// An all-day event on the days from `first` to `last` as `calendar` holds them.
EventDraft allDay(DayDate first, DayDate last, const PlatformCalendar& calendar)
{
    EventDraft d;
    d.title = "Holiday";
    d.calendarIdentifier = "work";
    d.isAllDay = true;
    // The days are stored as instants, from the start of the first to the end of the last in this
    // calendar. Read in another zone the same instants fall on other days, which is what the zone
    // tests rest on.
    d.start = first.startOfDay(calendar);
    d.end = last.endOfDay(calendar);
    d.alertOffset = 32400;
    return d;
}

// One move of the system's zone under an open event; both days are included, so equal ones make a
// one-day event.
struct ZoneChange {
    const char* from;
    const char* to;
    DayDate first;
    DayDate last;
};

// An open form on an all-day event keeps its days when the system's zone
// changes: it shows them, and saves them, as the same days of the new zone,
// whether the save comes after the form heard of the change or before. The
// form stays clean; an edit made before the change survives it.
TEST_F(ComposerFormModelTest, AnOpenAllDayEventKeepsItsDaysWhenTheZoneChanges)
{
    // Read unchanged, the instants of 5 March in New York run from 06:00 on the 5th to nearly
    // 06:00 on the 6th in Berlin, two days instead of one. Going west, midnight in Berlin is 18:00
    // of the day before in New York. Both directions are needed, as one moves the last day and the
    // other the first.
    const ZoneChange changes[] = {
        {"America/New_York", "Europe/Berlin", *DayDate::make(2024, 3, 5), *DayDate::make(2024, 3, 5)},
        {"Europe/Berlin", "America/New_York", *DayDate::make(2024, 3, 5), *DayDate::make(2024, 3, 5)},
        {"Europe/Berlin", "Asia/Tokyo", *DayDate::make(2024, 3, 4), *DayDate::make(2024, 3, 6)},
        // Across the clock changes of New York (10 March) and Berlin (31 March).
        {"America/New_York", "Europe/Berlin", *DayDate::make(2024, 3, 9), *DayDate::make(2024, 3, 11)},
        {"Europe/Berlin", "America/New_York", *DayDate::make(2024, 3, 30), *DayDate::make(2024, 4, 1)},
    };
    for (const ZoneChange& change : changes) {
        for (const bool told : {true, false}) {
            SCOPED_TRACE(std::string(change.from) + " to " + change.to + " " + change.first.description() +
                         (told ? ", told" : ", saved first"));
            // The form gets its own copy of this handle, but copies share their zone: setting it
            // below is seen by the form without anything being passed to it.
            CurrentCalendar current(in(change.from));
            auto model = edit(allDay(change.first, change.last, in(change.from)), current);
            const std::string id = *model->mode().editID;
            int notes = 0;
            const Connection counting = model->observe([&] { ++notes; });

            current.setTimeZone(*PlatformTimeZone::named(change.to));
            const PlatformCalendar now = current.calendar();
            if (told) {
                model->followCurrentCalendar();
                // One notification for the whole change. Following again with the zone already
                // taken over must not notify, or observers would redraw for nothing.
                EXPECT_EQ(notes, 1);
                EXPECT_EQ(model->calendar().timeZoneId(), change.to);
                EXPECT_EQ(model->draft().startDay(now), change.first);
                EXPECT_EQ(model->draft().lastDay(now), change.last);
                EXPECT_EQ(DayDate::containing(model->startDayDate(), now), change.first);
                // The state the form compares with has to move to the new zone together with the
                // draft; if only one moved, the form would look edited.
                EXPECT_FALSE(model->isDirty());
                EXPECT_TRUE(model->issues().empty());
                model->followCurrentCalendar(); // nothing more to follow
                EXPECT_EQ(notes, 1);
            }
            // When the form was not told, this draft still holds the old zone's instants and goes
            // back in with just the title changed. The save has to notice the new zone and move
            // the days before it writes.
            EventDraft renamed = model->draft();
            renamed.title = "Holiday at home";
            model->setDraft(renamed);
            model->save();
            settle();
            const EventDraft& saved = world.store->events[id];
            EXPECT_EQ(saved.title, "Holiday at home");
            EXPECT_EQ(saved.start, change.first.startOfDay(now));
            EXPECT_EQ(saved.end, change.last.endOfDay(now));
            ASSERT_FALSE(outcomes.empty());
            EXPECT_EQ(outcomes.back().day, change.first);
        }
    }

    // A clean form closes at Cancel after the change; an edited one asks.
    CurrentCalendar current(in("America/New_York"));
    const DayDate fifth = *DayDate::make(2024, 3, 5);
    auto clean = edit(allDay(fifth, fifth, in("America/New_York")), current);
    auto edited = edit(allDay(fifth, fifth, in("America/New_York")), current);
    // Noon of the day is used as the picker's instant. This edit lengthens the event to the 7th in
    // New York, and after the change it must still be the 7th, now in Tokyo.
    edited->setLastDay(DayDate::make(2024, 3, 7)->noon(in("America/New_York")));
    current.setTimeZone(*PlatformTimeZone::named("Asia/Tokyo"));
    clean->followCurrentCalendar();
    edited->followCurrentCalendar();
    EXPECT_TRUE(edited->isDirty());
    EXPECT_EQ(edited->draft().lastDay(in("Asia/Tokyo")), DayDate::make(2024, 3, 7));
    EXPECT_FALSE(edited->cancel());
    EXPECT_TRUE(edited->confirmingDiscard());
    // The loop above has left its saves in the list, and the check below expects the one
    // cancellation.
    outcomes.clear();
    EXPECT_TRUE(clean->cancel());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].type, Model::Outcome::Type::cancelled);
}

// A timed event keeps its instants and its own zone, and shows the same
// times beside that zone; the day it is reported on is its day in the new
// zone, as everything else now counts days. A new event's times, when
// all-day is switched off after the change, are the new zone's.
TEST_F(ComposerFormModelTest, AnOpenTimedEventKeepsItsInstantsAndZoneWhenTheZoneChanges)
{
    const PlatformCalendar newYork = in("America/New_York");
    CurrentCalendar current(newYork);
    EventDraft evening = composertest::timedDraft();
    // 20:00 on the 5th in New York is 02:00 on the 6th in Berlin, so a change of zone puts this
    // event on another day without moving it.
    evening.start = *newYork.instant(2024, 3, 5, 20, 0, 0);
    evening.end = *newYork.instant(2024, 3, 5, 21, 0, 0);
    evening.timeZoneIdentifier = "America/New_York";
    auto model = edit(evening, current);
    const std::string id = *model->mode().editID;

    current.setTimeZone(*PlatformTimeZone::named("Europe/Berlin"));
    model->followCurrentCalendar();
    EXPECT_EQ(model->draft().start, evening.start);
    EXPECT_EQ(model->draft().end, evening.end);
    EXPECT_EQ(model->timeZoneIdentifier(), "America/New_York");
    EXPECT_EQ(model->timeZoneCalendar().components(model->draft().start)->hour, 20);
    // Unlike the all-day case, nothing in the draft has to be converted, and the save writes back
    // the same instants.
    EXPECT_FALSE(model->isDirty());
    model->save();
    settle();
    EXPECT_EQ(world.store->events[id].start, evening.start);
    EXPECT_EQ(world.store->events[id].end, evening.end);
    EXPECT_EQ(world.store->events[id].timeZoneIdentifier, "America/New_York");
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].day, DayDate::make(2024, 3, 6)); // 02:00 in Berlin

    CurrentCalendar later(newYork);
    const DayDate fifth = *DayDate::make(2024, 3, 5);
    // The defaults of the moment it opened: New York's zone.
    auto fresh =
        std::make_shared<Model>(Model::Mode::newItem(), allDay(fifth, fifth, newYork), world.store, later,
                                EventDraft::Defaults(60, -600.0, 32400.0, "home", "America/New_York"),
                                std::vector<std::string>{}, nullptr, std::nullopt, Model::Kind::event, world.main);
    later.setTimeZone(*PlatformTimeZone::named("Europe/Berlin"));
    fresh->followCurrentCalendar();
    // The event opened as all-day, so there are no earlier times to restore. The start becomes
    // 09:00 on the 5th by Berlin's clock, and the zone is Berlin too, although the defaults passed
    // in above still name New York.
    fresh->setAllDay(false);
    EXPECT_EQ(fresh->timeZoneIdentifier(), "Europe/Berlin");
    EXPECT_EQ(fresh->draft().start, *in("Europe/Berlin").instant(2024, 3, 5, 9, 0, 0));
}

// The reminder's day and time, and the repeat end day, read and set in the
// new zone show the same days; "today" is the new zone's.
TEST_F(ComposerFormModelTest, TheReminderAndRepeatEndFollowTheZoneChange)
{
    const PlatformCalendar newYork = in("America/New_York");
    const PlatformCalendar tokyo = in("Asia/Tokyo");
    const DayDate fifth = *DayDate::make(2024, 3, 5);
    const DayDate sixth = *DayDate::make(2024, 3, 6);

    // 23:30 on the 5th in New York is 13:30 on the 6th in Tokyo.
    CurrentCalendar current(newYork);
    // Due on the 6th without a time, which is tomorrow in New York but already today in Tokyo at
    // the moment set below.
    ReminderDraft due{"Call the bank", "chores", sixth, std::nullopt, std::nullopt};
    auto reminder = make(allDay(sixth, sixth, newYork), Model::Mode::newItem(), Model::Kind::reminder, due, current);
    reminder->now = [&] { return *newYork.instant(2024, 3, 5, 23, 30, 0); };
    current.setTimeZone(tokyo.timeZone());
    reminder->followCurrentCalendar();
    EXPECT_EQ(DayDate::containing(reminder->reminderDayDate(), tokyo), sixth);
    // With New York's calendar the 6th would not be today, and the time would start at 9:00.
    // Getting 14:00 shows that both the day and the clock are read in Tokyo.
    reminder->setReminderHasTime(true); // today in Tokyo: the next full hour
    EXPECT_EQ(reminder->reminder().dueTime, (ReminderDraft::TimeOfDay{14, 0}));
    EXPECT_EQ(reminder->reminderTimeDate(), *tokyo.instant(2024, 3, 6, 14, 0, 0));
    reminder->setReminderTimeDate(*tokyo.instant(2024, 3, 6, 16, 45, 0));
    // Only the day is taken from this instant. Its noon must not replace the 16:45 set just
    // before.
    reminder->setReminderDayDate(DayDate::make(2024, 3, 8)->noon(tokyo));
    EXPECT_EQ(reminder->reminder().dueDay, DayDate::make(2024, 3, 8));
    EXPECT_EQ(reminder->reminder().dueTime, (ReminderDraft::TimeOfDay{16, 45}));

    CurrentCalendar again(newYork);
    EventDraft weekly = allDay(fifth, fifth, newYork);
    weekly.recurrence =
        EventDraft::rule(EventDraft::RecurrencePreset::weekly, RecurrenceRule::End::until(*DayDate::make(2024, 3, 26)));
    auto repeating = edit(weekly, again);
    again.setTimeZone(tokyo.timeZone());
    repeating->followCurrentCalendar();
    // The end day is handed out as an instant for a date picker, so it has to be made and read in
    // the same zone. Read in Tokyo it must still be the 26th.
    EXPECT_EQ(DayDate::containing(repeating->repeat().untilDate(), tokyo), DayDate::make(2024, 3, 26));
    // Noon on the 28th in Tokyo is 23:00 on the 27th in New York, so a rule that still read it in
    // the old zone would end a day early.
    repeating->repeat().setUntil(DayDate::make(2024, 3, 28)->noon(tokyo));
    EXPECT_EQ(repeating->draft().recurrence->end.untilDay(), DayDate::make(2024, 3, 28));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
