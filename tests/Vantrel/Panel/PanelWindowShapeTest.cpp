// The panel's window on a real X server (an Xvfb of the program's own, no
// window manager): while the panel moves to a new height the X window stays
// where it is, and only the part of it the panel shows follows the height.
// A click beyond that part reaches what lies below, not the panel. The
// content hangs from the part's top edge and no plain block opens beside it.
// When the bar of the desktop that holds the tray moves, the open panel is
// placed again for the tray's new place.

#include "Vantrel/Panel/PanelController.h"
#include "support/ManualAnimationClock.h"
#include "support/QtTestApplication.h"
#include "support/RecordingPanelActions.h"
#include "support/SampleDataSource.h"
#include "support/XvfbDisplay.h"

#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/ServiceClock.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

constexpr int screenWidth = 1280;
constexpr int screenHeight = 1024;

// Starts Xvfb before the program's application is made and points Qt at it,
// with no session bus. The server ends with the program (it is killed when
// its parent ends). Without Xvfb the tests are skipped.
class XvfbEnvironment final : public ::testing::Environment {
public:
    static bool& running()
    {
        static bool started = false;
        return started;
    }

    void SetUp() override
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string size = std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24";
        const std::string fd = std::to_string(fds[1]);
        const pid_t child = fork();
        if (child == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(fds[0]);
            const int quiet = open("/dev/null", O_RDWR);
            dup2(quiet, STDIN_FILENO);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", size.c_str(), "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (child <= 0) {
            close(fds[0]);
            return;
        }
        const std::string display = testsupport::displayFromDisplayFd(fds[0]);
        if (display.empty())
            return;
        setenv("DISPLAY", display.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        // The panel needs no session bus; Qt's X11 platform would look for
        // one (for its accessibility bridge) and keep what it read of it to
        // the end, or have one started for the display.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantrel-test-no-bus", 1);
        running() = true;
    }
};

[[maybe_unused]] ::testing::Environment* const xvfb = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);
const bool withApplication = test::wantApplication(__FILE__);

// A hand and an eye on the X server: a connection of its own that reads
// where a window is and moves and clicks the pointer (XTEST).
class XHand {
public:
    XHand() : connection_(xcb_connect(nullptr, nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~XHand() { xcb_disconnect(connection_); }
    XHand(const XHand&) = delete;
    XHand& operator=(const XHand&) = delete;

    // The window's place on the screen and its size, as the X server has it.
    QRect geometry(xcb_window_t window)
    {
        xcb_get_geometry_reply_t* size =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
        QRect frame;
        if (size && place)
            frame = QRect(place->dst_x, place->dst_y, size->width, size->height);
        std::free(size);
        std::free(place);
        return frame;
    }

    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return result;
    }

    // A bar of the desktop as a window manager lists it: a dock window,
    // mapped, in the root's _NET_CLIENT_LIST.
    xcb_window_t dock(QRect frame)
    {
        const xcb_window_t window = xcb_generate_id(connection_);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const std::uint32_t values[] = {screen->black_pixel};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, static_cast<int16_t>(frame.x()),
                          static_cast<int16_t>(frame.y()), static_cast<uint16_t>(frame.width()),
                          static_cast<uint16_t>(frame.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL, values);
        const xcb_atom_t dockType = atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                            1, &dockType);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, 1,
                            &window);
        xcb_map_window(connection_, window);
        sync();
        return window;
    }

    void move(xcb_window_t window, QPoint to)
    {
        const std::uint32_t values[] = {static_cast<std::uint32_t>(to.x()), static_cast<std::uint32_t>(to.y())};
        xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
        sync();
    }

    void destroy(xcb_window_t window)
    {
        xcb_delete_property(connection_, root_, atom("_NET_CLIENT_LIST"));
        xcb_destroy_window(connection_, window);
        sync();
    }

    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    // The screen's pixels in the rectangle.
    QImage picture(QRect area)
    {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(area.x()),
                          static_cast<int16_t>(area.y()), static_cast<uint16_t>(area.width()),
                          static_cast<uint16_t>(area.height()), ~0u),
            nullptr);
        QImage image(area.size(), QImage::Format_RGB32);
        image.fill(Qt::black);
        if (reply) {
            const auto* data = xcb_get_image_data(reply);
            const auto row = static_cast<std::size_t>(area.width()) * 4;
            for (int y = 0; y < area.height(); ++y)
                std::memcpy(image.scanLine(y), data + static_cast<std::size_t>(y) * row, row);
            std::free(reply);
        }
        return image;
    }

    void clickAt(QPoint at)
    {
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<int16_t>(at.x()),
                            static_cast<int16_t>(at.y()), 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = XCB_NONE;
};

