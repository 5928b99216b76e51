/*
 * Decides from two environment values and at most one stat call whether a session bus is set up,
 * without connecting to it.
 */
#include "Platform/SessionBus.h"

#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {

bool SessionBus::isSetUp()
{
    return isSetUp(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"));
}

bool SessionBus::isSetUp(const char* address, const char* runtimeDirectory)
{
    if (address != nullptr && *address != '\0')
        return true;
    // An empty string fails here too, as its first character is the null terminator.
    if (runtimeDirectory == nullptr || runtimeDirectory[0] != '/')
        return false;
    const std::string socket = std::string(runtimeDirectory) + "/bus";
    struct stat status {};
    return ::stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == ::getuid();
}

} // namespace vantrel
