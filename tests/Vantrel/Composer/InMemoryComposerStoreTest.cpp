/*
 * Checks that an undo handle from the in-memory store removes its event while the store lives and
 * answers notFound once it is gone, with results read only after the manual executor has run.
 */
#include "support/InMemoryComposerStore.h"

#include "Platform/ManualExecutor.h"
#include "support/ComposerTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// Creates the event and gives back the handle that undoes the creation.
ComposerUndoHandle createdUndo(InMemoryComposerStore& store, ManualExecutor& main)
{
    std::optional<ComposerSaveResult> saved;
    store.create(composertest::timedDraft(), [&](ComposerResult<ComposerSaveResult> result) {
        // A failed assertion here leaves only the lambda, so saved stays empty and the check after
        // the run reports it too.
        ASSERT_TRUE(result.succeeded());
        saved = result.value();
    });
    // The callback writes to a local by reference, so it has to run before this function returns.
    main.runUntilIdle();
    EXPECT_TRUE(saved.has_value());
    return saved ? saved->undo : ComposerUndoHandle{};
}

TEST(InMemoryComposerStoreTest, AnUndoHandleWorksWhileTheStoreLivesAndAnswersNotFoundAfter)
{
    composertest::World world;
    ManualExecutor& main = world.main;
    // A reference, not a copy: a second shared_ptr here would keep the store alive past the reset
    // below.
    std::shared_ptr<InMemoryComposerStore>& store = world.store;
    const ComposerUndoHandle first = createdUndo(*store, main);
    const ComposerUndoHandle second = createdUndo(*store, main);
    ASSERT_TRUE(first.perform && second.perform);

    std::optional<ComposerResult<ComposerUndoHandle>> undone;
    first.perform([&](ComposerResult<ComposerUndoHandle> result) { undone = std::move(result); });
    main.runUntilIdle();
    ASSERT_TRUE(undone.has_value());
    EXPECT_TRUE(undone->succeeded());
    // Two events were created and one undone, which leaves one.
    EXPECT_EQ(store->events.size(), 1u);

    store.reset();
    std::optional<ComposerResult<ComposerUndoHandle>> late;
    second.perform([&](ComposerResult<ComposerUndoHandle> result) { late = std::move(result); });
    EXPECT_FALSE(late.has_value()); // answered on the main executor, as a live store does
    main.runUntilIdle();
    ASSERT_TRUE(late.has_value());
    ASSERT_FALSE(late->succeeded());
    EXPECT_EQ(late->error(), ComposerStoreError::notFound());
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
