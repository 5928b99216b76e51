/*
 * Reads monitors, docks and window frames from the X server and puts Vantrel's widgets where a
 * caller's plan says. A plan maps a frame size to a frame; for a window not yet mapped it runs
 * with a guessed frame and again on the map event, when the real frame can be read. The native
 * event filter then follows the window manager's answer, and whenPlaced() reports the frame once
 * the window has settled or a timer runs out. One window at a time is pending, answering or
 * watched. Without an X11 connection, Qt's own figures are used.
 */
#include "Vantrel/Shell/WindowPlacer.h"

#include "Platform/Log.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace vantrel {

namespace {

std::string text(const Rect& r)
{
    std::ostringstream out;
    out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
    return out.str();
}

// Same order as the property itself: left, right, top, bottom.
std::string text(const WindowPlacement::Extents& e)
{
    std::ostringstream out;
    out << e.left << "," << e.right << "," << e.top << "," << e.bottom;
    return out.str();
}

// xcb hands out replies allocated with malloc, which the caller must release with free and not
// delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// Null means "not on X11" to the callers here, which then fall back to Qt or do nothing. The
// connection belongs to Qt and must not be closed.
xcb_connection_t* x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The atoms of the names, asked together; XCB_ATOM_NONE for a name the
// server does not know (nobody set such a property).
std::vector<xcb_atom_t> atoms(xcb_connection_t* connection, const std::vector<std::string_view>& names)
{
    // All requests go out before the first reply is read, so many names cost about one round trip
    // instead of one each.
    std::vector<xcb_intern_atom_cookie_t> cookies;
    // The 1 asks for existing atoms only, so looking up a name does not create it on the server.
    for (const auto name : names)
        cookies.push_back(xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data()));
    std::vector<xcb_atom_t> result;
    for (const auto cookie : cookies) {
        const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
        // An entry is added even on failure, so results line up with `names` and callers can pick
        // them by index.
        result.push_back(reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE});
    }
    return result;
}

// Sends the request without waiting; values() collects the reply. `count` is in 32-bit units, so 4
// asks for up to 16 bytes.
xcb_get_property_cookie_t askProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                      xcb_atom_t type, std::uint32_t count)
{
    return xcb_get_property(connection, 0, window, property, type, 0, count);
}

// The 32-bit values of a property reply; empty when it is missing.
std::vector<std::uint32_t> values(xcb_connection_t* connection, xcb_get_property_cookie_t cookie)
{
    const Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    std::vector<std::uint32_t> result;
    // A property that is not set comes back with format 0, so this test covers it as well as a
    // failed request.
    if (!reply || reply->format != 32)
        return result;
    const auto* first = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes, hence the division by 4. The values are copied because the reply is
    // freed on return.
    result.assign(first, first + xcb_get_property_value_length(reply.get()) / 4);
    return result;
}

// Whole logical pixels, rounded inwards so that the area stays within what
// the desktop left free.
Rect inwards(const Rect& r)
{
    // (+ 0.0 turns a -0 into 0.)
    const double left = std::ceil(r.minX() - 1e-6) + 0.0;
    const double top = std::ceil(r.minY() - 1e-6) + 0.0;
    // The tolerance absorbs what dividing by a scale leaves behind: 1919.9999999 counts as 1920
    // here, where a bare floor would lose a whole pixel.
    const double right = std::floor(r.maxX() + 1e-6) + 0.0;
    const double bottom = std::floor(r.maxY() + 1e-6) + 0.0;
    // Rounding inwards can cross over: a span from 10.2 to 10.8 becomes 11 to 10, and its width is
    // held at 0.
    return Rect{left, top, std::max(0.0, right - left), std::max(0.0, bottom - top)};
}

// The fallback for monitors(), in the order of QGuiApplication::screens() like the X11 path, so an
// index from monitorOf() fits either.
std::vector<WindowPlacement::Monitor> qtMonitors()
{
    std::vector<WindowPlacement::Monitor> result;
    for (const QScreen* screen : QGuiApplication::screens())
        result.push_back({WindowPlacer::toRect(screen->geometry()), WindowPlacer::toRect(screen->availableGeometry())});
    return result;
}

