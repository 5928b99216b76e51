// Process entry: registers the settings defaults, parses the command line,
// runs one-shot commands, or starts the event loop as an accessory
// application (no window at start, no quit when the last window closes).

#include "Platform/Log.h"
#include "Platform/SettingsStore.h"
#include "Vantrel/App/CommandLine.h"
#include "Vantrel/App/EventDumpCommand.h"
#include "Vantrel/App/QuitSignals.h"
#include "Vantrel/Composer/ComposerDefaults.h"
#include "Vantrel/Settings/AppSettings.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

void writeTo(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace vantrel;

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    CommandLineParse parsed = CommandLine::parse(arguments, LaunchOptions::fromEnvironment());

    // Help and argument errors need no settings: they never touch the file.
    if (parsed.outcome == CommandLineParse::Outcome::exit) {
        writeTo(stdout, parsed.standardOutput);
        writeTo(stderr, parsed.standardError);
        return parsed.exitStatus;
    }

    // Qt would abort without a display: say so in one line instead.
    if (parsed.outcome == CommandLineParse::Outcome::launch) {
        if (auto problem = CommandLine::missingGraphicalSession(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                                                std::getenv("WAYLAND_DISPLAY"))) {
            writeTo(stderr, *problem + "\n");
            return 1;
        }
    }

    // One-shot commands collect the store's problem lines and print them
    // with their own output; the running application logs them at once.
    std::mutex problemsMutex;
    std::vector<std::string> problems;
    const bool collectProblems = parsed.outcome == CommandLineParse::Outcome::runActions;
    JsonFileSettingsStore settings(JsonFileSettingsStore::defaultDirectory(), "vantrel",
                                   [&problemsMutex, &problems, collectProblems](const std::string& line) {
                                       if (!collectProblems) {
                                           writeTo(stderr, line + "\n");
                                           return;
                                       }
                                       std::lock_guard lock(problemsMutex);
                                       problems.push_back(line);
                                   });
    AppSettings::registerDefaults(settings);
    ComposerDefaults::registerDefaults(settings);

    if (parsed.outcome == CommandLineParse::Outcome::runActions) {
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

    Log::setEnabled(parsed.options.debugLogging);

    // Windows are placed under the tray item, which needs X11 (XWayland on
    // Wayland sessions).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setQuitOnLastWindowClosed(false);

    QuitSignals quitSignals(application);
    settings.startWatching();

    // The application delegate is created here with parsed.options and the
    // settings store once it exists; until then the loop just runs.
    return application.exec();
}
