// The command-line program `vantrel`. It needs no window system and loads
// no library of the interface nor of the calendar service: help, argument
// errors and the one-shot actions run here, and a later process hands its
// URL arguments to the running Vantrel before anything else starts. Actions
// that include --dump-events run in the program vantrel-dump, which replaces
// this one, and only a launch starts the application itself (the program
// vantrel-app, which replaces this one and takes over the instance lock
// claimed here).

#include "Vantrel/App/InstanceHandOff.h"
#include "Vantrel/App/OneShotCommands.h"
#include "Vantrel/App/UrlCommand.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#ifndef VANTREL_APP_FROM_BIN
#error "VANTREL_APP_FROM_BIN must name the application program relative to the installed command"
#endif
#ifndef VANTREL_DUMP_FROM_BIN
#error "VANTREL_DUMP_FROM_BIN must name the event dump program relative to the installed command"
#endif

namespace {

namespace fs = std::filesystem;

// A program this one starts: beside it (a build tree), else where the
// installation puts it (`fromBin`, relative to this program's folder).
std::optional<fs::path> programBeside(const char* name, const char* fromBin)
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    for (const fs::path& candidate : {self.parent_path() / name, self.parent_path() / fromBin}) {
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.lexically_normal();
    }
    return std::nullopt;
}

// Replaces this process with the program, with the same arguments; answers
// the exit status when it cannot.
int replaceWith(const char* name, const char* fromBin, char** argv)
{
    const std::optional<fs::path> program = programBeside(name, fromBin);
    if (!program) {
        vantrel::OneShotCommands::writeTo(stderr, std::string("cannot find ") + name + " beside this program\n");
        return 1;
    }
    ::execv(program->c_str(), argv);
    const int error = errno;
    vantrel::OneShotCommands::writeTo(stderr, "cannot start " + program->string() + ": " + std::strerror(error) + "\n");
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace vantrel;

    // The calendar service's libraries load only where the calendars are read.
    if (OneShotCommands::wantsEventDump(argc, argv))
        return replaceWith("vantrel-dump", VANTREL_DUMP_FROM_BIN, argv);

    const OneShotCommands::Start start = OneShotCommands::start(argc, argv, {});
    if (start.exitStatus)
        return *start.exitStatus;

    // Launching: one instance per user. A running one takes the URL
    // arguments and this process ends, printing nothing (it needs no
    // display). Otherwise the lock claimed here goes to the application.
    // Without one (no private place, the lock failed) the application
    // tries again and says why it runs without the check.
    InstanceHandOff::Launch launch =
        InstanceHandOff::launch(UrlCommand::urlArguments(start.arguments), InstanceHandOff::GivingUp::leaveUnsaid);
    if (launch.exitStatus)
        return *launch.exitStatus;
    // A lock that cannot be passed on closes at exec: the application
    // claims it again.
    if (launch.claimed)
        launch.claimed->passOn();

    return replaceWith("vantrel-app", VANTREL_APP_FROM_BIN, argv);
}
