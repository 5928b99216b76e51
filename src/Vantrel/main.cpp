// The command-line program `vantrel`. It needs no window system and loads
// no library of the interface: help, argument errors and the one-shot
// actions run here, and a later process hands its URL arguments to the
// running Vantrel before anything else starts. Only a launch starts the
// application itself (the program vantrel-app, which replaces this one
// and takes over the instance lock claimed here).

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

namespace {

namespace fs = std::filesystem;

// The application program: beside this one (a build tree), else where the
// installation puts it.
std::optional<fs::path> applicationProgram()
{
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    for (const fs::path& candidate : {self.parent_path() / "vantrel-app", self.parent_path() / VANTREL_APP_FROM_BIN}) {
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate.lexically_normal();
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace vantrel;

    const OneShotCommands::Start start = OneShotCommands::start(argc, argv);
    if (start.exitStatus)
        return *start.exitStatus;

    // Launching: one instance per user. A running one takes the URL
    // arguments and this process ends, printing nothing (it needs no
    // display). Otherwise the lock claimed here goes to the application.
    InstanceHandOff::Launch launch = InstanceHandOff::launch(UrlCommand::urlArguments(start.arguments));
    if (launch.exitStatus)
        return *launch.exitStatus;
    // A lock that cannot be passed on closes at exec: the application
    // claims it again.
    if (!launch.claimed)
        InstanceHandOff::passOnNone();
    else
        launch.claimed->passOn();

    const std::optional<fs::path> program = applicationProgram();
    if (!program) {
        OneShotCommands::writeTo(stderr, "cannot find vantrel-app beside this program\n");
        return 1;
    }
    ::execv(program->c_str(), argv);
    const int error = errno;
    OneShotCommands::writeTo(stderr, "cannot start " + program->string() + ": " + std::strerror(error) + "\n");
    return 1;
}
