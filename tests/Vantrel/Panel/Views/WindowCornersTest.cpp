// Our frameless windows without a compositing manager: the welcome panel,
// the day tooltip and the toast are square and opaque there (an X server
// without one shows see-through pixels black), and keep their rounded,
// slightly see-through look under one.

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

#include "Platform/ManualExecutor.h"
#include "Vantrel/App/CalendarAccess.h"
#include "Vantrel/App/SystemAccessibility.h"
#include "Vantrel/App/ToastController.h"
#include "Vantrel/App/WelcomeController.h"
#include "Vantrel/Panel/Views/DayTooltip.h"
#include "Vantrel/Panel/Views/PanelViewsTestSupport.h"
#include "Vantrel/Panel/Views/WindowCorners.h"
#include "Vantrel/Shell/DesktopSettings.h"
#include "Vantrel/Shell/LaunchAtLogin.h"

#include <filesystem>
#include <functional>
#include <memory>

using namespace vantrel;
using namespace vantrel::testsupport;

namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

// Answers on the main queue, as the source's contract asks.
class GrantedAccess final : public CalendarAccessSource {
public:
    explicit GrantedAccess(Executor& main) : main_(main) {}
    void authorization(std::function<void(EventSnapshot::Authorization)> done) override
    {
        main_.post([done] { done({EventSnapshot::AccessState::fullAccess, EventSnapshot::AccessState::fullAccess}); });
    }
    void requestEventsAccess(std::function<void(bool)> done) override
    {
        main_.post([done] { done(true); });
    }

private:
    Executor& main_;
};

DayItem tooltipItem(std::string title, int hour)
{
    DayItem i;
    i.sourceIdentifier = title;
    i.title = std::move(title);
    i.calendarColor = RGBAColor::make(0.2, 0.5, 0.9);
    i.start = *usCalendar().instant(2025, 3, 14, hour, 0);
    i.end = i.start + std::chrono::hours(1);
    return i;
}

// The window on a backdrop: black is how an X server without a compositing
// manager shows its see-through pixels.
QImage onBackdrop(QWidget& window, const QColor& backdrop)
{
    const QImage shot = window.grab().toImage();
    QImage shown(shot.size(), QImage::Format_ARGB32);
    shown.fill(backdrop);
    QPainter painter(&shown);
    painter.drawImage(0, 0, shot);
    return shown;
}

class WindowCornersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application();
        access_ = std::make_unique<CalendarAccess>(source_);
        main_.runUntilIdle();
    }

    static std::unique_ptr<QWidget> tooltip(const PanelPalette& palette, bool compositing)
    {
        auto view = std::make_unique<DayTooltipView>(
            AgendaBuilder::TooltipContent{{tooltipItem("Standup", 9), tooltipItem("Review", 14)}, 0},
            PanelMetrics::medium, usFormatting(), palette);
        view->resize(view->sizeHint());
        view->setCompositing(compositing);
        return view;
    }

    // Each window of ours that has a rounded outline, freshly made.
    struct Window {
        const char* name;
        std::function<std::unique_ptr<QWidget>(bool compositing)> make;
    };
    std::vector<Window> windows()
    {
        return {
            {"welcome",
             [this](bool compositing) {
                 auto view =
                     std::make_unique<WelcomeView>(*access_, login_, accessibility_, nullptr, WelcomeView::Actions{});
                 view->fitToWidth();
                 view->setCompositing(compositing);
                 return std::unique_ptr<QWidget>(std::move(view));
             }},
            {"day-tooltip-light", [](bool compositing) { return tooltip(PanelPalette::light(), compositing); }},
            {"day-tooltip-dark", [](bool compositing) { return tooltip(PanelPalette::dark(), compositing); }},
            {"toast",
             [this](bool compositing) {
                 auto view = std::make_unique<ToastView>(accessibility_, nullptr);
                 view->setContent("Event saved", "checkmark.circle.fill");
                 view->setCompositing(compositing);
                 return std::unique_ptr<QWidget>(std::move(view));
             }},
        };
    }

    ManualExecutor main_;
    GrantedAccess source_{main_};
    std::unique_ptr<CalendarAccess> access_;
    DesktopSettings desktop_{false};
    SystemAccessibility accessibility_{&desktop_};
    LaunchAtLogin login_{std::filesystem::temp_directory_path() / "vantrel-corners-autostart", "/usr/bin/vantrel"};
};

TEST(WindowCornersShape, RoundedAndSeeThroughOnlyUnderACompositor)
{
    EXPECT_EQ(WindowCorners::shape(20, true), (WindowCorners::Shape{20, true}));
    EXPECT_EQ(WindowCorners::shape(8, true), (WindowCorners::Shape{8, true}));
    EXPECT_EQ(WindowCorners::shape(20, false), (WindowCorners::Shape{0, false}));
    EXPECT_EQ(WindowCorners::shape(0, false), (WindowCorners::Shape{0, false}));
}

TEST_F(WindowCornersTest, TheOffscreenPlatformBlends)
{
    EXPECT_TRUE(WindowCorners::compositing());
}

// Without a compositor every pixel of the window is opaque, the corners too;
// with one the corners are see-through (rounded off).
TEST_F(WindowCornersTest, EveryRoundedWindowIsSquareAndOpaqueWithoutACompositor)
{
    for (const Window& window : windows()) {
        SCOPED_TRACE(window.name);
        const auto square = window.make(false);
        const QImage plain = square->grab().toImage();
        ASSERT_FALSE(plain.isNull());
        for (const QPoint corner : {QPoint(0, 0), QPoint(plain.width() - 1, 0), QPoint(0, plain.height() - 1),
                                    QPoint(plain.width() - 1, plain.height() - 1)})
            EXPECT_EQ(qAlpha(plain.pixel(corner)), 255) << corner.x() << "," << corner.y();
        int seeThrough = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                seeThrough += qAlpha(plain.pixel(x, y)) < 255;
        EXPECT_EQ(seeThrough, 0);

        const auto rounded = window.make(true);
        EXPECT_LT(qAlpha(rounded->grab().toImage().pixel(0, 0)), 255);
    }
}

// With VANTREL_PICTURES_DIR set, writes no-compositor-<window>.png and
// compositor-<window>.png: each window as a screen without a compositing
// manager shows it (see-through pixels black), and as one with it does.
TEST_F(WindowCornersTest, WritesPictures)
{
    const QByteArray directory = qgetenv("VANTREL_PICTURES_DIR");
    if (directory.isEmpty())
        GTEST_SKIP() << "VANTREL_PICTURES_DIR is not set";
    const QString base = QString::fromLocal8Bit(directory);
    QDir().mkpath(base);
    for (const Window& window : windows()) {
        for (const bool compositing : {false, true}) {
            const auto view = window.make(compositing);
            EXPECT_TRUE(onBackdrop(*view, compositing ? QColor(0x6b, 0x7b, 0x8c) : QColor(Qt::black))
                            .save(base + (compositing ? "/compositor-" : "/no-compositor-") + window.name + ".png"));
        }
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
