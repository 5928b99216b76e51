// The program `vantrel` replaces itself with when its one-shot actions
// include --dump-events: the same actions, run here, where the calendar
// service's libraries are loaded. It launches nothing.

#include "EventService/Store/SystemEventStore.h"
#include "Vantrel/App/EventDumpCommand.h"
#include "Vantrel/App/OneShotCommands.h"

#include <malloc.h>

int main(int argc, char** argv)
{
    using namespace vantrel;

    // One arena for every thread that allocates (the event service, the
    // calendar service's loop, D-Bus and libecal's workers): each would
    // otherwise keep its own pages, freed or not, and the answers one
    // thread reads and frees would not serve the records the next one
    // makes. Over 10,000 events, 30 days: about a fifth fewer page faults
    // and 4.5 MB less at the peak.
    mallopt(M_ARENA_MAX, 1);

    const OneShotCommands::Start start =
        OneShotCommands::start(argc, argv, EventDumpCommand::toStandardOutput(makeSystemEventStore));
    if (start.exitStatus)
        return *start.exitStatus;
    OneShotCommands::writeTo(stderr, "vantrel-dump runs one-shot actions only; start vantrel instead\n");
    return 2;
}
