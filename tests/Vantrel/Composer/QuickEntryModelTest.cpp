/*
 * Drives the one-line quick entry field with no window: a test types a line, presses Return,
 * Shift+Return or Escape, and checks the hint, the stored items and what the host was told. Text
 * goes in through setText and is parsed after a short delay; submit hands the result to the store,
 * whose answer arrives through the main queue. Tests do not wait in real time: they move the clock
 * with advance and let the store reply with runUntilIdle before looking at the outcome. The
 * fixture's world supplies the store, the undo history, the clock and the queue that model and
 * test share.
 */
#include "Vantrel/Composer/QuickEntryModel.h"

#include "Platform/CurrentCalendar.h"
#include "support/ComposerTestSupport.h"
#include "support/DefaultLocale.h"
#include "support/OtherCalendarLocales.h"
#include "support/RecordingQuickEntryHost.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using composertest::at;
using composertest::local;
using Kind = QuickEntryHint::Kind;

class QuickEntryModelTest : public ::testing::Test {
protected:
    // The world stands before the model because the model is built from its store and main queue.
    // Members are destroyed in reverse order, so the model goes while both still exist.
    composertest::World world;
    QuickEntryModel model{world.store,
                          composertest::calendar(),
                          QuickEntryScale::medium,
                          [this] { return world.defaults(); },
                          [this] { return &world.undo; },
                          world.main};
    testsupport::RecordingQuickEntryHost host;
    // Read through the lambda set in SetUp at the time of the call, so a test can change it
    // halfway without rebuilding the model.
    bool reduceMotion = false;

    void SetUp() override
    {
        // With the world's clock in place, "tomorrow" and "in 20 min" resolve against a known
        // moment and the expected dates can be written as literals.
        model.now = [this] { return world.now(); };
        model.reducesMotion = [this] { return reduceMotion; };
        model.setHost(&host);
    }

    // Stands for a user who focuses the field, enters the text at once and pauses. The 0.06 s is
    // the parse delay, so on return the hint already reflects the new text; a test that wants the
    // state before parsing calls setText itself.
    void type(const std::string& text)
    {
        model.setFocused(true);
        model.setText(text);
        world.main.advance(0.06);
    }
    // Lets the store answer.
    void settle() { world.main.runUntilIdle(); }
};

TEST_F(QuickEntryModelTest, StartsEmptyHiddenEnabledAndUnfocused)
{
    // The undo supplier returns null here and no host is set; construction has to get by without
    // either, and must leave no work on the queue.
    QuickEntryModel fresh(
        world.store, composertest::calendar(), QuickEntryScale::large, [this] { return world.defaults(); },
        [] { return nullptr; }, world.main);
    EXPECT_EQ(fresh.text(), "");
    EXPECT_EQ(fresh.hint(), QuickEntryHint::hidden());
    EXPECT_EQ(fresh.availability(), QuickEntryAvailability::enabled);
    EXPECT_FALSE(fresh.isFocused());
    EXPECT_FALSE(fresh.referenceDay().has_value());
    EXPECT_EQ(fresh.scale(), QuickEntryScale::large);
    EXPECT_EQ(world.main.pendingCount(), 0u);
}

TEST(QuickEntryScaleTest, FollowsThePanelSize)
{
    using Size = PanelMetrics::SizeClass;
    EXPECT_EQ(quickEntryScale(Size::small), QuickEntryScale::small);
    EXPECT_EQ(quickEntryScale(Size::medium), QuickEntryScale::medium);
    EXPECT_EQ(quickEntryScale(Size::large), QuickEntryScale::large);
    // The raw values have to agree too. The loop runs over the panel's own list, so a size class
    // added there is checked as well.
    for (const Size size : PanelMetrics::allSizeClasses)
        EXPECT_EQ(rawValue(quickEntryScale(size)), PanelMetrics::rawValue(size));
}

