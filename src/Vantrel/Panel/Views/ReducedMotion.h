#pragma once
// Whether fades and animations of the panel's views are skipped: the
// override VANTREL_REDUCE_MOTION=1. Read afresh at each animation.

namespace vantrel {

struct ReducedMotion {
    static bool isOn();
};

} // namespace vantrel
