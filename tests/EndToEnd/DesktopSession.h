#pragma once

// A whole desktop session of the test's own, to drive the vantrel executable
// as a person meets it: under a temporary HOME with its own XDG directories,
// an X server (Xvfb on a free display), a window manager (openbox), a private
// session bus with Evolution Data Server on it (through D-Bus activation),
// and the Xfce panel with its status tray, which is the StatusNotifierItem
// host and watcher the item registers with.
//
// Every process started here runs in a process group of its own, dies with
// the test process (PR_SET_PDEATHSIG) and is killed by the destructor.
// Waits are for conditions on outside processes (a bus name, a window
// manager, a log line, a file), polled with a generous overall limit; none
// of them times anything.

#include "support/BesideTestPrograms.h"
#include "support/EdsProcesses.h"
#include "support/PrivateEdsSession.h"
#include "support/XvfbDisplay.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <source_location>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace vantrel::e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Polls the condition every 20 ms until it holds or the limit passed. The
// limit only guards against a hang: it is far above what any step needs.
// The result converts to bool; when the time ran out it names the wait (the
// words given, else the caller's file and line) for an assertion to show.
inline ::testing::AssertionResult waitFor(const std::function<bool()>& condition,
                                          std::chrono::milliseconds limit = std::chrono::seconds(30),
                                          std::string_view awaited = {},
                                          std::source_location where = std::source_location::current())
{
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) {
            const std::string_view file = where.file_name();
            return ::testing::AssertionFailure()
                   << "waited " << static_cast<double>(limit.count()) / 1000 << " s in vain for "
                   << (awaited.empty() ? std::string_view("the condition") : awaited) << " ("
                   << file.substr(file.rfind('/') + 1) << ":" << where.line() << ")";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ::testing::AssertionSuccess();
}

inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// A process of the session: its own process group, killed with the test.
class Child {
public:
    Child() = default;
    // Starts argv[0] (searched in PATH) with this process's environment and
    // stdout/stderr appended to `log` (or /dev/null). `keepFd` stays open in
    // the child (for Xvfb's -displayfd).
    Child(const std::vector<std::string>& arguments, const fs::path& log, int keepFd = -1)
    {
        std::vector<std::string> strings = arguments;
        std::vector<char*> argv;
        for (auto& s : strings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int out = log.empty() ? open("/dev/null", O_WRONLY)
                                        : open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (out >= 0) {
                dup2(out, STDOUT_FILENO);
                dup2(out, STDERR_FILENO);
            }
            const int in = open("/dev/null", O_RDONLY);
            if (in >= 0)
                dup2(in, STDIN_FILENO);
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != keepFd)
                    close(fd);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        if (pid_ > 0)
            setpgid(pid_, pid_);
    }
    ~Child() { stop(); }
    Child(Child&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
    Child& operator=(Child&& other) noexcept
    {
        if (this != &other) {
            stop();
            pid_ = other.pid_;
            other.pid_ = -1;
        }
        return *this;
    }

    pid_t pid() const { return pid_; }

    bool running() const
    {
        if (pid_ <= 0)
            return false;
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }

    // Waits for the process to end (killing it after the limit); its exit
    // status, or -1 when it was killed.
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(60))
    {
        if (pid_ <= 0)
            return -1;
        waitFor([this] { return !running(); }, limit);
        if (running())
            kill(-pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Ends the process and its group: TERM, then KILL when it lingers.
    void stop()
    {
        if (pid_ <= 0)
            return;
        kill(-pid_, SIGTERM);
        if (!waitFor([this] { return !running(); }, std::chrono::seconds(3)))
            kill(-pid_, SIGKILL);
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// A synchronous connection to the session's bus, for checks from outside
// the application (the watcher, the item's properties).
class Bus {
public:
    explicit Bus(const std::string& address)
    {
        GError* error = nullptr;
        connection_ = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error);
        if (error)
            g_error_free(error);
    }
    ~Bus()
    {
        if (connection_)
            g_object_unref(connection_);
    }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    bool connected() const { return connection_ != nullptr; }

    bool hasOwner(const std::string& name) const
    {
        GVariant* reply = call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                               g_variant_new("(s)", name.c_str()));
        if (!reply)
            return false;
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
        return owned;
    }

    // A property read with org.freedesktop.DBus.Properties.Get; null on
    // failure. The caller unrefs the value.
    GVariant* property(const std::string& service, const std::string& path, const std::string& interface,
                       const std::string& name) const
    {
        GVariant* reply = call(service, path, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", interface.c_str(), name.c_str()));
        if (!reply)
            return nullptr;
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        return value;
    }

    std::vector<std::string> registeredItems() const
    {
        std::vector<std::string> items;
        GVariant* value = property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                   "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems");
        if (!value)
            return items;
        GVariantIter iter;
        g_variant_iter_init(&iter, value);
        const gchar* item = nullptr;
        while (g_variant_iter_next(&iter, "&s", &item))
            items.emplace_back(item);
        g_variant_unref(value);
        return items;
    }

    bool hostRegistered() const
    {
        GVariant* value = property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                   "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered");
        if (!value)
            return false;
        const bool registered = g_variant_get_boolean(value);
        g_variant_unref(value);
        return registered;
    }

    // A string property of a registered item ("service" or "service/path").
    std::optional<std::string> itemString(const std::string& item, const std::string& name) const
    {
        GVariant* value = itemProperty(item, name);
        if (!value)
            return std::nullopt;
        std::optional<std::string> text;
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING))
            text = g_variant_get_string(value, nullptr);
        g_variant_unref(value);
        return text;
    }

    // One picture of an item's IconPixmap: its size and its pixels, each
    // four bytes A, R, G, B (the protocol's order).
    struct Pixmap {
        int width = 0;
        int height = 0;
        std::string argb;
    };

    // An item's IconPixmap pictures, in the order the item lists them.
    std::vector<Pixmap> itemPixmaps(const std::string& item) const
    {
        std::vector<Pixmap> pixmaps;
        GVariant* value = itemProperty(item, "IconPixmap");
        if (!value)
            return pixmaps;
        if (g_variant_is_of_type(value, G_VARIANT_TYPE("a(iiay)"))) {
            GVariantIter iter;
            g_variant_iter_init(&iter, value);
            gint32 width = 0;
            gint32 height = 0;
            GVariant* bytes = nullptr;
            while (g_variant_iter_next(&iter, "(ii@ay)", &width, &height, &bytes)) {
                gsize size = 0;
                const auto* data = static_cast<const char*>(g_variant_get_fixed_array(bytes, &size, 1));
                pixmaps.push_back({width, height, std::string(data, size)});
                g_variant_unref(bytes);
            }
        }
        g_variant_unref(value);
        return pixmaps;
    }

    // Picks the entry of the item's menu with this label as a tray host does
    // when the user clicks it in the menu it draws: the dbusmenu "Event"
    // call "clicked" with the entry's id. False when there is no such entry
    // or the item did not answer.
    bool clickMenuEntry(const std::string& item, const std::string& label) const
    {
        GVariant* menu = itemProperty(item, "Menu");
        if (!menu)
            return false;
        const std::string service = item.substr(0, item.find('/'));
        const std::string path = g_variant_get_string(menu, nullptr);
        g_variant_unref(menu);
        GVariant* layout = call(service, path, "com.canonical.dbusmenu", "GetLayout",
                                g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
        if (!layout)
            return false;
        std::optional<int> id;
        GVariant* root = g_variant_get_child_value(layout, 1); // (ia{sv}av)
        GVariant* children = g_variant_get_child_value(root, 2);
        for (gsize i = 0; !id && i < g_variant_n_children(children); ++i) {
            GVariant* boxed = g_variant_get_child_value(children, i);
            GVariant* entry = g_variant_get_variant(boxed);
            gint32 entryId = 0;
            g_variant_get_child(entry, 0, "i", &entryId);
            GVariant* properties = g_variant_get_child_value(entry, 1);
            const gchar* text = nullptr;
            if (g_variant_lookup(properties, "label", "&s", &text) && text && label == text)
                id = entryId;
            g_variant_unref(properties);
            g_variant_unref(entry);
            g_variant_unref(boxed);
        }
        g_variant_unref(children);
        g_variant_unref(root);
        g_variant_unref(layout);
        if (!id)
            return false;
        GVariant* reply = call(service, path, "com.canonical.dbusmenu", "Event",
                               g_variant_new("(isvu)", *id, "clicked", g_variant_new_int32(0), 0u));
        if (!reply)
            return false;
        g_variant_unref(reply);
        return true;
    }

private:
    // A property of a registered item ("service" or "service/path"); null on
    // failure. The caller unrefs the value.
    GVariant* itemProperty(const std::string& item, const std::string& name) const
    {
        std::string service = item;
        std::string path = "/StatusNotifierItem";
        if (const auto slash = item.find('/'); slash != std::string::npos) {
            service = item.substr(0, slash);
            path = item.substr(slash);
        }
        return property(service, path, "org.kde.StatusNotifierItem", name);
    }

    GVariant* call(const std::string& service, const std::string& path, const std::string& interface,
                   const std::string& method, GVariant* arguments) const
    {
        if (!connection_)
            return nullptr;
        GError* error = nullptr;
        GVariant* reply =
            g_dbus_connection_call_sync(connection_, service.c_str(), path.c_str(), interface.c_str(), method.c_str(),
                                        arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (error)
            g_error_free(error);
        return reply;
    }

    GDBusConnection* connection_ = nullptr;
};

inline bool acceptsClients(const std::string& display)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return connected;
}

