/*
 * Tests the command line at two levels: the parser is called directly, and the built executable is
 * run in a sandbox and judged by its exit status, its two output streams and the settings file it
 * leaves. Parsing only queues actions, so a malformed command line is refused before anything
 * runs, while a wrong key or value is refused when its action's turn comes. The tests near the end
 * keep the app running and end it with signals. They first wait for a sign that it has come far
 * enough, because a signal sent too early would prove nothing.
 */
#include "Vantrel/App/CommandLine.h"

#include "support/VantrelProcess.h"
#include "support/WaitLimit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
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
#include <pthread.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

namespace fs = std::filesystem;
using testsupport::Process;
using testsupport::readFile;
using testsupport::run;
using testsupport::RunResult;
using testsupport::Sandbox;
using json = nlohmann::json;
using Outcome = CommandLineParse::Outcome;

// usage() has no final line break; the executable adds one when it prints the text.
const std::string usageText = LaunchOptions::usage() + "\n";
// Begins with the semicolon because it directly follows the refused key, as in "unknown setting a;
// known: ...".
const std::string knownKeys = "; known: allowURLCommands, appearanceTheme, accentTheme, hasSeenWelcome";

// --- Parsing (no process) ---------------------------------------------------

CommandLineParse parse(std::vector<std::string> arguments, LaunchOptions start = {})
{
    // start holds the options in force before the first argument is read, such as those taken from
    // the environment.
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
    // Checked apart because getline yields the same lines with or without a final line break.
    EXPECT_NE(LaunchOptions::usage().back(), '\n');
}

TEST(CommandLineTest, OptionsWithoutActionsLaunch)
{
    // 2.5e1 is read as 25 and DEBUG is accepted in capitals. The last two arguments are not
    // options of the program; they are passed over without an error and do not prevent the launch.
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
    // --show is used up as the level. It is not "debug", so logging stays off, and it no longer
    // counts as an option, so the panel stays closed.
    auto swallowed = parse({"--log-level", "--show"});
    EXPECT_FALSE(swallowed.options.debugLogging);
    EXPECT_FALSE(swallowed.options.showPanelOnLaunch);
    // With the option given twice, the later level wins.
    EXPECT_TRUE(parse({"--log-level", "info", "--log-level", "debug"}).options.debugLogging);
}

TEST(CommandLineTest, ActionsAreQueuedInArgumentOrder)
{
    // Only the first equals sign splits, so a=b=c becomes key "a" with value "b=c", and =x gives
    // an empty key. The parser does not judge keys or values; that happens when the action runs.
    // The final --show does not turn the outcome back into a launch.
    auto result = parse({"--set", "a=b=c", "--settings-dump", "--dump-events", "+7", "--set", "=x", "--show"});
    EXPECT_EQ(result.outcome, Outcome::runActions);
    EXPECT_EQ(result.actions, (std::vector<CommandLineAction>{
                                  CommandLineAction::set("a", "b=c"),
                                  CommandLineAction::settingsDump(),
                                  CommandLineAction::dumpEvents(7),
                                  CommandLineAction::set("", "x"),
                              }));
    // An empty value still counts as key=value here, unlike an argument without the equals sign.
    EXPECT_EQ(parse({"--set", "allowURLCommands="}).actions,
              std::vector<CommandLineAction>{CommandLineAction::set("allowURLCommands", "")});
}

