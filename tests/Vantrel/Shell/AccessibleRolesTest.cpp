#include "support/QtTestApplication.h"

#include "Vantrel/Shell/AccessibleRoles.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFrame>
#include <QPoint>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

// A window with a button beside which a popover (a popup of its own that
// takes the keyboard) opens, as the panel's detail popover does.
TEST(AccessibleRolesTest, AWindowIsNotTheActiveOneWhileItsPopoverIsShown)
{
    AccessibleRoles::install();
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Standup"), &window);
    (new QVBoxLayout(&window))->addWidget(button);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&window);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::Window);
    EXPECT_TRUE(read->state().active);

    QFrame popover(nullptr, Qt::Popup | Qt::FramelessWindowHint);
    popover.move(button->mapToGlobal(QPoint(0, button->height())));
    popover.setAccessibleName(QStringLiteral("Standup"));
    popover.setFocusPolicy(Qt::StrongFocus);
    popover.resize(120, 80);
    popover.show();
    popover.setFocus(Qt::PopupFocusReason);
    QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(&popover);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->role(), QAccessible::Dialog);
    EXPECT_TRUE(window.isActiveWindow()); // Qt's own view: the window under its popup
    // The reader's: the popover, not the window it belongs to.
    EXPECT_FALSE(read->state().active);

    popover.hide();
    EXPECT_TRUE(read->state().active);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
