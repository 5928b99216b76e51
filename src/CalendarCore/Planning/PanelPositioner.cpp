/*
 * Chooses a screen for the panel, then computes a rectangle inside that screen's visible frame.
 * place looks for the item's screen first, then the pointer's, then takes the first in the list,
 * and hands the result to belowItem or topRight, which both take their height from panelHeight. Y
 * grows upwards here, so a rectangle's minY is its bottom edge and a panel hangs down from its top
 * by subtracting its height. followingBar is separate from that path and works out where an item
 * sits after its bar has moved, resized or turned.
 */
#include "CalendarCore/Planning/PanelPositioner.h"

#include <algorithm>

namespace vantrel {

std::string_view PanelPositioner::rawValue(Policy policy) noexcept
{
    return policy == Policy::topRight ? "topRight" : "belowStatusItem";
}

// Strict, unlike policyFromSetting: unknown text gives no policy instead of the default.
std::optional<PanelPositioner::Policy> PanelPositioner::policyFromRawValue(std::string_view raw) noexcept
{
    if (raw == "belowStatusItem")
        return Policy::belowStatusItem;
    if (raw == "topRight")
        return Policy::topRight;
    return std::nullopt;
}

namespace {

// A rectangle as a position and a size along a bar's length and across it.
struct Axes {
    double along, across, length, thickness;
};

// A lying bar runs along x, a standing one along y, so the standing case swaps the coordinates and
// the sizes. fromAxes undoes this when given the same flag.
Axes axes(const Rect& r, bool lying)
{
    return lying ? Axes{r.x, r.y, r.width, r.height} : Axes{r.y, r.x, r.height, r.width};
}

Rect fromAxes(const Axes& a, bool lying)
{
    return lying ? Rect{a.along, a.across, a.length, a.thickness} : Rect{a.across, a.along, a.thickness, a.length};
}

double clampInside(double value, double size, double start, double room)
{
    // The outer max makes the start win when the item is larger than the room: start 0, room 30
    // and size 40 give 0, not -10. std::clamp would be undefined there, as its bounds would be
    // reversed.
    return std::max(start, std::min(value, start + room - size));
}

} // namespace

Rect PanelPositioner::followingBar(const Rect& item, const Rect& barBefore, const Rect& barNow)
{
    // A square bar counts as lying.
    const bool lyingBefore = barBefore.width >= barBefore.height;
    const bool lyingNow = barNow.width >= barNow.height;
    // The item is read in the old bar's direction, since its rectangle dates from then, and
    // written back in the new one. If the bar turned, an item 24 wide and 22 high comes out 22
    // wide and 24 high.
    const Axes it = axes(item, lyingBefore);
    const Axes before = axes(barBefore, lyingBefore);
    const Axes now = axes(barNow, lyingNow);
    const double fromStart = it.along - before.along;
    const double fromEnd = before.along + before.length - (it.along + it.length);
    // An item at 1800, 24 long, on a bar from 0 to 1920 is 96 from the end. On a bar grown to 2560
    // it lands at 2560 - 96 - 24 = 2440. A tie keeps the distance from the start.
    const double along = fromStart <= fromEnd ? now.along + fromStart : now.along + now.length - fromEnd - it.length;
    const double across = now.across + (it.across - before.across);
    return fromAxes(Axes{clampInside(along, it.length, now.along, now.length),
                         clampInside(across, it.thickness, now.across, now.thickness), it.length, it.thickness},
                    lyingNow);
}

PanelPositioner::Policy PanelPositioner::policyFromSetting(std::string_view value) noexcept
{
    return value == "topRight" ? Policy::topRight : Policy::belowStatusItem;
}

std::optional<std::int64_t> PanelPositioner::screenIndex(const Point& point, const std::vector<Screen>& screens)
{
    for (std::size_t k = 0; k < screens.size(); ++k) {
        if (screens[k].frame.contains(point))
            return static_cast<std::int64_t>(k);
    }
    return std::nullopt;
}

std::optional<std::int64_t> PanelPositioner::screenIndex(const Rect& anchor, const std::vector<Screen>& screens)
{
    if (auto below = screenIndex(Point{anchor.midX(), anchor.minY() - 1}, screens))
        return below;
    return screenIndex(anchor.center(), screens);
}

std::optional<PanelPositioner::Placement> PanelPositioner::place(const std::optional<Rect>& anchor, Size panelSize,
                                                                 const std::vector<Screen>& screens,
                                                                 const std::optional<Point>& pointer,
                                                                 Policy policy) const
{
    // Also guarantees that index 0, the last resort below, exists.
    if (screens.empty())
        return std::nullopt;
    // An anchor that lies on none of the screens is treated like a missing one.
    const std::optional<std::int64_t> anchorScreen = anchor ? screenIndex(*anchor, screens) : std::nullopt;
    if (anchorScreen) {
        const Screen& screen = screens[static_cast<std::size_t>(*anchorScreen)];
        if (policy == Policy::belowStatusItem)
            return belowItem(*anchor, panelSize, screen, *anchorScreen);
        return topRight(panelSize, screen, *anchorScreen, false);
    }
    const std::int64_t pointerScreen = pointer ? screenIndex(*pointer, screens).value_or(0) : 0;
    // Counts as a fallback only if the caller asked for a place below the item; with the topRight
    // policy this is the requested result.
    return topRight(panelSize, screens[static_cast<std::size_t>(pointerScreen)], pointerScreen,
                    policy == Policy::belowStatusItem);
}

double PanelPositioner::panelHeight(Size panelSize, const Rect& visible) const
{
    // Only one margin is taken off. A visible frame 1050 high allows at most 1042, and a taller
    // panel is shortened to that.
    const double height = std::min(visible.maxY() - visible.minY() - margin, panelSize.height);
    return height > 0 ? height : 0; // NaN also becomes 0
}

PanelPositioner::Placement PanelPositioner::belowItem(const Rect& anchor, Size panelSize, const Screen& screen,
                                                      std::int64_t index) const
{
    const Rect& v = screen.visibleFrame;
    const double w = panelSize.width;
    const double h = panelHeight(panelSize, v);
    const double lo = v.minX() + margin;
    const double hi = v.maxX() - margin - w;
    // Centred on the item, then kept between the margins: on a frame from 0 to 1920 a panel 340
    // wide under an item centred at 1850 would start at 1680 and is held at 1572. When both
    // margins cannot fit, it starts at the frame's left edge.
    const double x = lo > hi ? v.minX() : std::min(std::max(anchor.midX() - w / 2, lo), hi);
    const double top = std::min(v.maxY(), anchor.minY() - gap);
    // A panel reaching below the visible frame is raised to its bottom edge, even if its top then
    // rises above the gap under the item.
    const double y = std::max(top - h, v.minY());
    // Measured after x is settled, so it still points at the item when the panel was pushed
    // sideways: 1850 - 1572 = 278. An item centred beyond the panel pins it to the nearer edge.
    const double arrow = std::min(std::max(anchor.midX() - x, 0.0), w);
    return Placement{Rect{x, y, w, h}, index, arrow, false};
}

PanelPositioner::Placement PanelPositioner::topRight(Size panelSize, const Screen& screen, std::int64_t index,
                                                     bool usedFallback) const
{
    const Rect& v = screen.visibleFrame;
    const double w = panelSize.width;
    const double h = panelHeight(panelSize, v);
    // A panel too wide for the frame keeps its left edge visible and runs over on the right.
    const double x = std::max(v.maxX() - margin - w, v.minX());
    const double y = std::max(v.maxY() - margin - h, v.minY());
    return Placement{Rect{x, y, w, h}, index, std::nullopt, usedFallback};
}

} // namespace vantrel
