/*
 * Drives ToastController on hand-advanced time, so the 0.9 second display is checked without
 * waiting for it. The fixture supplies the executor and an accessibility object tied to the
 * desktop settings, and a test moves main_ forward to reach the hide. Fading is the exception: its
 * end also needs Qt events to be processed. The placement tests use no controller or window, since
 * placement is static and works from a size, an optional anchor and an area.
 */
#include "support/QtTestApplication.h"

#include "Platform/ManualExecutor.h"
#include "Vantrel/App/SystemAccessibility.h"
#include "Vantrel/App/ToastController.h"
#include "Vantrel/Shell/DesktopSettings.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <stdlib.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

// A namespace-scope constant, so the call is made during static initialisation and not from inside
// a test.
const bool withApplication = test::wantApplication(__FILE__);

using test::processEventsUntil;

class ToastControllerTest : public ::testing::Test {
protected:
    void SetUp() override { desktop_.set({.animations = false}); } // reduced motion: no fades

    ManualExecutor main_;
    // Must stay ahead of accessibility_, which takes its address: members are built in this order
    // and destroyed in reverse.
    DesktopSettings desktop_{false};
    SystemAccessibility accessibility_{&desktop_};
};

TEST_F(ToastControllerTest, ShowsForPointNineSecondsThenHides)
{
    ToastController toasts(main_, accessibility_, nullptr);
    EXPECT_EQ(toasts.window(), nullptr) << "no window before the first toast";
    toasts.show("Event saved", "checkmark.circle.fill", std::nullopt);
    ASSERT_TRUE(toasts.isVisible());
    EXPECT_EQ(toasts.window()->text(), "Event saved");
    EXPECT_DOUBLE_EQ(toasts.window()->windowOpacity(), 1.0);
    // Stops one millisecond short of 0.9 s; the 0.001 s step below then pins the limit from the
    // other side.
    main_.advance(0.899);
    EXPECT_TRUE(toasts.isVisible());
    main_.advance(0.001);
    EXPECT_FALSE(toasts.isVisible());
}

TEST_F(ToastControllerTest, ALaterToastReplacesTheFirstAndGetsItsOwnTime)
{
    ToastController toasts(main_, accessibility_, nullptr);
    toasts.show("First", "checkmark.circle.fill", std::nullopt);
    ToastView* window = toasts.window();
    main_.advance(0.5);
    toasts.show("Second", "exclamationmark.circle.fill", std::nullopt);
    EXPECT_EQ(toasts.window(), window) << "the one window is reused";
    EXPECT_EQ(window->text(), "Second");
    EXPECT_EQ(main_.pendingCount(), 1u) << "the first toast's hide was cancelled";
    // Now 1.0 s after the first show but only 0.5 s after the second; the 0.4 s below completes
    // the second toast's 0.9 s.
    main_.advance(0.5);
    EXPECT_TRUE(toasts.isVisible()) << "0.9 s count from the second show";
    main_.advance(0.4);
    EXPECT_FALSE(toasts.isVisible());
}

TEST_F(ToastControllerTest, WithMotionItFadesOutAfterPointNineSeconds)
{
    // Undoes the setting from SetUp before the controller exists, so the toast is shown with
    // motion allowed.
    desktop_.set({.animations = true});
    ToastController toasts(main_, accessibility_, nullptr);
    toasts.show("Saved", "checkmark.circle.fill", std::nullopt);
    EXPECT_TRUE(toasts.isVisible());
    EXPECT_LT(toasts.window()->windowOpacity(), 1.0) << "the fade-in starts from transparent";
    main_.advance(0.9);
    EXPECT_TRUE(toasts.isVisible()) << "fading out";
    // Advancing main_ only gets as far as the start of the fade-out; the window goes away while Qt
    // events are processed.
    EXPECT_TRUE(processEventsUntil([&] { return !toasts.isVisible(); }));
}

TEST_F(ToastControllerTest, ADestroyedControllerHidesNothingLater)
{
    auto toasts = std::make_unique<ToastController>(main_, accessibility_, nullptr);
    toasts->show("Saved", "checkmark.circle.fill", std::nullopt);
    toasts.reset();
    EXPECT_EQ(main_.pendingCount(), 0u);
    // Passes the 0.9 s mark with the controller gone, when a hide left in the queue would run
    // against a destroyed object.
    main_.advance(1.0);
}

