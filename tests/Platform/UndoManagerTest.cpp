/*
 * Checks the undo and redo stacks through steps that register their own opposite while they run,
 * as real edits do. A step registered during an undo lands on the redo stack, and one registered
 * during a redo goes back to the undo stack. The log records the order in which steps were
 * performed.
 */
#include "Platform/UndoManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantrel;

namespace {
namespace VANTREL_TEST_FILE {

// Registers a step that, when performed, logs its label and registers the
// opposite step under the same name.
void registerToggle(UndoManager& manager, std::vector<std::string>& log, std::string label, std::string name)
{
    // The manager and log are captured by reference and must be alive when the step runs; label
    // and name are copies.
    manager.registerUndo([&manager, &log, label, name] {
        log.push_back(label);
        registerToggle(manager, log, label == "undo" ? "redo" : "undo", name);
    });
    // Comes after registerUndo() because the name applies to the step just registered, including a
    // redo step made during an undo.
    manager.setActionName(name);
}

TEST(UndoManagerTest, UndoRedoUndoChainsThroughRegistrationsMadeWhilePerforming)
{
    UndoManager manager;
    std::vector<std::string> log;
    registerToggle(manager, log, "undo", "Add Event");
    EXPECT_EQ(manager.undoActionName(), "Add Event");
    EXPECT_FALSE(manager.canRedo());

    ASSERT_TRUE(manager.undo());
    EXPECT_FALSE(manager.canUndo());
    EXPECT_EQ(manager.redoActionName(), "Add Event");
    ASSERT_TRUE(manager.redo());
    EXPECT_EQ(manager.undoActionName(), "Add Event");
    EXPECT_FALSE(manager.canRedo());
    ASSERT_TRUE(manager.undo());
    EXPECT_EQ(log, (std::vector<std::string>{"undo", "redo", "undo"}));
    EXPECT_FALSE(manager.isUndoing());
}

TEST(UndoManagerTest, NewRegistrationClearsRedoButRedoingKeepsIt)
{
    UndoManager manager;
    std::vector<std::string> log;
    registerToggle(manager, log, "undo", "First");
    registerToggle(manager, log, "undo", "Second");
    manager.undo();
    manager.undo();
    EXPECT_EQ(manager.redoCount(), 2u);
    // Second was undone first and First last, so this redoes First and leaves Second.
    manager.redo(); // re-registers an undo step while redoing: the other redo stays
    EXPECT_EQ(manager.redoCount(), 1u);
    EXPECT_EQ(manager.undoCount(), 1u);
    // Registered outside undo and redo, so it discards the remaining redo of Second.
    registerToggle(manager, log, "undo", "Third");
    EXPECT_FALSE(manager.canRedo());
    EXPECT_EQ(manager.undoActionName(), "Third");
}

TEST(UndoManagerTest, EmptyStacksAndRemoveAll)
{
    UndoManager manager;
    EXPECT_FALSE(manager.undo());
    EXPECT_FALSE(manager.redo());
    EXPECT_EQ(manager.undoActionName(), "");
    // With no step to name, this must simply do nothing.
    manager.setActionName("ignored");
    manager.registerUndo([] {});
    manager.removeAllActions();
    EXPECT_FALSE(manager.canUndo());
}

} // namespace VANTREL_TEST_FILE
} // namespace
