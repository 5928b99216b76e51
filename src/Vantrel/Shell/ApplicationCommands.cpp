#include "Vantrel/Shell/ApplicationCommands.h"

#include "Vantrel/Shell/ApplicationQuit.h"

namespace vantrel {

void ApplicationCommandDefaults::quit()
{
    ApplicationQuit::endEventLoop();
}

} // namespace vantrel
