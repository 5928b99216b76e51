#pragma once
// Whether fades and animations are skipped, one answer for every window: the
// application installs its source once (the desktop's animations setting,
// followed live, and a debug run's override); until then the answer is no.
// Read afresh at each animation. Main thread only.

#include <functional>

namespace vantrel {

struct ReducedMotion {
    static bool isOn();
    // Installs the source; an empty one restores the default (no).
    static void follow(std::function<bool()> source);
};

} // namespace vantrel
