#pragma once

// Whether motion and transparency should be reduced and contrast increased,
// asked afresh by every fade, every translucent background and every palette. In a debug run (VANTREL_DEBUG=1)
// VANTREL_REDUCE_MOTION=1 and VANTREL_REDUCE_TRANSPARENCY=1 force the answer
// to yes; otherwise the desktop decides (animations switched off, high
// contrast on), and where it does not say, the answer is no.

namespace vantrel {

class DesktopSettings;

class SystemAccessibility {
public:
    // `desktop` may be null (no desktop settings: only the overrides count);
    // it must outlive this object.
    explicit SystemAccessibility(const DesktopSettings* desktop) : desktop_(desktop) {}

    bool reduceMotion() const;
    bool reduceTransparency() const;
    // The desktop's high-contrast setting; no when it does not say.
    bool increaseContrast() const;

    // True when VANTREL_DEBUG is exactly "1" and the named variable is
    // exactly "1"; the environment is read afresh on each call.
    static bool forced(const char* variable);

private:
    const DesktopSettings* desktop_;
};

} // namespace vantrel