// True when the display has a window manager that set up its EWMH check
// window (openbox does so once it manages the screen).
// Starts Xvfb with a screen of the size into `server` and gives the display
// it chose (":N"), once it reported one; empty when it did not.
inline std::string startXvfb(Child& server, int width, int height, const fs::path& log)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    server = Child({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                    std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"},
                   log, fds[1]);
    close(fds[1]);
    return testsupport::displayFromDisplayFd(fds[0]);
}

inline bool hasWindowManager(const std::string& display)
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof name - 1, name), nullptr);
    bool found = false;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        found = property && xcb_get_property_value_length(property) == 4;
        free(property);
    }
    free(atom);
    xcb_disconnect(connection);
    return found;
}

// Milliseconds since midnight of a debug log line's stamp "[HH:mm:ss.SSS]".
inline std::optional<long> stampMilliseconds(const std::string& line)
{
    int h = 0, m = 0, s = 0, ms = 0;
    if (std::sscanf(line.c_str(), "[%d:%d:%d.%d]", &h, &m, &s, &ms) != 4)
        return std::nullopt;
    return ((h * 60L + m) * 60L + s) * 1000L + ms;
}

// Milliseconds since local midnight now, on the clock the log stamps use.
inline long nowMilliseconds()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const long ms =
        static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return ((local.tm_hour * 60L + local.tm_min) * 60L + local.tm_sec) * 1000L + ms;
}

// A window's place on the screen.
struct Frame {
    int x = 0, y = 0, width = 0, height = 0;
    // As ImageMagick's geometry: WxH+X+Y.
    std::string crop() const
    {
        return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y);
    }
};

// The size of the session's one screen, in pixels.
struct ScreenSize {
    int width = 1280;
    int height = 800;
};

class DesktopSession {
public:
    // `pictures`: where this session's screenshots and the application's
    // snapshots go (made anew).
    DesktopSession(const std::string& name, fs::path pictures, ScreenSize screen = {})
        : session_("vantrel-e2e-" + name), pictures_(std::move(pictures)), screen_(screen)
    {
        std::error_code ignored;
        fs::remove_all(pictures_, ignored);
        fs::create_directories(pictures_ / "snapshots", ignored);
        logs_ = session_.root() / "logs";
        fs::create_directories(logs_, ignored);
        session_.set("TZ", "UTC");
        // The desktop's own locale, whatever the run's: LC_ALL would win over LANG.
        session_.set("LANG", "en_GB.UTF-8");
        session_.set("LC_ALL", "en_GB.UTF-8");
        session_.set("NO_AT_BRIDGE", "1");
        session_.set("GTK_A11Y", "none");
        session_.set("XDG_CURRENT_DESKTOP", "XFCE");
        session_.set("XDG_SESSION_TYPE", "x11");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        unsetenv("SESSION_MANAGER");
        const fs::path channels = session_.root() / "config/xfce4/xfconf/xfce-perchannel-xml";
        fs::create_directories(channels, ignored);
        std::ofstream(channels / "xfce4-panel.xml") << panelConfiguration();
        const fs::path sources = session_.root() / "config/evolution/sources";
        fs::create_directories(sources, ignored);
        // Nothing handles calendar files here: "Open in Calendar" starts no
        // program of the machine's (a terminal editor is registered for them).
        std::ofstream(session_.root() / "config/mimeapps.list")
            << "[Removed Associations]\ntext/calendar=vim.desktop;\n";
        std::ofstream(sources / "vantrel-test-identity.source")
            << "[Data Source]\nDisplayName=Me\nEnabled=true\nParent=\n\n"
               "[Mail Identity]\nAddress=me@example.com\nName=Me\n";
    }

