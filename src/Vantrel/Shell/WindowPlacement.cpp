/*
 * Pure geometry behind Vantrel's window placement: it holds no state, asks nothing of Qt or the X
 * server, and computes each result from its arguments. Callers turn a client size into a frame,
 * let centred() or restored() choose a corner in an available area, and turn the frame back into a
 * client rectangle. Separately, availableAreas() works out those areas from the docks' strips. The
 * input of one call must share one unit, since nothing here converts between logical and device
 * pixels.
 */
#include "Vantrel/Shell/WindowPlacement.h"

#include <algorithm>
#include <cmath>

namespace vantrel {

namespace {

// The frame's middle on the area's middle, in whole pixels as Qt's
// QRect::moveCenter puts them; `raise` pixels higher.
Rect middle(Size frameSize, const Rect& area, double raise)
{
    // Halving size - 1 and rounding down each half keeps the result whole for whole input. A 400 x
    // 300 frame in a 1200 x 800 area at the origin gets x = 599 - 199 = 400 and y = 399 - 149 =
    // 250, or 210 with a raise of 40.
    const double x = area.x + std::floor((area.width - 1) / 2) - std::floor((frameSize.width - 1) / 2);
    const double y = area.y + std::floor((area.height - 1) / 2) - std::floor((frameSize.height - 1) / 2) - raise;
    return Rect{x, y, frameSize.width, frameSize.height};
}

} // namespace

Rect WindowPlacement::client(const Rect& frame, const Extents& extents)
{
    // The exact inverse of frame(): with the same extents, one undoes the other. Mixing extents
    // from two moments would shift the window by their difference.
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
    // The outer max has the last word, so the top edge wins when both cannot hold: a frame 900
    // high in an area from 0 to 700 gets -200 from the min and then 0.
    const double y = std::max(std::min(frame.y, area.maxY() - frame.height), area.minY());
    return Rect{x, y, frame.width, frame.height};
}

std::optional<std::size_t> WindowPlacement::monitorAt(const Point& point, const std::vector<Monitor>& monitors)
{
    // Where monitors overlap, as mirrored ones do, the lowest index wins.
    for (std::size_t i = 0; i < monitors.size(); ++i)
        if (monitors[i].frame.contains(point))
            return i;
    return std::nullopt;
}

Rect WindowPlacement::area(std::optional<std::size_t> monitor, const std::vector<Monitor>& monitors)
{
    // An index past the end counts as no monitor, so one kept from before a monitor was unplugged
    // falls back to the first.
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
    // Tested against the available areas, not the whole monitors: a corner saved under what is now
    // a panel counts as lost and the window is centred afresh.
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
    // Uses the corner just chosen, saved or centred, so a window saved on a second monitor is held
    // to that monitor and not to `area`. A 400 wide frame saved at x = 1100 on a monitor from 0 to
    // 1200 moves to 800.
    for (const Monitor& monitor : monitors)
        if (monitor.available.contains(Point{placed.x + 1, placed.y + 1})) {
            within = monitor.available;
            break;
        }
    return inside(placed, within);
}

WindowPlacement::Strut WindowPlacement::Strut::alongWholeEdges(double left, double right, double top, double bottom,
                                                               Size desktop)
{
    Strut strut;
    strut.left = left;
    strut.right = right;
    strut.top = top;
    strut.bottom = bottom;
    // The span's ends are included, hence the - 1: on a desktop 1920 wide the top strip runs from
    // 0 to 1919. The starts keep their default of 0.
    strut.leftEndY = strut.rightEndY = desktop.height - 1;
    strut.topEndX = strut.bottomEndX = desktop.width - 1;
    return strut;
}

std::vector<Rect> WindowPlacement::availableAreas(const std::vector<Rect>& monitors, Size desktop,
                                                  const std::vector<Strut>& struts, const std::optional<Rect>& workArea)
{
    std::vector<Rect> areas;
    areas.reserve(monitors.size());
    for (const Rect& monitor : monitors) {
        double left = monitor.minX();
        double right = monitor.maxX();
        double top = monitor.minY();
        double bottom = monitor.maxY();
        // Whether the span [start, end] (ends included) meets [from, to).
        const auto meets = [](double start, double end, double from, double to) { return start < to && end >= from; };
        // Strips do not add up: the deepest one on a side decides. With two 1920 wide monitors
        // side by side, a top strip of 30 spanning 0 to 1919 lowers the first one's top to 30 and
        // misses the second, as 1919 < 1920.
        for (const Strut& strut : struts) {
            if (strut.top > 0 && meets(strut.topStartX, strut.topEndX, monitor.minX(), monitor.maxX()))
                top = std::max(top, strut.top);
            if (strut.bottom > 0 && meets(strut.bottomStartX, strut.bottomEndX, monitor.minX(), monitor.maxX()))
                bottom = std::min(bottom, desktop.height - strut.bottom);
            if (strut.left > 0 && meets(strut.leftStartY, strut.leftEndY, monitor.minY(), monitor.maxY()))
                left = std::max(left, strut.left);
            // Measured from the desktop's edge, not the monitor's: a right strip of 50 on a
            // desktop 3840 wide gives 3790, which leaves a monitor ending at 1920 as it was.
            if (strut.right > 0 && meets(strut.rightStartY, strut.rightEndY, monitor.minY(), monitor.maxY()))
                right = std::min(right, desktop.width - strut.right);
        }
        if (workArea && monitors.size() == 1) {
            left = std::max(left, workArea->minX());
            right = std::min(right, workArea->maxX());
            top = std::max(top, workArea->minY());
            bottom = std::min(bottom, workArea->maxY());
        }
        // A monitor covered whole keeps an empty area at its corner.
        right = std::max(right, left);
        bottom = std::max(bottom, top);
        areas.push_back(Rect{left, top, right - left, bottom - top});
    }
    return areas;
}

} // namespace vantrel
