#include "Vantrel/Shell/WindowManagerHints.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace vantrel {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

template <typename Reply>
using ReplyPointer = std::unique_ptr<Reply, FreeReply>;

xcb_connection_t* x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootOf(xcb_connection_t* connection)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : xcb_window_t{XCB_WINDOW_NONE};
}

xcb_atom_t atom(xcb_connection_t* connection, std::string_view name)
{
    const ReplyPointer<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The first 32-bit value of a property of the type; none when unset.
std::optional<std::uint32_t> value32(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                     xcb_atom_t type)
{
    if (property == XCB_ATOM_NONE)
        return std::nullopt;
    const ReplyPointer<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.get()), sizeof value);
    return value;
}

// Whether the window is out of the user's sight: minimised (as Qt or the
// window manager's WM_STATE says), or on a workspace other than the one the
// user is on (and not on all of them).
bool outOfSight(QWidget& window)
{
    if (window.isMinimized())
        return true;
    xcb_connection_t* connection = x11Connection();
    if (connection == nullptr || !window.internalWinId())
        return false;
    const auto id = static_cast<xcb_window_t>(window.internalWinId());
    const xcb_atom_t wmState = atom(connection, "WM_STATE");
    constexpr std::uint32_t iconic = 3;
    if (value32(connection, id, wmState, wmState) == iconic)
        return true;
    const auto current =
        value32(connection, rootOf(connection), atom(connection, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
    const auto desktop = value32(connection, id, atom(connection, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL);
    constexpr std::uint32_t everyDesktop = 0xFFFFFFFF;
    return current && desktop && *desktop != everyDesktop && *desktop != *current;
}

} // namespace

void bringToUser(QWidget& window)
{
    // A window out of sight is withdrawn and mapped again where it was: the
    // window manager then manages it as a window just opened, on the
    // workspace the user is on and not minimised. (Asked to move a
    // minimised window to this workspace and then to restore it, Openbox
    // marks it restored without showing it.)
    if (x11Connection() != nullptr && window.isVisible() && outOfSight(window)) {
        const QPoint place = window.pos();
        window.hide();
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
        window.move(place);
    } else if (window.isMinimized()) {
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    }
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace vantrel