// For these windows extents() answers zero, and placeNow() does not plan a second placement on
// mapping, as no frame will turn up to change the result.
bool hasNoFrame(const QWidget& window)
{
    const Qt::WindowFlags flags = window.windowFlags();
    const Qt::WindowType type = window.windowType();
    return flags.testFlag(Qt::FramelessWindowHint) || flags.testFlag(Qt::BypassWindowManagerHint) ||
           type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen;
}

} // namespace

Rect WindowPlacer::toRect(const QRect& r)
{
    return Rect{static_cast<double>(r.x()), static_cast<double>(r.y()), static_cast<double>(r.width()),
                static_cast<double>(r.height())};
}

QRect WindowPlacer::toQRect(const Rect& r)
{
    // Position and size are rounded separately, halves away from zero, so the size does not depend
    // on where the rectangle lies.
    return QRect(static_cast<int>(std::lround(r.x)), static_cast<int>(std::lround(r.y)),
                 static_cast<int>(std::lround(r.width)), static_cast<int>(std::lround(r.height)));
}

// The filter goes in only with an X11 connection. Both timers are single-shot limits on waiting
// for the window manager: one for the request made on mapping, one for a change Qt asked for.
WindowPlacer::WindowPlacer()
{
    if (xcb_connection_t* connection = x11Connection()) {
        extentsAtom_ = atoms(connection, {"_NET_FRAME_EXTENTS"}).front();
        qApp->installNativeEventFilter(this);
    }
    answerWait_.setSingleShot(true);
    answerWait_.setInterval(answerWait);
    QObject::connect(&answerWait_, &QTimer::timeout, &answerWait_, [this] { answered(); });
    movingWait_.setSingleShot(true);
    movingWait_.setInterval(answerWait);
    QObject::connect(&movingWait_, &QTimer::timeout, &movingWait_, [this] { tellPlaced(); });
}

WindowPlacer::~WindowPlacer()
{
    // The application object may be gone before this one. Where no filter was installed, Qt
    // ignores the removal.
    if (qApp)
        qApp->removeNativeEventFilter(this);
}

// The two rectangles of each screen, for converting both ways. A screen at (1920, 0) of 1280 x 720
// with ratio 1.5 has the device rectangle (1920, 0, 1920, 1080).
std::vector<DevicePixels::Screen> WindowPlacer::screens()
{
    std::vector<DevicePixels::Screen> result;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const Rect logical = WindowPlacer::toRect(screen->geometry());
        const double ratio = screen->devicePixelRatio();
        // Qt keeps a screen's top-left corner and divides its size.
        result.push_back({Rect{logical.x, logical.y, logical.width * ratio, logical.height * ratio}, logical, ratio});
    }
    return result;
}

