/*
 * Builds the address once, on first call, and returns the same object afterwards.
 */
#include "Vantrel/Settings/SettingsLinks.h"

namespace vantrel {

const QUrl& SettingsLinks::datePatternReference()
{
    static const QUrl url(
        QStringLiteral("https://www.unicode.org/reports/tr35/tr35-dates.html#Date_Field_Symbol_Table"));
    return url;
}

} // namespace vantrel