// A change of text restarts the delay. "L" at 0 s would be parsed at 0.06 s; the second setText at
// 0.03 s moves that to 0.09 s. The clock stands at 0.089 s when the tip is still expected, and the
// last millisecond brings the chips.
TEST_F(QuickEntryModelTest, FocusShowsTheTipAndABurstOfTypingParsesOnce)
{
    model.setFocused(true);
    EXPECT_EQ(model.hint().kind, Kind::tip);
    int changes = 0;
    const auto connection = model.observe([&] { ++changes; });
    model.setText("L");
    world.main.advance(0.03);
    model.setText("Lunch 1pm");
    world.main.advance(0.059);
    EXPECT_EQ(model.hint().kind, Kind::tip); // not parsed yet
    world.main.advance(0.001);
    ASSERT_EQ(model.hint().kind, Kind::chips);
    // The line gives no length, so the event gets one hour. U+202F is the narrow no-break space in
    // formatted times; an ordinary space would not match.
    EXPECT_EQ(model.hint().chips[1].text, "1\u202FPM to 2\u202FPM");
    // An equal text schedules nothing.
    model.setText("Lunch 1pm");
    EXPECT_EQ(world.main.pendingCount(), 0u);
}

// The system zone changes from London to Tokyo while the application runs:
// "Lunch tomorrow 1pm" is 13:00 tomorrow in Tokyo, in a draft naming Tokyo.
TEST_F(QuickEntryModelTest, FollowsTheSystemsTimeZoneChanges)
{
    SystemEventSource system;
    PlatformTimeZone zone = *PlatformTimeZone::named("Europe/London");
    const PlatformTimeZone tokyo = *PlatformTimeZone::named("Asia/Tokyo");
    // Like the application's calendar and defaults: the zone of the moment.
    CurrentCalendar current(composertest::calendar());
    // The calendar and the defaults below read `zone` by reference when they are called, so one
    // assignment moves both. The returned object is held to the end of the test and accounts for
    // the one subscriber counted there.
    const auto calendarFollows = current.follow(system, [&] { return zone; });
    // On the heap, so that the test can destroy the model before the event source and the queue.
    auto following = std::make_unique<QuickEntryModel>(
        world.store, current, QuickEntryScale::medium,
        [&] {
            EventDraft::Defaults d = world.defaults();
            d.timeZoneIdentifier = zone.identifier();
            return d;
        },
        [] { return nullptr; }, world.main);
    following->now = [this] { return world.now(); };
    following->followTimeZoneChanges(system);

    following->setFocused(true);
    following->setText("Lunch tomorrow 1pm");
    // Lets the line be parsed in London first, so that the zone change has an earlier result to
    // replace.
    world.main.advance(0.06);
    zone = tokyo;
    // The zone is assigned before this call because the followers read it in response; the other
    // way round they would pick up London again.
    system.notify(SystemEvent::timeZone);
    system.notify(SystemEvent::day); // other events change nothing here
    world.main.runUntilIdle();
    EXPECT_EQ(following->calendar().timeZoneId(), "Asia/Tokyo");
    ASSERT_EQ(following->hint().kind, Kind::chips);
    EXPECT_EQ(following->hint().chips[1].text, "1\u202FPM to 2\u202FPM");

    following->submit(false);
    settle();
    ASSERT_EQ(world.store->events.size(), 1u);
    const EventDraft& stored = world.store->events.begin()->second;
    EXPECT_EQ(stored.timeZoneIdentifier, "Asia/Tokyo");
    // 13:00 in Tokyo is 04:00 UTC. A draft left in London, which is at UTC+0 on that day, would
    // start nine hours later.
    EXPECT_EQ(stored.start, PlatformCalendar("en_US", tokyo, "gregorian").instant(2024, 3, 21, 13, 0));

    // A change reported after the model is gone reaches nothing.
    system.notify(SystemEvent::timeZone);
    // Destroyed between the notification and the run of the queue, so work queued by the change
    // would meet a model that is gone.
    following.reset();
    world.main.runUntilIdle();
    EXPECT_EQ(system.subscriberCount(), 1u) << "only the calendar's own follower";
}

