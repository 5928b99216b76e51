/*
 * Checks the repeat rows of the event form against a plain host that holds the draft. The model
 * writes the chosen preset, interval, weekdays and end into the recurrence of the host's draft and
 * reads them back from there, so a test can look at either side. What is not part of the rule,
 * such as whether the custom rows are open, is the model's own state, and the host counts both
 * kinds of change.
 */
#include "Vantrel/Composer/RepeatEditModel.h"

#include "support/ComposerTestSupport.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using composertest::PlainDraftHost;
using composertest::timedDraft;
using EndChoice = RepeatEditModel::EndChoice;

class RepeatEditModelTest : public ::testing::Test {
protected:
    // Declared before the model, which is constructed with a reference to it and works on its
    // draft.
    PlainDraftHost host{timedDraft()}; // a Wednesday
    RepeatEditModel repeat{host};
};

TEST_F(RepeatEditModelTest, CustomRepeatRows)
{
    repeat.setPreset(EventDraft::RecurrencePreset::custom);
    EXPECT_TRUE(repeat.showsCustomRows());
    // A daily rule has no weekdays. Changing to weekly fills in the weekday of the event's start,
    // so the rule does not begin empty.
    repeat.setCustomFrequency(RecurrenceRule::Frequency::daily);
    EXPECT_TRUE(repeat.customWeekdays().empty());
    repeat.setCustomFrequency(RecurrenceRule::Frequency::weekly);
    EXPECT_EQ(repeat.customWeekdays(), (std::set<Weekday>{Weekday::wednesday}));
    repeat.toggleWeekday(Weekday::wednesday); // the last one stays
    EXPECT_EQ(repeat.customWeekdays(), (std::set<Weekday>{Weekday::wednesday}));
    repeat.toggleWeekday(Weekday::monday);
    // Monday is in front although it was added after Wednesday: the rule keeps its days in the
    // order of the week.
    EXPECT_EQ(host.draft().recurrence->daysOfTheWeek.front().weekday, Weekday::monday);
    repeat.setCustomInterval(45);
    // Intervals are limited to 30, so 45 is cut down and not refused.
    EXPECT_EQ(repeat.customInterval(), 30);
    repeat.setPreset(EventDraft::RecurrencePreset::never);
    EXPECT_FALSE(repeat.showsCustomRows());
}

// Custom on a rule that is a preset changes no rule; the rows open all the same.
TEST_F(RepeatEditModelTest, CustomOnAPresetRuleOpensTheRowsAndSaysSo)
{
    repeat.setPreset(EventDraft::RecurrencePreset::weekly);
    EXPECT_FALSE(repeat.showsCustomRows());
    const int draftChanges = host.draftChanges;
    repeat.setPreset(EventDraft::RecurrencePreset::custom);
    EXPECT_TRUE(repeat.customExpanded());
    EXPECT_TRUE(repeat.showsCustomRows());
    // Opening the rows announces exactly one change, of whichever kind. The baseline holds draft
    // changes alone, so the sum also requires that choosing weekly announced no state change.
    EXPECT_EQ(host.draftChanges + host.stateChanges, draftChanges + 1);
    EXPECT_EQ(repeat.preset(), EventDraft::RecurrencePreset::weekly);

    // Without a rule the custom rows change nothing.
    repeat.setPreset(EventDraft::RecurrencePreset::never);
    // A copy of the whole draft, so that a change to another field would show as well.
    const EventDraft before = host.draft();
    repeat.setCustomInterval(3);
    repeat.toggleWeekday(Weekday::friday);
    repeat.setEndChoice(EndChoice::after);
    EXPECT_EQ(host.draft(), before);
    EXPECT_EQ(repeat.endChoice(), EndChoice::never);
}

// A rule the store holds in a form the rows cannot show (every minute, a
// million times) reads as Custom without rows, and no row changes it; only
// another preset replaces it.
TEST_F(RepeatEditModelTest, ARuleTheRowsCannotShowIsKeptUntilAnotherPresetReplacesIt)
{
    EventDraft d = host.draft();
    d.recurrence = RecurrenceRule{.end = RecurrenceRule::End::count(1000000),
                                  .unread = RecurrenceRule::Unread{.storedTexts = {"FREQ=MINUTELY;COUNT=1000000"},
                                                                   .period = RecurrenceRule::Unread::Period::minute}};
    host.setDraft(d);
    EXPECT_EQ(repeat.preset(), EventDraft::RecurrencePreset::custom);
    EXPECT_FALSE(repeat.showsCustomRows());
    EXPECT_FALSE(repeat.showsEndRows());

    // Each setter of the rows is called once. The values differ from those in the rule, so a
    // setter that wrote through would show in the comparison with `d`.
    repeat.setPreset(EventDraft::RecurrencePreset::custom);
    repeat.setCustomFrequency(RecurrenceRule::Frequency::weekly);
    repeat.setCustomInterval(3);
    repeat.toggleWeekday(Weekday::friday);
    repeat.setEndChoice(EndChoice::never);
    repeat.setCount(5);
    repeat.setUntil(host.draft().end);
    EXPECT_EQ(host.draft(), d);
    EXPECT_FALSE(repeat.showsCustomRows());

    repeat.setPreset(EventDraft::RecurrencePreset::daily);
    ASSERT_TRUE(host.draft().recurrence);
    // The preset builds a new rule. If the unread part were carried over, the rows would stay
    // closed.
    EXPECT_FALSE(host.draft().recurrence->unread);
    EXPECT_TRUE(repeat.showsEndRows());
}

TEST_F(RepeatEditModelTest, RepeatEndChoices)
{
    repeat.setPreset(EventDraft::RecurrencePreset::monthly);
    repeat.setEndChoice(EndChoice::onDate);
    // The default end of a monthly rule is a year after the start, here March 20, 2024.
    EXPECT_EQ(host.draft().recurrence->end.untilDay(), DayDate::make(2025, 3, 20));
    repeat.setEndChoice(EndChoice::after);
    EXPECT_EQ(repeat.count(), 10);
    repeat.setCount(250);
    // The count starts at 10 and is limited to 99.
    EXPECT_EQ(repeat.count(), 99);
    repeat.setEndChoice(EndChoice::never);
    EXPECT_EQ(repeat.endChoice(), EndChoice::never);
    EXPECT_EQ(rawValue(EndChoice::onDate), "onDate");

    PlainDraftHost leap{timedDraft("2024-02-29 10:00", "2024-02-29 11:00")};
    RepeatEditModel yearly{leap};
    yearly.setPreset(EventDraft::RecurrencePreset::yearly);
    // A yearly rule gets ten years. February 29 does not exist in 2034, so the day moves back to
    // the 28th and not on to March 1.
    EXPECT_EQ(yearly.defaultUntilDay(), DayDate::make(2034, 2, 28));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
