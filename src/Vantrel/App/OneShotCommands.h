#pragma once

// What the command line does without a running application: help and
// argument errors, and the actions (--settings-dump, --set, --dump-events).
// None of it needs Qt: the command-line program runs them without loading
// any library of the interface.

#include "Platform/SettingsStore.h"
#include "Vantrel/App/CommandLine.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class OneShotCommands {
public:
    OneShotCommands() = delete;

    // Makes what runs --dump-events over the user's settings (once, for the
    // first dump): it writes the report for the days to standard output and
    // answers its exit status. Only the programs that read calendars have
    // one: the command-line program passes none, and hands arguments that
    // ask for a dump to the program that has (see wantsEventDump).
    using EventDump = std::function<int(std::int64_t days)>;
    using MakeEventDump = std::function<EventDump(SettingsStore& settings)>;

    // Prints help or the argument error, or runs the actions over the
    // user's settings, and returns the exit status; none when the arguments
    // ask to launch the application. After a --dump-events the process
    // ends here with that status, without closing its calendar clients.
    static std::optional<int> run(const CommandLineParse& parsed, const MakeEventDump& makeEventDump);

    // Whether the arguments run actions that include --dump-events.
    static bool wantsEventDump(int argc, char** argv);

    // A program's start: its arguments (without the program path), parsed
    // from the environment's options; the exit status when run() ran them
    // through (no launch), else the debug log set as they ask. Problems with
    // the system's zones go to the debug log from here on.
    struct Start {
        std::vector<std::string> arguments;
        CommandLineParse parsed;
        std::optional<int> exitStatus;
    };
    static Start start(int argc, char** argv, const MakeEventDump& makeEventDump);

    // Registers the defaults of every setting (the application's and the
    // composer's).
    static void registerDefaults(SettingsStore& settings);

    // Writes the text and flushes the stream.
    static void writeTo(std::FILE* stream, std::string_view text);
};

} // namespace vantrel
