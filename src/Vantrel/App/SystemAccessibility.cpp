/*
 * Answers each question from the debug overrides first and the desktop's values second, storing
 * nothing, so a changed setting shows at the next call.
 */
#include "Vantrel/App/SystemAccessibility.h"

#include "Vantrel/Shell/DesktopSettings.h"

#include <cstdlib>
#include <string_view>

namespace vantrel {

namespace {
bool isOne(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && std::string_view(value) == "1";
}
} // namespace

bool SystemAccessibility::forced(const char* variable)
{
    return isOne("VANTREL_DEBUG") && isOne(variable);
}

bool SystemAccessibility::reduceMotion() const
{
    if (forced("VANTREL_REDUCE_MOTION"))
        return true;
    // Compared with false instead of negated, so a desktop that does not say leaves motion on.
    return desktop_ != nullptr && desktop_->values().animations == false;
}

bool SystemAccessibility::reduceTransparency() const
{
    if (forced("VANTREL_REDUCE_TRANSPARENCY"))
        return true;
    // High contrast also asks for opaque backgrounds.
    return increaseContrast();
}

bool SystemAccessibility::increaseContrast() const
{
    return desktop_ != nullptr && desktop_->values().highContrast == true;
}

} // namespace vantrel