TEST(CommandLineTest, NumberGrammars)
{
    struct SecondsCase {
        const char* text;
        std::optional<double> seconds;
    };
    // A number may have a sign, an exponent and a bare point on either side, but no blanks or
    // trailing letters. Too small becomes zero (1E-400), too large is refused (1e400). -0 passes
    // because negative zero compares equal to 0.0, while -1 is refused.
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
    // Days are whole numbers from 1 up to the largest 64-bit value; one more than that is refused
    // instead of wrapping round. A plus sign and leading zeros are accepted, so 007 is 7.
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
    // Mixes options, values that suit them and values that do not, so that an option often lacks
    // its value or takes another option as one.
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
    // The fixed seed gives the same lists on every run, so a failure can be repeated.
    std::mt19937 random(101);
    for (int round = 0; round < 2000; ++round) {
        // From zero to five arguments.
        std::vector<std::string> arguments(random() % 6);
        for (auto& argument : arguments) {
            argument = words[random() % words.size()];
        }
        auto result = parse(arguments);
        if (result.outcome == Outcome::exit) {
            // An exit leaves no queued actions behind. Status 0 is help, which prints to standard
            // output; status 2 is a refusal, which leaves standard output empty.
            EXPECT_TRUE(result.actions.empty());
            EXPECT_TRUE(result.exitStatus == 0 || result.exitStatus == 2);
            EXPECT_EQ(result.standardOutput.empty(), result.exitStatus != 0);
        } else {
            // Without an exit, the outcome is a launch exactly when no action was queued.
            EXPECT_EQ(result.actions.empty(), result.outcome == Outcome::launch);
        }
    }
}

// --- The executable, as a black box ---------------------------------------

