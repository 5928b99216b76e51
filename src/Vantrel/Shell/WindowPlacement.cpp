#include "Vantrel/Shell/WindowPlacement.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// The frame's middle on the area's middle, in whole pixels as Qt's
// QRect::moveCenter puts them; `raise` pixels higher.
Rect middle(Size frameSize, const Rect& area, double raise)
{
    const double x = area.x + std::floor((area.width - 1) / 2) - std::floor((frameSize.width - 1) / 2);
    const double y = area.y + std::floor((area.height - 1) / 2) - std::floor((frameSize.height - 1) / 2) - raise;
    return Rect{x, y, frameSize.width, frameSize.height};
}

} // namespace

Rect WindowPlacement::client(const Rect& frame, const Extents& extents)
{
    return Rect{frame.x + extents.left, frame.y + extents.top, frame.width - extents.left - extents.right,
                frame.height - extents.top - extents.bottom};
}

Rect WindowPlacement::frame(const Rect& client, const Extents& extents)
{
    return Rect{client.x - extents.left, client.y - extents.top, client.width + extents.left + extents.right,
                client.height + extents.top + extents.bottom};
}

Rect WindowPlacement::inside(const Rect& frame, const Rect& area)
{
    // The left edge first, so that a frame wider than the area ends with its
    // right edge on the area's; the bottom first, so that a taller one ends
    // with its top edge on the area's.
    const double x = std::min(std::max(frame.x, area.minX()), area.maxX() - frame.width);
    const double y = std::max(std::min(frame.y, area.maxY() - frame.height), area.minY());
    return Rect{x, y, frame.width, frame.height};
}

std::optional<std::size_t> WindowPlacement::monitorAt(const Point& point, const std::vector<Monitor>& monitors)
{
    for (std::size_t i = 0; i < monitors.size(); ++i)
        if (monitors[i].frame.contains(point))
            return i;
    return std::nullopt;
}

Rect WindowPlacement::area(std::optional<std::size_t> monitor, const std::vector<Monitor>& monitors)
{
    if (monitor && *monitor < monitors.size())
        return monitors[*monitor].available;
    if (!monitors.empty())
        return monitors.front().available;
    return Rect{0, 0, 1200, 800};
}

Rect WindowPlacement::centred(Size frameSize, const Rect& area, double raise)
{
    return inside(middle(frameSize, area, raise), area);
}

Rect WindowPlacement::restored(const std::optional<Point>& savedTopLeft, Size frameSize,
                               const std::vector<Monitor>& monitors, const Rect& area)
{
    Rect placed{0, 0, frameSize.width, frameSize.height};
    const bool onAMonitor = savedTopLeft && std::any_of(monitors.begin(), monitors.end(), [&](const Monitor& monitor) {
                                return monitor.available.contains(*savedTopLeft);
                            });
    if (onAMonitor) {
        placed.x = savedTopLeft->x;
        placed.y = savedTopLeft->y;
    } else {
        placed = middle(frameSize, area, 40);
    }
    // Inside the area of the monitor that holds the point just inside the
    // top-left corner.
    Rect within = area;
    for (const Monitor& monitor : monitors)
        if (monitor.available.contains(Point{placed.x + 1, placed.y + 1})) {
            within = monitor.available;
            break;
        }
    return inside(placed, within);
}

} // namespace vantrel
