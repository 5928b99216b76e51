/*
 * Checks the small widgets that the settings pages are built from: labels with an information
 * button and its popover, tone-coloured messages, the calendar dot and the form's bound controls.
 * Inner labels are looked up by object name, so renaming "infoText" or "infoLink" breaks these
 * tests. Bound controls write through a setter at once, but show a change made elsewhere only
 * after refresh().
 */
#include "Vantrel/Panel/Views/PlainText.h"
#include "Vantrel/Settings/CalendarColorDot.h"
#include "Vantrel/Settings/SettingLabel.h"
#include "Vantrel/Settings/SettingsForm.h"
#include "Vantrel/Settings/SettingsLinks.h"
#include "Vantrel/Settings/SettingsMessage.h"

#include "support/QtTestApplication.h"

#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// Evaluated during static initialisation, ahead of the tests; Qt requires a QApplication before
// the first widget is created.
const bool withApplication = test::wantApplication(__FILE__);

TEST(SettingLabelTest, WithoutInfoShowsOnlyTheTitleEvenWithALink)
{
    // The link belongs to the explanation: without an information text there is no button, and so
    // no place to show it.
    SettingLabel label(QStringLiteral("Rows"), std::nullopt,
                       SettingsLink{QStringLiteral("Pattern reference"), SettingsLinks::datePatternReference()});
    EXPECT_EQ(label.title(), QStringLiteral("Rows"));
    EXPECT_EQ(label.infoButton(), nullptr);
    // Plain text, so that characters such as "<" in a title are shown as they are and not read as
    // markup.
    EXPECT_EQ(label.titleLabel()->textFormat(), Qt::PlainText);
}

TEST(InfoButtonTest, PressingTwiceOpensThenClosesOnlyItsOwnPopover)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new SettingLabel(QStringLiteral("Show"), QStringLiteral("The list under the month."));
    auto* second = new SettingLabel(QStringLiteral("Rows"), QStringLiteral("More rows."));
    // The layout makes the label a child of the window, which then deletes it; that is why neither
    // label is deleted here.
    layout->addWidget(first);
    layout->addWidget(second);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    InfoButton* a = first->infoButton();
    InfoButton* b = second->infoButton();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->toolTip(), PlainText::toolTip(QStringLiteral("The list under the month.")));
    // Named after its setting, so that the buttons of a tab tell apart.
    EXPECT_EQ(a->accessibleName(), QStringLiteral("More about Show"));
    EXPECT_EQ(b->accessibleName(), QStringLiteral("More about Rows"));

    QTest::mouseClick(a, Qt::LeftButton);
    EXPECT_TRUE(a->isPopoverShown());
    EXPECT_FALSE(b->isPopoverShown());
    auto* text = a->popover()->findChild<QLabel*>(QStringLiteral("infoText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("The list under the month."));
    EXPECT_TRUE(text->wordWrap());
    EXPECT_EQ(text->width(), InfoButton::popoverWidth);
    // Without a link the label is not created at all, rather than left empty.
    EXPECT_EQ(a->popover()->findChild<QLabel*>(QStringLiteral("infoLink")), nullptr);

    a->click();
    EXPECT_FALSE(a->isPopoverShown());
}

TEST(InfoButtonTest, ALinkIsShownUnderTheExplanation)
{
    InfoButton button(QStringLiteral("Letters of the clock pattern."),
                      SettingsLink{QStringLiteral("Pattern reference"), SettingsLinks::datePatternReference()});
    button.show();
    button.click();
    ASSERT_TRUE(button.isPopoverShown());
    auto* link = button.popover()->findChild<QLabel*>(QStringLiteral("infoLink"));
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->text().contains(QStringLiteral("Pattern reference")));
    EXPECT_TRUE(link->text().contains(QStringLiteral("https://www.unicode.org/reports/tr35/")));
    // Closes the popover before the button goes out of scope.
    button.click();
}

TEST(SettingsMessageTest, ToneColoursTheText)
{
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    SettingsMessage message(QStringLiteral("Settings exported to “a.json”."), SettingsMessage::Tone::success);
    // Set after the tone, so the message has to apply its colour over the new palette. Black or
    // grey text, whose channels are equal, would fail the next check.
    message.setPalette(light);
    const QColor success = message.palette().color(QPalette::WindowText);
    // Compares channels instead of exact values, which leaves the shade free to change.
    EXPECT_GT(success.greenF(), success.redF());
    EXPECT_EQ(message.textFormat(), Qt::PlainText);
    EXPECT_TRUE(message.wordWrap());

    message.setMessage(QStringLiteral("x"), SettingsMessage::Tone::error);
    const QColor error = message.palette().color(QPalette::WindowText);
    EXPECT_GT(error.redF(), error.blueF());
    EXPECT_GT(error.redF(), error.greenF());

    message.setMessage(QStringLiteral("x"), SettingsMessage::Tone::info);
    EXPECT_EQ(message.palette().color(QPalette::WindowText), message.palette().color(QPalette::PlaceholderText));
}

TEST(CalendarColorDotTest, IsAnEightPointDotOfTheCalendarColour)
{
    // The components run from 0 to 1, so 1, 0, 0 has to arrive as Qt's pure red.
    CalendarColorDot dot(RGBAColor::make(1, 0, 0));
    EXPECT_EQ(dot.size(), QSize(8, 8));
    EXPECT_EQ(dot.color(), QColor(Qt::red));
}

// A minimal settings object for the bindings. Its setter clamps rows to 6 to 10, which shows
// whether a write went through it; the public fields let the test change values without the form
// noticing.
struct Holder {
    int rows = 6;
    int gridRows() const { return rows; }
    void setGridRows(int value) { rows = std::clamp(value, 6, 10); }
    bool flag = false;
    bool on() const { return flag; }
    void setOn(bool value) { flag = value; }
};

TEST(SettingsFormTest, BoundControlsWriteThroughTheSetterAndRefreshReadsAgain)
{
    // Declared before the form, so it outlives the controls whose bindings refer to it.
    Holder holder;
    SettingsForm form;
    auto* rows = form.menuPicker(binding(holder, &Holder::gridRows, &Holder::setGridRows),
                                 std::vector<std::pair<QString, int>>{{"6", 6}, {"8", 8}, {"10", 10}});
    auto* box = form.toggle(binding(holder, &Holder::on, &Holder::setOn));
    EXPECT_EQ(rows->currentIndex(), 0);

    // activated() is the signal for a choice by the user, and changing the index from code does
    // not send it, so it is emitted by hand. Index 2 is the entry for 10.
    Q_EMIT rows->activated(2);
    EXPECT_EQ(holder.rows, 10);
    box->click();
    EXPECT_TRUE(holder.flag);

    holder.rows = 7; // no entry: nothing shown
    holder.flag = false;
    form.refresh();
    EXPECT_EQ(rows->currentIndex(), -1);
    EXPECT_FALSE(box->isChecked());

    auto b = binding(holder, &Holder::gridRows, &Holder::setGridRows);
    // The setter clamps 12 to 10, and get() reads the holder again instead of returning the value
    // passed in.
    b.set(12);
    EXPECT_EQ(b.get(), 10);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