TEST_F(ToastControllerTest, TheWindowTakesNoFocusAndNoClicks)
{
    ToastController toasts(main_, accessibility_, nullptr);
    toasts.show("Saved", "checkmark.circle.fill", std::nullopt);
    const auto flags = toasts.window()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(toasts.window()->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}

struct PlaceRow {
    const char* name;
    std::optional<QRect> anchor;
    QPoint expected;
};

TEST(ToastPlacementTest, UnderTheAnchorAboveItNearTheBottomOrAtTheTopAndInsideTheSides)
{
    const QRect screen(0, 0, 1600, 1000);
    const QSize size(200, 40);
    // Under an item: x = 700 + 20 - 100 = 620 and y = 24 + 8 = 32. The sides keep 8 pixels free,
    // so the right limit is 1600 - 200 - 8 = 1392. At the bottom, going under would start at 1008,
    // past the screen, so y = 976 - 8 - 40 = 928.
    const std::vector<PlaceRow> rows{
        {"under the item", QRect(700, 0, 40, 24), QPoint(620, 32)},
        {"no anchor: top centre", std::nullopt, QPoint(700, 12)},
        {"near the right edge", QRect(1580, 0, 20, 24), QPoint(1392, 32)},
        {"near the left edge", QRect(0, 0, 20, 24), QPoint(8, 32)},
        {"panel at the bottom: above the item", QRect(700, 976, 40, 24), QPoint(620, 928)},
    };
    // In the case after the loop neither side fits: under would span 58 to 118 in an area 100
    // high, and above would start at -28. The toast ends flush with the bottom, at 100 - 60 = 40.
    for (const PlaceRow& row : rows)
        EXPECT_EQ(ToastController::placement(size, row.anchor, screen), row.expected) << row.name;
    // A toast taller than the room under its anchor moves up into the area.
    EXPECT_EQ(ToastController::placement(QSize(200, 60), QRect(390, 40, 20, 10), QRect(0, 0, 800, 100)),
              QPoint(300, 40));
}

// Tray hosts pass the point of the click, inside the desktop's bar: the
// toast keeps its gap from the bar's edge instead of covering the bar.
TEST(ToastPlacementTest, APlaceInsideTheDesktopsBarCountsFromTheBarsEdge)
{
    const QSize size(200, 40);
    // The top bar ends at 28, so y = 28 + 8 = 36, not 21 as counted from the click. The bottom bar
    // starts at 972, so y = 972 - 8 - 40 = 924. An anchor already inside the area counts from its
    // own edge: 54 + 8 = 62.
    const std::vector<std::pair<QRect, PlaceRow>> rows{
        {QRect(0, 28, 1600, 972), {"a click in a top bar", QRect(710, 12, 1, 1), QPoint(611, 36)}},
        {QRect(0, 0, 1600, 972), {"a click in a bottom bar", QRect(710, 985, 1, 1), QPoint(611, 924)}},
        {QRect(0, 28, 1600, 972), {"an item's rectangle under the bar", QRect(700, 30, 40, 24), QPoint(620, 62)}},
    };
    for (const auto& [area, row] : rows)
        EXPECT_EQ(ToastController::placement(size, row.anchor, area), row.expected) << row.name;
}

TEST_F(ToastControllerTest, AnchoredToastsHangCentredUnderTheAnchor)
{
    ToastController toasts(main_, accessibility_, nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect anchor(area.center().x() - 10, area.top(), 20, 22);
    toasts.show("A longer message to place", "calendar", anchor);
    const QRect frame = toasts.window()->geometry();
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to reach the edge before
    // the gap of 8.
    EXPECT_EQ(frame.top(), anchor.bottom() + 1 + 8);
    // The toast's width depends on its text, and integer centres of odd and even widths can differ
    // by one pixel.
    EXPECT_LE(std::abs(frame.center().x() - anchor.center().x()), 1);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
