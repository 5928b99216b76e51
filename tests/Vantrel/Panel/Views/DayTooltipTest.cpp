// The day tooltip: its delay and warm-up rules on a fake clock, suppression
// of a selected day, the fade that a new hover interrupts, placement next to
// the cell, and the card's rows.

#include <gtest/gtest.h>

#include <QPainter>
#include <QPropertyAnimation>

#include "support/ReducedMotionOverride.h"
#include "support/TestCaseName.h"

#include "Platform/FakeClock.h"
#include "Platform/ManualExecutor.h"
#include "Vantrel/Panel/Views/DayTooltip.h"
#include "Vantrel/Panel/Views/PanelViewsTestSupport.h"
#include "Vantrel/Shell/ReducedMotion.h"

using namespace vantrel;
using namespace vantrel::testsupport;

namespace {
namespace VANTREL_TEST_FILE {

// Evaluated during static initialisation, so the call with this file's path happens before any
// test body runs.
const bool withApplication = test::wantApplication(__FILE__);

// Builds a one-hour event on 14 March 2025. The hour must be one the calendar can resolve, since
// the instant is dereferenced unchecked.
DayItem item(std::string title, bool allDay, int hour)
{
    DayItem i;
    // Copied before the next line moves the title away; in the other order the identifier would
    // read a moved-from string.
    i.sourceIdentifier = title;
    i.title = std::move(title);
    i.isAllDay = allDay;
    i.calendarColor = RGBAColor::make(0.2, 0.5, 0.9);
    i.start = *usCalendar().instant(2025, 3, 14, hour, 0);
    i.end = i.start + std::chrono::hours(1);
    return i;
}

// Time stands still in these tests until executor.advance() moves it, so each check sits at an
// exact moment after a hover or a hide.
class DayTooltipTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        ReducedMotion::follow({});
        // The controller reads the time, in seconds, from the clock of the same executor that runs
        // its delays. One advance() therefore moves both the pending card and the measure of how
        // long ago the last one was hidden.
        controller = std::make_unique<DayTooltipController>(
            executor, [this] { return std::chrono::duration<double>(executor.clock()->now()).count(); });
        // Only odd days have a card, so the tests hover the 13th, 15th, 17th and 19th to get one,
        // and the 16th to get none.
        controller->content = [](DayDate d) -> std::optional<AgendaBuilder::TooltipContent> {
            if (d.day() % 2 == 0)
                return std::nullopt; // even days have nothing
            return AgendaBuilder::TooltipContent{{item("Standup", false, 9)}, 0};
        };
        controller->formatting = [] { return usFormatting(); };
    }

    // Declared before the controller because members are destroyed in reverse order: the
    // controller, which refers to the executor, goes first.
    ManualExecutor executor;
    std::unique_ptr<DayTooltipController> controller;
    const QRect cell{100, 100, 40, 32};
};

TEST_F(DayTooltipTest, FirstCardAfterTheDelayThenSwapsAtOnce)
{
    controller->hover(day(2025, 3, 13), cell);
    EXPECT_TRUE(controller->isPending());
    EXPECT_FALSE(controller->isVisible());
    // The card is due 0.6 s after the hover: 0.59 s is just short of it, and the next 0.01 s
    // reaches it.
    executor.advance(0.59);
    EXPECT_FALSE(controller->isVisible());
    executor.advance(0.01);
    ASSERT_TRUE(controller->isVisible());
    EXPECT_EQ(controller->shownDay(), day(2025, 3, 13));
    // The next day with content swaps without delay.
    controller->hover(day(2025, 3, 15), cell);
    EXPECT_FALSE(controller->isPending());
    EXPECT_EQ(controller->shownDay(), day(2025, 3, 15));
    // A day without content hides the card.
    controller->hover(day(2025, 3, 16), cell);
    // Asks for the shown day, not for visibility: the window still counts as visible while it
    // fades out, but its day is cleared at once.
    EXPECT_FALSE(controller->shownDay().has_value());
}

