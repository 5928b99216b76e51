#include "Vantrel/App/OneShotCommands.h"

#include "Platform/JsonFileSettingsStore.h"
#include "Vantrel/App/EventDumpCommand.h"
#include "Vantrel/Composer/ComposerDefaults.h"
#include "Vantrel/Settings/AppSettings.h"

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

void OneShotCommands::registerDefaults(SettingsStore& settings)
{
    AppSettings::registerDefaults(settings);
    ComposerDefaults::registerDefaults(settings);
}

std::optional<int> OneShotCommands::run(const CommandLineParse& parsed)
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
    CommandLineContext context{
        settings,
        [](std::string_view text) { writeTo(stdout, text); },
        [](std::string_view text) { writeTo(stderr, text); },
        [&settings](std::int64_t days) {
            return EventDumpCommand::run(days, settings, [](std::string_view text) { writeTo(stdout, text); });
        },
        [&problemsMutex, &problems] {
            std::lock_guard lock(problemsMutex);
            return std::exchange(problems, {});
        },
    };
    return CommandLine::run(parsed.actions, context);
}

} // namespace vantrel
