/*
 * Maps between the two pixel grids by taking the offset from a screen's corner, scaling it by that
 * screen's ratio and adding it to the same screen's corner in the other grid. The list overloads
 * first choose the screen, and hostToLogical first works out the host's scale to get device
 * pixels. No state is kept; callers pass the screens each time.
 */
#include "Vantrel/Shell/DevicePixels.h"

#include <cmath>

namespace vantrel {

namespace {

// The first match in list order wins, and a point outside all screens uses the first screen. Null
// means an empty list. The result points into the caller's vector.
const DevicePixels::Screen* holding(const Point& point, const std::vector<DevicePixels::Screen>& screens, bool device)
{
    for (const auto& screen : screens)
        if ((device ? screen.device : screen.logical).contains(point))
            return &screen;
    return screens.empty() ? nullptr : &screens.front();
}

double usableRatio(double ratio)
{
    // A zero, negative, infinite or NaN ratio counts as 1, so the divisions below stay defined.
    return std::isfinite(ratio) && ratio > 0 ? ratio : 1;
}

} // namespace

Point DevicePixels::toLogical(const Point& device, const std::vector<Screen>& screens)
{
    const Screen* screen = holding(device, screens, true);
    if (!screen)
        return device;
    const Rect mapped = toLogical(Rect{device.x, device.y, 0, 0}, *screen);
    return Point{mapped.x, mapped.y};
}

Point DevicePixels::toDevice(const Point& logical, const std::vector<Screen>& screens)
{
    const Screen* screen = holding(logical, screens, false);
    if (!screen)
        return logical;
    const double ratio = usableRatio(screen->ratio);
    return Point{screen->device.x + (logical.x - screen->logical.x) * ratio,
                 screen->device.y + (logical.y - screen->logical.y) * ratio};
}

Rect DevicePixels::toLogical(const Rect& device, const std::vector<Screen>& screens)
{
    // The whole rectangle uses this one screen's ratio, even where it reaches onto another screen.
    const Screen* screen = holding(Point{device.x, device.y}, screens, true);
    return screen ? toLogical(device, *screen) : device;
}

Rect DevicePixels::toLogical(const Rect& device, const Screen& screen)
{
    const double ratio = usableRatio(screen.ratio);
    // With both corners at x 1920 and ratio 2, device x 2120 becomes 1920 + 200 / 2 = 2020.
    return Rect{screen.logical.x + (device.x - screen.device.x) / ratio,
                screen.logical.y + (device.y - screen.device.y) / ratio, device.width / ratio, device.height / ratio};
}

Point DevicePixels::hostToLogical(const Point& host, const std::optional<Point>& pointerDevice,
                                  const std::vector<Screen>& screens)
{
    double scale = 1;
    if (pointerDevice) {
        std::vector<double> scales{1, 1.25, 1.5, 1.75, 2, 2.5, 3, 4};
        for (const auto& screen : screens)
            scales.push_back(usableRatio(screen.ratio));
        // The nearest within reach; of equals, the first (device pixels first).
        std::optional<double> nearest;
        // For host (500, 10) and pointer (1000, 20), scale 1 misses by about 500 and 2 hits
        // exactly, so 2 is taken. If nothing is within reach, the scale stays 1.
        for (const double candidate : scales) {
            const double distance =
                std::hypot(host.x * candidate - pointerDevice->x, host.y * candidate - pointerDevice->y);
            if (distance <= pointerReach && (!nearest || distance < *nearest)) {
                nearest = distance;
                scale = candidate;
            }
        }
    }
    return toLogical(Point{host.x * scale, host.y * scale}, screens);
}

} // namespace vantrel