// Combines the docks' strips with the root window's work area in device pixels, then converts to
// logical ones. Without X11, or without a client list to find docks in, Qt's own available
// geometry serves.
std::vector<WindowPlacement::Monitor> WindowPlacer::monitors()
{
    xcb_connection_t* connection = x11Connection();
    const xcb_screen_iterator_t roots =
        connection ? xcb_setup_roots_iterator(xcb_get_setup(connection)) : xcb_screen_iterator_t{};
    if (!connection || !roots.rem)
        return qtMonitors();
    const xcb_screen_t& root = *roots.data;
    const auto names = atoms(connection, {"_NET_CLIENT_LIST", "_NET_WORKAREA", "_NET_CURRENT_DESKTOP",
                                          "_NET_WM_STRUT_PARTIAL", "_NET_WM_STRUT"});
    const xcb_atom_t clientList = names[0], workArea = names[1], currentDesktop = names[2], strutPartial = names[3],
                     strut = names[4];
    if (clientList == XCB_ATOM_NONE)
        return qtMonitors();
    // Three requests are sent before any reply is awaited. The limits are 4096 windows and 64
    // desktops of four values each.
    const auto clientsCookie = askProperty(connection, root.root, clientList, XCB_ATOM_WINDOW, 4096);
    const auto areaCookie = askProperty(connection, root.root, workArea, XCB_ATOM_CARDINAL, 4 * 64);
    const auto desktopCookie = askProperty(connection, root.root, currentDesktop, XCB_ATOM_CARDINAL, 1);
    const auto clients = values(connection, clientsCookie);
    const auto areas = values(connection, areaCookie);
    const auto desktop = values(connection, desktopCookie);
    if (clients.empty())
        return qtMonitors();

    // Every client's strips, asked together.
    std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> cookies;
    for (const std::uint32_t client : clients)
        cookies.emplace_back(askProperty(connection, client, strutPartial, XCB_ATOM_CARDINAL, 12),
                             askProperty(connection, client, strut, XCB_ATOM_CARDINAL, 4));
    const Size desktopSize{static_cast<double>(root.width_in_pixels), static_cast<double>(root.height_in_pixels)};
    std::vector<WindowPlacement::Strut> struts;
    // Both replies are collected even when the first is enough: a reply nobody fetches would stay
    // queued in xcb.
    for (const auto& [partialCookie, wholeCookie] : cookies) {
        const auto partial = values(connection, partialCookie);
        const auto whole = values(connection, wholeCookie);
        // The partial strip has precedence because it carries spans; its twelve values come in the
        // order of Strut's members. Any other length counts as not set.
        if (partial.size() == 12) {
            const auto v = [&](std::size_t i) { return static_cast<double>(partial[i]); };
            struts.push_back(
                WindowPlacement::Strut{v(0), v(1), v(2), v(3), v(4), v(5), v(6), v(7), v(8), v(9), v(10), v(11)});
        } else if (whole.size() == 4) {
            struts.push_back(
                WindowPlacement::Strut::alongWholeEdges(whole[0], whole[1], whole[2], whole[3], desktopSize));
        }
    }
    std::optional<Rect> workAreaRect;
    // The work area property holds four values per desktop. For desktop 2, twelve values must be
    // there and the last four are used; a list too short leaves the work area out.
    const std::size_t index = desktop.empty() ? 0 : desktop.front();
    if (areas.size() >= 4 * (index + 1)) {
        const auto v = [&](std::size_t i) { return static_cast<double>(areas[4 * index + i]); };
        workAreaRect = Rect{v(0), v(1), v(2), v(3)};
    }

    const auto scaled = screens();
    std::vector<Rect> deviceMonitors;
    for (const auto& screen : scaled)
        deviceMonitors.push_back(screen.device);
    const auto available = WindowPlacement::availableAreas(deviceMonitors, desktopSize, struts, workAreaRect);
    std::vector<WindowPlacement::Monitor> result;
    // `available` and `scaled` share one order, so each area is converted with the scale of its
    // own screen.
    for (std::size_t i = 0; i < scaled.size(); ++i)
        result.push_back({scaled[i].logical, inwards(DevicePixels::toLogical(available[i], scaled[i]))});
    return result;
}