// In Bangkok with Thai as the system's language (or another language whose
// region counts years in another calendar), "tomorrow 1pm" from the day
// selected in the panel is 13:00 on the next Gregorian day.
TEST_F(QuickEntryModelTest, SavesTheGregorianDayInALocaleWithAnotherCalendar)
{
    const PlatformTimeZone bangkok = *PlatformTimeZone::named("Asia/Bangkok");
    // Computed with an explicitly Gregorian calendar, so the expectation does not depend on the
    // locale under test. 13:00 in Bangkok is 06:00 UTC.
    const Instant expected = *PlatformCalendar::gregorian(bangkok).instant(2024, 3, 21, 13, 0);
    for (const std::string& locale : testsupport::localesWithAnotherCalendar()) {
        // Has to be in place before PlatformCalendar::current() below, which takes its calendar
        // from the default locale. Its scope is one pass of the loop, so the locales do not mix.
        testsupport::ScopedDefaultLocale guard(locale.c_str());
        // Emptied for each locale, so that a count of one and begin() refer to this pass.
        world.store->events.clear();
        // As the application makes its calendar, and the panel's selected day.
        const CurrentCalendar current(PlatformCalendar::current().withTimeZone(bangkok));
        QuickEntryModel entry(
            world.store, current, QuickEntryScale::medium,
            [&] {
                EventDraft::Defaults d = world.defaults();
                d.timeZoneIdentifier = bangkok.identifier();
                return d;
            },
            [] { return nullptr; }, world.main);
        entry.now = [this] { return world.now(); };
        entry.setHost(&host);
        // A plain day rather than an instant. The Thai calendar writes 2024 as 2567, so a step
        // that took the number 2024 for a Thai year would land in 1481.
        entry.setReferenceDay(DayDate::make(2024, 3, 20));
        entry.setFocused(true);
        entry.setText("Lunch with Vod tomorrow 1pm");
        world.main.advance(0.06);
        ASSERT_EQ(entry.hint().kind, Kind::chips) << locale;
        entry.submit(false);
        settle();
        ASSERT_EQ(world.store->events.size(), 1u) << locale;
        const EventDraft& stored = world.store->events.begin()->second;
        EXPECT_EQ(stored.start, expected) << locale << ": " << stored.start.time_since_epoch().count();
        EXPECT_EQ(stored.end, expected + std::chrono::hours(1)) << locale;
        ASSERT_FALSE(host.saves.empty()) << locale;
        // The host is shared by the passes and its saves are not cleared, hence back() for the
        // latest one.
        EXPECT_EQ(host.saves.back().day, DayDate::make(2024, 3, 21)) << locale;
    }
}

// The chips come in the order day, time, calendar, alert. isDefault tells what the line said from
// what was filled in: the first three are written in the line, while the alert is not and comes
// from the defaults.
TEST_F(QuickEntryModelTest, ChipsOfTheExampleLine)
{
    type("Lunch with Vod tomorrow 1pm 45m /Work");
    ASSERT_EQ(model.hint().kind, Kind::chips);
    const auto& chips = model.hint().chips;
    ASSERT_EQ(chips.size(), 4u);
    EXPECT_EQ(chips[0].text, "Thu, Mar 21");
    EXPECT_FALSE(chips[0].isDefault);
    // 45m counts from the start: 1:00 plus 45 minutes is 1:45.
    EXPECT_EQ(chips[1].text, "1\u202FPM to 1:45\u202FPM");
    EXPECT_FALSE(chips[1].isDefault);
    EXPECT_EQ(chips[2].text, "Work");
    EXPECT_FALSE(chips[2].isDefault);
    EXPECT_EQ(chips[3].text, "10 minutes before");
    EXPECT_TRUE(chips[3].isDefault);
    // The text form spells the day out in full and includes the alert, although that is a default.
    EXPECT_EQ(model.hint().text,
              "Recognised: Thursday, March 21, 1\u202FPM to 1:45\u202FPM, Work, alert 10 minutes before");
}