    ~DesktopSession()
    {
        vantrel_.stop();
        panel_.stop();
        windowManager_.stop();
        session_.stopBus();
        server_.stop();
        // The logs go with the pictures: the temporary HOME is removed.
        std::error_code ignored;
        fs::copy(logs_, pictures_ / "logs", fs::copy_options::overwrite_existing | fs::copy_options::recursive,
                 ignored);
    }

    const fs::path& root() const { return session_.root(); }
    ScreenSize screen() const { return screen_; }
    const fs::path& pictures() const { return pictures_; }
    fs::path snapshots() const { return pictures_ / "snapshots"; }
    const std::string& display() const { return display_; }
    fs::path vantrelLog() const { return logs_ / "vantrel.log"; }
    PrivateEdsSession& environment() { return session_; }
    Child& vantrel() { return vantrel_; }

    // The window manager start() starts: openbox unless set before.
    std::vector<std::string> windowManagerCommand{"openbox", "--sm-disable"};

    // Xvfb, the window manager, the bus and the Xfce panel; an empty text
    // when all came up, else what did not.
    std::string start()
    {
        if (session_.root().empty())
            return "no temporary HOME";
        display_ = startXvfb(server_, screen_.width, screen_.height, logs_ / "xvfb.log");
        if (display_.empty())
            return "Xvfb did not report a display";
        session_.set("DISPLAY", display_);

        if (!waitFor([this] { return acceptsClients(display_); }, std::chrono::seconds(60)))
            return "Xvfb does not accept clients on " + display_;

        // The bus activates the services whose files are in services/:
        // EDS and the Xfce settings daemon, copied from the system's.
        const fs::path services = session_.root() / "services";
        std::error_code ignored;
        fs::create_directories(services, ignored);
        installServices("org.xfce.Xfconf.");
        installCalendarServices();
        std::ofstream(session_.root() / "bus.conf")
            << PrivateEdsSession::busConfig("unix:path=" + (session_.root() / "run/bus").string(), services);
        if (!session_.startBus(session_.root() / "bus.conf"))
            return "dbus-daemon did not start";
        bus_.emplace(std::getenv("DBUS_SESSION_BUS_ADDRESS"));
        if (!bus_->connected())
            return "cannot connect to the session bus";
        // The window manager (after the bus: xfwm4 reads its settings
        // through it), started again should it give up on a busy machine.
        const bool managed = waitFor(
            [this] {
                if (!windowManager_.running()) {
                    windowManager_.wait();
                    windowManager_ = Child(windowManagerCommand, logs_ / (windowManagerCommand.front() + ".log"));
                }
                return hasWindowManager(display_);
            },
            std::chrono::seconds(60));
        if (!managed)
            return windowManagerCommand.front() + " did not manage the screen";

        panel_ = Child({"xfce4-panel", "--disable-wm-check"}, logs_ / "xfce4-panel.log");
        if (!waitFor([this] { return bus_->hasOwner("org.kde.StatusNotifierWatcher") && bus_->hostRegistered(); }))
            return "the Xfce panel's status tray did not register as StatusNotifierItem host";
        return {};
    }

    const Bus& bus() const { return *bus_; }

    // Writes the application's settings file (JSON text): before it starts,
    // or while it runs, which sees the change as it sees --set. The file is
    // replaced whole (written aside, then renamed), as the application does.
    void seedSettings(const std::string& json)
    {
        const fs::path directory = session_.root() / "config/vantrel";
        std::error_code ignored;
        fs::create_directories(directory, ignored);
        const fs::path aside = directory / "vantrel.json.e2e";
        std::ofstream(aside) << json;
        fs::permissions(aside, fs::perms::owner_read | fs::perms::owner_write, ignored);
        fs::rename(aside, directory / "vantrel.json", ignored);
    }

