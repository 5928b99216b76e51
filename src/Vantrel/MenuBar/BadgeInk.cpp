/*
 * Maps the desktop's colour scheme to the ink of the tray pictures; a missing scheme is treated as
 * no preference and gets a white ground.
 */
#include "Vantrel/MenuBar/BadgeInk.h"

namespace vantrel {

BadgeInk BadgeInk::forScheme(std::optional<DesktopSettings::ColorScheme> scheme)
{
    const QColor dark(0x1f, 0x1f, 0x1f);
    switch (scheme.value_or(DesktopSettings::ColorScheme::noPreference)) {
    case DesktopSettings::ColorScheme::dark:
        return BadgeInk(Qt::white);
    case DesktopSettings::ColorScheme::light:
        return BadgeInk(dark);
    case DesktopSettings::ColorScheme::noPreference:
        break;
    }
    return BadgeInk(dark, Qt::white);
}

} // namespace vantrel