TEST_F(QuickEntryModelTest, ReturnSavesClearsConfirmsAndRegistersTheUndo)
{
    type("Lunch with Vod tomorrow 1pm 45m /Work");
    model.submit(false);
    // submit returns before the store has answered. isSaving covers that gap and is what makes a
    // second Return harmless; without it the same line would be stored twice.
    EXPECT_TRUE(model.isSaving());
    model.submit(false); // ignored while the write runs
    settle();
    ASSERT_EQ(world.store->events.size(), 1u);
    const EventDraft& stored = world.store->events.begin()->second;
    EXPECT_EQ(stored.title, "Lunch with Vod");
    EXPECT_EQ(local(stored.start), "2024-03-21 13:00");
    EXPECT_EQ(local(stored.end), "2024-03-21 13:45");
    EXPECT_EQ(stored.calendarIdentifier, "work");
    EXPECT_FALSE(model.isSaving());
    // The line is cleared after the store has answered. A failed write keeps it, as
    // AFailedWriteKeepsTheLineAndShowsTheMessage checks.
    EXPECT_EQ(model.text(), "");
    ASSERT_EQ(model.hint().kind, Kind::feedback);
    // The typed "/Work" shows up as the calendar's name in the toast, while the draft carries its
    // identifier, "work".
    EXPECT_EQ(model.hint().feedback.toastText(), "Added \u201CLunch with Vod\u201D to Work");
    ASSERT_EQ(host.saves.size(), 1u);
    EXPECT_EQ(host.saves[0].id, "event-1");
    EXPECT_EQ(host.saves[0].day, DayDate::make(2024, 3, 21));
    EXPECT_EQ(host.focusGrid, 1);
    EXPECT_EQ(world.undo.undoActionName(), "Add Event");

    // The field loses focus to the grid; 5 s later the row hides.
    model.setFocused(false);
    // Loss of focus would normally take the hint away, but the confirmation has to outlive it,
    // because saving itself sends the focus to the grid.
    EXPECT_EQ(model.hint().kind, Kind::feedback);
    world.main.advance(5.0);
    EXPECT_EQ(model.hint().kind, Kind::hidden);
}

// The undo button goes through the same undo history as the rest of the window, so the redo is
// found there and not in the model.
TEST_F(QuickEntryModelTest, UndoButtonUndoesAndRedoPutsItBack)
{
    type("Dentist friday 9am");
    model.submit(false);
    settle();
    model.undoLastChange();
    settle();
    EXPECT_TRUE(world.store->events.empty());
    // The tip and not a hidden row: the field is still focused since type().
    EXPECT_EQ(model.hint().kind, Kind::tip);
    ASSERT_TRUE(world.undo.canRedo());
    EXPECT_EQ(world.undo.redoActionName(), "Add Event");
    world.undo.redo();
    settle();
    EXPECT_EQ(world.store->events.size(), 1u);
    // Redo restores the item under its old identifier. A second "create" in the log would mean a
    // new event, which later undo steps could not match to the first.
    EXPECT_EQ(world.store->log, (std::vector<std::string>{"create event-1", "undo create event-1", "restore event-1"}));
}

// An undo that fails is not moved to the redo side. It stays available, and the store's message
// appears in the hint even though the undo was started from the history and not from the model.
TEST_F(QuickEntryModelTest, AFailedUndoShowsItsMessageAndKeepsTheUndo)
{
    type("Dentist friday 9am");
    model.submit(false);
    settle();
    world.store->events.clear(); // removed elsewhere
    model.setFocused(true);
    world.undo.undo();
    settle();
    EXPECT_EQ(model.hint(), QuickEntryHint::error("That event is no longer in the calendar."));
    EXPECT_TRUE(world.undo.canUndo());
    EXPECT_FALSE(world.undo.canRedo());
}

