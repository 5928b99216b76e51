#include "Vantrel/Shell/WindowSurface.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vantrel {

namespace {

xcb_connection_t* x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

} // namespace

void WindowSurface::setBackground(QWidget& window, const QColor& colour)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    // The pixel of an opaque colour: red, green and blue in a 24-bit
    // visual's masks, and a whole alpha above them in the 32-bit visual Qt
    // gives a see-through window.
    const QRgb rgb = colour.rgb() & 0xFFFFFFu;
    const std::uint32_t pixel = window.testAttribute(Qt::WA_TranslucentBackground) ? (0xFF000000u | rgb) : rgb;
    xcb_change_window_attributes(connection, id, XCB_CW_BACK_PIXEL, &pixel);
    xcb_flush(connection);
}

bool WindowSurface::canShowPart(QWidget& window)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return false;
    window.winId();
    static const char name[] = "SHAPE";
    xcb_query_extension_reply_t* reply =
        xcb_query_extension_reply(connection, xcb_query_extension(connection, std::strlen(name), name), nullptr);
    const bool present = reply && reply->present;
    std::free(reply);
    return present && window.windowHandle();
}

void WindowSurface::showPart(QWidget& window, const std::optional<QRect>& part)
{
    xcb_connection_t* connection = x11Connection();
    QWindow* handle = window.windowHandle();
    if (!connection || !handle)
        return;
    // Qt sets the window's bounding shape, which clips its input too: the
    // pointer over the rest goes to the window below. What a larger part
    // uncovers, the X server fills with the window's background and Qt
    // draws from its copy of the window as soon as the server reports it,
    // or when the caller draws it. Sent with Qt's next requests (a drawing
    // right after goes out with it).
    handle->setMask(part ? QRegion(*part) : QRegion());
}

void WindowSurface::moveShown(QWidget& window, const QRect& rect, int dy)
{
    xcb_connection_t* connection = x11Connection();
    if (!connection || !window.windowHandle() || dy == 0 || rect.isEmpty())
        return;
    const auto id = static_cast<xcb_window_t>(window.winId());
    // In the X server's device pixels.
    const qreal ratio = window.devicePixelRatio();
    const QRect device(rect.topLeft() * ratio, rect.size() * ratio);
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    // No exposure events for parts that cannot be copied: Qt draws the
    // whole of what moved anyway.
    const std::uint32_t noExposures = 0;
    xcb_create_gc(connection, gc, id, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    xcb_copy_area(connection, id, id, gc, static_cast<std::int16_t>(device.x()), static_cast<std::int16_t>(device.y()),
                  static_cast<std::int16_t>(device.x()), static_cast<std::int16_t>(device.y() + qRound(dy * ratio)),
                  static_cast<std::uint16_t>(device.width()), static_cast<std::uint16_t>(device.height()));
    xcb_free_gc(connection, gc);
}

} // namespace vantrel
