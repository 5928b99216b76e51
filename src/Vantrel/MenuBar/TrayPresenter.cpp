/*
 * Builds the standard tray menu and finds entries in a menu by id.
 */
#include "Vantrel/MenuBar/TrayPresenter.h"

#include <algorithm>

namespace vantrel {

const TrayMenuEntry* TrayMenu::entry(int id) const
{
    // The first match wins and an unknown id gives null. The pointer leads into `entries` and
    // lasts only until that vector is changed.
    const auto it = std::find_if(entries.begin(), entries.end(), [id](const auto& e) { return e.id == id; });
    return it == entries.end() ? nullptr : &*it;
}

TrayMenuEntry* TrayMenu::entry(int id)
{
    const auto it = std::find_if(entries.begin(), entries.end(), [id](const auto& e) { return e.id == id; });
    return it == entries.end() ? nullptr : &*it;
}

TrayMenu TrayMenu::standard()
{
    // The values after the label are separator, enabled and visible, so the title starts hidden.
    return TrayMenu{{
        {title, QString(), false, true, false},
        {showCalendar, QStringLiteral("Show Calendar")},
        {separatorTop, QString(), true},
        {settings, QStringLiteral("Settings\u2026")},
        {separatorBottom, QString(), true},
        {checkForUpdates, QStringLiteral("Check for Updates\u2026")},
        {quit, QStringLiteral("Quit Vantrel")},
    }};
}

} // namespace vantrel