TEST_F(QuickEntryModelTest, TitleOnlyLineIsAnAllDayEventOnTheSelectedDay)
{
    // The selected day differs from the world's today, March 20, so the result shows which of the
    // two a line without a date uses.
    model.setReferenceDay(DayDate::make(2024, 3, 25));
    type("Pack for the trip");
    ASSERT_EQ(model.hint().kind, Kind::chips);
    // The line names nothing but a title, so day, calendar and alert are all filled in.
    for (const auto& chip : model.hint().chips)
        EXPECT_TRUE(chip.isDefault) << chip.text;
    model.submit(false);
    settle();
    const EventDraft& stored = world.store->events.at("event-1");
    EXPECT_TRUE(stored.isAllDay);
    EXPECT_EQ(local(stored.start), "2024-03-25 00:00");
    // The end of an all-day event is exclusive: one day runs from midnight on the 25th to midnight
    // on the 26th.
    EXPECT_EQ(local(stored.end), "2024-03-26 00:00");
    // An all-day event belongs to a day and not to a moment, so it carries no zone.
    EXPECT_FALSE(stored.timeZoneIdentifier.has_value());
    // Seconds from the start at midnight: 9 x 3600 = 32400, an alert at 9:00 on the day itself.
    EXPECT_EQ(stored.alertOffset, 32400.0);
}

// On another day, "3pm" falls on that day. When the selected day is today the line is read from
// the current time, because "in 20 min" counted from midnight would give 00:20 and not 10:45.
TEST_F(QuickEntryModelTest, ReferenceDayIsReadFromItsStartUnlessItIsToday)
{
    model.setReferenceDay(DayDate::make(2024, 3, 25));
    type("Call 3pm");
    model.submit(false);
    settle();
    EXPECT_EQ(local(world.store->events.at("event-1").start), "2024-03-25 15:00");
    model.setReferenceDay(DayDate::make(2024, 3, 20));
    type("Tea in 20 min");
    model.submit(false);
    settle();
    EXPECT_EQ(local(world.store->events.at("event-2").start), "2024-03-20 10:45");
}

// The hint alone would change nothing visible on a second Return, so the field also shakes. With
// reduced motion the hint has to do.
TEST_F(QuickEntryModelTest, ALineWithoutTitleShakesUnlessMotionIsReduced)
{
    type("tomorrow 3pm");
    model.submit(false);
    EXPECT_EQ(model.hint().kind, Kind::noTitle);
    std::vector<double> offsets;
    // Attached after the submit, so the change of hint is not recorded. Repeated offsets are
    // dropped, since the model may announce other changes during the shake.
    const auto connection = model.observe([&] {
        if (offsets.empty() || offsets.back() != model.shakeOffset())
            offsets.push_back(model.shakeOffset());
    });
    world.main.advance(0.2);
    // Four swings of two to either side, and a last step back to zero; ending elsewhere would
    // leave the field out of place.
    EXPECT_EQ(offsets, (std::vector<double>{-2, 2, -2, 2, 0}));
    EXPECT_TRUE(world.store->events.empty());

    reduceMotion = true;
    offsets.clear();
    model.submit(false);
    world.main.advance(0.2);
    // The observer is still connected and an empty list takes the first offset it sees, even zero.
    // Staying empty therefore means that nothing was announced.
    EXPECT_TRUE(offsets.empty());
}

TEST_F(QuickEntryModelTest, ReturnOnABlankLineDoesNothing)
{
    type("   ");
    // Compared as a whole: Return on blanks must not turn the hint into the message about the
    // title that "tomorrow 3pm" gets.
    const auto before = model.hint();
    model.submit(false);
    settle();
    EXPECT_EQ(model.hint(), before);
    EXPECT_TRUE(world.store->log.empty());
}

TEST_F(QuickEntryModelTest, ShiftReturnOpensTheFullFormWithTheDraft)
{
    type("Lunch tomorrow 1pm /chess");
    model.submit(true);
    // No settle() before this: the form opens within submit and the store is not asked. The line
    // stays in the field.
    ASSERT_EQ(host.fullForms.size(), 1u);
    EXPECT_EQ(host.fullForms[0].calendarIdentifier, "chess");
    EXPECT_EQ(model.text(), "Lunch tomorrow 1pm /chess");
    EXPECT_TRUE(world.store->log.empty());
}