// The second hover comes 0.5 s after the card went, inside the warm second, and shows at once. The
// third comes 1.01 s after hide(), just outside it, and has to wait the full 0.6 s again.
TEST_F(DayTooltipTest, ComingBackWithinASecondIsWarmLaterItWaitsAgain)
{
    controller->hover(day(2025, 3, 13), cell);
    executor.advance(0.6);
    ASSERT_TRUE(controller->isVisible());
    // No day and an empty rectangle report that the pointer has left the cells.
    controller->hover(std::nullopt, QRect());
    EXPECT_FALSE(controller->shownDay().has_value());
    executor.advance(0.5);
    controller->hover(day(2025, 3, 17), cell);
    EXPECT_EQ(controller->shownDay(), day(2025, 3, 17)); // warm: at once
    controller->hide();
    executor.advance(1.01);
    controller->hover(day(2025, 3, 19), cell);
    EXPECT_FALSE(controller->shownDay().has_value()); // cold again
    EXPECT_TRUE(controller->isPending());
    executor.advance(0.6);
    EXPECT_EQ(controller->shownDay(), day(2025, 3, 19));
}

TEST_F(DayTooltipTest, LeavingBeforeTheDelayShowsNothing)
{
    controller->hover(day(2025, 3, 13), cell);
    executor.advance(0.3);
    controller->hover(std::nullopt, QRect());
    // Runs far past the 0.6 s at which the abandoned hover was due, so a delay that had not been
    // cancelled would show its card here.
    executor.advance(2.0);
    EXPECT_FALSE(controller->isVisible());
    EXPECT_FALSE(controller->isPending());
}

TEST_F(DayTooltipTest, ASelectedDayStaysSuppressedUntilAnotherDayShows)
{
    controller->suppressedDay = day(2025, 3, 13);
    controller->hide();
    controller->hover(day(2025, 3, 13), cell);
    // Suppression acts on the hover itself: no delay is started, rather than one that runs out and
    // shows nothing.
    EXPECT_FALSE(controller->isPending());
    executor.advance(1.0);
    EXPECT_FALSE(controller->isVisible());
    // The 15th is not suppressed but still cold, so it takes the usual delay. Once its card is up,
    // the suppression of the 13th is gone.
    controller->hover(day(2025, 3, 15), cell);
    executor.advance(0.6);
    EXPECT_EQ(controller->shownDay(), day(2025, 3, 15));
    EXPECT_FALSE(controller->suppressedDay.has_value());
}

TEST_F(DayTooltipTest, AHoverDuringTheFadeKeepsTheCard)
{
    controller->hover(day(2025, 3, 13), cell);
    executor.advance(0.6);
    controller->hide();
    EXPECT_TRUE(controller->isVisible()); // fading out
    executor.advance(0.04);
    controller->hover(day(2025, 3, 15), cell); // warm: shown again at once
    // The fade began at 0.6 s and would end at 0.68 s; the hover came at 0.64 s. This step goes to
    // 0.74 s, so an end of the fade left scheduled would have hidden the new card.
    executor.advance(0.1);
    EXPECT_TRUE(controller->isVisible());
    EXPECT_EQ(controller->shownDay(), day(2025, 3, 15));
    // Without interruption the fade ends hidden.
    controller->hide();
    executor.advance(0.08);
    EXPECT_FALSE(controller->isVisible());
}

