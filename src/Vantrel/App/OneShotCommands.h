#pragma once

// What the command line does without a running application: help and
// argument errors, and the actions (--settings-dump, --set, --dump-events).
// None of it needs Qt: the command-line program runs them without loading
// any library of the interface.

#include "Platform/SettingsStore.h"
#include "Vantrel/App/CommandLine.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class OneShotCommands {
public:
    OneShotCommands() = delete;

    // Prints help or the argument error, or runs the actions over the
    // user's settings, and returns the exit status; none when the arguments
    // ask to launch the application. After a --dump-events the process
    // ends here with that status, without closing its calendar clients.
    static std::optional<int> run(const CommandLineParse& parsed);

    // A program's start: its arguments (without the program path), parsed
    // from the environment's options; the exit status when run() ran them
    // through (no launch), else the debug log set as they ask.
    struct Start {
        std::vector<std::string> arguments;
        CommandLineParse parsed;
        std::optional<int> exitStatus;
    };
    static Start start(int argc, char** argv);

    // Registers the defaults of every setting (the application's and the
    // composer's).
    static void registerDefaults(SettingsStore& settings);

    // Writes the text and flushes the stream.
    static void writeTo(std::FILE* stream, std::string_view text);
};

} // namespace vantrel
