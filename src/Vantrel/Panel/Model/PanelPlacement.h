#pragma once

// Where the panel window goes, in the desktop's own y-down coordinates: the
// planners work y-up, so the screens, the anchor and the pointer are
// converted once here (y-up = top of the primary screen's bottom edge minus
// the y-down bottom edge), placed by PanelPositioner, and converted back.
//
// A tray at the bottom of its screen (the anchor's centre in the lower half)
// opens the panel above it: the whole picture is mirrored vertically, placed
// "below", and mirrored back.

#include "CalendarCore/Planning/PanelPositioner.h"
#include "CalendarCore/Support/Geometry.h"
#include "Vantrel/Shell/WindowPlacement.h"

#include <optional>
#include <vector>

namespace vantrel {

struct PanelPlacement {
    // y-down: the whole monitor and its available area.
    using Screen = WindowPlacement::Monitor;
    struct Result {
        Rect frame; // y-down
        std::int64_t screenIndex = 0;
        bool usedFallback = false;
        bool above = false; // opened above a tray at the bottom
    };

    // The index of the screen for the anchor, else the pointer, else 0; none without screens.
    static std::optional<std::int64_t> screenIndex(const std::optional<Rect>& anchor,
                                                   const std::optional<Point>& pointer,
                                                   const std::vector<Screen>& screens);

    // None only without screens.
    static std::optional<Result> place(const PanelPositioner& positioner, const std::optional<Rect>& anchor,
                                       Size panelSize, const std::vector<Screen>& screens,
                                       const std::optional<Point>& pointer, PanelPositioner::Policy policy);
};

} // namespace vantrel
