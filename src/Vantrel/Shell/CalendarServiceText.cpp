#include "Vantrel/Shell/CalendarServiceText.h"

namespace vantrel {

QString CalendarServiceText::title()
{
    return QStringLiteral("Calendar service not available");
}

QString CalendarServiceText::cure()
{
    return QStringLiteral("Make sure Evolution Data Server is installed and running, then try again.");
}

QString CalendarServiceText::tryAgain()
{
    return QStringLiteral("Try Again");
}

QString CalendarServiceText::sentence()
{
    return title() + QStringLiteral(". ") + cure();
}

} // namespace vantrel
