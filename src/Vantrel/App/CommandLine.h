#pragma once

// The command line: parsing the launch arguments into LaunchOptions and
// one-shot actions, and running those actions.
//
// parse() is pure (no output, no exit): it returns what to print and the
// status to end with, the actions to run, or the options to launch with.
// Every message line echoes outside text through oneLineText(), so a value
// holding line breaks or invalid UTF-8 still prints as one line.

#include "Platform/SettingsStore.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

struct LaunchOptions {
    bool showPanelOnLaunch = false;         // --show
    std::optional<double> hideAfterSeconds; // --hide-after <sec>: finite, 0 or more
    bool debugLogging = false;              // VANTREL_LOG=debug, or --log-level

    // The defaults; debugLogging is true exactly when VANTREL_LOG is "debug".
    static LaunchOptions fromEnvironment();

    // "Vantrel" and the option list, ten lines, without a final line break.
    static const std::string& usage();

    friend bool operator==(const LaunchOptions&, const LaunchOptions&) = default;
};

struct CommandLineAction {
    enum class Kind { settingsDump, set, dumpEvents };
    Kind kind = Kind::settingsDump;
    std::string key;       // set
    std::string value;     // set
    std::int64_t days = 0; // dumpEvents, at least 1

    static CommandLineAction settingsDump() { return {Kind::settingsDump, {}, {}, 0}; }
    static CommandLineAction set(std::string key, std::string value)
    {
        return {Kind::set, std::move(key), std::move(value), 0};
    }
    static CommandLineAction dumpEvents(std::int64_t days) { return {Kind::dumpEvents, {}, {}, days}; }

    friend bool operator==(const CommandLineAction&, const CommandLineAction&) = default;
};

struct CommandLineParse {
    enum class Outcome {
        launch,     // no action: start the app with `options`
        exit,       // help or an argument error: print and end with `exitStatus`
        runActions, // run `actions` in order and end with their status
    };
    Outcome outcome = Outcome::launch;
    LaunchOptions options;
    std::vector<CommandLineAction> actions;
    int exitStatus = 0;
    std::string standardOutput; // exit: text for standard output (help)
    std::string standardError;  // exit: text for standard error (the error line)
};

// What the actions act on and where they print.
struct CommandLineContext {
    SettingsStore& settings;
    std::function<void(std::string_view)> writeOut;
    std::function<void(std::string_view)> writeErr;
    // Prints the event report for that many days; returns the status.
    std::function<int(std::int64_t days)> dumpEvents;
    // The settings store's problem lines since the last call (a damaged file
    // set aside, a file that cannot be read). They are printed before each
    // action's output, except that a --set that cannot save prints only its
    // error line, which already says why.
    std::function<std::vector<std::string>()> takeSettingsProblems;
};

class CommandLine {
public:
    CommandLine() = delete;

    // Status of argument errors (help ends with 0).
    static constexpr int usageErrorStatus = 2;
    // Status of a --set refused by the settings registry.
    static constexpr int rejectedSettingStatus = 2;

    // Parses the arguments (without the program path), starting from the
    // given options. Unknown arguments are ignored.
    static CommandLineParse parse(const std::vector<std::string>& arguments, LaunchOptions start);

    // Runs the actions in order while the status is 0; returns the status.
    static int run(const std::vector<CommandLineAction>& actions, CommandLineContext& context);

    // Writes the value as pretty JSON with sorted keys and a line break;
    // 0 on success, 1 (and "cannot encode JSON") when it cannot be encoded.
    static int printJSON(const nlohmann::json& value, CommandLineContext& context);

    // The one line to print, and end with status 1, when the application
    // cannot start because no graphical session was found (the platform the
    // application would use needs a display that is not there); none when it
    // can start. Takes the values of QT_QPA_PLATFORM, DISPLAY and
    // WAYLAND_DISPLAY (null: unset).
    static std::optional<std::string> missingGraphicalSession(const char* platform, const char* display,
                                                              const char* waylandDisplay);

    // The number grammars of the switches (whole text, decimal only).
    static std::optional<double> parseSeconds(std::string_view text);    // finite, >= 0
    static std::optional<std::int64_t> parseDays(std::string_view text); // integer >= 1
};

} // namespace vantrel
