#include "Vantrel/App/OneShotCommands.h"

#include "CalendarCore/Time/SystemZoneDatabase.h"
#include "Platform/JsonFileSettingsStore.h"
#include "Platform/Log.h"
#include "Vantrel/Composer/ComposerDefaults.h"
#include "Vantrel/Shell/AppSettings.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {

void OneShotCommands::writeTo(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

namespace {

std::vector<std::string> argumentsOf(int argc, char** argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

} // namespace

OneShotCommands::Start OneShotCommands::start(int argc, char** argv, const MakeEventDump& makeEventDump)
{
    // A zone file refused, or the user's zone read otherwise than the C
    // library reads it, is said once in the log.
    SystemZoneDatabase::setProblemReporter(
        [](const std::string& problem) { Log::debug([&] { return "time zone refused: " + problem; }); });
    Start start;
    start.arguments = argumentsOf(argc, argv);
    start.parsed = CommandLine::parse(start.arguments, LaunchOptions::fromEnvironment());
    start.exitStatus = run(start.parsed, makeEventDump);
    if (!start.exitStatus)
        Log::setEnabled(start.parsed.options.debugLogging);
    return start;
}

void OneShotCommands::registerDefaults(SettingsStore& settings)
{
    AppSettings::registerDefaults(settings);
    ComposerDefaults::registerDefaults(settings);
}

bool OneShotCommands::wantsEventDump(int argc, char** argv)
{
    const CommandLineParse parsed = CommandLine::parse(argumentsOf(argc, argv), LaunchOptions::fromEnvironment());
    return parsed.outcome == CommandLineParse::Outcome::runActions &&
           std::any_of(parsed.actions.begin(), parsed.actions.end(), [](const CommandLineAction& action) {
               return action.kind == CommandLineAction::Kind::dumpEvents;
           });
}

std::optional<int> OneShotCommands::run(const CommandLineParse& parsed, const MakeEventDump& makeEventDump)
{
    // Help and argument errors need no settings: they never touch the file.
    if (parsed.outcome == CommandLineParse::Outcome::exit) {
        writeTo(stdout, parsed.standardOutput);
        writeTo(stderr, parsed.standardError);
        return parsed.exitStatus;
    }
    if (parsed.outcome != CommandLineParse::Outcome::runActions)
        return std::nullopt;

    // The store's problem lines are collected and printed with the
    // actions' own output.
    std::mutex problemsMutex;
    std::vector<std::string> problems;
    JsonFileSettingsStore settings(JsonFileSettingsStore::defaultDirectory(), "vantrel",
                                   [&problemsMutex, &problems](const std::string& line) {
                                       std::lock_guard lock(problemsMutex);
                                       problems.push_back(line);
                                   });
    registerDefaults(settings);
    EventDump dump;
    CommandLineContext context{
        settings,
        [](std::string_view text) { writeTo(stdout, text); },
        [](std::string_view text) { writeTo(stderr, text); },
        [&settings, &dump, &makeEventDump](std::int64_t days) {
            if (!dump)
                dump = makeEventDump(settings);
            return dump(days);
        },
        [&problemsMutex, &problems] {
            std::lock_guard lock(problemsMutex);
            return std::exchange(problems, {});
        },
    };
    const int status = CommandLine::run(parsed.actions, context);
    if (dump) {
        // Everything is printed and saved. Closing each calendar client in
        // turn would make the user wait for as many round trips to the
        // calendar service, which lets go of a client whose connection
        // closed anyway: the process ends here.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace vantrel
