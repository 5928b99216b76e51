/*
 * Builds the texts for an unreachable calendar service from one cause, which currentCause() picks
 * by asking whether a session bus is set up.
 */
#include "Vantrel/Shell/CalendarServiceText.h"

#include "Platform/SessionBus.h"

namespace vantrel {

CalendarServiceText::Cause CalendarServiceText::currentCause()
{
    return SessionBus::isSetUp() ? Cause::serviceAway : Cause::noSessionBus;
}

QString CalendarServiceText::title()
{
    return QStringLiteral("Calendar service not available");
}

QString CalendarServiceText::cure(Cause cause)
{
    // Without a default label the compiler can warn about a cause that has no case; serviceAway
    // breaks out to the return below.
    switch (cause) {
    case Cause::noSessionBus:
        return QStringLiteral("This session has no D-Bus session bus. Start Vantrel in a session with one.");
    case Cause::serviceAway:
        break;
    }
    return QStringLiteral("Make sure Evolution Data Server is installed and running, then try again.");
}

QString CalendarServiceText::tryAgain()
{
    return QStringLiteral("Try Again");
}

QString CalendarServiceText::sentence(Cause cause)
{
    return title() + QStringLiteral(". ") + cure(cause);
}

} // namespace vantrel
