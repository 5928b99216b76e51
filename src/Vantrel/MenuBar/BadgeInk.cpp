#include "Vantrel/MenuBar/BadgeInk.h"

namespace vantrel {

BadgeInk BadgeInk::forScheme(DesktopColorScheme::Scheme scheme)
{
    const QColor dark(0x1f, 0x1f, 0x1f);
    switch (scheme) {
    case DesktopColorScheme::Scheme::dark:
        return BadgeInk(Qt::white);
    case DesktopColorScheme::Scheme::light:
        return BadgeInk(dark);
    case DesktopColorScheme::Scheme::unknown:
        break;
    }
    return BadgeInk(dark, Qt::white);
}

} // namespace vantrel