TEST_F(QuickEntryModelTest, ReminderLinesSaveIntoTheList)
{
    type("remind me to call the bank tomorrow 9am");
    ASSERT_EQ(model.hint().kind, Kind::chips);
    // With access granted the chip names the list. The toast below uses the same name.
    EXPECT_EQ(model.hint().chips[0].text, "Reminder \u00B7 Chores");
    model.submit(false);
    settle();
    ASSERT_EQ(world.store->reminders.size(), 1u);
    const auto& reminder = world.store->reminders.at("reminder-event-1");
    // The words that mark a reminder, "remind me to", and the date are both cut from the title.
    EXPECT_EQ(reminder.title, "call the bank");
    EXPECT_EQ(reminder.dueDay, DayDate::make(2024, 3, 21));
    EXPECT_EQ(model.hint().feedback.toastText(), "Added \u201Ccall the bank\u201D to Chores");
    EXPECT_EQ(world.undo.undoActionName(), "Add Event");
}

// Access is checked in submit before a write starts, so message and beep are there without
// settle(). Write-only access counts as denied, while an undecided one gets a message that offers
// to ask.
TEST_F(QuickEntryModelTest, RemindersWithoutAccessExplainAndBeep)
{
    struct Row {
        ComposerReminderAccess access;
        const char* message;
    };
    for (const Row& row :
         {Row{ComposerReminderAccess::notDetermined, "Reminders need access. Shift+Return to allow it"},
          Row{ComposerReminderAccess::denied, "Reminders access is off. Shift+Return for how to turn it on"},
          Row{ComposerReminderAccess::writeOnly, "Reminders access is off. Shift+Return for how to turn it on"}}) {
        world.store->access = row.access;
        // Needed between the rows. The text is the same each time, and setting an equal text
        // schedules no parse, so the chips would not be computed for the new access.
        model.clear();
        type("todo: buy milk");
        ASSERT_EQ(model.hint().kind, Kind::chips);
        EXPECT_EQ(model.hint().chips[0].text, "Reminder \u00B7 access needed");
        const int before = host.beeps;
        model.submit(false);
        EXPECT_EQ(model.hint(), QuickEntryHint::error(row.message));
        EXPECT_EQ(host.beeps, before + 1);
        model.submit(true);
        EXPECT_EQ(host.reminderForms.back().title, "buy milk");
    }
    world.store->access = ComposerReminderAccess::granted;
    // Access alone is not enough: with no list to write to, the line is refused with a message of
    // its own.
    world.store->allReminderListGroups.clear();
    model.clear();
    type("todo: buy bread");
    model.submit(false);
    EXPECT_EQ(model.hint(), QuickEntryHint::error("None of your reminder lists can be edited here"));
    EXPECT_TRUE(world.store->reminders.empty());
}

TEST_F(QuickEntryModelTest, AFailedWriteKeepsTheLineAndShowsTheMessage)
{
    world.store->failNextWrite = ComposerStoreError::failed("The calendar is read-only.");
    type("Lunch 1pm");
    model.submit(false);
    settle();
    EXPECT_EQ(model.hint(), QuickEntryHint::error("The calendar is read-only."));
    EXPECT_EQ(model.text(), "Lunch 1pm");
    EXPECT_FALSE(model.isSaving());
    EXPECT_TRUE(host.saves.empty());
    // Nothing was stored, so there must be nothing to undo.
    EXPECT_FALSE(world.undo.canUndo());
    // The error stays while the line is edited; emptying it shows the tip.
    type("Lunch 2pm");
    EXPECT_EQ(model.hint().kind, Kind::error);
    // An empty line has nothing left to correct, which is why the error gives way here and not at
    // the edit before.
    type("");
    EXPECT_EQ(model.hint().kind, Kind::tip);
}

