#pragma once

// A desktop session of the test's own for Evolution Data Server: a
// temporary HOME with its XDG directories, and a private session bus on
// which D-Bus activation starts EDS under that HOME. The bus runs in its own
// process group, so the EDS services it starts end with it; it also ends
// when the test process dies. Nothing touches the user's data.

#include "support/SanitizerOptions.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vantrel {

namespace test {

// How long the tests' own calendar stores (and the application a desktop
// test starts) may take to connect to the session's calendar service. A
// user's store gives up after a few seconds; on a loaded two-core machine,
// with sanitizers or several desktop sessions at once, the first connection
// to a freshly activated service can take far longer than that.
inline constexpr std::chrono::seconds edsConnectTimeout{30};

// What a program a test starts in such a session (vantrel, vantrel-dump)
// adds to its environment to connect within that limit too: a debug run's
// connect limit, instead of a user's few seconds.
inline std::vector<std::string> edsConnectTimeoutVariables()
{
    return {"VANTREL_DEBUG=1", "VANTREL_EDS_CONNECT_SECONDS=" + std::to_string(edsConnectTimeout.count())};
}

} // namespace test

class PrivateEdsSession {
public:
    // Makes "/tmp/<prefix>-XXXXXX" and points HOME, XDG_CONFIG_HOME,
    // XDG_DATA_HOME, XDG_CACHE_HOME and XDG_RUNTIME_DIR into it (and
    // GSETTINGS_BACKEND at memory), in this process's environment.
    explicit PrivateEdsSession(std::string_view prefix)
    {
        std::string pattern = "/tmp/" + std::string(prefix) + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            return;
        root_ = pattern;
        std::error_code ignored;
        for (const char* sub : {"config", "data", "cache", "run"})
            std::filesystem::create_directories(root_ / sub, ignored);
        chmod((root_ / "run").c_str(), 0700);
        set("HOME", root_.string());
        set("XDG_CONFIG_HOME", (root_ / "config").string());
        set("XDG_DATA_HOME", (root_ / "data").string());
        set("XDG_CACHE_HOME", (root_ / "cache").string());
        set("XDG_RUNTIME_DIR", (root_ / "run").string());
        set("GSETTINGS_BACKEND", "memory");
        for (const auto& option : test::sanitizerOptions())
            environment_.push_back(option);
    }

    ~PrivateEdsSession() { stop(); }

    PrivateEdsSession(const PrivateEdsSession&) = delete;
    PrivateEdsSession& operator=(const PrivateEdsSession&) = delete;

    // The temporary root; empty when it could not be made.
    const std::filesystem::path& root() const { return root_; }

    // Sets a variable here and records it for environment().
    void set(const std::string& name, const std::string& value)
    {
        setenv(name.c_str(), value.c_str(), 1);
        std::erase_if(environment_, [&](const std::string& entry) { return entry.rfind(name + "=", 0) == 0; });
        environment_.push_back(name + "=" + value);
    }

    // Every variable set so far, as "NAME=value", and the sanitizer options
    // this process runs with (for child processes).
    const std::vector<std::string>& environment() const { return environment_; }

    // Starts dbus-daemon: the standard session bus, or the one `configFile`
    // describes. Sets DBUS_SESSION_BUS_ADDRESS; false when the bus did not
    // start within ten seconds.
    bool startBus(const std::filesystem::path& configFile = {})
    {
        int fds[2];
        if (root_.empty() || pipe(fds) != 0)
            return false;
        // Built before fork: the child of a threaded process must not
        // allocate (another thread may hold the allocator's lock), only exec.
        const std::string config =
            configFile.empty() ? std::string("--session") : "--config-file=" + configFile.string();
        const std::string print = "--print-address=" + std::to_string(fds[1]);
        bus_ = fork();
        if (bus_ < 0) {
            close(fds[0]);
            close(fds[1]);
            return false;
        }
        if (bus_ == 0) {
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(fds[0]);
            if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0) {
                dup2(quiet, STDOUT_FILENO);
                dup2(quiet, STDERR_FILENO);
            }
            execlp("dbus-daemon", "dbus-daemon", config.c_str(), "--nofork", print.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        setpgid(bus_, bus_);
        close(fds[1]);
        std::string address;
        pollfd poller{fds[0], POLLIN, 0};
        while (address.find('\n') == std::string::npos && poll(&poller, 1, 10'000) > 0) {
            char buffer[256];
            const ssize_t got = read(fds[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            address.append(buffer, static_cast<std::size_t>(got));
        }
        close(fds[0]);
        if (address.find('\n') == std::string::npos)
            return false;
        address.erase(address.find('\n'));
        set("DBUS_SESSION_BUS_ADDRESS", address);
        return true;
    }

    // A session bus configuration listening at `listen` (a D-Bus address
    // such as "unix:dir=/tmp/x" or "unix:path=/tmp/x/bus"), activating the
    // services whose files are in `serviceDir` (none when empty).
    static std::string busConfig(const std::string& listen, const std::filesystem::path& serviceDir = {})
    {
        std::string text = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig>\n  <type>session</type>\n  <listen>" +
                           listen + "</listen>\n";
        if (!serviceDir.empty())
            text += "  <servicedir>" + serviceDir.string() + "</servicedir>\n";
        text += "  <policy context=\"default\">\n    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n</busconfig>\n";
        return text;
    }

    // The bus's process (and process group) id; -1 when not running.
    pid_t busPid() const { return bus_; }

    // Ends the bus and everything it started (startBus may start it again).
    void stopBus()
    {
        if (bus_ > 0) {
            kill(-bus_, SIGKILL);
            waitpid(bus_, nullptr, 0);
            bus_ = -1;
        }
    }

    // Ends the bus and everything it started, and removes the root.
    void stop()
    {
        stopBus();
        if (!root_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(root_, ignored);
            root_.clear();
        }
    }

private:
    std::filesystem::path root_;
    std::vector<std::string> environment_;
    pid_t bus_ = -1;
};

} // namespace vantrel
