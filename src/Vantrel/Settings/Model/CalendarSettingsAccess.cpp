/*
 * Narrows an imported list of identifiers to those that exist here, or keeps it whole when that
 * cannot be told.
 */
#include "Vantrel/Settings/Model/CalendarSettingsAccess.h"

namespace vantrel {

std::optional<std::set<std::string>>
CalendarSettingsAccess::selectionToApply(const std::vector<std::string>& requested,
                                         const std::optional<std::set<std::string>>& known)
{
    std::set<std::string> wanted(requested.begin(), requested.end());
    if (!known || wanted.empty())
        return wanted;
    std::set<std::string> present;
    // Wanted {a, b} with known {b, c} keeps b; wanted {a} keeps nothing.
    for (const auto& id : wanted) {
        if (known->count(id))
            present.insert(id);
    }
    if (present.empty())
        return std::nullopt;
    return present;
}

} // namespace vantrel
