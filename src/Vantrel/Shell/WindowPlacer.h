#pragma once

// Puts Vantrel's windows where WindowPlacement plans them, on the real
// desktop. It reads each monitor's available area (on X11 from the docks'
// _NET_WM_STRUT_PARTIAL, as _NET_WORKAREA is one rectangle for the whole
// desktop; elsewhere Qt's available geometry) and a window's frame
// (_NET_FRAME_EXTENTS), turns the X server's device pixels into Qt's logical
// ones, and sets a window's client area so that its frame, title bar
// included, lands where the plan put it.
//
// A window's frame is known only once the window manager has framed it,
// after it was first shown. Until then the frame of the last window this
// placer saw framed stands in (before any: Qt's own idea, none on X11). And
// until the window manager has mapped the window, it may drop what was asked
// of a window it does not manage yet. So a window placed before it is on the
// screen is placed again by its plan when the window manager has mapped it
// (its MapNotify, which reaches the application with Qt's other X events),
// with its own frame. Nothing is polled; a reading is a few requests sent
// together.
//
// It also tells when a window stands where the window manager put it, with
// the frame it really has there (whenPlaced()): the moment its debug line
// is written, once, from the event that says so (from a window manager that
// put it elsewhere than asked, once its events have stopped for answerWait).
//
// Main thread only.

#include "CalendarCore/Support/Geometry.h"
#include "Vantrel/Shell/DevicePixels.h"
#include "Vantrel/Shell/WindowPlacement.h"

#include <QAbstractNativeEventFilter>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QScreen;

namespace vantrel {

class WindowPlacer final : public QAbstractNativeEventFilter {
public:
    WindowPlacer();
    ~WindowPlacer() override;
    WindowPlacer(const WindowPlacer&) = delete;
    WindowPlacer& operator=(const WindowPlacer&) = delete;

    // Between Qt's rectangles and the planners' (to whole pixels, rounded).
    static Rect toRect(const QRect& rect);
    static QRect toQRect(const Rect& rect);

    // Qt's screens, in its order, with their available areas.
    static std::vector<WindowPlacement::Monitor> monitors();
    // The index in monitors() of the screen; none without one.
    static std::optional<std::size_t> monitorOf(const QScreen* screen);
    // The available area a window opens in on the screen (the primary
    // screen when none is given), out of `monitors`.
    static Rect areaOn(const QScreen* screen, const std::vector<WindowPlacement::Monitor>& monitors);
    // Qt's screens in device and logical pixels.
    static std::vector<DevicePixels::Screen> screens();

    // A bar of the desktop: a dock window (a panel, which may hold the tray)
    // and its place on the screen in logical pixels.
    struct Bar {
        std::uint32_t window = 0;
        Rect frame;
        friend bool operator==(const Bar&, const Bar&) = default;
    };
    // The window manager's dock windows (_NET_CLIENT_LIST, typed
    // _NET_WM_WINDOW_TYPE_DOCK); none elsewhere than on X11.
    static std::vector<Bar> bars();

    // The frame around the window's client area: its own once the window
    // manager framed it, else the stand-in. None for windows without one
    // (frameless ones, popups, tooltips).
    WindowPlacement::Extents extents(const QWidget& window) const;
    // The window's whole frame where it is now.
    Rect frameOf(const QWidget& window) const;

    // Gives the window a client area of `clientSize` where `plan` puts the
    // frame around it (plan: the frame's size in, the frame out).
    using Plan = std::function<Rect(Size frameSize)>;
    void place(QWidget& window, QSize clientSize, Plan plan);
    // Gives the window a client area of `clientSize`, keeping its frame's
    // top-left corner unless the frame would then leave its monitor's
    // available area: then the window moves in as far as it must. A window
    // whose frame is not known yet is placed by its plan again instead.
    void resize(QWidget& window, QSize clientSize);

    // Calls `then` once with the window's whole frame as it is on the screen,
    // after the window manager has mapped the window and answered the
    // placement asked of it on mapping: at the first ConfigureNotify after
    // that request at which the window stands where it was asked to, or,
    // where the window manager put it elsewhere, once no further
    // ConfigureNotify came within answerWait. A window mapped or on the
    // screen whose place or size on the X server is not yet the one Qt
    // asked for (a resize the window manager has not answered yet) waits
    // the same way for the ConfigureNotify that brings it. For a window
    // standing as asked, or without a window manager to ask (other
    // platforms), at once. The frame is read from the X server, not from
    // what Qt has heard so far. Call it after show(); a later call replaces
    // one still waiting.
    void whenPlaced(QWidget& window, std::function<void(Rect frame)> then);
    // How long a window manager that did not put a window where it was asked
    // is given to answer after its last ConfigureNotify.
    static constexpr std::chrono::milliseconds answerWait{1000};

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    std::optional<WindowPlacement::Extents> ownExtents(const QWidget& window) const;
    enum class Stage {
        unmapped,   // placed again when the window manager has mapped it
        onScreen,   // mapped, or where nothing is placed again
        justMapped, // its MapNotify: asked of the server too
    };
    void placeNow(QWidget& window, QSize clientSize, const Plan& plan, Stage stage);
    WindowPlacement::Extents standIn(const QWidget& window) const;
    // The window's whole frame as the X server has it now; none when it
    // cannot be read.
    std::optional<Rect> frameOnServer(const QWidget& window) const;
    // Its client area there, in device pixels.
    static std::optional<Rect> clientOnServer(const QWidget& window);
    // The window stands on the X server where and as large as Qt last asked
    // (Qt's geometry also follows the window manager's answers); true when
    // that cannot be read.
    bool standsAsAsked(const QWidget& window) const;
    // Tells whenPlaced() now if the window stands as asked, else once it does.
    void tellWhenStandingAsAsked();
    // The window manager has answered the request made on mapping.
    void answered();
    void tellPlaced();

    std::uint32_t extentsAtom_ = 0;
    // The window placed before its frame was known, and how.
    QPointer<QWidget> pending_;
    QSize pendingSize_;
    Plan pendingPlan_;
    // The window placed again on mapping until the window manager answers,
    // and the sequence number of that request (an answer comes after it).
    QPointer<QWidget> answering_;
    std::uint16_t answerAfter_ = 0;
    // Where that request put the client area's corner, in device pixels.
    QPoint askedCorner_;
    // Started by each ConfigureNotify after the request that leaves the
    // window elsewhere; when it runs out, the window manager has answered.
    QTimer answerWait_;
    // The window whenPlaced() waits for, and what it then calls.
    QPointer<QWidget> watched_;
    std::function<void(Rect)> placed_;
    // It is on the screen, waiting to stand as asked; restarted by each of
    // its ConfigureNotify events that leaves it otherwise.
    bool watchedMoving_ = false;
    QTimer movingWait_;
    // The frame of the last window seen framed (learnt by every reading).
    mutable std::optional<WindowPlacement::Extents> learned_;
};

// Tells when a window of another program (a bar of the desktop) moves or
// changes its size: its ConfigureNotify events, real or sent by its window
// manager, asked of the X server for this program alone. Nothing elsewhere
// than on X11. Main thread only.
class WindowMoves final : public QAbstractNativeEventFilter {
public:
    explicit WindowMoves(std::function<void()> moved);
    ~WindowMoves() override;
    WindowMoves(const WindowMoves&) = delete;
    WindowMoves& operator=(const WindowMoves&) = delete;
    // The window to follow; 0: none.
    void watch(std::uint32_t window);

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    std::function<void()> moved_;
    std::uint32_t window_ = 0;
};

} // namespace vantrel