TEST_F(QuickEntryModelTest, ReturnAgainAfterATimeOutKeepsOneItem)
{
    // The first attempt ran out of time but was stored: Return again on the
    // same line is the same item; a changed line is a new one.
    const ComposerStoreError timedOut =
        ComposerStoreError::failed("The calendar service did not answer in time; the change may not be saved.");
    for (const char* line : {"Lunch 1pm", "remind me to buy milk"}) {
        SCOPED_TRACE(line);
        world.store->log.clear();
        // Unlike failNextWrite, this stores the item and then reports the failure, which is what a
        // late answer looks like to the model.
        world.store->failNextCreateAfterStoring = timedOut;
        type(line);
        model.submit(false);
        settle();
        EXPECT_EQ(model.hint(), QuickEntryHint::error(timedOut.description()));
        model.submit(false);
        settle();
        // The first attempt reported no save to the host, so the single entry belongs to the
        // second.
        ASSERT_EQ(host.saves.size(), 1u);
        ASSERT_EQ(world.store->log.size(), 2u);
        EXPECT_EQ(world.store->log[1], "create again " + host.saves[0].id);
        // One of the lines makes an event and the other a reminder; the sum covers both without a
        // branch.
        EXPECT_EQ(world.store->events.size() + world.store->reminders.size(), 1u);
        host.saves.clear();
        world.store->events.clear();
        world.store->reminders.clear();
    }

    world.store->log.clear();
    world.store->failNextCreateAfterStoring = timedOut;
    type("Lunch 1pm");
    model.submit(false);
    settle();
    type("Dinner 7pm");
    model.submit(false);
    settle();
    ASSERT_EQ(world.store->log.size(), 2u);
    // rfind from position 0 is a test for the prefix. "create again" would not match, so the
    // changed line must have asked for a new item.
    EXPECT_EQ(world.store->log[1].rfind("create event-", 0), 0u) << world.store->log[1];
    // Lunch, stored despite the reported time-out, and Dinner.
    EXPECT_EQ(world.store->events.size(), 2u);
}

TEST_F(QuickEntryModelTest, NoCalendarsFailsWithTheStoreMessage)
{
    world.store->groups.clear();
    type("Lunch 1pm");
    model.submit(false);
    settle();
    EXPECT_EQ(model.hint(), QuickEntryHint::error("None of your calendars can be edited here."));
}

TEST_F(QuickEntryModelTest, UnavailableFieldTakesNoReturn)
{
    type("Lunch 1pm");
    // The hint goes at once, and Return is refused although a complete line is still in the field.
    model.setAvailability(QuickEntryAvailability::noAccess);
    EXPECT_EQ(model.hint().kind, Kind::hidden);
    model.submit(false);
    settle();
    EXPECT_TRUE(world.store->log.empty());
}

// The result tells the caller whether the key was used. The first press clears the text and leaves
// the focus alone; the second finds an empty line and passes the focus on. With no host there is
// nobody to pass it to, and the answer is false.
TEST_F(QuickEntryModelTest, EscapeClearsThenHandsFocusToTheGrid)
{
    type("Lunch");
    EXPECT_TRUE(model.escape());
    EXPECT_EQ(model.text(), "");
    EXPECT_EQ(host.focusGrid, 0);
    EXPECT_TRUE(model.escape());
    EXPECT_EQ(host.focusGrid, 1);
    model.setHost(nullptr);
    EXPECT_FALSE(model.escape());
}

TEST_F(QuickEntryModelTest, TypingIntoTheFocusedFieldReplacesTheConfirmation)
{
    type("Lunch 1pm");
    model.submit(false);
    settle();
    ASSERT_EQ(model.hint().kind, Kind::feedback);
    // The confirmation's 5 s have not run out; new text in the focused field replaces it early.
    type("Tea 4pm");
    EXPECT_EQ(model.hint().kind, Kind::chips);
}

TEST_F(QuickEntryModelTest, TasksEndQuietlyWhenTheModelIsGone)
{
    auto other = std::make_unique<QuickEntryModel>(
        world.store, composertest::calendar(), QuickEntryScale::small, [this] { return world.defaults(); },
        [] { return nullptr; }, world.main);
    other->setFocused(true);
    other->setText("Lunch 1pm");
    // Called without waiting for the parse delay, so submit has to read the current text itself
    // and not rely on the last hint.
    other->submit(false);
    // The write has been handed over and still completes. What must not happen is that its answer,
    // or a timer, reaches the destroyed model; the 10 s below go past the 5 s a confirmation
    // stays.
    other.reset();
    settle();
    world.main.advance(10.0);
    EXPECT_EQ(world.store->events.size(), 1u);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