// Finds the docks among the window manager's clients and gives their rectangles in logical pixels.
// Requests go out in batches, one per step, since a round trip per window would add up.
std::vector<WindowPlacer::Bar> WindowPlacer::bars()
{
    xcb_connection_t* connection = x11Connection();
    const xcb_screen_iterator_t roots =
        connection ? xcb_setup_roots_iterator(xcb_get_setup(connection)) : xcb_screen_iterator_t{};
    if (!connection || !roots.rem)
        return {};
    const xcb_window_t root = roots.data->root;
    const auto names = atoms(connection, {"_NET_CLIENT_LIST", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DOCK"});
    const xcb_atom_t clientList = names[0], windowType = names[1], dock = names[2];
    // If the server has no atom for the dock type, no window can carry it.
    if (clientList == XCB_ATOM_NONE || dock == XCB_ATOM_NONE)
        return {};
    const auto clients = values(connection, askProperty(connection, root, clientList, XCB_ATOM_WINDOW, 4096));
    // Every client's type, asked together; then where each dock is.
    std::vector<xcb_get_property_cookie_t> types;
    for (const std::uint32_t client : clients)
        types.push_back(askProperty(connection, client, windowType, XCB_ATOM_ATOM, 16));
    std::vector<std::uint32_t> docks;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const auto kinds = values(connection, types[i]);
        // A window may list several types in order of preference, so the whole list is searched.
        if (std::find(kinds.begin(), kinds.end(), dock) != kinds.end())
            docks.push_back(clients[i]);
    }
    std::vector<std::pair<xcb_get_geometry_cookie_t, xcb_translate_coordinates_cookie_t>> places;
    // A window's own geometry gives its position relative to its parent, which may be a window
    // manager's frame. Translating its (0, 0) to the root gives the place on the desktop.
    for (const std::uint32_t window : docks)
        places.emplace_back(xcb_get_geometry(connection, window),
                            xcb_translate_coordinates(connection, window, root, 0, 0));
    const auto scaled = screens();
    std::vector<Bar> result;
    for (std::size_t i = 0; i < docks.size(); ++i) {
        const Reply<xcb_get_geometry_reply_t> size(xcb_get_geometry_reply(connection, places[i].first, nullptr));
        const Reply<xcb_translate_coordinates_reply_t> corner(
            xcb_translate_coordinates_reply(connection, places[i].second, nullptr));
        // A dock that closed since the list was read has no geometry to report and is skipped.
        if (!size || !corner)
            continue;
        const Rect device{static_cast<double>(corner->dst_x), static_cast<double>(corner->dst_y),
                          static_cast<double>(size->width), static_cast<double>(size->height)};
        result.push_back(Bar{docks[i], DevicePixels::toLogical(device, scaled)});
    }
    return result;
}

WindowMoves::WindowMoves(std::function<void()> moved) : moved_(std::move(moved))
{
    if (x11Connection())
        qApp->installNativeEventFilter(this);
}

WindowMoves::~WindowMoves()
{
    if (qApp)
        qApp->removeNativeEventFilter(this);
}

// Passing 0 stops the reports. Events still arriving for a window watched earlier are dropped in
// nativeEventFilter(), which compares with `window_`.
void WindowMoves::watch(std::uint32_t window)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection || window == window_)
        return;
    window_ = window;
    if (window == 0)
        return;
    // Our own selection on the other program's window: it adds to what
    // others asked of it and changes nothing for them. (A window that is gone
    // by now only makes the X server answer with an error Qt logs.)
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
    // Without the flush the request could sit in xcb's output buffer, and moves in the meantime
    // would go unreported.
    xcb_flush(connection);
}

bool WindowMoves::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (window_ == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client. Window managers report moves of a framed
    // window that way, so it is masked off to catch both kinds.
    if ((event->response_type & 0x7f) == XCB_CONFIGURE_NOTIFY &&
        reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == window_ && moved_)
        moved_();
    return false;
}

// The index follows QGuiApplication::screens(), the order monitors() uses. It holds only until the
// set of screens changes.
std::optional<std::size_t> WindowPlacer::monitorOf(const QScreen* screen)
{
    const auto all = QGuiApplication::screens();
    const auto found = std::find(all.begin(), all.end(), screen);
    if (!screen || found == all.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - all.begin());
}

Rect WindowPlacer::areaOn(const QScreen* screen, const std::vector<WindowPlacement::Monitor>& monitors)
{
    // No screen means the primary one; a screen Qt no longer lists gives no index, and area() then
    // takes the first monitor.
    return WindowPlacement::area(monitorOf(screen ? screen : QGuiApplication::primaryScreen()), monitors);
}