// The card fades in over 0.08 s from transparent, a swap to the next day
// shows it at once, and hiding fades it out over 0.08 s before the window
// goes (the Qt animation draws the fade; the executor ends it).
TEST_F(DayTooltipTest, FadesInAndOutOverEightyMilliseconds)
{
    controller->hover(day(2025, 3, 13), cell);
    executor.advance(0.6);
    ASSERT_TRUE(controller->isVisible());
    QPropertyAnimation* in = controller->fade();
    ASSERT_NE(in, nullptr) << "appears with a fade";
    EXPECT_EQ(in->propertyName(), QByteArray("windowOpacity"));
    // Qt counts in milliseconds and the executor in seconds, so 80 here has to match the 0.08 s
    // advanced below. The fake clock does not drive the Qt animation, which is why its properties
    // are checked and not the opacity along the way.
    EXPECT_EQ(in->duration(), 80);
    EXPECT_EQ(in->startValue().toDouble(), 0.0);
    EXPECT_EQ(in->endValue().toDouble(), 1.0);
    EXPECT_EQ(in->state(), QAbstractAnimation::Running);

    controller->hover(day(2025, 3, 15), cell);
    EXPECT_EQ(controller->fade(), nullptr) << "a swap shows the next card at once";
    // The swap interrupts the fade in, so the opacity has to be set to full; otherwise the card
    // would stay as transparent as the fade had left it.
    EXPECT_EQ(controller->window()->windowOpacity(), 1.0);

    controller->hide();
    // Fetched again, as the swap ended the first animation; the earlier pointer is not used after
    // that.
    QPropertyAnimation* out = controller->fade();
    ASSERT_NE(out, nullptr) << "disappears with a fade";
    EXPECT_EQ(out->duration(), 80);
    EXPECT_EQ(out->startValue().toDouble(), 1.0);
    EXPECT_EQ(out->endValue().toDouble(), 0.0);
    EXPECT_TRUE(controller->isVisible());
    executor.advance(0.08);
    EXPECT_FALSE(controller->isVisible());
}

TEST_F(DayTooltipTest, ReducedMotionShowsWithoutAFade)
{
    // Needs a name: a temporary would be destroyed at the end of this statement, before the hover.
    const testsupport::ReducedMotionOverride reducedMotion(true);
    controller->hover(day(2025, 3, 13), cell);
    executor.advance(0.6);
    EXPECT_TRUE(controller->isVisible());
    EXPECT_EQ(controller->fade(), nullptr);
    EXPECT_EQ(controller->window()->windowOpacity(), 1.0);
}

TEST_F(DayTooltipTest, ReducedMotionHidesAtOnce)
{
    const testsupport::ReducedMotionOverride reducedMotion(true);
    controller->hover(day(2025, 3, 13), cell);
    executor.advance(0.6);
    // No time is advanced after this, so the window has to go within the call itself.
    controller->hide();
    EXPECT_FALSE(controller->isVisible());
}

struct PlacementCase {
    const char* name;
    QRect cell;
    QPoint expected;
};

class DayTooltipPlacement : public ::testing::TestWithParam<PlacementCase> {};

// Calls the static placement function directly, with no window or clock. The card is 200 by 60 in
// an area of 1000 by 800.
TEST_P(DayTooltipPlacement, HangsBelowOrAboveAndStaysInside)
{
    const QRect area(0, 0, 1000, 800);
    const QSize size(200, 60);
    EXPECT_EQ(DayTooltipController::origin(size, GetParam().cell, area), GetParam().expected) << GetParam().name;
}

// The card is centred on the cell, 4 below it: x = 400 + 20 - 100 = 320, y = 100 + 32 + 4 = 136.
// At y 740 it would end at 836, past 800, so it goes above: 740 - 60 - 4 = 676. At the sides, x of
// -70 and 880 is held 4 inside the area, at 4 and 796.
INSTANTIATE_TEST_SUITE_P(
    Cells, DayTooltipPlacement,
    ::testing::Values(PlacementCase{"below", QRect(400, 100, 40, 32), QPoint(320, 136)},
                      PlacementCase{"near the bottom: above", QRect(400, 740, 40, 32), QPoint(320, 676)},
                      PlacementCase{"near the left edge", QRect(10, 100, 40, 32), QPoint(4, 136)},
                      PlacementCase{"near the right edge", QRect(960, 100, 40, 32), QPoint(796, 136)}),
    [](const auto& test) { return test::caseName(test.param.name); });

