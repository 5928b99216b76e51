/*
 * Checks the composer's key lookup in both directions: each table row must be found through its
 * own key, selected keys must give the expected command or none, and three commands must show the
 * expected shortcut text.
 */
#include "Vantrel/Composer/ComposerKeys.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using Command = ComposerKeys::Command;

// Every row of the table is the command its key finds, and no key is in it twice.
TEST(ComposerKeysTest, EachKeyFindsItsOwnRow)
{
    const auto table = ComposerKeys::keyTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Looked up as outside a text area, since plain Return saves there but finds no command
        // inside one.
        EXPECT_EQ(ComposerKeys::commandFor(table[i].key, false), table[i].command) << i;
        // Starting at i + 1 compares each pair once and never a row with itself: three rows give
        // 0-1, 0-2 and 1-2.
        for (std::size_t j = i + 1; j < table.size(); ++j)
            EXPECT_NE(table[i].key, table[j].key) << i << " " << j;
    }
}

TEST(ComposerKeysTest, KeysAndTheirTexts)
{
    const struct {
        QKeyCombination key;
        bool inTextArea;
        std::optional<Command> command;
    } cases[] = {
        {QKeyCombination(Qt::NoModifier, Qt::Key_Return), false, Command::save},
        {QKeyCombination(Qt::NoModifier, Qt::Key_Return), true, std::nullopt},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Return), true, Command::save},
        {QKeyCombination(Qt::KeypadModifier, Qt::Key_Enter), false, Command::save},
        {QKeyCombination(Qt::ShiftModifier, Qt::Key_Escape), true, Command::cancel},
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Return), false, std::nullopt},
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Z), false, Command::redo},
        {QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_Backtab), false, Command::toggleKind},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Tab), false, std::nullopt},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_A), false, std::nullopt},
    };
    // A failure prints key and modifiers as one integer: Ctrl+A is 0x04000041, shown as 67108929.
    for (const auto& c : cases)
        EXPECT_EQ(ComposerKeys::commandFor(c.key, c.inTextArea), c.command) << c.key.toCombined();

    EXPECT_EQ(ComposerKeys::shownKey(Command::undo), QString("Ctrl+Z"));
    EXPECT_EQ(ComposerKeys::shownKey(Command::redo), QString("Ctrl+Shift+Z"));
    // Return and keypad Enter also save, yet the text shown must be Ctrl+S.
    EXPECT_EQ(ComposerKeys::shownKey(Command::save), QString("Ctrl+S"));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