    // Gives the tray's panel a solid light background, or back its dark
    // theme's own (through the panel's settings, which it follows at once).
    bool setLightTray(bool light)
    {
        const std::string channel = "xfce4-panel";
        if (!light)
            return tool({"xfconf-query", "-c", channel, "-p", "/panels/panel-1/background-style", "-n", "-t", "uint",
                         "-s", "0"}) == 0;
        return tool({"xfconf-query", "-c",     channel,  "-p",   "/panels/panel-1/background-rgba",
                     "-n",           "-t",     "double", "-s",   "0.95",
                     "-t",           "double", "-s",     "0.95", "-t",
                     "double",       "-s",     "0.95",   "-t",   "double",
                     "-s",           "1"}) == 0 &&
               tool({"xfconf-query", "-c", channel, "-p", "/panels/panel-1/background-style", "-n", "-t", "uint", "-s",
                     "1"}) == 0;
    }

    // Starts vantrel in a debug run with its debug log, snapshots into the
    // pictures folder and the extra variables; waits for its start-up line
    // (a new one, when it starts again).
    std::string startVantrel(const std::vector<std::pair<std::string, std::string>>& extra = {})
    {
        session_.set("VANTREL_DEBUG", "1");
        session_.set("VANTREL_SNAPSHOT_DIR", snapshots().string());
        // The limit of the tests' own stores, not a user's few seconds: on a
        // loaded machine the first connection takes longer.
        session_.set("VANTREL_EDS_CONNECT_SECONDS", std::to_string(test::edsConnectTimeout.count()));
        for (const auto& [name, value] : extra)
            session_.set(name, value);
        const std::size_t from = logSize();
        vantrel_ = Child({VANTREL_EXE, "--log-level", "debug"}, vantrelLog());
        if (!waitForLog("started; calendar access", from))
            return "no start-up line in " + vantrelLog().string() + ":\n" + readFile(vantrelLog());
        return {};
    }

    std::string log() const { return readFile(vantrelLog()); }

    // The first line of the application's log that contains the text, at or
    // after byte `from`.
    std::optional<std::string> logLine(const std::string& text, std::size_t from = 0) const
    {
        const std::string all = log();
        const auto at = all.find(text, std::min(from, all.size()));
        if (at == std::string::npos)
            return std::nullopt;
        const auto begin = all.rfind('\n', at);
        const auto end = all.find('\n', at);
        return all.substr(begin == std::string::npos ? 0 : begin + 1,
                          (end == std::string::npos ? all.size() : end) - (begin == std::string::npos ? 0 : begin + 1));
    }

    // Until the application's log has a line with the text (after `from`),
    // or the application ended; named in the failure.
    ::testing::AssertionResult waitForLog(const std::string& text, std::size_t from = 0,
                                          std::chrono::milliseconds limit = std::chrono::seconds(30),
                                          std::source_location where = std::source_location::current()) const
    {
        const std::string awaited = "the log line \"" + text + "\"";
        auto waited =
            waitFor([&] { return logLine(text, from).has_value() || !vantrel_.running(); }, limit, awaited, where);
        if (!waited || logLine(text, from).has_value())
            return waited;
        return ::testing::AssertionFailure() << "Vantrel ended before " << awaited;
    }

    std::size_t logSize() const { return log().size(); }

