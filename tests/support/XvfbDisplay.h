#pragma once

// The display an Xvfb started with "-displayfd <fd>" took: it writes the
// number and a newline on that descriptor once it accepts connections.

#include <poll.h>
#include <unistd.h>

#include <string>

namespace vantrel::testsupport {

// Reads the number from the read end of the pipe and closes it. ":N", or
// empty when the server wrote no whole line within 30 s (it failed to start).
inline std::string displayFromDisplayFd(int readEnd)
{
    std::string number;
    pollfd poller{readEnd, POLLIN, 0};
    while (number.find('\n') == std::string::npos && poll(&poller, 1, 30'000) > 0) {
        char buffer[32];
        const ssize_t got = read(readEnd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    close(readEnd);
    if (number.find('\n') == std::string::npos)
        return {};
    return ":" + number.substr(0, number.find('\n'));
}

} // namespace vantrel::testsupport
