/*
 * Checks how a script string becomes a list of key units and how that list is replayed into the
 * focused widget. The parser tests look only at the returned units, while the replay test drives a
 * ManualExecutor step by step, so the script moves on only as the test advances it.
 */
#include "Vantrel/Integration/DebugTyping.h"

#include "Platform/ManualExecutor.h"

#include <QApplication>
#include <QLineEdit>

#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

using Unit = DebugTyping::Unit;

TEST(DebugTypingTest, TextAndReturn)
{
    // The C++ literal holds a backslash and an n, so the parser meets an escape: nine characters
    // plus one Return make ten units, with the space at index 5.
    const auto units = DebugTyping::parse("Lunch 1pm\\n");
    ASSERT_EQ(units.size(), 10u);
    EXPECT_EQ(units[5].text, " ");
    EXPECT_EQ(units[9].key, Qt::Key_Return);
    EXPECT_EQ(DebugTyping::parse("\\t\\e\\x\\").size(), 4u);
}

TEST(DebugTypingTest, TokensMapModifiersToThisDesktop)
{
    EXPECT_EQ(DebugTyping::parse("<CMD-Z>"), DebugTyping::parse("<cmd-z>"));
    const auto z = DebugTyping::parse("<cmd-shift-z>");
    ASSERT_EQ(z.size(), 1u);
    EXPECT_EQ(z[0].modifiers, Qt::ControlModifier | Qt::ShiftModifier);
    // Script cmd has become Control, so ctrl maps to Meta and the two stay distinct.
    EXPECT_EQ(DebugTyping::parse("<ctrl-tab>")[0].modifiers, Qt::MetaModifier);
    EXPECT_EQ(DebugTyping::parse("<opt-left>")[0].key, Qt::Key_Left);
    EXPECT_EQ(DebugTyping::parse("<cmd-1>")[0].text, "1");
    EXPECT_TRUE(DebugTyping::parse("<command-z><><cmd->").empty());
    EXPECT_EQ(DebugTyping::parse("<pause><pause>")[1].type, Unit::Type::pause);
}

TEST(DebugTypingTest, UnclosedAndEscapedAnglesAreTyped)
{
    const auto units = DebugTyping::parse("a<b");
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[1].text, "<");
    // The backslash yields no unit of its own, and the seven characters from < to > are typed one
    // by one.
    EXPECT_EQ(DebugTyping::parse("\\<cmd-z>").size(), 7u);
}

TEST(DebugTypingTest, LongScriptsAreCut)
{
    EXPECT_EQ(DebugTyping::parse(std::string(10000, 'x')).size(), DebugTyping::maximumUnits);
}

TEST(DebugTypingTest, OnlyADebugRunWithAScriptTypes)
{
    ManualExecutor main;
    EXPECT_EQ(DebugTyping::fromEnvironment({{"VANTREL_TYPE", "x"}}, false, main), nullptr);
    EXPECT_EQ(DebugTyping::fromEnvironment({{"VANTREL_TYPE", ""}}, true, main), nullptr);
    EXPECT_NE(DebugTyping::fromEnvironment({{"VANTREL_TYPE", "x"}}, true, main), nullptr);
}

TEST(DebugTypingTest, ReplaysIntoTheFocusedWidgetOnce)
{
    ManualExecutor main;
    QLineEdit edit;
    edit.show();
    QApplication::setActiveWindow(&edit);
    edit.setFocus();
    DebugTyping typing(DebugTyping::parse("Hi<pause>!"), main);
    typing.panelDidShow();
    typing.panelDidShow(); // a second show replays nothing
    // Twenty steps go well past the script's four units, so a second replay would have time to
    // show as extra text.
    for (int i = 0; i < 20; ++i) {
        main.advanceToNext();
        QApplication::processEvents();
    }
    EXPECT_EQ(edit.text(), "Hi!");
    EXPECT_TRUE(typing.started());
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
