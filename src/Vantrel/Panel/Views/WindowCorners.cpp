/*
 * Tells whether see-through window pixels get blended: off X11, or without an X connection, the
 * answer is yes at once; on X11 it is whether the selection for the current screen has an owner.
 */
#include "Vantrel/Panel/Views/WindowCorners.h"

#include <QGuiApplication>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace vantrel {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// The screen number of the display name (":0.1" gives 1).
int screenNumber()
{
    const char* display = std::getenv("DISPLAY");
    if (!display)
        return 0;
    const std::string name(display);
    const auto colon = name.rfind(':');
    // Searching from the last colon skips dots in a host name: "my.host:0" has no dot after the
    // colon and gives 0, "my.host:0.1" gives 1.
    const auto dot = name.find('.', colon == std::string::npos ? 0 : colon);
    if (dot == std::string::npos)
        return 0;
    return std::atoi(name.c_str() + dot + 1);
}

} // namespace

bool WindowCorners::compositing()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return true;
    const std::string name = "_NET_WM_CM_S" + std::to_string(screenNumber());
    const auto atomCookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str());
    // The caller must free xcb replies, hence FreeDeleter. A null reply means the request failed
    // and counts as no compositing manager, so windows stay square.
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> atom(
        xcb_intern_atom_reply(connection, atomCookie, nullptr));
    if (!atom)
        return false;
    const auto ownerCookie = xcb_get_selection_owner(connection, atom->atom);
    const std::unique_ptr<xcb_get_selection_owner_reply_t, FreeDeleter> owner(
        xcb_get_selection_owner_reply(connection, ownerCookie, nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace vantrel
