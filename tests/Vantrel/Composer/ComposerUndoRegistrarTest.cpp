#include "Vantrel/Composer/ComposerUndoRegistrar.h"

#include "Platform/UndoManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// One event of a calendar store that answers each undo or redo only when the
// test lets it: the change happens at once, its answer (with the handle of
// the opposite step) waits in `answers`.
struct SlowStore {
    bool present = true;
    int writes = 0;
    std::vector<std::function<void()>> answers;

    // The handle that removes the event (after an add), or puts it back.
    ComposerUndoHandle handle(bool removes)
    {
        return ComposerUndoHandle{[this, removes](ComposerUndoHandle::Completion done) {
            present = !removes;
            ++writes;
            answers.push_back([this, removes, done] { done(handle(!removes)); });
        }};
    }

    // Gives the oldest held answer.
    void answer()
    {
        ASSERT_FALSE(answers.empty());
        auto next = std::move(answers.front());
        answers.erase(answers.begin());
        next();
    }
};

// A Redo pressed while the store has not answered the Undo yet waits for that
// answer and then puts the event back: it is neither lost nor run before the
// handle it needs exists.
TEST(ComposerUndoRegistrarTest, ARedoPressedBeforeTheStoreAnsweredTheUndoWaitsForItAndIsNotLost)
{
    SlowStore store;
    UndoManager manager;
    std::vector<std::optional<ComposerStoreError>> reports;
    ComposerUndoRegistrar::registerChange(store.handle(true), ComposerFeedback{ComposerFeedback::Kind::added, "Lunch"},
                                          manager, [&](const auto& error) { reports.push_back(error); });
    ASSERT_EQ(manager.undoActionName(), "Add Event");

    ASSERT_TRUE(manager.undo());
    EXPECT_FALSE(store.present) << "the undo starts at once";
    ASSERT_TRUE(manager.canRedo()) << "the redo is offered before the store answers";
    ASSERT_TRUE(manager.redo());
    EXPECT_FALSE(store.present) << "the redo waits for the undo's answer";
    EXPECT_EQ(store.writes, 1);
    EXPECT_TRUE(reports.empty());

    store.answer(); // the undo's answer: the redo it held runs now
    EXPECT_TRUE(store.present);
    EXPECT_EQ(store.writes, 2);
    store.answer(); // the redo's answer
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports, (std::vector<std::optional<ComposerStoreError>>{std::nullopt, std::nullopt}));

    // The chain goes on: the change can be undone again.
    ASSERT_TRUE(manager.canUndo());
    ASSERT_TRUE(manager.undo());
    store.answer();
    EXPECT_FALSE(store.present);
    EXPECT_EQ(store.writes, 3);
    EXPECT_TRUE(store.answers.empty());
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
