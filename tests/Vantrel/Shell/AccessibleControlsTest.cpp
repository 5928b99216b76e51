/*
 * Reads a combo box through Qt's accessibility interfaces, as a screen reader would, and checks
 * its name, value and text before and after the choice changes.
 */
#include "support/QtTestApplication.h"

#include "Vantrel/Shell/AccessibleControls.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

// A screen reader speaks a closed pop-up as its label and its value, taking
// the value from the pop-up's text.
TEST(AccessibleControlsTest, AClosedPopUpIsNamedByItsLabelAndReadsItsChosenEntryAsItsText)
{
    // Has to come before the first query, because Qt caches the interface it creates for an
    // object.
    AccessibleControls::install();
    QWidget window;
    auto* label = new QLabel(QStringLiteral("Time zone"), &window);
    auto* box = new QComboBox(&window);
    box->addItems({QStringLiteral("UTC (UTC)"), QStringLiteral("Tokyo (JST)")});
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(label);
    layout->addWidget(box);
    AccessibleControls::labelFor(*label, *box);
    window.show();

    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Time zone"));
    EXPECT_EQ(read->text(QAccessible::Value), QStringLiteral("UTC (UTC)"));
    QAccessibleTextInterface* text = read->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), QStringLiteral("UTC (UTC)"));
    // An end offset of -1 stands for the end of the text.
    EXPECT_EQ(text->text(0, -1), QStringLiteral("UTC (UTC)"));
    EXPECT_EQ(text->selectionCount(), 0);

    // The text interface obtained earlier is used again, so it must read the box's present entry
    // and not a copy from when it was created.
    box->setCurrentIndex(1);
    EXPECT_EQ(text->text(0, text->characterCount()), QStringLiteral("Tokyo (JST)"));
    // The end offset is exclusive: in "Tokyo (JST)" the J is at 7 and the closing bracket at 10.
    EXPECT_EQ(text->text(7, 10), QStringLiteral("JST"));
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Time zone"));
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
