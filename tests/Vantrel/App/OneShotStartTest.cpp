// The one-shot switches and the URL hand-off run without any library of the
// interface: the command-line program loads no Qt library at all (the
// dynamic loader's own record of the files it loaded says so), and it works
// with a platform plugin that does not exist.

#include "support/VantrelProcess.h"

#include "Vantrel/App/InstanceHandOff.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

namespace fs = std::filesystem;
using testsupport::Process;
using testsupport::RunResult;
using testsupport::Sandbox;

// The environment of a run: a platform plugin that does not exist (a GUI
// application would abort on it), and the loader writing every file it
// loads to <root>/loaded.<pid> (an exec keeps the process id, so what a
// started program loads goes to the same file).
std::vector<std::string> watchedEnvironment(const Sandbox& sandbox)
{
    return {"QT_QPA_PLATFORM=unknown-plugin", "LD_DEBUG=files",
            "LD_DEBUG_OUTPUT=" + (sandbox.root() / "loaded").string()};
}

// The loader's records of the run.
std::string loadedFiles(const Sandbox& sandbox)
{
    std::string text;
    for (const auto& entry : fs::directory_iterator(sandbox.root())) {
        if (entry.path().filename().string().starts_with("loaded.")) {
            std::ifstream file(entry.path());
            text += std::string(std::istreambuf_iterator<char>(file), {});
        }
    }
    return text;
}

void expectNoInterfaceLibrary(const Sandbox& sandbox)
{
    const std::string loaded = loadedFiles(sandbox);
    // The record is there (else the check below would prove nothing).
    ASSERT_NE(loaded.find("libc.so"), std::string::npos) << "no loader record";
    EXPECT_EQ(loaded.find("libQt6"), std::string::npos) << "a Qt library was loaded";
    EXPECT_EQ(loaded.find("libxcb"), std::string::npos) << "a window-system library was loaded";
    EXPECT_EQ(loaded.find("libfontconfig"), std::string::npos) << "a font library was loaded";
}

struct OneShotCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string outputStart;
};

class OneShotStartTest : public ::testing::TestWithParam<OneShotCase> {};

TEST_P(OneShotStartTest, RunsWithoutAnyLibraryOfTheInterface)
{
    const OneShotCase& test = GetParam();
    Sandbox sandbox;
    const RunResult result = testsupport::run(sandbox, test.arguments, watchedEnvironment(sandbox));
    EXPECT_EQ(result.status, test.status) << result.err;
    EXPECT_TRUE(result.out.starts_with(test.outputStart)) << result.out;
    expectNoInterfaceLibrary(sandbox);
}

INSTANTIATE_TEST_SUITE_P(Switches, OneShotStartTest,
                         ::testing::Values(OneShotCase{"Help", {"--help"}, 0, "Vantrel\n"},
                                           OneShotCase{"ArgumentError", {"--hide-after", "x"}, 2, ""},
                                           OneShotCase{"SettingsDump", {"--settings-dump"}, 0, "{\n"},
                                           OneShotCase{"Set", {"--set", "hasSeenWelcome=true"}, 0, ""},
                                           // No calendar service in the sandbox: the
                                           // report without access, status 1.
                                           OneShotCase{"DumpEvents", {"--dump-events", "2"}, 1, "events: "}),
                         [](const auto& test) { return std::string(test.param.name); });

// A later process hands its URL arguments to the running instance (here the
// test, holding the lock and listening on the socket) and ends, printing
// nothing, without loading anything of the interface.
TEST(OneShotStartHandOffTest, HandsOverWithoutAnyLibraryOfTheInterface)
{
    Sandbox sandbox;
    const fs::path runtime = sandbox.root() / "runtime";
    InstanceHandOff running(runtime);
    ASSERT_EQ(running.claim(), InstanceHandOff::Role::primary);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = running.socketPath().string();
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    const RunResult result = testsupport::run(sandbox, {"vantrel://show", "--show", "vantrel://date/2025-03-14"},
                                              watchedEnvironment(sandbox));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out + result.err, "");

    // The message waits in the socket's queue: the sender closed its end.
    const int peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    std::string message;
    char buffer[4096];
    for (ssize_t count; (count = ::read(peer, buffer, sizeof buffer)) > 0;)
        message.append(buffer, static_cast<std::size_t>(count));
    ::close(peer);
    ::close(listener);
    EXPECT_EQ(InstanceHandOff::decode(message),
              (std::vector<std::string>{"vantrel://show", "vantrel://date/2025-03-14"}));
    expectNoInterfaceLibrary(sandbox);
}

// What the command line passes on to the application it starts: the lock
// it holds (never let go in between). A variable that names anything but a
// descriptor holding the lock of the place a launch uses is not trusted, and
// taking it over locks nothing. Each case runs in a child process of its own
// (the variable and the descriptors are the process's), with the directory
// as its runtime directory.
TEST(InstanceHandOffTest, OnlyTheLockItselfIsTakenOver)
{
    const fs::path directory = fs::temp_directory_path() / ("vantrel-passon-" + std::to_string(::getpid()));
    fs::create_directories(directory);
    fs::permissions(directory, fs::perms::owner_all);
    const fs::path elsewhere = directory / "elsewhere";
    fs::create_directories(elsewhere);
    fs::permissions(elsewhere, fs::perms::owner_all);
    const auto variable = [](const std::string& value) {
        ::setenv(InstanceHandOff::environmentVariable, value.c_str(), 1);
    };
    // Claims the lock of the directory and passes it on, as the command
    // line does before its exec (the claim stays open, as across exec).
    const auto passOn = [](const fs::path& place) {
        static InstanceHandOff claimed(place);
        if (claimed.claim() != InstanceHandOff::Role::primary || !claimed.passOn())
            std::_Exit(2);
    };
    const auto descriptorOn = [&](const fs::path& file) {
        return std::to_string(::open(file.c_str(), O_RDWR | O_CREAT, 0600)) + ":" + directory.string();
    };
    struct Case {
        std::string name;
        std::function<void()> prepare; // sets the variable
        bool takenOver;
    };
    const std::vector<Case> cases{
        {"the lock passed on", [&] { passOn(directory); }, true},
        {"none", [&] { variable("none"); }, false},
        {"the lock file, unlocked", [&] { variable(descriptorOn(directory / InstanceHandOff::lockName)); }, false},
        {"another file, locked",
         [&] {
             const std::string value = descriptorOn(directory / "other");
             ::flock(std::stoi(value), LOCK_EX | LOCK_NB);
             variable(value);
         },
         false},
        {"the lock of another place", [&] { passOn(elsewhere); }, false},
        {"0:/tmp", [&] { variable("0:/tmp"); }, false},
        {"99:/tmp", [&] { variable("99:/tmp"); }, false},
        {"x:/tmp", [&] { variable("x:/tmp"); }, false},
        {"3", [&] { variable("3"); }, false},
        {"3:relative", [&] { variable("3:relative"); }, false},
        {"empty", [&] { variable(""); }, false},
    };
    for (const Case& test : cases) {
        EXPECT_EXIT(
            {
                ::setenv("XDG_RUNTIME_DIR", directory.c_str(), 1);
                test.prepare();
                const auto taken = InstanceHandOff::takeOver();
                bool ok = std::getenv(InstanceHandOff::environmentVariable) == nullptr;
                if (test.takenOver)
                    ok = ok && taken && taken->holdsLock() && taken->directory() == directory;
                // Whatever was not taken over left the lock free.
                else
                    ok = ok && !taken && InstanceHandOff(directory).claim() == InstanceHandOff::Role::primary;
                std::_Exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << test.name;
    }
    fs::remove_all(directory);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
