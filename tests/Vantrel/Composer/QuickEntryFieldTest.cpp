#include "Vantrel/Composer/QuickEntryField.h"

#include "support/ComposerTestSupport.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "support/QtTestApplication.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using Kind = QuickEntryHint::Kind;

class QuickEntryFieldTest : public ::testing::Test {
protected:
    composertest::World world;
    QuickEntryModel model{world.store,
                          composertest::calendar(),
                          QuickEntryScale::medium,
                          [this] { return world.defaults(); },
                          [this] { return &world.undo; },
                          world.main};
    QWidget window;
    QuickEntryField* field = nullptr;
    QuickEntryHintRow* row = nullptr;
    QLineEdit* other = nullptr;

    void SetUp() override
    {
        model.now = [this] { return world.now(); };
        auto* layout = new QVBoxLayout(&window);
        field = new QuickEntryField(model);
        row = new QuickEntryHintRow(model);
        other = new QLineEdit;
        layout->addWidget(field);
        layout->addWidget(row);
        layout->addWidget(other);
        model.onFocusGrid = [this] { other->setFocus(); };
        window.resize(420, 120);
        window.show();
        QApplication::setActiveWindow(&window);
        field->lineEdit()->setFocus();
        QApplication::processEvents();
    }

    void settle()
    {
        world.main.advance(0.06);
        world.main.runUntilIdle();
        QApplication::processEvents();
    }
};

TEST_F(QuickEntryFieldTest, TypingUpdatesTheChipsAsYouType)
{
    EXPECT_TRUE(model.isFocused());
    EXPECT_EQ(model.hint().kind, Kind::tip);
    EXPECT_TRUE(row->isVisible());
    QTest::keyClicks(field->lineEdit(), "Lunch tomorrow 1pm");
    EXPECT_EQ(model.text(), "Lunch tomorrow 1pm");
    settle();
    ASSERT_EQ(model.hint().kind, Kind::chips);
    EXPECT_EQ(model.hint().chips[0].text, "Thu, Mar 21");
    EXPECT_TRUE(row->accessibleName().startsWith("Recognised: "));
    QTest::keyClicks(field->lineEdit(), " /chess");
    settle();
    EXPECT_EQ(model.hint().chips[2].text, "Chess");
}

TEST_F(QuickEntryFieldTest, ReturnSavesAndCtrlZUndoes)
{
    QTest::keyClicks(field->lineEdit(), "Lunch tomorrow 1pm");
    settle();
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    settle();
    ASSERT_EQ(world.store->events.size(), 1u);
    EXPECT_EQ(field->lineEdit()->text(), "");
    EXPECT_TRUE(other->hasFocus()); // the grid's stand-in
    ASSERT_EQ(model.hint().kind, Kind::feedback);
    EXPECT_TRUE(row->undoButton()->isVisible());
    EXPECT_EQ(row->undoButton()->accessibleName(), "Undo Add Event");
    QTest::mouseClick(row->undoButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(world.store->events.empty());
}

TEST_F(QuickEntryFieldTest, ShiftReturnOpensTheFullFormAndEscapeClears)
{
    std::optional<EventDraft> opened;
    model.onOpenFullForm = [&](const EventDraft& d) { opened = d; };
    QTest::keyClicks(field->lineEdit(), "Dinner friday 7pm");
    QTest::keyClick(field->lineEdit(), Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->title, "Dinner");
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(field->lineEdit()->text(), "");
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    EXPECT_TRUE(other->hasFocus());
    settle();
    EXPECT_EQ(model.hint().kind, Kind::hidden);
    EXPECT_FALSE(row->isVisible());
}

TEST_F(QuickEntryFieldTest, AFailedSaveKeepsTheLineAndShowsTheWholeMessageAsPlainText)
{
    // The row is one line; the tooltip carries the whole failure, escaped.
    const std::string message =
        "The calendar service is not available right now (<b>evolution-data-server</b> is not running); nothing "
        "was changed. Try again in a moment.";
    world.store->failNextWrite = ComposerStoreError::failed(message);
    QTest::keyClicks(field->lineEdit(), "Lunch tomorrow 1pm");
    settle();
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    settle();
    EXPECT_TRUE(world.store->events.empty());
    EXPECT_EQ(field->lineEdit()->text(), "Lunch tomorrow 1pm");
    ASSERT_EQ(model.hint().kind, Kind::error);
    EXPECT_EQ(row->accessibleName(), QString::fromStdString(message));
    EXPECT_EQ(row->toolTip(), "<qt>" + QString::fromStdString(message).toHtmlEscaped() + "</qt>");
    QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
    settle();
    EXPECT_TRUE(row->toolTip().isEmpty());
}

TEST_F(QuickEntryFieldTest, NoAccessDisablesTheFieldAndScaleSetsItsHeight)
{
    model.setAvailability(QuickEntryAvailability::noAccess);
    QApplication::processEvents();
    EXPECT_FALSE(field->lineEdit()->isEnabled());
    EXPECT_EQ(field->lineEdit()->placeholderText(), "Access needed");
    // Without a reachable calendar service it says so.
    model.setAvailability(QuickEntryAvailability::noService);
    QApplication::processEvents();
    EXPECT_FALSE(field->lineEdit()->isEnabled());
    EXPECT_EQ(field->lineEdit()->placeholderText(), "Calendar service not available");
    model.setAvailability(QuickEntryAvailability::noAccess);
    QApplication::processEvents();
    model.setScale(QuickEntryScale::large);
    QApplication::processEvents();
    EXPECT_EQ(field->height(), 30);
    EXPECT_EQ(field->lineEdit()->font().pixelSize(), 14);
}

TEST_F(QuickEntryFieldTest, FocusRequestPutsTheCaretAtTheEnd)
{
    other->setFocus();
    model.setText("Lunch");
    QApplication::processEvents();
    model.requestFocus();
    QApplication::processEvents();
    EXPECT_TRUE(field->lineEdit()->hasFocus());
    EXPECT_EQ(field->lineEdit()->cursorPosition(), 5);
}

} // namespace
} // namespace vantrel
