/*
 * Adds two entries to a window's _NET_WM_STATE property over the xcb connection Qt already holds.
 * The atom names are resolved first, then the window's present list is read, extended and written
 * back whole. Another platform, a missing connection or a failed atom lookup ends the call before
 * anything is written.
 */
#include "Vantrel/Shell/TaskList.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace vantrel {

namespace {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};

} // namespace

void keepOutOfTaskList(QWidget& window)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (connection == nullptr)
        return;
    // winId() creates the native window if the widget has none yet, so the property has a target
    // before the first show.
    const auto id = static_cast<xcb_window_t>(window.winId());
    constexpr std::array<std::string_view, 3> names{"_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR",
                                                    "_NET_WM_STATE_SKIP_PAGER"};
    std::array<xcb_intern_atom_cookie_t, names.size()> cookies{};
    // All three requests go out before any reply is awaited, so the lookups share roughly one
    // round trip.
    for (std::size_t i = 0; i < names.size(); ++i)
        cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(names[i].size()), names[i].data());
    std::array<xcb_atom_t, names.size()> atoms{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::unique_ptr<xcb_intern_atom_reply_t, FreeReply> reply(
            xcb_intern_atom_reply(connection, cookies[i], nullptr));
        if (!reply)
            return;
        atoms[i] = reply->atom;
    }
    // An unmapped window's state is its own to set; Qt adds its states to
    // what it finds there when it maps the window.
    const std::unique_ptr<xcb_get_property_reply_t, FreeReply> current(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, id, atoms[0], XCB_ATOM_ATOM, 0, 64), nullptr));
    std::vector<xcb_atom_t> states;
    // An absent property comes back with format 0 and leaves the list empty. The length is in
    // bytes, so 8 bytes are 2 atoms.
    if (current && current->format == 32) {
        const auto* first = static_cast<const xcb_atom_t*>(xcb_get_property_value(current.get()));
        states.assign(first, first + xcb_get_property_value_length(current.get()) / 4);
    }
    // Calls repeated before each show find the atoms present and add no duplicates.
    for (const xcb_atom_t wanted : {atoms[1], atoms[2]})
        if (std::find(states.begin(), states.end(), wanted) == states.end())
            states.push_back(wanted);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atoms[0], XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(states.size()), states.data());
    // No reply is awaited for the change, so it could otherwise linger in xcb's output buffer.
    xcb_flush(connection);
}

} // namespace vantrel
