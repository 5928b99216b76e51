// The program `vantrel` replaces itself with when its one-shot actions
// include --dump-events: the same actions, run here, where the calendar
// service's libraries are loaded. It launches nothing.

#include "Vantrel/App/EventDumpCommand.h"
#include "Vantrel/App/OneShotCommands.h"

int main(int argc, char** argv)
{
    using namespace vantrel;

    const OneShotCommands::Start start = OneShotCommands::start(argc, argv, EventDumpCommand::toStandardOutput());
    if (start.exitStatus)
        return *start.exitStatus;
    OneShotCommands::writeTo(stderr, "vantrel-dump runs one-shot actions only; start vantrel instead\n");
    return 2;
}