// Counts the presses of a button that reach the panel's window.
class PressCounter final : public QObject {
public:
    explicit PressCounter(QWidget& window) : window_(window) { qApp->installEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Once for each click: as the window system delivers it to the
        // panel's window, before Qt hands it to a widget (and on to its
        // parents).
        if (event->type() == QEvent::MouseButtonPress && watched == window_.windowHandle())
            ++presses;
        return false;
    }

private:
    QWidget& window_;
};

// Everything Qt asked of the X server so far has been done: a round trip on
// its own connection.
void syncQtsRequests()
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11->connection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// A root view as the panel's is: as tall as the model plans, no taller and
// no shorter, in bands of two colours that the panel's background is not.
class BandedRoot final : public QWidget {
public:
    static constexpr QRgb bands[2] = {0xC83C3C, 0x3C3CC8};
    BandedRoot(PanelModel& model, QWidget* parent) : QWidget(parent), model_(model)
    {
        fit();
        observer_ = model_.observe([this](PanelModel::Changes) { fit(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        for (int y = 0; y < height(); y += 8)
            p.fillRect(0, y, width(), 8, QColor(bands[(y / 8) % 2]));
    }

private:
    void fit()
    {
        setFixedSize(static_cast<int>(model_.metrics().panelWidth()),
                     static_cast<int>(std::lround(model_.heightPlan(model_.availableHeight()).totalHeight)));
    }
    PanelModel& model_;
    Connection observer_;
};

class PanelWindowShapeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!XvfbEnvironment::running() || QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "no X server of the test's own (Xvfb)";
        source = std::make_unique<SampleDataSource>(SampleMode::full, calendar, items,
                                                    SampleDataSource::sampleDetails(items));
        model = std::make_unique<PanelModel>(PanelModel::Dependencies{
            .dataSource = *source, .settings = settings, .main = main, .clock = clockNow, .calendar = calendar});
        controller = std::make_unique<PanelController>(PanelController::Dependencies{
            .model = *model,
            .settings = settings,
            .main = main,
            .undo = undo,
            .clock = clockNow,
            .reduceMotion = [] { return false; },
            .screens =
                [] {
                    const Rect screen{0, 0, screenWidth, screenHeight};
                    return std::vector<PanelPlacement::Screen>{{screen, screen}};
                },
            .pointer = [] { return std::optional<Point>(); },
        });
        controller->setActions(actions);
        controller->setCommands(actions);
    }

    void TearDown() override
    {
        controller.reset();
        model.reset();
    }

    PlatformCalendar calendar = PlatformCalendar("en_GB", *PlatformTimeZone::named("Europe/London"), "gregorian");
    DayDate today = *DayDate::make(2026, 3, 14);
    std::vector<DayItem> items = SampleDataSource::sampleItems(calendar, today);
    std::unique_ptr<SampleDataSource> source;
    MemorySettingsStore settings;
    ManualExecutor main;
    UndoManager undo;
    std::function<Instant()> clockNow = ServiceClock::fake(main.clock(), today.date(calendar, std::nullopt, 9, 55)).now;
    std::unique_ptr<PanelModel> model;
    testsupport::RecordingPanelActions actions;
    std::unique_ptr<PanelController> controller;
};

// Under a tray at the top and over one at the bottom, growing and shrinking:
// every step of the motion leaves the X window where it was (so no window
// manager has a resize of its own to do), while the part shown takes the
// step's frame, its edge by the tray kept. Halfway, a click just beyond the
// far edge goes past the panel, and one just inside reaches it.
TEST_F(PanelWindowShapeTest, TheWindowStaysWhileTheShownPartFollowsTheHeight)
{
    test::ManualAnimationClock animations;
    XHand hand;
    QWidget& window = controller->panel();
    PressCounter pressed(window);
    struct Case {
        const char* name;
        QRect tray;
        int rowsFrom;
        int rowsTo;
    };
    for (const Case& c : {Case{"grow under a tray at the top", QRect(1000, 2, 24, 24), 6, 10},
                          Case{"shrink under a tray at the top", QRect(1000, 2, 24, 24), 10, 6},
                          Case{"grow over a tray at the bottom", QRect(1000, screenHeight - 26, 24, 24), 6, 10},
                          Case{"shrink over a tray at the bottom", QRect(1000, screenHeight - 26, 24, 24), 10, 6}}) {
        SCOPED_TRACE(c.name);
        const bool trayAtTop = c.tray.top() < screenHeight / 2;
        model->setRowCount(c.rowsFrom);
        controller->show(c.tray);
        main.runUntilIdle();
        animations.advance(1000); // the opening is over
        ASSERT_TRUE(test::processEventsUntil([&] { return window.windowHandle()->isExposed(); }, "the panel shown"));
        ASSERT_TRUE(controller->placement().showsPart());
        const auto id = static_cast<xcb_window_t>(window.winId());
        syncQtsRequests();
        const QRect still = hand.geometry(id);
        const QRect before = controller->placement().frame();
        ASSERT_TRUE(still.contains(before)) << "the window holds the frame";

        model->setRowCount(c.rowsTo);
        main.runUntilIdle();
        const int planned = static_cast<int>(std::lround(model->heightPlan(model->availableHeight()).totalHeight));
        ASSERT_GT(std::abs(planned - before.height()), 40);
        int between = 0;
        bool clicked = false;
        for (const int step : {0, 30, 30, 30, 30}) {
            animations.advance(step);
            QApplication::processEvents();
            syncQtsRequests();
            const QRect frame = controller->placement().frame();
            SCOPED_TRACE("frame " + std::to_string(frame.y()) + ", " + std::to_string(frame.height()) + " high");
            EXPECT_EQ(hand.geometry(id), still) << "the X window moved or changed its size";
            EXPECT_EQ(trayAtTop ? frame.top() : frame.bottom(), trayAtTop ? before.top() : before.bottom());
            EXPECT_EQ(window.windowHandle()->mask(), QRegion(frame.translated(-still.topLeft())));
            between += frame.height() != before.height() && frame.height() != planned;

            if (between > 0 && !clicked) {
                clicked = true;
                // The far edge, halfway: just beyond it, then just inside it.
                const int outside = trayAtTop ? frame.bottom() + 12 : frame.top() - 12;
                const int inside = trayAtTop ? frame.bottom() - 12 : frame.top() + 12;
                ASSERT_TRUE(still.contains(QPoint(frame.center().x(), outside))) << "a point of the window";
                const int earlier = pressed.presses;
                hand.clickAt(QPoint(frame.center().x(), outside));
                hand.clickAt(QPoint(frame.center().x(), inside));
                ASSERT_TRUE(test::processEventsUntil([&] { return pressed.presses > earlier; }, "the click inside"));
                EXPECT_EQ(pressed.presses, earlier + 1) << "the click beyond the far edge reached the panel";
            }
        }
        EXPECT_GE(between, 2) << "frames in between";
        EXPECT_TRUE(clicked);
        EXPECT_EQ(controller->placement().frame().height(), planned);
        controller->hide();
        animations.advance(1000); // the fade is over
        QApplication::processEvents();
    }
}

// Over a tray at the bottom the top edge is the far one, and the month grid
// sits at the top of the content: growing and shrinking, in every step the
// content's top moves with that edge (the grid never jumps away from it nor
// hides behind it), and no row of the shown part between the corners along
// its top and bottom edges is the panel's plain background (no empty block
// opens beside content that has become shorter). Under a tray at the top the
// content's top stays with the top edge.
TEST_F(PanelWindowShapeTest, TheContentsTopMovesWithTheTopEdgeAndNoPlainBlockOpens)
{
    test::ManualAnimationClock animations;
    XHand hand;
    controller->setRootView([this](PanelController&, QWidget* parent) { return new BandedRoot(*model, parent); });
    QWidget& window = controller->panel();
    struct Case {
        const char* name;
        QRect tray;
        int rowsFrom;
        int rowsTo;
    };
    for (const Case& c : {Case{"shrink over a tray at the bottom", QRect(1000, screenHeight - 26, 24, 24), 10, 6},
                          Case{"grow over a tray at the bottom", QRect(1000, screenHeight - 26, 24, 24), 6, 10},
                          Case{"shrink under a tray at the top", QRect(1000, 2, 24, 24), 10, 6},
                          Case{"grow under a tray at the top", QRect(1000, 2, 24, 24), 6, 10}}) {
        SCOPED_TRACE(c.name);
        model->setRowCount(c.rowsFrom);
        controller->show(c.tray);
        main.runUntilIdle();
        animations.advance(1000); // the opening is over
        ASSERT_TRUE(test::processEventsUntil([&] { return window.windowHandle()->isExposed(); }, "the panel shown"));
        QApplication::processEvents();
        syncQtsRequests();
        const QRect before = controller->placement().frame();
        const QRgb plain = controller->panel().background().rgb() & 0xFFFFFF;

        model->setRowCount(c.rowsTo);
        main.runUntilIdle();
        const int planned = static_cast<int>(std::lround(model->heightPlan(model->availableHeight()).totalHeight));
        ASSERT_GT(std::abs(planned - before.height()), 40);
        int between = 0;
        for (const int step : {0, 0, 30, 30, 30, 30}) {
            animations.advance(step);
            QApplication::processEvents();
            syncQtsRequests();
            const QRect frame = controller->placement().frame();
            SCOPED_TRACE("frame " + std::to_string(frame.y()) + ", " + std::to_string(frame.height()) + " high");
            between += frame.height() != before.height() && frame.height() != planned;
            const QWidget* root = controller->panel().findChild<BandedRoot*>();
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(root->mapToGlobal(QPoint(0, 0)).y(), frame.top()) << "the content's top left the top edge";
            const int inset = CalendarPanel::cornerHeight;
            const auto plainRows = [&] {
                const QImage shown = hand.picture(QRect(frame.left() + inset, frame.top() + inset,
                                                        frame.width() - 2 * inset, frame.height() - 2 * inset));
                int rows = 0;
                for (int y = 0; y < shown.height(); ++y) {
                    bool allPlain = true;
                    for (int x = 0; x < shown.width() && allPlain; ++x)
                        allPlain = (shown.pixel(x, y) & 0xFFFFFF) == plain;
                    rows += allPlain ? 1 : 0;
                }
                return rows;
            };
            // The area a step uncovers is the server's plain background
            // until Qt's pixels for it arrive, which on a busy machine may
            // be after the round trip above: the frame as it stands once the
            // paints it asked for are in. (The animation's clock is held, so
            // the frame itself does not move meanwhile.) A block that stays
            // plain fails.
            int last = -1;
            EXPECT_TRUE(test::processEventsUntil(
                [&] {
                    syncQtsRequests();
                    return (last = plainRows()) == 0;
                },
                "no row of plain background inside the panel"))
                << last << " rows of plain background inside the panel";
        }
        EXPECT_GE(between, 2) << "frames in between";
        EXPECT_EQ(controller->placement().frame().height(), planned);
        controller->hide();
        animations.advance(1000); // the fade is over
        QApplication::processEvents();
    }
}

// The tray's bar moves while the panel is open (the desktop's panel taken
// from the top of the screen to its bottom): the bar's ConfigureNotify
// places the panel again, now above the tray.
TEST_F(PanelWindowShapeTest, ThePanelFollowsTheTraysBarWhenItMoves)
{
    XHand hand;
    const xcb_window_t bar = hand.dock(QRect(0, 0, screenWidth, 28));
    controller->show(QRect(1000, 10, 1, 1));
    main.runUntilIdle();
    ASSERT_TRUE(
        test::processEventsUntil([&] { return controller->panel().windowHandle()->isExposed(); }, "the panel shown"));
    const QRect below = controller->placement().frame();
    EXPECT_GT(below.top(), 10) << "below the tray";

    hand.move(bar, QPoint(0, screenHeight - 28));
    EXPECT_TRUE(test::processEventsUntil([&] { return controller->placement().frame().top() > below.top(); },
                                         "the panel placed again"));
    const QRect above = controller->placement().frame();
    EXPECT_EQ(above.bottom() + 1, screenHeight - 28 + 10 - 6);
    EXPECT_EQ(above.center().x(), below.center().x());
    EXPECT_TRUE(controller->placement().opensAbove());
    controller->hide();
    QApplication::processEvents();
    hand.destroy(bar);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
