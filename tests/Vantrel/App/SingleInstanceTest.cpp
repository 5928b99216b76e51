#include "support/QtTestApplication.h"
#include "support/StderrCapture.h"

#include "Platform/Log.h"
#include "Vantrel/App/SingleInstance.h"
#include "Vantrel/App/UrlCommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/BesideTestPrograms.h"

#ifndef VANTREL_EXE
#error "VANTREL_EXE must name the vantrel executable"
#endif

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

namespace fs = std::filesystem;
using test::processEventsUntil;

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/vantrel-instance-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        Log::setEnabled(true);
    }
    void TearDown() override
    {
        Log::setEnabled(false);
        fs::remove_all(root_);
    }

    // A raw peer: connects, writes the bytes, then closes (or keeps the
    // connection open when `close` is false, until the object goes).
    struct RawPeer {
        RawPeer(const fs::path& socket, const std::string& bytes)
        {
            fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
            connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            std::size_t sent = 0;
            while (connected && sent < bytes.size()) {
                const auto count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
                if (count <= 0)
                    break;
                sent += static_cast<std::size_t>(count);
            }
        }
        ~RawPeer() { close(); }
        void close()
        {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
        int fd = -1;
        bool connected = false;
    };

    // The running instance: the test's own, holding the lock and listening;
    // each message it receives goes to `received`.
    std::unique_ptr<SingleInstance> runningInstance(std::vector<std::vector<std::string>>& received)
    {
        auto instance = std::make_unique<SingleInstance>(root_);
        EXPECT_EQ(instance->claim(), SingleInstance::Role::primary);
        EXPECT_TRUE(instance->listen());
        instance->setHandler([&received](std::vector<std::string> urls) { received.push_back(std::move(urls)); });
        return instance;
    }

    // A program of the build (`vantrel`, or the application program beside
    // it) started with the arguments under this test's runtime directory,
    // without a display, its output to a pipe; `prepare` runs in the child
    // before the exec. The test lets its instance answer, then finish()
    // gives the exit status and everything the program printed.
    struct Started {
        pid_t pid = -1;
        int output = -1;
        struct Result {
            int status = -1;
            std::string printed;
        };
        bool running() const
        {
            siginfo_t info{};
            return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
        }
        Result finish()
        {
            Result result;
            int status = 0;
            if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
                result.status = WEXITSTATUS(status);
            char buffer[4096];
            for (ssize_t count; (count = ::read(output, buffer, sizeof buffer)) > 0;)
                result.printed.append(buffer, static_cast<std::size_t>(count));
            ::close(output);
            return result;
        }
    };
    Started start(const fs::path& program, const std::vector<std::string>& arguments,
                  const std::function<void()>& prepare = {})
    {
        int out[2];
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(out[1], STDERR_FILENO);
            const std::string home = root_ / "home";
            ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
            ::setenv("HOME", home.c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ::unsetenv("QT_QPA_PLATFORM");
            ::unsetenv(InstanceHandOff::environmentVariable);
            if (prepare)
                prepare();
            std::vector<std::string> strings{program.string()};
            strings.insert(strings.end(), arguments.begin(), arguments.end());
            std::vector<char*> argv;
            for (auto& argument : strings)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        return {child, out[0]};
    }

    fs::path root_;
};

TEST_F(SingleInstanceTest, TheFirstClaimIsPrimaryAndAnotherIsSecondary)
{
    SingleInstance first(root_);
    ASSERT_EQ(first.claim(), SingleInstance::Role::primary);
    ASSERT_TRUE(first.listen());
    struct stat info {};
    ASSERT_EQ(::stat(first.socketPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    SingleInstance second(root_);
    EXPECT_EQ(second.claim(), SingleInstance::Role::secondary);
}

TEST_F(SingleInstanceTest, AStaleSocketIsReplaced)
{
    {
        // A socket file whose listener is gone, as a crash leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (root_ / "vantrel.socket").c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    test::StderrCapture capture;
    SingleInstance instance(root_);
    ASSERT_EQ(instance.claim(), SingleInstance::Role::primary);
    ASSERT_TRUE(instance.listen()) << instance.error();
    EXPECT_NE(capture.text().find("single instance: replaced a stale socket"), std::string::npos);
    std::vector<std::string> received;
    instance.setHandler([&](std::vector<std::string> urls) { received = std::move(urls); });
    std::thread sender([&] { EXPECT_EQ(InstanceHandOff::send(root_, {"vantrel://show"}), std::nullopt); });
    EXPECT_TRUE(processEventsUntil([&] { return !received.empty(); }));
    sender.join();
    EXPECT_EQ(received, std::vector<std::string>{"vantrel://show"});
}

struct BadPeer {
    std::string name;
    std::string bytes;
    bool keepOpen;
    std::string log;
};

TEST_F(SingleInstanceTest, BadPeersGetOneLineAndChangeNothing)
{
    const std::string refusedUrl = "url commands: a URL that is not UTF-8 text or holds control characters; dropped\n";
    const std::vector<BadPeer> peers{
        {"nothing", "", false, "url commands: empty message; dropped\n"},
        {"only empty records", "0:,0:,", false, "url commands: empty message; dropped\n"},
        {"lines instead of records", "vantrel://show\nvantrel://hide\n", false,
         "url commands: malformed message; dropped\n"},
        {"junk bytes", std::string("\xff\xfe\x00junk\n", 8), false, "url commands: malformed message; dropped\n"},
        {"a length beyond the message", "99:vantrel://show,", false, "url commands: malformed message; dropped\n"},
        {"a record without its comma", "14:vantrel://show", false, "url commands: malformed message; dropped\n"},
        {"a length of many digits", "00000000014:vantrel://show,", false, "url commands: malformed message; dropped\n"},
        {"control bytes", "18:vantrel://show\x1b[2J,", false, refusedUrl},
        {"a line feed inside a URL", "38:vantrel://nosuchcommand\nvantrel://show,", false, refusedUrl},
        {"not UTF-8", "17:vantrel://show\xff\xfe\xfd,", false, refusedUrl},
        {"too long", std::string(100 * 1024, 'a'), false, "url commands: message over 65536 bytes; dropped\n"},
        {"silent", "14:vantrel://sh", true, "url commands: peer sent no complete message in 50 ms; dropped\n"},
    };
    SingleInstance instance(root_, 50);
    ASSERT_EQ(instance.claim(), SingleInstance::Role::primary);
    ASSERT_TRUE(instance.listen());
    int handled = 0;
    instance.setHandler([&](std::vector<std::string>) { ++handled; });
    for (const BadPeer& peer : peers) {
        test::StderrCapture capture;
        RawPeer raw(instance.socketPath(), peer.bytes);
        ASSERT_TRUE(raw.connected) << peer.name;
        if (!peer.keepOpen)
            raw.close();
        EXPECT_TRUE(processEventsUntil([&] { return capture.text() == peer.log; }))
            << peer.name << ": " << capture.text();
    }
    EXPECT_EQ(handled, 0);
}

// On a busy machine the peer's time can run out before the loop has read what
// it sent and its close. A time of 0 ms runs out at the loop's first turn,
// before the socket is read; a message already complete is still taken.
TEST_F(SingleInstanceTest, AMessageCompleteWhenTheTimeRunsOutIsStillTaken)
{
    SingleInstance instance(root_, 0);
    ASSERT_EQ(instance.claim(), SingleInstance::Role::primary);
    ASSERT_TRUE(instance.listen());
    std::vector<std::vector<std::string>> received;
    instance.setHandler([&](std::vector<std::string> urls) { received.push_back(std::move(urls)); });
    test::StderrCapture capture;
    RawPeer raw(instance.socketPath(), InstanceHandOff::encode({"vantrel://show"}));
    ASSERT_TRUE(raw.connected);
    raw.close();
    EXPECT_TRUE(processEventsUntil([&] { return !received.empty() || !capture.text().empty(); }));
    EXPECT_EQ(received, std::vector<std::vector<std::string>>{{"vantrel://show"}});
    EXPECT_EQ(capture.text(), "");
}

// The place of the lock and the socket for an XDG_RUNTIME_DIR and an
// XDG_CACHE_HOME, with the environment restored afterwards.
InstanceHandOff::Place placeWith(const char* runtime, const fs::path& cache)
{
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    };
    const auto runtimeBefore = saved("XDG_RUNTIME_DIR");
    const auto cacheBefore = saved("XDG_CACHE_HOME");
    if (runtime)
        ::setenv("XDG_RUNTIME_DIR", runtime, 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    InstanceHandOff::Place place = InstanceHandOff::defaultPlace();
    restore("XDG_RUNTIME_DIR", runtimeBefore);
    restore("XDG_CACHE_HOME", cacheBefore);
    return place;
}

mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The runtime directory is used only when it is this user's and nobody else
// can write to it (another user could create the lock and the socket first);
// otherwise the user's own cache directory holds them, made private.
TEST_F(SingleInstanceTest, TheRuntimeDirectoryIsUsedOnlyWhenNobodyElseCanWriteToIt)
{
    struct Case {
        std::string name;
        std::function<std::optional<std::string>(const fs::path& dir)> make; // the variable's value
        bool usesRuntime;
    };
    const auto directory = [](mode_t mode) {
        return [mode](const fs::path& dir) -> std::optional<std::string> {
            fs::create_directories(dir / "run");
            ::chmod((dir / "run").c_str(), mode);
            return (dir / "run").string();
        };
    };
    std::vector<Case> cases{
        {"private", directory(0700), true},
        {"readable by others, writable only by the user", directory(0755), true},
        {"writable by everyone", directory(0777), false},
        {"shared with the sticky bit, as /tmp", directory(01777), false},
        {"writable by the group", directory(0770), false},
        {"a symbolic link to a private directory",
         [](const fs::path& dir) -> std::optional<std::string> {
             fs::create_directories(dir / "real");
             ::chmod((dir / "real").c_str(), 0700);
             fs::create_directory_symlink(dir / "real", dir / "run");
             return (dir / "run").string();
         },
         false},
        {"a file",
         [](const fs::path& dir) -> std::optional<std::string> {
             std::ofstream(dir / "run") << "x";
             return (dir / "run").string();
         },
         false},
        {"missing", [](const fs::path& dir) -> std::optional<std::string> { return (dir / "run").string(); }, false},
        {"a relative path", [](const fs::path&) -> std::optional<std::string> { return "run"; }, false},
        {"empty", [](const fs::path&) -> std::optional<std::string> { return ""; }, false},
        {"unset", [](const fs::path&) -> std::optional<std::string> { return std::nullopt; }, false},
    };
    if (::geteuid() == 0) {
        cases.push_back({"another user's, private to them",
                         [](const fs::path& dir) -> std::optional<std::string> {
                             fs::create_directories(dir / "run");
                             ::chmod((dir / "run").c_str(), 0700);
                             EXPECT_EQ(::chown((dir / "run").c_str(), 65534, 65534), 0);
                             return (dir / "run").string();
                         },
                         false});
    }
    int index = 0;
    for (const Case& c : cases) {
        const fs::path dir = root_ / std::to_string(index++);
        fs::create_directories(dir);
        const std::optional<std::string> runtime = c.make(dir);
        const InstanceHandOff::Place place = placeWith(runtime ? runtime->c_str() : nullptr, dir / "cache");
        ASSERT_TRUE(place.directory) << c.name << ": " << place.error;
        if (c.usesRuntime) {
            EXPECT_EQ(*place.directory, fs::path(*runtime)) << c.name;
        } else {
            EXPECT_EQ(*place.directory, dir / "cache" / "vantrel") << c.name;
            EXPECT_EQ(modeOf(*place.directory), 0700u) << c.name;
        }
    }
}

// The cache directory's own folder is made private when it is this user's
// real directory; anything else there is refused, and the application says
// so in one line and goes on without the check.
TEST_F(SingleInstanceTest, TheFallbackDirectoryIsMadePrivateOrRefused)
{
    struct Case {
        std::string name;
        std::function<void(const fs::path& vantrel)> make;
        std::string refusal; // empty: used
    };
    std::vector<Case> cases{
        {"open to everyone", [](const fs::path& v) { fs::create_directories(v), ::chmod(v.c_str(), 0777); }, ""},
        {"a symbolic link",
         [](const fs::path& v) {
             fs::create_directories(v.parent_path() / "elsewhere");
             fs::create_directory_symlink(v.parent_path() / "elsewhere", v);
         },
         " is a symbolic link"},
        {"a file", [](const fs::path& v) { std::ofstream(v) << "x"; }, " is not a directory"},
    };
    if (::geteuid() == 0) {
        cases.push_back({"another user's",
                         [](const fs::path& v) {
                             fs::create_directories(v);
                             ::chmod(v.c_str(), 0777);
                             EXPECT_EQ(::chown(v.c_str(), 65534, 65534), 0);
                         },
                         " belongs to another user"});
    }
    int index = 0;
    for (const Case& c : cases) {
        const fs::path cache = root_ / std::to_string(index++) / "cache";
        fs::create_directories(cache);
        c.make(cache / "vantrel");
        const InstanceHandOff::Place place = placeWith("/nonexistent/run", cache);
        if (c.refusal.empty()) {
            ASSERT_TRUE(place.directory) << c.name << ": " << place.error;
            EXPECT_EQ(modeOf(cache / "vantrel"), 0700u) << c.name;
        } else {
            EXPECT_FALSE(place.directory) << c.name;
            EXPECT_EQ(place.error, (cache / "vantrel").string() + c.refusal) << c.name;
        }
    }
}

// Something in the way of the lock or the socket is one warning line (with
// or without the debug log), and the instance never pretends to be one.
TEST_F(SingleInstanceTest, AnythingInTheWayOfTheLockOrTheSocketIsOneWarningLine)
{
    Log::setEnabled(false);
    const std::string noCheck = "; running without the check, so another Vantrel may run beside this one\n";
    {
        fs::create_directories(root_ / "link");
        fs::create_symlink(root_ / "target", root_ / "link" / "vantrel.lock");
        test::StderrCapture capture;
        SingleInstance instance(root_ / "link");
        EXPECT_EQ(instance.claim(), SingleInstance::Role::failed);
        EXPECT_EQ(capture.text(),
                  "single instance: " + (root_ / "link" / "vantrel.lock").string() + " is a symbolic link" + noCheck);
        EXPECT_FALSE(fs::exists(root_ / "target")) << "the lock never follows the link";
    }
    {
        fs::create_directories(root_ / "dir" / "vantrel.lock");
        test::StderrCapture capture;
        SingleInstance instance(root_ / "dir");
        EXPECT_EQ(instance.claim(), SingleInstance::Role::failed);
        EXPECT_EQ(capture.text(), "single instance: " + (root_ / "dir" / "vantrel.lock").string() + ": " +
                                      std::generic_category().message(EISDIR) + noCheck);
    }
    for (const std::string kind : {"directory", "fifo"}) {
        const fs::path dir = root_ / ("socket-" + kind);
        fs::create_directories(dir);
        if (kind == "directory")
            fs::create_directories(dir / "vantrel.socket" / "inside");
        else
            ASSERT_EQ(::mkfifo((dir / "vantrel.socket").c_str(), 0600), 0);
        test::StderrCapture capture;
        SingleInstance instance(dir);
        ASSERT_EQ(instance.claim(), SingleInstance::Role::primary);
        EXPECT_FALSE(instance.listen()) << kind;
        EXPECT_EQ(capture.text(), "single instance: " + (dir / "vantrel.socket").string() +
                                      " is in the way (not a socket); other Vantrel processes cannot reach this one\n")
            << kind;
        EXPECT_TRUE(fs::exists(dir / "vantrel.socket")) << kind << ": what is in the way stays";
    }
    // A launch through the command line: said once, by the application it
    // starts (here without a display, so it ends after that).
    {
        fs::create_directories(root_ / "vantrel.lock");
        // The application runs in the C.UTF-8 locale here (VantrelProcess).
        const std::string warning =
            "single instance: " + (root_ / "vantrel.lock").string() + ": Is a directory" + noCheck;
        const auto [status, printed] = start(VANTREL_EXE, {}).finish();
        EXPECT_NE(status, 0);
        const auto first = printed.find(warning);
        EXPECT_NE(first, std::string::npos) << printed;
        EXPECT_EQ(printed.find(warning, first + 1), std::string::npos) << printed;
    }
}

// One argument is one URL whatever bytes it holds: the message keeps each
// one whole, and a URL with a control character runs nothing.
TEST_F(SingleInstanceTest, EachUrlTravelsWholeWhateverBytesItHolds)
{
    const std::vector<std::vector<std::string>> lists{
        {"vantrel://show"},
        {"vantrel://nosuchcommand\nvantrel://show"},
        {"vantrel://a,b:c", "12:vantrel://x,", "", "vantrel://date/2025-03-14"},
        {std::string("vantrel://\0show", 15), "\r\n\r\n"},
    };
    for (const auto& urls : lists) {
        const std::string message = InstanceHandOff::encode(urls);
        EXPECT_EQ(InstanceHandOff::decode(message), urls) << message;
        EXPECT_EQ(InstanceHandOff::decode(message.substr(0, message.size() - 1)), std::nullopt)
            << message << ": cut off";
    }
    EXPECT_EQ(UrlCommand::parse("vantrel://nosuchcommand\nvantrel://show").kind, UrlCommand::Kind::unknown);
    EXPECT_EQ(UrlCommand::parse("vantrel://show\n").kind, UrlCommand::Kind::unknown);
    EXPECT_EQ(UrlCommand::parse("vantrel://show\x7f").kind, UrlCommand::Kind::unknown);
    EXPECT_EQ(UrlCommand::parse("vantrel://show").kind, UrlCommand::Kind::show);
}

// A second vantrel process with URL arguments hands them to the running one
// through the socket, prints nothing and exits 0; the table of commands then
// runs here as it would in the running application.
TEST_F(SingleInstanceTest, ASecondProcessHandsItsUrlsOverAndExits)
{
    std::vector<std::vector<std::string>> received;
    const auto instance = runningInstance(received);

    const std::vector<std::string> urls{
        "vantrel://show",      "VANTREL://settings/CALENDARS", "vantrel://date/2025-02-30",
        "https://example.com", "vantrel://date/2025-03-14",    "vantrel://hide"};
    // One argument, two lines: it must not become two commands.
    const std::string hostile = "vantrel://nosuchcommand\nvantrel://show";
    std::vector<std::string> arguments{"--log-level", "debug"};
    arguments.insert(arguments.end(), urls.begin(), urls.end());
    arguments.insert(arguments.begin() + 2, hostile);
    Started vantrel = start(VANTREL_EXE, arguments);
    ASSERT_TRUE(processEventsUntil([&] { return !received.empty(); }));
    const auto [status, printed] = vantrel.finish();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(printed, "");
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], urls) << "every argument that looks like a URL is handed over, in order";

    struct Target final : UrlCommandTarget {
        void showPanel() override { calls.push_back("show"); }
        void hidePanel() override { calls.push_back("hide"); }
        bool isPanelShown() const override { return false; }
        bool hasSettingsTab(std::string_view name) const override { return name == "calendars"; }
        void showSettings(std::optional<std::string> tab) override { calls.push_back("settings " + tab.value_or("")); }
        void selectDay(DayDate day) override { calls.push_back("select " + day.description()); }
        std::vector<std::string> calls;
    } target;
    test::StderrCapture capture;
    UrlCommand::run(received[0], target);
    EXPECT_EQ(target.calls,
              (std::vector<std::string>{"show", "settings calendars", "select 2025-03-14", "show", "hide"}));
    EXPECT_EQ(capture.text(), "url vantrel://date/2025-02-30: date must be YYYY-MM-DD\n"
                              "url date 2025-03-14 selected 2025-03-14\n");
}

// The application program started by hand with a VANTREL_INSTANCE that
// names no lock it holds (a value left over, made up, or a descriptor on a
// file nobody locked) starts as any launch does: the running instance holds
// the lock, so the program hands its URL over and ends, printing nothing.
TEST_F(SingleInstanceTest, AStrayInstanceVariableStartsNoSecondApplication)
{
    std::vector<std::vector<std::string>> received;
    const auto instance = runningInstance(received);

    const fs::path application = fs::path(VANTREL_EXE).parent_path() / "vantrel-app";
    const auto strayDescriptor = [this](const fs::path& file) {
        return [this, file] {
            const int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
            const std::string value = std::to_string(fd) + ":" + root_.string();
            ::setenv(InstanceHandOff::environmentVariable, value.c_str(), 1);
        };
    };
    const std::vector<std::pair<std::string, std::function<void()>>> strays{
        {"none", [] { ::setenv(InstanceHandOff::environmentVariable, "none", 1); }},
        {"a descriptor on another file", strayDescriptor(root_ / "other")},
        {"a descriptor on the lock file, not holding the lock", strayDescriptor(root_ / InstanceHandOff::lockName)},
    };
    for (const auto& [name, prepare] : strays) {
        received.clear();
        Started app = start(application, {"vantrel://show"}, prepare);
        // Until the URL arrives, or the program ended (and what it sent
        // before has had its turns to arrive).
        processEventsUntil([&] { return !received.empty() || !app.running(); });
        processEventsUntil([&] { return !received.empty(); });
        const auto [status, printed] = app.finish();
        EXPECT_EQ(status, 0) << name << ": " << printed;
        EXPECT_EQ(printed, "") << name;
        EXPECT_EQ(received, (std::vector<std::vector<std::string>>{{"vantrel://show"}})) << name;
    }
}

// A running instance that takes no connections (stopped with SIGSTOP, or
// hung): its queue of waiting connections fills, and a hand-off after that
// gives up at its limit with the reason, instead of waiting for good.
TEST_F(SingleInstanceTest, AHandOffToAnInstanceThatDoesNotAnswerGivesUpAtItsLimit)
{
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (root_ / "vantrel.socket").c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> waiting;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            EXPECT_EQ(errno, EAGAIN) << "the queue is full";
            ::close(fd);
            break;
        }
        waiting.push_back(fd);
    }
    ASSERT_FALSE(waiting.empty());

    const auto failed = InstanceHandOff::send(root_, {"vantrel://show"}, std::chrono::milliseconds(50));
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(*failed, (root_ / "vantrel.socket").string() + ": no answer within 50 ms");
    for (const int fd : waiting)
        ::close(fd);
    ::close(listener);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
