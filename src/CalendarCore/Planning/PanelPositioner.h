#pragma once
// Where the drop-down panel goes: directly below the menu-bar item, centred
// on it and kept inside the screen, or in the top right corner of the screen
// (also the fallback when it cannot go below the item).
//
// Works on plain rectangles in global screen coordinates with the origin at
// the bottom left and y growing upwards, so it needs no screen at hand; the
// Qt side converts its y-down geometry at one boundary.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "CalendarCore/Support/Geometry.h"

namespace vantrel {

struct PanelPositioner {
    enum class Policy { belowStatusItem, topRight };
    // "belowStatusItem", "topRight".
    static std::string_view rawValue(Policy policy) noexcept;
    static std::optional<Policy> policyFromRawValue(std::string_view raw) noexcept;
    // The setting "general.panelPosition": "topRight" selects topRight, anything else belowStatusItem.
    static Policy policyFromSetting(std::string_view value) noexcept;

    struct Screen {
        Rect frame;        // the whole screen
        Rect visibleFrame; // the part not covered by panels and docks
        friend constexpr bool operator==(const Screen&, const Screen&) = default;
    };

    struct Placement {
        Rect frame;                   // the panel's rectangle
        std::int64_t screenIndex = 0; // into the screens passed in
        // From the panel's left edge to the item's centre; only below the item.
        std::optional<double> arrowX;
        bool usedFallback = false; // put at the top right because it could not go below the item
        friend constexpr bool operator==(const Placement&, const Placement&) = default;
    };

    double margin = 8; // kept free at the visible frame's edges
    double gap = 6;    // between the item and the panel's top edge

    // None only when there are no screens.
    std::optional<Placement> place(const std::optional<Rect>& anchor, Size panelSize,
                                   const std::vector<Screen>& screens, const std::optional<Point>& pointer,
                                   Policy policy) const;

    // The screen under the item (the point just below it), else the one that
    // holds its centre; none when no screen holds it.
    static std::optional<std::int64_t> screenIndex(const Rect& anchor, const std::vector<Screen>& screens);
    // The first screen whose frame contains the point.
    static std::optional<std::int64_t> screenIndex(const Point& point, const std::vector<Screen>& screens);

    // Where an item of a bar of the desktop (a panel holding the tray) is
    // after the bar moved or changed its size, from where it was: along the
    // bar's length it keeps its distance from the end it was nearer to (the
    // bar grew with its screen: an item at its right end stays at the right
    // end), across the bar its distance from the bar's first side; kept
    // inside the bar. A bar that turned (from along an edge of the screen to
    // along a side) carries the distances over to its new length and
    // thickness. Works in either direction of y.
    static Rect followingBar(const Rect& item, const Rect& barBefore, const Rect& barNow);

    friend constexpr bool operator==(const PanelPositioner&, const PanelPositioner&) = default;

private:
    Placement belowItem(const Rect& anchor, Size panelSize, const Screen& screen, std::int64_t index) const;
    Placement topRight(Size panelSize, const Screen& screen, std::int64_t index, bool usedFallback) const;
    double panelHeight(Size panelSize, const Rect& visible) const;
};

} // namespace vantrel

template <>
struct std::hash<vantrel::PanelPositioner> {
    std::size_t operator()(const vantrel::PanelPositioner& p) const noexcept
    {
        std::size_t h = 0;
        vantrel::modelhash::addDouble(h, p.margin);
        vantrel::modelhash::addDouble(h, p.gap);
        return h;
    }
};

template <>
struct std::hash<vantrel::PanelPositioner::Screen> {
    std::size_t operator()(const vantrel::PanelPositioner::Screen& s) const noexcept
    {
        std::size_t h = std::hash<vantrel::Rect>{}(s.frame);
        vantrel::modelhash::add(h, s.visibleFrame);
        return h;
    }
};

template <>
struct std::hash<vantrel::PanelPositioner::Placement> {
    std::size_t operator()(const vantrel::PanelPositioner::Placement& p) const noexcept
    {
        std::size_t h = std::hash<vantrel::Rect>{}(p.frame);
        vantrel::modelhash::add(h, p.screenIndex);
        vantrel::modelhash::add(h, p.arrowX.has_value());
        if (p.arrowX)
            vantrel::modelhash::addDouble(h, *p.arrowX);
        vantrel::modelhash::add(h, p.usedFallback);
        return h;
    }
};
