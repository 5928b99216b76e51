#include "Vantrel/Panel/Model/PanelPlacement.h"

namespace vantrel {

namespace {

// y-down to y-up and back: the same reflection about the primary screen's bottom edge.
Rect flip(const Rect& r, double base)
{
    return Rect{r.x, base - (r.y + r.height), r.width, r.height};
}

Point flip(const Point& p, double base)
{
    return Point{p.x, base - p.y};
}

} // namespace

std::optional<std::int64_t> PanelPlacement::screenIndex(const std::optional<Rect>& anchor,
                                                        const std::optional<Point>& pointer,
                                                        const std::vector<Screen>& screens)
{
    if (screens.empty())
        return std::nullopt;
    const auto contains = [](const Rect& r, double x, double y) {
        return x >= r.minX() && x < r.maxX() && y >= r.minY() && y < r.maxY();
    };
    if (anchor) {
        for (std::size_t i = 0; i < screens.size(); ++i) {
            if (contains(screens[i].frame, anchor->midX(), anchor->midY()))
                return static_cast<std::int64_t>(i);
        }
    }
    if (pointer) {
        for (std::size_t i = 0; i < screens.size(); ++i) {
            if (contains(screens[i].frame, pointer->x, pointer->y))
                return static_cast<std::int64_t>(i);
        }
    }
    return 0;
}

std::optional<PanelPlacement::Result> PanelPlacement::place(const PanelPositioner& positioner,
                                                            const std::optional<Rect>& anchor, Size panelSize,
                                                            const std::vector<Screen>& screens,
                                                            const std::optional<Point>& pointer,
                                                            PanelPositioner::Policy policy)
{
    const auto index = screenIndex(anchor, pointer, screens);
    if (!index)
        return std::nullopt;
    const Screen& screen = screens[static_cast<std::size_t>(*index)];
    // A tray in the lower half of its screen: mirror so that "below" means above.
    const bool above =
        anchor && policy == PanelPositioner::Policy::belowStatusItem && anchor->midY() > screen.frame.midY();

    const double base = screens.front().frame.maxY();
    // In y-down terms, mirroring about the horizontal line y = 0 turns the
    // bottom of the picture into its top.
    const auto toPlanner = [&](const Rect& r) { return above ? Rect{r.x, -(r.y + r.height), r.width, r.height} : r; };
    std::vector<PanelPositioner::Screen> planned;
    planned.reserve(screens.size());
    const double plannerBase = above ? 0.0 : base;
    for (const auto& s : screens)
        planned.push_back({flip(toPlanner(s.frame), plannerBase), flip(toPlanner(s.available), plannerBase)});

    std::optional<Rect> plannedAnchor;
    if (anchor) {
        Rect r = flip(toPlanner(*anchor), plannerBase);
        const Rect& visible = planned[static_cast<std::size_t>(*index)].visibleFrame;
        // An item in a bar outside the work area: the gap counts from the bar's edge.
        if (r.minY() > visible.maxY())
            r.y = visible.maxY();
        plannedAnchor = r;
    }
    std::optional<Point> plannedPointer;
    if (pointer)
        plannedPointer = above ? flip(Point{pointer->x, -pointer->y}, plannerBase) : flip(*pointer, plannerBase);

    const auto placement = positioner.place(plannedAnchor, panelSize, planned, plannedPointer, policy);
    if (!placement)
        return std::nullopt;
    Rect frame = toPlanner(flip(placement->frame, plannerBase));
    return Result{frame, placement->screenIndex, placement->usedFallback, above};
}

} // namespace vantrel
