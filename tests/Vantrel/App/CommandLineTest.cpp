#include "Vantrel/App/CommandLine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef VANTREL_EXE
#error "VANTREL_EXE must name the vantrel executable"
#endif

extern char** environ;

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using Outcome = CommandLineParse::Outcome;

const std::string usageText = LaunchOptions::usage() + "\n";
const std::string knownKeys = "; known: allowURLCommands, appearanceTheme, accentTheme, hasSeenWelcome";

// --- Parsing (no process) ---------------------------------------------------

CommandLineParse parse(std::vector<std::string> arguments, LaunchOptions start = {})
{
    return CommandLine::parse(arguments, start);
}

TEST(CommandLineTest, UsageHasTheTenLines)
{
    const std::vector<std::string> expected = {
        "Vantrel",
        "  --settings-dump        print settings as JSON and exit",
        "  --set key=value        change one setting and exit (allowURLCommands,",
        "                         appearanceTheme=system|light|dark, accentTheme=system|blue|\u2026,",
        "                         hasSeenWelcome=false to see the welcome again)",
        "  --dump-events <days>   print the calendar grants and, with access, the next",
        "                         n days of events and reminders, then exit (never prompts)",
        "  --show                 open the panel right after launch",
        "  --hide-after <sec>     close the panel that many seconds after it opened",
        "  --log-level debug      log debug messages to stderr",
    };
    std::vector<std::string> lines;
    std::istringstream in(LaunchOptions::usage());
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    EXPECT_EQ(lines, expected);
    EXPECT_NE(LaunchOptions::usage().back(), '\n');
}

TEST(CommandLineTest, OptionsWithoutActionsLaunch)
{
    auto result = parse({"--show", "--hide-after", "2.5e1", "--log-level", "DEBUG", "-psn_0_12345", "vantrel://x"});
    EXPECT_EQ(result.outcome, Outcome::launch);
    EXPECT_TRUE(result.options.showPanelOnLaunch);
    EXPECT_EQ(result.options.hideAfterSeconds, 25.0);
    EXPECT_TRUE(result.options.debugLogging);
    EXPECT_TRUE(result.standardError.empty());
}

TEST(CommandLineTest, LogLevelReplacesTheEnvironmentAndTakesTheNextArgumentWhateverItIs)
{
    LaunchOptions fromEnvironment;
    fromEnvironment.debugLogging = true;
    EXPECT_FALSE(parse({"--log-level", "info"}, fromEnvironment).options.debugLogging);
    auto swallowed = parse({"--log-level", "--show"});
    EXPECT_FALSE(swallowed.options.debugLogging);
    EXPECT_FALSE(swallowed.options.showPanelOnLaunch);
    EXPECT_TRUE(parse({"--log-level", "info", "--log-level", "debug"}).options.debugLogging);
}

TEST(CommandLineTest, ActionsAreQueuedInArgumentOrder)
{
    auto result = parse({"--set", "a=b=c", "--settings-dump", "--dump-events", "+7", "--set", "=x", "--show"});
    EXPECT_EQ(result.outcome, Outcome::runActions);
    EXPECT_EQ(result.actions, (std::vector<CommandLineAction>{
                                  CommandLineAction::set("a", "b=c"),
                                  CommandLineAction::settingsDump(),
                                  CommandLineAction::dumpEvents(7),
                                  CommandLineAction::set("", "x"),
                              }));
    EXPECT_EQ(parse({"--set", "allowURLCommands="}).actions,
              std::vector<CommandLineAction>{CommandLineAction::set("allowURLCommands", "")});
}

