/*
 * Keeps one process-wide source function, which follow() replaces and isOn() calls afresh; an
 * empty one answers false.
 */
#include "Vantrel/Shell/ReducedMotion.h"

namespace vantrel {

namespace {

std::function<bool()>& source()
{
    static std::function<bool()> installed;
    return installed;
}

} // namespace

bool ReducedMotion::isOn()
{
    const auto& installed = source();
    return installed && installed();
}

void ReducedMotion::follow(std::function<bool()> source_)
{
    source() = std::move(source_);
}

} // namespace vantrel