TEST(DayTooltipView, TimesShareOneColumnAndUntitledAndMoreRead)
{
    application();
    AgendaBuilder::TooltipContent content{{item("", true, 0), item("Standup", false, 9), item("Review", false, 14)}, 1};
    DayTooltipView view(content, PanelMetrics::medium, usFormatting(), PanelPalette::light());
    const auto times = view.timeTexts();
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(times[0], QStringLiteral("all-day"));
    EXPECT_EQ(blanks(times[1]), QStringLiteral("9:00 AM"));
    EXPECT_EQ(blanks(times[2]), QStringLiteral("2:00 PM"));
    // Must be the font the view uses for its times, or the widths measured here would not compare
    // with timeWidth().
    const QFontMetricsF fm(PanelPalette::monospacedDigitFont(PanelMetrics::medium.secondaryFont()));
    double widest = 0;
    for (const auto& t : times)
        widest = std::max(widest, fm.horizontalAdvance(t));
    // Text widths are fractional, so the shared column is the widest one rounded up; rounding down
    // could cut that text.
    EXPECT_EQ(view.timeWidth(), std::ceil(widest));
    EXPECT_EQ(DayTooltipView::moreText(1, usFormatting()), QStringLiteral("1 more"));
    EXPECT_LE(view.sizeHint().width(), 260);
    const QImage image = view.grab().toImage();
    EXPECT_FALSE(image.isNull());
}

// The count is in the locale's digits, as the grid's days and the times are.
TEST(DayTooltipView, MoreCountIsInTheLocalesDigits)
{
    struct Case {
        const char* locale;
        const char* expected;
    };
    // The last case keeps the Persian locale but asks for Latin digits by keyword, so the digits
    // must follow the locale's number setting and not its language alone.
    for (const Case& c : {Case{"en_US", "3 more"}, Case{"fa_IR", "۳ more"}, Case{"ar_EG", "٣ more"},
                          Case{"bn_BD", "৩ more"}, Case{"fa_IR@numbers=latn", "3 more"}}) {
        const DateRangeFormatting f(c.locale, PlatformTimeZone::utc(),
                                    PlatformCalendar(c.locale, PlatformTimeZone::utc(), "gregorian"));
        EXPECT_EQ(DayTooltipView::moreText(3, f), QString::fromUtf8(c.expected)) << c.locale;
        // A count of two digits, compared with the formatter's own output so that the expected
        // text need not be spelled out for each locale.
        EXPECT_EQ(DayTooltipView::moreText(12, f), QString::fromStdString(f.numberString(12)) + QStringLiteral(" more"))
            << c.locale;
    }
}

// day-tooltip-more-<locale>-<shade>.png: a day's card with "3 more" under
// Persian and Arabic times, light and dark.
TEST(DayTooltipView, WritesMorePictures)
{
    const QString directory = picturesDirectory();
    // GTEST_SKIP returns from the test, so nothing is drawn or written without a directory.
    if (directory.isEmpty())
        GTEST_SKIP() << "VANTREL_PICTURES_DIR is not set";
    application();
    for (const char* locale : {"fa_IR", "ar_EG"}) {
        const DateRangeFormatting f(locale, PlatformTimeZone::utc(),
                                    PlatformCalendar(locale, PlatformTimeZone::utc(), "gregorian"));
        AgendaBuilder::TooltipContent content{{item("Standup", false, 9), item("Review", false, 14)}, 3};
        for (const PanelPalette& palette : {PanelPalette::light(), PanelPalette::dark()}) {
            DayTooltipView view(content, PanelMetrics::medium, f, palette);
            view.setCompositing(false);
            QImage picture(view.sizeHint(), QImage::Format_ARGB32);
            // A new QImage holds uninitialised pixels, so it is filled before the view is drawn
            // over it.
            picture.fill(palette.windowBackground);
            {
                // The inner scope ends the painter before the picture is saved.
                QPainter painter(&picture);
                view.render(&painter);
            }
            EXPECT_TRUE(picture.save(directory + "/day-tooltip-more-" + locale + "-" +
                                     (palette.isDark ? "dark" : "light") + ".png"));
        }
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
