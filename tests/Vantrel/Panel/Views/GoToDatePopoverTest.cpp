// The go-to-date popover: Go, Return and Escape with one close report each
// time, the field as it opened going to the initial day in locales of other
// digits, and its opening fade. The parser's own tests are
// GoToDateParserTest's.

#include <gtest/gtest.h>

#include "support/ReducedMotionOverride.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>

#include "Vantrel/Panel/Views/GoToDatePopover.h"
#include "Vantrel/Panel/Views/PanelViewsTestSupport.h"
#include "Vantrel/Shell/ReducedMotion.h"

using namespace vantrel;
using namespace vantrel::testsupport;

namespace {
namespace VANTREL_TEST_FILE {

// Each test builds its own popover, opens it with show() and then drives it through its field, its
// Go button, handle() or hide(). Results come back by two separate routes: the callback given to
// show() receives a chosen day, and onClose reports that the popover closed. Tests that count
// closes set onClose before show(), so the count covers the whole life of the popover and also
// catches a report that comes too early or twice.
const bool withApplication = test::wantApplication(__FILE__);

// Fixes the Gregorian calendar and UTC for the formatting and its calendar alike. A locale such as
// fa_IR, which customarily uses another calendar, then still writes December 18, 2026 as that
// Gregorian day, and only digits, words and order differ.
DateRangeFormatting formattingFor(const char* locale)
{
    return DateRangeFormatting(locale, PlatformTimeZone::utc(),
                               PlatformCalendar(locale, PlatformTimeZone::utc(), "gregorian"));
}

class GoToDatePopoverTest : public ::testing::Test {
protected:
    // Qt needs its application object before any QWidget is constructed, so it is requested before
    // the test body creates a popover.
    void SetUp() override { application(); }
};

TEST_F(GoToDatePopoverTest, GoWithTheUnchangedFieldReturnsTheInitialDayAndClosesOnce)
{
    GoToDatePopover popover;
    int closes = 0;
    std::vector<DayDate> chosen;
    popover.onClose = [&closes] { ++closes; };
    popover.show(QRect(100, 100, 80, 24), day(2025, 3, 14), usFormatting(),
                 [&chosen](DayDate d) { chosen.push_back(d); });
    ASSERT_TRUE(popover.isOpen());
    EXPECT_EQ(popover.field()->text(), QStringLiteral("03/14/2025"));
    EXPECT_EQ(popover.field()->accessibleName(), QStringLiteral("Go to date"));
    pressKey(popover.field(), Qt::Key_Return);
    // Comparing the whole vector checks the day and also that the callback ran exactly once.
    EXPECT_EQ(chosen, std::vector<DayDate>{day(2025, 3, 14)});
    EXPECT_FALSE(popover.isOpen());
    EXPECT_EQ(closes, 1);
}

// The field opens with the day in the locale's digits and words; Return
// with it as it opened goes to that day.
TEST_F(GoToDatePopoverTest, ReturnWithTheFieldAsItOpenedGoesToTheInitialDayInEveryScript)
{
    // The first four locales write digits of their own; Bulgarian and Kyrgyz keep Latin digits but
    // add Cyrillic text.
    for (const char* locale : {"fa_IR", "ar_EG", "bn_BD", "my_MM", "bg_BG", "ky_KG"}) {
        SCOPED_TRACE(locale);
        GoToDatePopover popover;
        std::vector<DayDate> chosen;
        // Day 18 cannot be a month, so reading day and month in the wrong order cannot pass
        // unnoticed.
        popover.show(QRect(100, 100, 80, 24), day(2026, 12, 18), formattingFor(locale),
                     [&chosen](DayDate d) { chosen.push_back(d); });
        // The whole text shows in the field.
        EXPECT_LE(popover.field()->fontMetrics().horizontalAdvance(popover.field()->text()),
                  popover.field()->contentsRect().width())
            << popover.field()->text().toStdString();
        // Pictures are written only when a directory is given, one light and one dark for each
        // locale. They are for looking at; no expectation depends on them.
        if (const QString dir = picturesDirectory(); !dir.isEmpty()) {
            for (const PanelPalette& palette : {PanelPalette::light(), PanelPalette::dark()}) {
                popover.setPalette(palette.qtPalette());
                popover.grab().save(dir + "/go-to-date-" + locale + "-" + (palette.isDark ? "dark" : "light") + ".png");
            }
        }
        pressKey(popover.field(), Qt::Key_Return);
        EXPECT_EQ(chosen, std::vector<DayDate>{day(2026, 12, 18)}) << popover.field()->text().toStdString();
        EXPECT_FALSE(popover.isOpen());
    }
}

TEST_F(GoToDatePopoverTest, TypedDateGoesAndABadOneStaysOpen)
{
    GoToDatePopover popover;
    int closes = 0;
    std::vector<DayDate> chosen;
    popover.onClose = [&closes] { ++closes; };
    popover.show(QRect(100, 100, 80, 24), day(2025, 3, 14), usFormatting(),
                 [&chosen](DayDate d) { chosen.push_back(d); });
    // Well formed but no real day: February 2025 ends on the 28th. It must be refused, not rolled
    // over into March.
    popover.field()->setText(QStringLiteral("2/30/2025"));
    pressKey(popover.field(), Qt::Key_Return);
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(popover.isOpen());
    // The same open popover takes a second try, now with a month name instead of the numeric form
    // it opened with.
    popover.field()->setText(QStringLiteral("Dec 24 2026"));
    clickWidget(popover.goButton());
    EXPECT_EQ(chosen, std::vector<DayDate>{day(2026, 12, 24)});
    // Counted over the whole test, so this also shows that the refused Return reported no close.
    EXPECT_EQ(closes, 1);
}

TEST_F(GoToDatePopoverTest, EscapeClosesAndIsConsumedOtherKeysAreNot)
{
    GoToDatePopover popover;
    int closes = 0;
    popover.onClose = [&closes] { ++closes; };
    popover.show(QRect(100, 100, 80, 24), day(2025, 3, 14), usFormatting(), [](DayDate) {});
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // The result tells whether the key was consumed; a letter must be left for the field to type.
    EXPECT_FALSE(popover.handle(letter));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_TRUE(popover.handle(escape));
    EXPECT_FALSE(popover.isOpen());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(popover.handle(escape)); // closed: nothing to do
}

TEST_F(GoToDatePopoverTest, OpeningAgainReplacesTheOpenPopoverWithoutAClose)
{
    GoToDatePopover popover;
    int closes = 0;
    popover.onClose = [&closes] { ++closes; };
    popover.show(QRect(100, 100, 80, 24), day(2025, 3, 14), usFormatting(), [](DayDate) {});
    // Text that is no date is left behind, so the check below proves that the second show()
    // refills the field.
    popover.field()->setText(QStringLiteral("garbage"));
    popover.show(QRect(100, 100, 80, 24), day(2025, 5, 1), usFormatting(), [](DayDate) {});
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(popover.field()->text(), QStringLiteral("05/01/2025"));
    // A close by the window system (a click elsewhere) reports once.
    popover.hide();
    // One in total: neither the replaced opening nor the second one adds a further report.
    EXPECT_EQ(closes, 1);
}

// The popover opens with a short fade; under reduced motion at once.
TEST_F(GoToDatePopoverTest, OpensWithAFadeUnlessMotionIsReduced)
{
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion");
        // Set before show(), where the fade is decided, and undone at the end of each pass so that
        // the setting does not leak into the next.
        const testsupport::ReducedMotionOverride reducedMotion(reduced);
        GoToDatePopover popover;
        popover.show(QRect(100, 100, 80, 24), day(2025, 3, 14), usFormatting(), [](DayDate) {});
        ASSERT_TRUE(popover.isOpen());
        QPropertyAnimation* fade = popover.opening();
        if (reduced) {
            EXPECT_EQ(fade, nullptr);
            EXPECT_EQ(popover.windowOpacity(), 1.0);
        } else {
            // Fatal on failure, because the lines below dereference the pointer.
            ASSERT_NE(fade, nullptr);
            EXPECT_EQ(fade->duration(), GoToDatePopover::openingMilliseconds);
            EXPECT_EQ(fade->startValue().toDouble(), 0.0);
            EXPECT_EQ(fade->endValue().toDouble(), 1.0);
            // Jumps to the end of the animation instead of waiting in an event loop, so the test
            // does not depend on real time.
            fade->setCurrentTime(fade->duration());
            EXPECT_EQ(popover.windowOpacity(), 1.0);
        }
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
