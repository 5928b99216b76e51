/*
 * Quits by ending the event loop through ApplicationQuit, which the header need not include.
 */
#include "Vantrel/Panel/PanelCommands.h"

#include "Vantrel/Shell/ApplicationQuit.h"

namespace vantrel {

void PanelCommandDefaults::quit()
{
    ApplicationQuit::endEventLoop();
}

} // namespace vantrel