TEST(CommandLineTest, NumberGrammars)
{
    struct SecondsCase {
        const char* text;
        std::optional<double> seconds;
    };
    for (auto c : {SecondsCase{"5", 5.0},
                   SecondsCase{"0", 0.0},
                   SecondsCase{"-0", 0.0},
                   SecondsCase{"+1.5", 1.5},
                   SecondsCase{".5", 0.5},
                   SecondsCase{"5.", 5.0},
                   SecondsCase{"1e3", 1000.0},
                   SecondsCase{"1E-400", 0.0},
                   SecondsCase{"-1", std::nullopt},
                   SecondsCase{"1e400", std::nullopt},
                   SecondsCase{"inf", std::nullopt},
                   SecondsCase{"nan", std::nullopt},
                   SecondsCase{"0x10", std::nullopt},
                   SecondsCase{"", std::nullopt},
                   SecondsCase{" 5", std::nullopt},
                   SecondsCase{"5 ", std::nullopt},
                   SecondsCase{"5s", std::nullopt},
                   SecondsCase{".", std::nullopt},
                   SecondsCase{"1e", std::nullopt},
                   SecondsCase{"soon", std::nullopt}}) {
        EXPECT_EQ(CommandLine::parseSeconds(c.text), c.seconds) << '"' << c.text << '"';
    }
    struct DaysCase {
        const char* text;
        std::optional<std::int64_t> days;
    };
    for (auto c : {DaysCase{"1", 1}, DaysCase{"+7", 7}, DaysCase{"007", 7}, DaysCase{"9223372036854775807", INT64_MAX},
                   DaysCase{"9223372036854775808", std::nullopt}, DaysCase{"0", std::nullopt},
                   DaysCase{"-3", std::nullopt}, DaysCase{"-0", std::nullopt}, DaysCase{"2.5", std::nullopt},
                   DaysCase{"1e2", std::nullopt}, DaysCase{"", std::nullopt}, DaysCase{"+", std::nullopt},
                   DaysCase{" 2", std::nullopt}, DaysCase{"+-2", std::nullopt}}) {
        EXPECT_EQ(CommandLine::parseDays(c.text), c.days) << '"' << c.text << '"';
    }
}

TEST(CommandLineTest, RandomArgumentListsNeverCrashAndAlwaysEndCleanly)
{
    const std::vector<std::string> words = {"--show",
                                            "--hide-after",
                                            "--log-level",
                                            "--settings-dump",
                                            "--set",
                                            "--dump-events",
                                            "--help",
                                            "-h",
                                            "a=b",
                                            "3",
                                            "-1",
                                            "x",
                                            "",
                                            "="};
    std::mt19937 random(101);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> arguments(random() % 6);
        for (auto& argument : arguments) {
            argument = words[random() % words.size()];
        }
        auto result = parse(arguments);
        if (result.outcome == Outcome::exit) {
            EXPECT_TRUE(result.actions.empty());
            EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 2);
            EXPECT_EQ(result.standardOutput.empty(), result.exitStatus != 0);
        } else {
            EXPECT_EQ(result.actions.empty(), result.outcome == Outcome::launch);
        }
    }
}

// --- The executable, as a black box ---------------------------------------

