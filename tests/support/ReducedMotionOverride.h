#pragma once
// Turns reduced motion on or off for as long as it lives, and restores the
// default (motion on) when it goes, also when a failed assertion leaves the
// test early: the switch is one for the whole process, so a test that left it
// set would change the tests after it.

#include "Vantrel/Shell/ReducedMotion.h"

namespace vantrel::testsupport {

class ReducedMotionOverride {
public:
    explicit ReducedMotionOverride(bool reduced)
    {
        ReducedMotion::follow([reduced] { return reduced; });
    }
    ~ReducedMotionOverride() { ReducedMotion::follow({}); }
    ReducedMotionOverride(const ReducedMotionOverride&) = delete;
    ReducedMotionOverride& operator=(const ReducedMotionOverride&) = delete;
};

} // namespace vantrel::testsupport
