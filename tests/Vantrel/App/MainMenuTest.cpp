/*
 * Checks the menu bar that MainMenu builds, both as a table of titles and shortcuts and by
 * triggering its actions. One test flattens the bar into text lines and confirms that Quit reaches
 * the commands object passed in. The other adds the bar's actions to a window and drives them
 * against a focused text field, where each step builds on the text and undo history left by the
 * one before.
 */
#include "support/QtTestApplication.h"
#include "support/RecordingApplicationCommands.h"

#include "Vantrel/App/MainMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// Evaluated during static initialisation, before any test body runs; widgets need an application
// object to exist first.
const bool withApplication = test::wantApplication(__FILE__);

// Menu titles stand at the margin and their entries are indented by two spaces. An entry without a
// shortcut would end in a space.
std::vector<std::string> describe(const QMenuBar& bar)
{
    std::vector<std::string> lines;
    for (QAction* top : bar.actions()) {
        lines.push_back(top->text().toStdString());
        for (QAction* action : top->menu()->actions()) {
            lines.push_back(action->isSeparator() ? "  -"
                                                  : "  " + action->text().toStdString() + " " +
                                                        action->shortcut().toString().toStdString());
        }
    }
    return lines;
}

TEST(MainMenuTest, TheTableWithCommandAsCtrl)
{
    testsupport::RecordingApplicationCommands commands;
    const auto bar = MainMenu::make(QStringLiteral("Vantrel"), commands);
    EXPECT_EQ(describe(*bar),
              (std::vector<std::string>{"Vantrel", "  Quit Vantrel Ctrl+Q", "File", "  Close Window Ctrl+W", "Edit",
                                        "  Undo Ctrl+Z", "  Redo Ctrl+Shift+Z", "  -", "  Cut Ctrl+X", "  Copy Ctrl+C",
                                        "  Paste Ctrl+V", "  Select All Ctrl+A"}));
    // Each call must give a bar of its own, even for the same name and commands.
    const auto second = MainMenu::make(QStringLiteral("Vantrel"), commands);
    EXPECT_NE(bar.get(), second.get());
    // Quit is the application's command.
    MainMenu::commands(*bar).front()->trigger();
    EXPECT_EQ(commands.calls, std::vector<std::string>{"quit"});
}

TEST(MainMenuTest, EditCommandsActOnTheFocusedWidgetOfTheWindow)
{
    ApplicationCommandDefaults commands;
    const auto bar = MainMenu::make(QStringLiteral("Vantrel"), commands);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    layout->addWidget(field);
    MainMenu::addTo(window, *bar);
    // Quit, Close Window and the six Edit commands make eight; the separator is not among them.
    EXPECT_EQ(window.actions().size(), 8);
    window.show();
    // The Edit commands look for the focused widget, so the window is made active before the field
    // takes focus.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("abc"));
    const auto find = [&](const QString& title) {
        for (QAction* action : window.actions()) {
            if (action->text() == title)
                return action;
        }
        return static_cast<QAction*>(nullptr);
    };
    find(QStringLiteral("Select All"))->trigger();
    EXPECT_EQ(field->selectedText(), "abc");
    // One Undo is expected to remove all three typed letters together, and one Redo to bring them
    // back.
    find(QStringLiteral("Undo"))->trigger();
    EXPECT_EQ(field->text(), "");
    find(QStringLiteral("Redo"))->trigger();
    EXPECT_EQ(field->text(), "abc");
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