class Sandbox {
public:
    Sandbox()
    {
        std::string pattern = (fs::temp_directory_path() / "vantrel-cli-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "home");
        fs::create_directories(root_ / "config");
        fs::create_directories(root_ / "runtime");
        fs::permissions(root_ / "runtime", fs::perms::owner_all);
    }
    ~Sandbox()
    {
        std::error_code ec;
        for (auto& entry : fs::recursive_directory_iterator(root_, ec)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(root_, ec);
    }
    fs::path configDir() const { return root_ / "config" / "vantrel"; }
    fs::path settingsFile() const { return configDir() / "vantrel.json"; }
    const fs::path& root() const { return root_; }

    std::vector<std::string> environment(const std::vector<std::string>& extra) const
    {
        std::vector<std::string> env = {
            "HOME=" + (root_ / "home").string(),
            "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
            "QT_QPA_PLATFORM=offscreen",
            "PATH=/usr/bin:/bin",
            "LANG=C.UTF-8",
        };
        env.insert(env.end(), extra.begin(), extra.end());
        return env;
    }

    // Hands the whole sandbox to another user (for permission tests as root).
    void giveTo(uid_t uid, gid_t gid) const
    {
        for (auto& entry : fs::recursive_directory_iterator(root_)) {
            EXPECT_EQ(::lchown(entry.path().c_str(), uid, gid), 0);
        }
        EXPECT_EQ(::chown(root_.c_str(), uid, gid), 0);
    }

private:
    fs::path root_;
};

struct RunResult {
    int status = -1; // exit status, or -1 when killed by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

// A started vantrel process with its standard output and error captured.
class Process {
public:
    Process(const Sandbox& sandbox, const std::vector<std::string>& arguments,
            const std::vector<std::string>& extraEnvironment = {}, std::optional<uid_t> runAs = std::nullopt)
    {
        int out[2];
        int err[2];
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);

        std::vector<std::string> argumentStrings = {VANTREL_EXE};
        argumentStrings.insert(argumentStrings.end(), arguments.begin(), arguments.end());
        std::vector<std::string> envStrings = sandbox.environment(extraEnvironment);
        std::vector<char*> argv;
        for (auto& s : argumentStrings) {
            argv.push_back(s.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& s : envStrings) {
            envp.push_back(s.data());
        }
        envp.push_back(nullptr);

        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            if (runAs) {
                if (::setgid(*runAs) != 0 || ::setuid(*runAs) != 0) {
                    ::_exit(126);
                }
            }
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }

    ~Process()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        closeFds();
    }

    pid_t pid() const { return pid_; }
    // True while the process has not ended (it is not reaped here).
    bool running() const
    {
        if (pid_ <= 0) {
            return false;
        }
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }
    void signal(int number) const { ::kill(pid_, number); }

    RunResult wait()
    {
        RunResult result;
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        int open = 2;
        char buffer[4096];
        while (open > 0) {
            if (::poll(fds, 2, 30000) <= 0) {
                ADD_FAILURE() << "vantrel did not finish";
                break;
            }
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) {
                    continue;
                }
                ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || errno != EINTR) {
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (WIFEXITED(status)) {
            result.status = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            result.signal = WTERMSIG(status);
        }
        closeFds();
        return result;
    }

private:
    void closeFds()
    {
        if (out_ >= 0) {
            ::close(out_);
            out_ = -1;
        }
        if (err_ >= 0) {
            ::close(err_);
            err_ = -1;
        }
    }
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

RunResult run(const Sandbox& sandbox, const std::vector<std::string>& arguments,
              const std::vector<std::string>& extraEnvironment = {}, std::optional<uid_t> runAs = std::nullopt)
{
    Process process(sandbox, arguments, extraEnvironment, runAs);
    return process.wait();
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

json dump(const Sandbox& sandbox)
{
    auto result = run(sandbox, {"--settings-dump"});
    EXPECT_EQ(result.status, 0) << result.err;
    return json::parse(result.out, nullptr, false);
}

struct ExitCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
};

void PrintTo(const ExitCase& c, std::ostream* os)
{
    *os << c.name;
}

class CommandLineExitTest : public testing::TestWithParam<ExitCase> {};

TEST_P(CommandLineExitTest, PrintsExactlyAndEndsWithItsStatus)
{
    Sandbox sandbox;
    const auto& c = GetParam();
    auto result = run(sandbox, c.arguments);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
    // Nothing that failed or only printed help touched the settings.
    if (c.status != 0 || !c.out.empty()) {
        EXPECT_FALSE(fs::exists(sandbox.settingsFile()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineExitTest,
    testing::Values(
        ExitCase{"Help", {"--help"}, 0, usageText, ""}, ExitCase{"ShortHelp", {"-h"}, 0, usageText, ""},
        ExitCase{
            "HelpStopsQueuedActions", {"--settings-dump", "--set", "hasSeenWelcome=true", "--help"}, 0, usageText, ""},
        ExitCase{"HideAfterLast", {"--show", "--hide-after"}, 2, "", "--hide-after needs a value\n"},
        ExitCase{"SetLast", {"--set"}, 2, "", "--set needs a value\n"},
        ExitCase{"DumpEventsLast", {"--dump-events"}, 2, "", "--dump-events needs a value\n"},
        ExitCase{"LogLevelLast", {"--log-level"}, 2, "", "--log-level needs a value\n"},
        ExitCase{
            "HideAfterWord", {"--hide-after", "soon"}, 2, "", "--hide-after needs a number of seconds, not \"soon\"\n"},
        ExitCase{
            "HideAfterNegative", {"--hide-after", "-1"}, 2, "", "--hide-after needs a number of seconds, not \"-1\"\n"},
        ExitCase{"HideAfterInfinite",
                 {"--hide-after", "1e999"},
                 2,
                 "",
                 "--hide-after needs a number of seconds, not \"1e999\"\n"},
        ExitCase{
            "HideAfterNan", {"--hide-after", "nan"}, 2, "", "--hide-after needs a number of seconds, not \"nan\"\n"},
        ExitCase{
            "SetWithoutEquals", {"--settings-dump", "--set", "allowURLCommands"}, 2, "", "--set needs key=value\n"},
        ExitCase{"DumpEventsZero", {"--dump-events", "0"}, 2, "", "--dump-events needs a number of days, not \"0\"\n"},
        ExitCase{
            "DumpEventsNegative", {"--dump-events", "-3"}, 2, "", "--dump-events needs a number of days, not \"-3\"\n"},
        ExitCase{"DumpEventsFraction",
                 {"--dump-events", "2.5"},
                 2,
                 "",
                 "--dump-events needs a number of days, not \"2.5\"\n"},
        ExitCase{"SetEmptyBool", {"--set", "allowURLCommands="}, 2, "", "allowURLCommands needs true or false\n"},
        ExitCase{
            "SetBlankBeforeTrue", {"--set", "allowURLCommands= true"}, 2, "", "allowURLCommands needs true or false\n"},
        ExitCase{"SetWelcomeTwo", {"--set", "hasSeenWelcome=2"}, 2, "", "hasSeenWelcome needs true or false\n"},
        ExitCase{"SetAppearanceAuto",
                 {"--set", "appearanceTheme=auto"},
                 2,
                 "",
                 "appearanceTheme needs system, light or dark\n"},
        ExitCase{"SetAccentTeal",
                 {"--set", "accentTheme=teal"},
                 2,
                 "",
                 "accentTheme needs one of: system, blue, purple, pink, red, orange, yellow, green, graphite\n"},
        ExitCase{"SetEmptyKey", {"--set", "=x"}, 2, "", "unknown setting " + knownKeys + "\n"},
        ExitCase{"SetSplitsAtFirstEquals", {"--set", "a=b=c"}, 2, "", "unknown setting a" + knownKeys + "\n"},
        ExitCase{"SetHotkey", {"--set", "hotkey=x"}, 2, "", "unknown setting hotkey" + knownKeys + "\n"},
        ExitCase{"SetWrongCase",
                 {"--set", "AllowURLCommands=true"},
                 2,
                 "",
                 "unknown setting AllowURLCommands" + knownKeys + "\n"},
        ExitCase{"FailedSetStopsLaterDump",
                 {"--set", "nosuchkey=1", "--settings-dump"},
                 2,
                 "",
                 "unknown setting nosuchkey" + knownKeys + "\n"},
        ExitCase{"EventsWithoutAccess",
                 {"--dump-events", "3"},
                 1,
                 "events: denied\nreminders: denied\n(calendar access is not granted; allow it in the desktop's "
                 "Online Accounts settings or the calendar service)\n",
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineProcessTest, FreshDumpIsSortedPrettyJsonWithRealBooleans)
{
    Sandbox sandbox;
    auto result = run(sandbox, {"--unknown-switch", "--settings-dump"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, "{\n"
                          "  \"accentTheme\": \"system\",\n"
                          "  \"allowURLCommands\": false,\n"
                          "  \"appearanceTheme\": \"system\",\n"
                          "  \"hasSeenWelcome\": false,\n"
                          "  \"hotkey\": \"Super+Shift+C\"\n"
                          "}\n");
    // Reading never creates the settings file.
    EXPECT_FALSE(fs::exists(sandbox.settingsFile()));
}

TEST(CommandLineProcessTest, SetStoresTypedValuesAndTheDumpShowsThem)
{
    Sandbox sandbox;
    for (auto setting : {"allowURLCommands=YES", "hasSeenWelcome=No", "appearanceTheme=Dark", "accentTheme=GRAPHITE"}) {
        auto result = run(sandbox, {"--set", setting});
        EXPECT_EQ(result.status, 0) << setting << ": " << result.err;
        EXPECT_EQ(result.out + result.err, "") << setting;
    }
    json onDisk = json::parse(readFile(sandbox.settingsFile()));
    EXPECT_EQ(onDisk, (json{{"allowURLCommands", true},
                            {"hasSeenWelcome", false},
                            {"appearanceTheme", "dark"},
                            {"accentTheme", "graphite"}}));
    struct stat st {};
    ASSERT_EQ(::stat(sandbox.settingsFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(dump(sandbox), (json{{"accentTheme", "graphite"},
                                   {"allowURLCommands", true},
                                   {"appearanceTheme", "dark"},
                                   {"hasSeenWelcome", false},
                                   {"hotkey", "Super+Shift+C"}}));

    // A refused value leaves the stored one as it was.
    EXPECT_EQ(run(sandbox, {"--set", "appearanceTheme=auto"}).status, 2);
    EXPECT_EQ(dump(sandbox)["appearanceTheme"], "dark");
}

TEST(CommandLineProcessTest, ActionsRunInOrderAndStopAtTheFirstFailure)
{
    Sandbox sandbox;
    auto result = run(sandbox, {"--set", "appearanceTheme=light", "--settings-dump", "--set", "accentTheme=red",
                                "--set", "bad=1", "--set", "hasSeenWelcome=true", "--settings-dump"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "unknown setting bad" + knownKeys + "\n");
    json printed = json::parse(result.out, nullptr, false);
    ASSERT_FALSE(printed.is_discarded()) << result.out;
    EXPECT_EQ(printed["appearanceTheme"], "light");
    EXPECT_EQ(printed["accentTheme"], "system");
    json after = dump(sandbox);
    EXPECT_EQ(after["accentTheme"], "red");
    EXPECT_EQ(after["hasSeenWelcome"], false);
}

TEST(CommandLineProcessTest, ClearedShortcutDumpsAsEmptyTextAndOthersInLinuxForm)
{
    Sandbox sandbox;
    fs::create_directories(sandbox.configDir());
    std::ofstream(sandbox.settingsFile()) << R"({"shortcut.togglePanel": null})";
    EXPECT_EQ(dump(sandbox)["hotkey"], "");
    std::ofstream(sandbox.settingsFile())
        << R"({"shortcut.togglePanel": {"carbonKeyCode": 49, "carbonModifiers": 2560}})";
    EXPECT_EQ(dump(sandbox)["hotkey"], "Alt+Shift+Space");
}

TEST(CommandLineProcessTest, DamagedSettingsFileIsSetAsideAndDefaultsAreRead)
{
    for (std::string bytes : {std::string("{\"allowURLCommands\": tr"), std::string("not json at all")}) {
        Sandbox sandbox;
        fs::create_directories(sandbox.configDir());
        std::ofstream(sandbox.settingsFile()) << bytes;
        auto result = run(sandbox, {"--settings-dump"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(json::parse(result.out)["allowURLCommands"], false);
        EXPECT_NE(result.err.find("vantrel.json"), std::string::npos) << result.err;
        int copies = 0;
        for (auto& entry : fs::directory_iterator(sandbox.configDir())) {
            if (entry.path().filename().string().rfind("vantrel.json.corrupt-", 0) == 0) {
                ++copies;
                EXPECT_EQ(readFile(entry.path()), bytes);
            }
        }
        EXPECT_EQ(copies, 1);

        // Reported once: the next run reads the (now missing) file quietly.
        auto again = run(sandbox, {"--set", "allowURLCommands=true"});
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.err, "");
        EXPECT_EQ(dump(sandbox)["allowURLCommands"], true);
    }
}

TEST(CommandLineProcessTest, TwoProcessesSettingDifferentKeysAtOnceKeepBoth)
{
    for (int round = 0; round < 10; ++round) {
        Sandbox sandbox;
        Process first(sandbox, {"--set", "allowURLCommands=yes", "--set", "hasSeenWelcome=1"});
        Process second(sandbox, {"--set", "appearanceTheme=dark", "--set", "accentTheme=green"});
        EXPECT_EQ(first.wait().status, 0);
        EXPECT_EQ(second.wait().status, 0);
        json onDisk = json::parse(readFile(sandbox.settingsFile()));
        EXPECT_EQ(onDisk, (json{{"allowURLCommands", true},
                                {"hasSeenWelcome", true},
                                {"appearanceTheme", "dark"},
                                {"accentTheme", "green"}}))
            << "round " << round;
    }
}

TEST(CommandLineProcessTest, ReadOnlyConfigDirectoryFailsClearlyAndLosesNothing)
{
    Sandbox sandbox;
    ASSERT_EQ(run(sandbox, {"--set", "appearanceTheme=light"}).status, 0);
    std::string before = readFile(sandbox.settingsFile());

    std::optional<uid_t> runAs;
    if (::geteuid() == 0) {
        runAs = 65534; // the superuser ignores permissions: run as nobody
        sandbox.giveTo(*runAs, *runAs);
        if (run(sandbox, {"--help"}, {}, runAs).status != 0) {
            GTEST_SKIP() << "the executable cannot be started as another user here";
        }
    }
    fs::permissions(sandbox.configDir(), fs::perms::owner_read | fs::perms::owner_exec);

    auto result = run(sandbox, {"--set", "allowURLCommands=true"}, {}, runAs);
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find("--set could not save allowURLCommands"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(readFile(sandbox.settingsFile()), before);

    auto shown = run(sandbox, {"--settings-dump"}, {}, runAs);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(json::parse(shown.out)["appearanceTheme"], "light");
}

// --- The event loop -----------------------------------------------------------

// Waits until the running app has created its settings directory, which it
// does once its signal handling and settings watch are in place.
bool waitForSettingsDirectory(const Sandbox& sandbox, const Process& process)
{
    int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    ::inotify_add_watch(fd, (sandbox.root() / "config").c_str(), IN_CREATE);
    bool found = false;
    for (int i = 0; i < 100 && !found; ++i) {
        if (fs::exists(sandbox.configDir())) {
            found = true;
            break;
        }
        if (!process.running()) {
            break;
        }
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
            char buffer[4096];
            (void)::read(fd, buffer, sizeof buffer);
        }
    }
    ::close(fd);
    return found;
}

TEST(CommandLineProcessTest, WithoutActionsTheEventLoopRunsUntilSigtermOrSigint)
{
    for (int number : {SIGTERM, SIGINT}) {
        Sandbox sandbox;
        Process app(sandbox, {"--show", "--hide-after", "5", "--log-level", "info"});
        ASSERT_TRUE(waitForSettingsDirectory(sandbox, app));
        EXPECT_TRUE(app.running());
        app.signal(number);
        auto result = app.wait();
        EXPECT_EQ(result.signal, 0) << "killed by signal " << result.signal;
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

} // namespace
} // namespace vantrel