json dump(const Sandbox& sandbox)
{
    auto result = run(sandbox, {"--settings-dump"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Output that is not JSON gives a discarded value instead of an exception, so the caller's
    // comparison fails and the test goes on.
    return json::parse(result.out, nullptr, false);
}

// One run of the executable and the exact result it must give. The name also becomes the last part
// of the test's name, so it has to be unique and made of letters, digits or underscores.
struct ExitCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ExitCase. It makes failures show the case's name.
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

// Status 2 marks a refused command line, 0 is help, and 1 is the events report without a calendar
// service. SetWithoutEquals prints no dump although one is queued before it, since the malformed
// argument is found while parsing. In SetInvalidUtf8Key, the byte ff and the lead byte c3 without
// its continuation each become one replacement character.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineExitTest,
    testing::Values(
        ExitCase{"Help", {"--help"}, 0, usageText, ""}, ExitCase{"ShortHelp", {"-h"}, 0, usageText, ""},
        ExitCase{
            "HelpStopsQueuedActions", {"--settings-dump", "--set", "hasSeenWelcome=true", "--help"}, 0, usageText, ""},
        ExitCase{"HideAfterLast", {"--show", "--hide-after"}, 2, "", "--hide-after needs a value\n"},
        // Values are echoed on one line: control characters escaped, invalid
        // UTF-8 replaced.
        ExitCase{"DumpEventsLineBreak",
                 {"--dump-events", "7\nX"},
                 2,
                 "",
                 "--dump-events needs a number of days, not \"7\\nX\"\n"},
        ExitCase{"HideAfterEscape",
                 {"--hide-after", "\x1b[2J"},
                 2,
                 "",
                 "--hide-after needs a number of seconds, not \"\\u001B[2J\"\n"},
        ExitCase{"SetLineBreakKey", {"--set", "a\nX=1"}, 2, "", "unknown setting a\\nX" + knownKeys + "\n"},
        ExitCase{
            "SetInvalidUtf8Key", {"--set", "b\xff\xc3=1"}, 2, "", "unknown setting b\uFFFD\uFFFD" + knownKeys + "\n"},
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
        // The sandbox sets up no session bus: the calendar service is out of
        // reach for that reason, which the report names.
        ExitCase{"EventsWithoutAccess",
                 {"--dump-events", "3"},
                 1,
                 "events: calendar service not available\nreminders: calendar service not available\n(the calendar "
                 "service is not available; this session has no D-Bus session bus, so start Vantrel in a session "
                 "with one)\n",
                 ""}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(CommandLineProcessTest, FreshDumpIsSortedPrettyJsonWithRealBooleans)
{
    Sandbox sandbox;
    // The unknown switch is ignored without a message and does not hinder the dump.
    auto result = run(sandbox, {"--unknown-switch", "--settings-dump"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Compared as text because comparing parsed JSON would hide the order of the keys, the
    // indentation and the line break at the end.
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
    // The values are given in mixed case on purpose: YES has to be stored as the boolean true and
    // GRAPHITE as "graphite".
    for (auto setting : {"allowURLCommands=YES", "hasSeenWelcome=No", "appearanceTheme=Dark", "accentTheme=GRAPHITE"}) {
        auto result = run(sandbox, {"--set", setting});
        EXPECT_EQ(result.status, 0) << setting << ": " << result.err;
        // A successful --set is silent on both streams.
        EXPECT_EQ(result.out + result.err, "") << setting;
    }
    json onDisk = json::parse(readFile(sandbox.settingsFile()));
    // The file holds just the four keys that were set; the hotkey in the dump below comes from the
    // default.
    EXPECT_EQ(onDisk, (json{{"allowURLCommands", true},
                            {"hasSeenWelcome", false},
                            {"appearanceTheme", "dark"},
                            {"accentTheme", "graphite"}}));
    struct stat st {};
    ASSERT_EQ(::stat(sandbox.settingsFile().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: only the owner may read or
    // write the file.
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
    // The first two actions succeed, so the dump shows the light appearance. The accent is stored
    // after that dump, then the unknown key ends the run, and the last two actions do not happen.
    auto result = run(sandbox, {"--set", "appearanceTheme=light", "--settings-dump", "--set", "accentTheme=red",
                                "--set", "bad=1", "--set", "hasSeenWelcome=true", "--settings-dump"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "unknown setting bad" + knownKeys + "\n");
    // Also shows that only one dump was printed: a second document behind the first would make the
    // parse fail.
    json printed = json::parse(result.out, nullptr, false);
    ASSERT_FALSE(printed.is_discarded()) << result.out;
    EXPECT_EQ(printed["appearanceTheme"], "light");
    // Still the default, as the dump was printed before the accent was set.
    EXPECT_EQ(printed["accentTheme"], "system");
    json after = dump(sandbox);
    // What was stored before the failure is kept; it is not rolled back.
    EXPECT_EQ(after["accentTheme"], "red");
    EXPECT_EQ(after["hasSeenWelcome"], false);
}

TEST(CommandLineProcessTest, ClearedShortcutDumpsAsEmptyTextAndOthersInLinuxForm)
{
    Sandbox sandbox;
    fs::create_directories(sandbox.configDir());
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // program reads it. A null shortcut means cleared and dumps as empty text, whereas a missing
    // key gives the default.
    std::ofstream(sandbox.settingsFile()) << R"({"shortcut.togglePanel": null})";
    EXPECT_EQ(dump(sandbox)["hotkey"], "");
    std::ofstream(sandbox.settingsFile())
        << R"({"shortcut.togglePanel": {"carbonKeyCode": 49, "carbonModifiers": 2560}})";
    // The stored pair of 49 and 2560 has to be shown as this text.
    EXPECT_EQ(dump(sandbox)["hotkey"], "Alt+Shift+Space");
}

TEST(CommandLineProcessTest, DamagedSettingsFileIsSetAsideAndDefaultsAreRead)
{
    // One file is JSON that breaks off in the middle, the other is not JSON from its first word.
    for (std::string bytes : {std::string("{\"allowURLCommands\": tr"), std::string("not json at all")}) {
        Sandbox sandbox;
        fs::create_directories(sandbox.configDir());
        std::ofstream(sandbox.settingsFile()) << bytes;
        auto result = run(sandbox, {"--settings-dump"});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(json::parse(result.out)["allowURLCommands"], false);
        // The damage is reported on standard error with the file's name, but the dump still
        // succeeds with status 0.
        EXPECT_NE(result.err.find("vantrel.json"), std::string::npos) << result.err;
        int copies = 0;
        for (auto& entry : fs::directory_iterator(sandbox.configDir())) {
            // rfind with position 0 matches only at the start of the name, so whatever follows the
            // prefix is left open.
            if (entry.path().filename().string().rfind("vantrel.json.corrupt-", 0) == 0) {
                ++copies;
                EXPECT_EQ(readFile(entry.path()), bytes);
            }
        }
        // Exactly one copy, with the damaged bytes unchanged, so the user's text is not lost.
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
    // How the two processes overlap differs from run to run, so one round could pass by luck.
    for (int round = 0; round < 10; ++round) {
        Sandbox sandbox;
        // Both processes are started before either is waited for. If one wrote back a file it had
        // read before the other saved, the other's keys would be missing below.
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

    // Empty means the current user.
    std::optional<uid_t> runAs;
    if (::geteuid() == 0) {
        runAs = 65534; // the superuser ignores permissions: run as nobody
        // The sandbox changes owner so that the other user can work in it; the refusal must come
        // from the directory's permissions set below, not from foreign ownership.
        sandbox.giveTo(*runAs, *runAs);
        // A trial run with --help, which leaves the settings alone, tells whether the executable
        // can be started as that user at all.
        if (run(sandbox, {"--help"}, {}, runAs).status != 0) {
            GTEST_SKIP() << "the executable cannot be started as another user here";
        }
    }
    // Without write permission, no file can be created or renamed in the directory, while the
    // existing one can still be read; the dump at the end relies on that.
    fs::permissions(sandbox.configDir(), fs::perms::owner_read | fs::perms::owner_exec);

    auto result = run(sandbox, {"--set", "allowURLCommands=true"}, {}, runAs);
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find("--set could not save allowURLCommands"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    // Byte for byte the same, so the failed save did not leave a partly written file.
    EXPECT_EQ(readFile(sandbox.settingsFile()), before);

    auto shown = run(sandbox, {"--settings-dump"}, {}, runAs);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(json::parse(shown.out)["appearanceTheme"], "light");
}

// --- Without a display ---------------------------------------------------------

TEST(CommandLineTest, GraphicalSessionNeedsTheDisplayOfThePlatform)
{
    // A null pointer stands for an unset variable and "" for one set to nothing; the first two
    // rows expect the same answer for both.
    struct Case {
        const char* platform;
        const char* display;
        const char* wayland;
        std::optional<std::string> problem;
    };
    const std::string noX = "vantrel: no graphical session found (DISPLAY is not set)";
    const std::string noWayland = "vantrel: no graphical session found (WAYLAND_DISPLAY is not set)";
    // Without a platform name or with xcb, DISPLAY decides; with wayland, WAYLAND_DISPLAY does,
    // even if DISPLAY is set. The offscreen and minimal platforms need neither. The last row shows
    // that options after the colon do not change which platform is meant.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, noX},
        {"", "", "", noX},
        {nullptr, nullptr, "wayland-0", noX}, // the app asks for X11 (XWayland)
        {"xcb", nullptr, nullptr, noX},
        {nullptr, ":0", nullptr, std::nullopt},
        {"xcb", ":1", nullptr, std::nullopt},
        {"wayland", nullptr, nullptr, noWayland},
        {"wayland", ":0", "wayland-0", std::nullopt},
        {"offscreen", nullptr, nullptr, std::nullopt},
        {"minimal", nullptr, nullptr, std::nullopt},
        {"offscreen:fontengine=freetype", nullptr, nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        // Null is replaced before printing, since streaming a null character pointer is undefined.
        EXPECT_EQ(CommandLine::missingGraphicalSession(c.platform, c.display, c.wayland), c.problem)
            << (c.platform ? c.platform : "(unset)") << " " << (c.display ? c.display : "(unset)");
    }
}

TEST(CommandLineProcessTest, WithoutADisplayTheAppSaysSoInOneLineAndEndsWithOne)
{
    const std::vector<std::vector<std::string>> argumentLists = {{}, {"--show"}, {"--unknown", "x"}};
    for (const auto& arguments : argumentLists) {
        Sandbox sandbox;
        auto result = run(sandbox, arguments, {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"});
        // Zero means that the program ended by itself and was not killed, as it would be by an
        // abort inside Qt.
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "vantrel: no graphical session found (DISPLAY is not set)\n");
        // The missing display is noticed before the settings directory is made.
        EXPECT_FALSE(fs::exists(sandbox.configDir()));
    }
}

// --- The event loop -----------------------------------------------------------

// Waits until the running app has created its settings directory, which it
// does once its signal handling and settings watch are in place: up to the
// tests' usual limit, however many other files appear meanwhile. A failure
// says whether the app ended first.
::testing::AssertionResult waitForSettingsDirectory(const Sandbox& sandbox, const Process& process)
{
    // The watch is placed before the first look at the folder, so a creation in between is queued
    // and wakes the wait. If the watch cannot be placed, the short steps of the loop still find
    // the folder.
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0)
        return ::testing::AssertionFailure() << "inotify_init1: " << std::strerror(errno);
    ::inotify_add_watch(fd, (sandbox.root() / "config").c_str(), IN_CREATE);
    // A fixed end point, so wakeups by other files do not prolong the wait. The result starts as
    // the timeout failure and is replaced when the loop learns something else.
    const auto deadline = std::chrono::steady_clock::now() + test::waitLimit;
    ::testing::AssertionResult result = ::testing::AssertionFailure()
                                        << "no settings folder within " << test::waitLimit.count() << " s";
    for (;;) {
        // Looked for before the process is, so an app that made the folder and then ended counts
        // as a success.
        if (fs::exists(sandbox.configDir())) {
            result = ::testing::AssertionSuccess();
            break;
        }
        if (!process.running()) {
            result = ::testing::AssertionFailure() << "vantrel ended before it made its settings folder";
            break;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // Also keeps a negative value from reaching poll, which would then wait without limit.
        if (left.count() <= 0)
            break;
        // The folder's creation wakes the wait; the app's end does not, so
        // it is looked for at least every 200 ms.
        pollfd p{fd, POLLIN, 0};
        // With 5000 ms left this waits at most 200, with 120 ms left at most 120.
        if (::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 200))) > 0) {
            // Takes the waiting events out so that the next poll does not return at once for the
            // same ones. Their content is ignored, because the loop looks for the folder itself.
            char buffer[4096];
            (void)::read(fd, buffer, sizeof buffer);
        }
    }
    ::close(fd);
    return result;
}

TEST(CommandLineProcessTest, SigtermEndsTheProgramAlsoWhileThePanelIsOpen)
{
    // The panel refuses to be closed (only hiding takes it off screen), which
    // must not keep a terminating signal from ending the program.
    Sandbox sandbox;
    Process app(sandbox, {"--show", "--log-level", "debug"}, {"VANTREL_SAMPLE=empty"});
    // This debug message is the sign that the panel is open, which is why the test asks for that
    // log level.
    ASSERT_TRUE(app.waitForError("panel shown at"));
    app.signal(SIGTERM);
    auto result = app.wait();
    // A signal number here would mean that the default action killed the program; it has to leave
    // by its own way out, with status 0.
    EXPECT_EQ(result.signal, 0) << "killed by signal " << result.signal;
    EXPECT_EQ(result.status, 0) << result.err;
}

TEST(CommandLineProcessTest, WithoutActionsTheEventLoopRunsUntilSigtermOrSigint)
{
    for (int number : {SIGTERM, SIGINT}) {
        Sandbox sandbox;
        Process app(sandbox, {"--show", "--hide-after", "5", "--log-level", "info"});
        // Before the app has set up its signal handling, the signal's default action would kill it
        // and the checks below would fail for the wrong reason.
        if (const auto started = waitForSettingsDirectory(sandbox, app); !started) {
            // The app may still be running when the limit is reached. Killing it lets wait()
            // return, so its standard error can go into the message.
            app.signal(SIGKILL);
            FAIL() << started.message() << "; its standard error:\n" << app.wait().err;
        }
        // The app has not ended by itself, so the end that follows is the signal's doing.
        EXPECT_TRUE(app.running());
        app.signal(number);
        auto result = app.wait();
        EXPECT_EQ(result.signal, 0) << "killed by signal " << result.signal;
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// The test program may itself have been started with SIGHUP ignored (under
// nohup) or with signals blocked; the program under test starts as a
// desktop session starts it, and ends on both signals all the same.
class InheritedSignals {
public:
    // With hostile set, ignores SIGHUP and blocks SIGTERM and SIGHUP, keeping the earlier settings
    // for the destructor. Both ignored signals and the mask pass through fork and exec, so a
    // process started during this object's life would inherit them. The mask belongs to the
    // calling thread, so create and destroy the object on the thread that starts the process.
    explicit InheritedSignals(bool hostile) : hostile_(hostile)
    {
        if (!hostile_)
            return;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGHUP, &ignore, &hangUp_);
        sigset_t blocked;
        ::sigemptyset(&blocked);
        ::sigaddset(&blocked, SIGTERM);
        ::sigaddset(&blocked, SIGHUP);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &mask_);
    }
    ~InheritedSignals()
    {
        // The mask goes back while SIGHUP is still ignored, so one that came meanwhile is dropped
        // and does not end the test program.
        if (!hostile_)
            return;
        ::pthread_sigmask(SIG_SETMASK, &mask_, nullptr);
        ::sigaction(SIGHUP, &hangUp_, nullptr);
    }
    // A copy would restore the signal settings a second time, possibly after they had been changed
    // again.
    InheritedSignals(const InheritedSignals&) = delete;
    InheritedSignals& operator=(const InheritedSignals&) = delete;

private:
    bool hostile_;
    // The earlier SIGHUP action and signal mask, filled in only when hostile_ is true.
    struct sigaction hangUp_ {};
    sigset_t mask_{};
};

// A terminal closed under the program (SIGHUP) ends it as SIGTERM does:
// status 0, by the clean way out, which completes a settings write under
// way. The first start writes hasSeenWelcome as it shows the welcome panel,
// while another process holds the settings' lock: the write waits, on the
// thread that saves the settings, and the signal comes meanwhile. The lock
// is let go after the signal: the way out waits for it and writes.
TEST(CommandLineProcessTest, SighupEndsTheProgramAsSigtermDoesAndCompletesTheSettingsWrite)
{
    // Each signal with the dispositions of a session, then with those of a
    // test program started under nohup with SIGTERM blocked.
    const std::pair<int, bool> cases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGTERM, true}, {SIGHUP, true}};
    for (const auto& [number, underNohup] : cases) {
        // The two traces name the signal and the starting conditions in a failure, as the four
        // cases share the same checks.
        SCOPED_TRACE(strsignal(number));
        SCOPED_TRACE(underNohup ? "started under nohup, SIGTERM blocked" : "default dispositions");
        // Made before the process starts, so that the process inherits the settings, and destroyed
        // after it, being declared first.
        const InheritedSignals inherited(underNohup);
        Sandbox sandbox;
        // The directory is made here because the lock file has to exist in it before the app first
        // tries to save.
        fs::create_directories(sandbox.configDir());
        fs::permissions(sandbox.configDir(), fs::perms::owner_all);
        // Has to be the file the app itself locks: with another name its write would not wait, and
        // the message expected below would not come.
        const fs::path lockFile = sandbox.configDir() / ".vantrel.json.lock";
        // A flock lock belongs to the open file, which a child's inherited descriptor shares.
        // Closing on exec keeps the app from holding the test's lock itself, which would keep it
        // locked after the close below.
        int lock = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock, 0);
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);

        Process app(sandbox, {"--log-level", "debug"}, {"VANTREL_SAMPLE=empty"});
        // Once this message is out, the write is known to be waiting, so the signal falls in the
        // middle of it.
        ASSERT_TRUE(app.waitForError("settings: another process holds " + lockFile.string()));
        // The signal goes first and the lock is released after it. In the other order, the write
        // could finish before the signal, and the test would not show that the way out completes
        // it.
        app.signal(number);
        ::close(lock);
        const RunResult result = app.wait();
        EXPECT_EQ(result.signal, 0) << "killed by signal " << result.signal;
        EXPECT_EQ(result.status, 0) << result.err;
        // The settings file did not exist before the start, so a stored true can only come from
        // the write that was held up. A missing or broken file gives a discarded value, which
        // fails the check without an exception.
        const json saved = json::parse(readFile(sandbox.settingsFile()), nullptr, false);
        EXPECT_TRUE(saved.is_object() && saved.contains("hasSeenWelcome") && saved["hasSeenWelcome"] == true)
            << readFile(sandbox.settingsFile()) << "\n"
            << result.err;
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
