#pragma once

// Gives this process, for the life of the object, the session-bus variables
// of a session with a bus set up or without one, as SessionBus reads them,
// and puts the previous values back after. A test of what a window says
// about the calendar service holds one, so that it reads the same in any
// environment (a test run under dbus-run-session, or CI's without a bus).
//
// With a bus: DBUS_SESSION_BUS_ADDRESS as it is when set, else an address
// where nothing listens (nothing is connected to it). Without one: no
// DBUS_SESSION_BUS_ADDRESS, and an XDG_RUNTIME_DIR of the object's own
// without a bus socket.

#include <filesystem>
#include <optional>
#include <string>

#include <stdlib.h>

namespace vantrel::test {

class SessionBusEnvironment {
public:
    explicit SessionBusEnvironment(bool busSetUp)
        : address_(read("DBUS_SESSION_BUS_ADDRESS")), runtime_(read("XDG_RUNTIME_DIR"))
    {
        char pattern[] = "/tmp/vantrel-nobus-XXXXXX";
        if (::mkdtemp(pattern) != nullptr)
            directory_ = pattern;
        if (busSetUp) {
            if (!address_ || address_->empty())
                ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (directory_ / "bus").string()).c_str(), 1);
        } else {
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
            ::setenv("XDG_RUNTIME_DIR", directory_.c_str(), 1);
        }
    }
    ~SessionBusEnvironment()
    {
        restore("DBUS_SESSION_BUS_ADDRESS", address_);
        restore("XDG_RUNTIME_DIR", runtime_);
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }
    SessionBusEnvironment(const SessionBusEnvironment&) = delete;
    SessionBusEnvironment& operator=(const SessionBusEnvironment&) = delete;

private:
    static std::optional<std::string> read(const char* name)
    {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

    std::optional<std::string> address_;
    std::optional<std::string> runtime_;
    std::filesystem::path directory_;
};

} // namespace vantrel::test