    // Runs a second vantrel process with the arguments; its exit status and
    // standard output.
    std::pair<int, std::string> runVantrel(const std::vector<std::string>& arguments)
    {
        const fs::path out = logs_ / ("run-" + std::to_string(++runs_) + ".out");
        std::vector<std::string> argv = {VANTREL_EXE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        Child child(argv, out);
        const int status = child.wait();
        return {status, readFile(out)};
    }

    // Runs a tool of the session (xdotool, import, convert) to its end.
    int tool(const std::vector<std::string>& arguments)
    {
        Child child(arguments, logs_ / "tools.log");
        return child.wait();
    }

    // Where the window manager has the visible window of this title (its
    // client area, in screen coordinates); none when there is no such window.
    std::optional<Frame> windowGeometry(const std::string& title)
    {
        const fs::path out = logs_ / "geometry.out";
        std::error_code ignored;
        fs::remove(out, ignored);
        Child child({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$", "getwindowgeometry", "%1"},
                    out);
        if (child.wait() != 0)
            return std::nullopt;
        const std::string text = readFile(out);
        Frame frame;
        const auto position = text.find("Position: ");
        const auto geometry = text.find("Geometry: ");
        if (position == std::string::npos || geometry == std::string::npos ||
            std::sscanf(text.c_str() + position, "Position: %d,%d", &frame.x, &frame.y) != 2 ||
            std::sscanf(text.c_str() + geometry, "Geometry: %dx%d", &frame.width, &frame.height) != 2)
            return std::nullopt;
        return frame;
    }

    // The whole screen as <name>.png and the tray area (the panel's right
    // end, where the status tray sits) as <name>-tray.png.
    void screenshot(const std::string& name)
    {
        const std::string whole = (pictures_ / (name + ".png")).string();
        tool({"import", "-display", display_, "-window", "root", whole});
        tool({"convert", whole, "-crop", "240x40+" + std::to_string(screen_.width - 240) + "+0", "+repage",
              (pictures_ / (name + "-tray.png")).string()});
    }

    // Resident memory of the application in KiB (VmRSS); 0 when unknown.
    long residentKiB() const
    {
        std::ifstream status("/proc/" + std::to_string(vantrel_.pid()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::strtol(line.c_str() + 6, nullptr, 10);
        return 0;
    }

    // Makes EDS reachable by activation again.
    void installCalendarServices() { installServices("org.gnome.evolution.dataserver."); }

    // Takes EDS away: no activation files, and its running processes end as
    // a crash would.
    void stopCalendarServices()
    {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(session_.root() / "services", ignored))
            if (entry.path().filename().string().rfind("org.gnome.evolution.dataserver.", 0) == 0)
                fs::remove(entry.path(), ignored);
        killCalendarServices();
    }

    // Ends EDS's running processes as a crash would; the bus starts them
    // again when a client next asks for them.
    void killCalendarServices()
    {
        for (const pid_t pid : calendarServices())
            kill(pid, SIGKILL);
    }

    // The calendar factory hangs: it and the backends it started stop
    // (SIGSTOP) and answer nothing, while their names stay on the bus. The
    // number of processes stopped.
    int hangCalendarFactory() { return signalCalendarFactory(SIGSTOP); }
    // It answers again (SIGCONT).
    int resumeCalendarFactory() { return signalCalendarFactory(SIGCONT); }

    // A logout that ends the whole session at once: the calendar service
    // goes (for good: no activation files) and the X server ends with it, at
    // one moment.
    void endDisplayAndCalendarServices()
    {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(session_.root() / "services", ignored))
            if (entry.path().filename().string().rfind("org.gnome.evolution.dataserver.", 0) == 0)
                fs::remove(entry.path(), ignored);
        const std::vector<pid_t> services = calendarServices();
        for (const pid_t pid : services)
            kill(pid, SIGKILL);
        kill(-server_.pid(), SIGKILL);
    }

    // The Evolution Data Server processes the session's bus started.
    std::vector<pid_t> calendarServices() const { return test::edsProcesses(session_.busPid(), test::edsServiceName); }

private:
    // Sends the signal to the calendar factory and its backends (their
    // names, as the kernel keeps them, are cut to "evolution-calen").
    int signalCalendarFactory(int signal)
    {
        int sent = 0;
        for (const pid_t pid : calendarServices())
            if (readFile("/proc/" + std::to_string(pid) + "/comm").rfind("evolution-calen", 0) == 0 &&
                kill(pid, signal) == 0)
                ++sent;
        return sent;
    }

    // Copies the system's activation files whose names start with the
    // prefix, without systemd's part (no systemd user instance here).
    void installServices(const std::string& prefix)
    {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator("/usr/share/dbus-1/services", ignored)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(prefix, 0) != 0)
                continue;
            std::ifstream in(entry.path());
            std::ofstream out(session_.root() / "services" / name);
            for (std::string line; std::getline(in, line);)
                if (line.rfind("SystemdService=", 0) != 0)
                    out << line << '\n';
        }
    }

    static std::string panelConfiguration()
    {
        // One panel along the top edge, as Xfce's default one: the task
        // list, an expanding gap, then the status tray at the right end
        // (where a person expects the tray).
        return R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="dark-mode" type="bool" value="true"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="icon-size" type="uint" value="22"/>
      <property name="size" type="uint" value="30"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="3"/>
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray">
      <property name="square-icons" type="bool" value="false"/>
    </property>
    <property name="plugin-3" type="string" value="tasklist">
      <property name="grouping" type="uint" value="0"/>
    </property>
  </property>
</channel>
)";
    }

    PrivateEdsSession session_;
    fs::path pictures_;
    ScreenSize screen_;
    fs::path logs_;
    std::string display_;
    Child server_;
    Child windowManager_;
    Child panel_;
    Child vantrel_;
    std::optional<Bus> bus_;
    int runs_ = 0;
};

} // namespace vantrel::e2e