// Reads the frame the window manager has announced for this window and keeps it in `learned_`, as
// the best guess for windows not yet framed.
std::optional<WindowPlacement::Extents> WindowPlacer::ownExtents(const QWidget& window) const
{
    xcb_connection_t* connection = x11Connection();
    // winId() would create the native window as a side effect, so a widget without one is turned
    // away first.
    if (!connection || extentsAtom_ == XCB_ATOM_NONE || !window.testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    const auto sides = values(connection, askProperty(connection, static_cast<xcb_window_t>(window.winId()),
                                                      extentsAtom_, XCB_ATOM_CARDINAL, 4));
    if (sides.size() != 4)
        return std::nullopt;
    // _NET_FRAME_EXTENTS: left, right, top, bottom, in device pixels.
    const double ratio = window.devicePixelRatioF() > 0 ? window.devicePixelRatioF() : 1;
    // With a ratio of 1.5, a title bar of 30 device pixels becomes 20 logical ones.
    learned_ = WindowPlacement::Extents{sides[0] / ratio, sides[1] / ratio, sides[2] / ratio, sides[3] / ratio};
    return learned_;
}

// A guess for a window whose own frame cannot be read: the frame last read from any window.
WindowPlacement::Extents WindowPlacer::standIn(const QWidget& window) const
{
    if (learned_)
        return *learned_;
    // Qt's idea: none on X11 before the window is framed; the offscreen
    // platform's own frame.
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    // QRect's right() and bottom() name the last pixel inside, but as both rectangles do so, the
    // differences are true widths.
    return WindowPlacement::Extents{
        static_cast<double>(client.left() - frame.left()), static_cast<double>(frame.right() - client.right()),
        static_cast<double>(client.top() - frame.top()), static_cast<double>(frame.bottom() - client.bottom())};
}

WindowPlacement::Extents WindowPlacer::extents(const QWidget& window) const
{
    if (hasNoFrame(window))
        return {};
    return ownExtents(window).value_or(standIn(window));
}

// Built on the geometry Qt believes in; frameOnServer() asks the X server instead.
Rect WindowPlacer::frameOf(const QWidget& window) const
{
    return WindowPlacement::frame(toRect(window.geometry()), extents(window));
}

// `plan` is taken by value because resize() passes `pendingPlan_` itself, which placeNow() clears
// before running the plan.
void WindowPlacer::place(QWidget& window, QSize clientSize, Plan plan)
{
    const QWindow* handle = window.windowHandle();
    // Off X11 the window counts as on the screen, so no second pass is waited for: there are no
    // map events to trigger it.
    const bool onScreen = !x11Connection() || (handle && handle->isExposed());
    placeNow(window, clientSize, plan, onScreen ? Stage::onScreen : Stage::unmapped);
}

void WindowPlacer::placeNow(QWidget& window, QSize clientSize, const Plan& plan, Stage stage)
{
    // A new placement replaces whatever was waiting for a map event, even for another window.
    pending_ = nullptr;
    pendingPlan_ = nullptr;
    const WindowPlacement::Extents used = extents(window);
    if (stage == Stage::unmapped && !hasNoFrame(window)) {
        pending_ = &window;
        pendingSize_ = clientSize;
        pendingPlan_ = plan;
    }
    const Rect clientRect{0, 0, static_cast<double>(clientSize.width()), static_cast<double>(clientSize.height())};
    // The plan sees the frame's size, not the client's. A 400 x 300 client with extents 1, 1, 24,
    // 1 is a 402 x 325 frame; put at (100, 100), its client lands at (101, 124).
    const Rect frame = plan(WindowPlacement::frame(clientRect, used).size());
    const Rect client = WindowPlacement::client(frame, used);
    // The size is the caller's own, so a plan decides the position and cannot resize the window.
    const QRect geometry(QPoint(static_cast<int>(std::lround(client.x)), static_cast<int>(std::lround(client.y))),
                         clientSize);
    window.setGeometry(geometry);
    if (stage == Stage::justMapped) {
        // Asked of the server as well: Qt sends nothing when it believes the
        // window is there already, and the window manager may have kept the
        // place and size the window had when it was first shown.
        xcb_connection_t* connection = x11Connection();
        const auto screens = WindowPlacer::screens();
        const Point corner = DevicePixels::toDevice(Point{client.x, client.y}, screens);
        const double ratio = window.devicePixelRatioF() > 0 ? window.devicePixelRatioF() : 1;
        // A negative coordinate wraps in the unsigned array but keeps its bits, and the server
        // reads it as signed. The cast back to int for `askedCorner_` restores it.
        const std::uint32_t values[] = {static_cast<std::uint32_t>(std::lround(corner.x)),
                                        static_cast<std::uint32_t>(std::lround(corner.y)),
                                        static_cast<std::uint32_t>(std::lround(clientSize.width() * ratio)),
                                        static_cast<std::uint32_t>(std::lround(clientSize.height() * ratio))};
        const xcb_void_cookie_t request = xcb_configure_window(
            connection, static_cast<xcb_window_t>(window.winId()),
            XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb_flush(connection);
        answering_ = &window;
        // Events carry only the low 16 bits of a sequence number, so the request's number is cut
        // to match.
        answerAfter_ = static_cast<std::uint16_t>(request.sequence);
        askedCorner_ = {static_cast<int>(values[0]), static_cast<int>(values[1])};
        // A timer still running for an earlier request would otherwise end the wait for this one
        // too soon.
        answerWait_.stop();
    }
    Log::debug([&] {
        return "window placed: " + window.windowTitle().toStdString() + ", frame " + text(frame) + ", extents " +
               text(used) + (pending_ ? " (again when on the screen)" : "");
    });
}

void WindowPlacer::resize(QWidget& window, QSize clientSize)
{
    // The window has not been mapped yet, so its original plan runs with the new size: a centred
    // window stays centred instead of growing from its old corner.
    if (pending_ == &window && pendingPlan_) {
        place(window, clientSize, pendingPlan_);
        return;
    }
    const Rect frame = frameOf(window);
    const auto all = monitors();
    // One pixel inside the corner, as in restored(), so a frame starting exactly on a monitor's
    // edge is matched by a point within it.
    const auto monitor = WindowPlacement::monitorAt(Point{frame.x + 1, frame.y + 1}, all);
    const std::optional<Rect> area = monitor ? std::optional(all[*monitor].available) : std::nullopt;
    // Captured by value: the plan may be stored and run again on mapping, long after this call.
    // The corner stays put and moves only if the new size would not fit; with no monitor under it,
    // nothing is clamped.
    place(window, clientSize, [frame, area](Size frameSize) {
        const Rect grown{frame.x, frame.y, frameSize.width, frameSize.height};
        return area ? WindowPlacement::inside(grown, *area) : grown;
    });
}

bool WindowPlacer::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    // The filter sees every native event of the application, so it leaves early when no window is
    // being followed.
    if ((!pending_ && !answering_ && !watched_) || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // QPointer turns null when the widget is destroyed, and the created test keeps winId() from
    // making a native window.
    const auto is = [](const QPointer<QWidget>& window, xcb_window_t id) {
        return window && window->testAttribute(Qt::WA_WState_Created) &&
               id == static_cast<xcb_window_t>(window->winId());
    };
    switch (event->response_type & 0x7f) {
    case XCB_MAP_NOTIFY: {
        const xcb_window_t mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window;
        if (is(pending_, mapped)) {
            // The window manager has framed the window and given it the place
            // and size it decided on: the plan again, with the frame now known
            // (or, from a window manager that does not tell it, the stand-in
            // once more).
            const Plan plan = std::move(pendingPlan_);
            // placeNow() clears `pendingPlan_`, so the plan was moved to a local first. It also
            // sets `answering_`, which lets the next branch leave a window with a request under
            // way to answered().
            placeNow(*pending_, pendingSize_, plan, Stage::justMapped);
        } else if (is(watched_, mapped) && answering_ != watched_) {
            tellWhenStandingAsAsked();
        }
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        // The window manager's answer to the request made on mapping (a
        // synthetic event when it only moved the frame) comes after it: its
        // sequence number is that of the request or a later one. So may an
        // event of the window manager's own placement (or of its answer to an
        // earlier request) that the server handled after ours: the answer is
        // the event after which the window stands where it was asked to. A
        // window manager that puts it elsewhere has answered once no further
        // event came within answerWait.
        const xcb_window_t configured = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window;
        // The unsigned 16-bit difference survives wrap-around: with a request numbered 65530, an
        // event numbered 4 gives 10 and counts as later, while 65529 gives 65535 and counts as
        // earlier.
        if (is(answering_, configured) && static_cast<std::uint16_t>(event->sequence - answerAfter_) < 0x8000) {
            // Asked of the server because a real configure event gives the position within the
            // parent, which for a framed window is not the desktop position.
            const auto client = clientOnServer(*answering_);
            if (client && client->x == askedCorner_.x() && client->y == askedCorner_.y())
                answered();
            else
                answerWait_.start();
        } else if (watchedMoving_ && is(watched_, configured)) {
            tellWhenStandingAsAsked();
        }
        break;
    }
    default:
        break;
    }
    // Qt handles the event itself as well.
    return false;
}

// Reached from the filter when the corner matches, or from the timer when events have ceased.
// `told` is worked out before `answering_` is cleared, since the comparison needs it.
void WindowPlacer::answered()
{
    answerWait_.stop();
    const bool told = answering_ && answering_ == watched_;
    answering_ = nullptr;
    if (told)
        tellPlaced();
}

// Calls `then` once with the window's frame, possibly before returning. A second call replaces the
// first, whose callback is then dropped uncalled.
void WindowPlacer::whenPlaced(QWidget& window, std::function<void(Rect frame)> then)
{
    watched_ = nullptr;
    placed_ = nullptr;
    watchedMoving_ = false;
    movingWait_.stop();
    if (!x11Connection()) {
        then(frameOf(window));
        return;
    }
    watched_ = &window;
    placed_ = std::move(then);
    const QWindow* handle = window.windowHandle();
    const bool onScreen = handle && handle->isExposed();
    // In the other cases the filter takes over: mapping starts the check, and a request under way
    // ends in answered().
    if (onScreen && pending_ != &window && answering_ != &window)
        tellWhenStandingAsAsked();
}

// Compares position and size on the server with what Qt last asked for, in device pixels.
bool WindowPlacer::standsAsAsked(const QWidget& window) const
{
    const auto client = clientOnServer(window);
    // With nothing to compare, waiting would not help, so the caller goes ahead.
    if (!client)
        return true;
    const QRect asked = window.geometry();
    const Point corner =
        DevicePixels::toDevice(Point{static_cast<double>(asked.x()), static_cast<double>(asked.y())}, screens());
    const double ratio = window.devicePixelRatioF() > 0 ? window.devicePixelRatioF() : 1;
    // Rounded the way placeNow() rounds its request: a width of 401 at ratio 1.5 is 601.5 and
    // becomes 602 in both.
    return client->x == std::round(corner.x) && client->y == std::round(corner.y) &&
           client->width == std::round(asked.width() * ratio) && client->height == std::round(asked.height() * ratio);
}

void WindowPlacer::tellWhenStandingAsAsked()
{
    if (!watched_)
        return;
    if (standsAsAsked(*watched_)) {
        tellPlaced();
        return;
    }
    // A change Qt asked for is still on its way through the window manager.
    watchedMoving_ = true;
    movingWait_.start();
}

void WindowPlacer::tellPlaced()
{
    watchedMoving_ = false;
    movingWait_.stop();
    // Both members are emptied before the callback runs, so it may call whenPlaced() again without
    // its new watch being wiped.
    QPointer<QWidget> window = std::exchange(watched_, nullptr);
    auto then = std::exchange(placed_, nullptr);
    // Prefers the frame the server reports and falls back to Qt's geometry if the window cannot be
    // queried. A destroyed widget gets no report.
    if (window && then)
        then(frameOnServer(*window).value_or(frameOf(*window)));
}

std::optional<Rect> WindowPlacer::frameOnServer(const QWidget& window) const
{
    const auto device = clientOnServer(window);
    if (!device)
        return std::nullopt;
    return WindowPlacement::frame(DevicePixels::toLogical(*device, screens()), extents(window));
}

// The client area in device pixels, relative to the root window. Empty without X11, before the
// native window exists, or when either reply fails.
std::optional<Rect> WindowPlacer::clientOnServer(const QWidget& window)
{
    xcb_connection_t* connection = x11Connection();
    const xcb_screen_iterator_t roots =
        connection ? xcb_setup_roots_iterator(xcb_get_setup(connection)) : xcb_screen_iterator_t{};
    if (!connection || !roots.rem || !window.testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    const auto id = static_cast<xcb_window_t>(window.winId());
    // Both requests are sent before the first reply is awaited, which saves a round trip on a path
    // that runs during event handling.
    const auto sizeCookie = xcb_get_geometry(connection, id);
    const auto cornerCookie = xcb_translate_coordinates(connection, id, roots.data->root, 0, 0);
    const Reply<xcb_get_geometry_reply_t> size(xcb_get_geometry_reply(connection, sizeCookie, nullptr));
    const Reply<xcb_translate_coordinates_reply_t> corner(
        xcb_translate_coordinates_reply(connection, cornerCookie, nullptr));
    if (!size || !corner)
        return std::nullopt;
    return Rect{static_cast<double>(corner->dst_x), static_cast<double>(corner->dst_y),
                static_cast<double>(size->width), static_cast<double>(size->height)};
}

} // namespace vantrel
