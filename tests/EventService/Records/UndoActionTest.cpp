/*
 * Checks the undo step offered after a change: the sentence shown to the user, the names of its
 * kinds, and the revert function. Reverting reports through a completion callback, which receives
 * either the inverse action, so that the undo can itself be undone, or an error.
 */
#include "EventService/Records/UndoAction.h"

#include <gtest/gtest.h>

using vantrel::EventServiceError;
using vantrel::UndoAction;
using vantrel::UndoOutcome;

TEST(UndoActionTest, Feedback)
{
    EXPECT_EQ(UndoAction::makeFeedback("Added", "Lunch", std::string("Work")), "Added \u201CLunch\u201D to Work");
    EXPECT_EQ(UndoAction::makeFeedback("Added", "Lunch"), "Added \u201CLunch\u201D");
    // An empty calendar name counts as none, so no dangling \"to\" is left at the end.
    EXPECT_EQ(UndoAction::makeFeedback("Added", "Lunch", std::string()), "Added \u201CLunch\u201D");
    EXPECT_EQ(UndoAction::makeFeedback("Updated", "", std::string("Home")), "Updated \u201CUntitled\u201D to Home");
    EXPECT_EQ(UndoAction::makeFeedback("Deleted", ""), "Deleted \u201CUntitled\u201D");
    // Only a truly empty title becomes \"Untitled\"; one made of spaces is shown as it is.
    EXPECT_EQ(UndoAction::makeFeedback("Deleted", "  "), "Deleted \u201C  \u201D");
    // A title or calendar name from outside cannot reorder the toast's words.
    EXPECT_EQ(UndoAction::makeFeedback("Added", "\u202Egnp.exe", std::string("\u05D0")),
              "Added \u201C\uFFFDgnp.exe\u201D to \u200E\u2068\u05D0\u2069");
}

TEST(UndoActionTest, KindsAndActionNames)
{
    EXPECT_EQ(UndoAction::kindFromRawValue("completeReminder"), UndoAction::Kind::completeReminder);
    // Raw values match exactly: neither a capital first letter nor the spaced display name is
    // accepted.
    EXPECT_FALSE(UndoAction::kindFromRawValue("CompleteReminder").has_value());
    EXPECT_FALSE(UndoAction::kindFromRawValue("Complete Reminder").has_value());
    for (auto kind : UndoAction::allKinds)
        EXPECT_EQ(UndoAction::kindFromRawValue(UndoAction::rawValue(kind)), kind);
    EXPECT_EQ(UndoAction::actionName(UndoAction::Kind::addEvent), "Add Event");
    EXPECT_EQ(UndoAction::actionName(UndoAction::Kind::reopenReminder), "Reopen Reminder");
    EXPECT_EQ(UndoAction::actionName(UndoAction::Kind::editReminder), "Edit Reminder");
}

TEST(UndoActionTest, RevertHandsOverTheInverseOrTheError)
{
    UndoAction add{UndoAction::Kind::addEvent, "Added \u201Cx\u201D", {}};
    add.revert = [](UndoAction::Completion done) {
        UndoAction inverse{UndoAction::Kind::deleteEvent, "Deleted \u201Cx\u201D",
                           [](UndoAction::Completion again) { again(EventServiceError::stale()); }};
        done(std::move(inverse));
    };
    std::optional<UndoAction> redo;
    add.revert([&](UndoOutcome outcome) {
        // A failed assertion leaves only this callback, not the test, so redo would stay empty and
        // the check after the call stops the test.
        ASSERT_TRUE(outcome.succeeded());
        redo = outcome.inverse();
    });
    ASSERT_TRUE(redo.has_value());
    EXPECT_EQ(redo->kind, UndoAction::Kind::deleteEvent);
    // Starts as false so that a completion that is never called also fails the test.
    bool failed = false;
    redo->revert(
        [&](UndoOutcome outcome) { failed = !outcome.succeeded() && outcome.error() == EventServiceError::stale(); });
    EXPECT_TRUE(failed);
}
