// Process entry: registers the settings defaults, parses the command line,
// runs one-shot commands, or starts the event loop as an accessory
// application (no window at start, no quit when the last window closes).

#include "Platform/JsonFileSettingsStore.h"
#include "Platform/Log.h"
#include "Platform/SerialExecutor.h"
#include "Platform/SettingsStore.h"
#include "Vantrel/App/AppDelegate.h"
#include "Vantrel/App/CommandLine.h"
#include "Vantrel/App/EventDumpCommand.h"
#include "Vantrel/App/QuitSignals.h"
#include "Vantrel/App/SingleInstance.h"
#include "Vantrel/App/UrlCommand.h"
#include "Vantrel/Composer/ComposerDefaults.h"
#include "Vantrel/Shell/AppSettings.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <malloc.h>

namespace {

void writeTo(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// One instance per user: a later process hands its URL arguments to the
// running one and ends, printing nothing (it needs no display). Returns the
// exit status when this process is not the one instance; otherwise keeps the
// claimed instance (none when there is no usable place for it).
std::optional<int> claimInstance(const std::vector<std::string>& urls,
                                 std::unique_ptr<vantrel::SingleInstance>& instance)
{
    using namespace vantrel;
    if (const SingleInstance::Place place = SingleInstance::defaultPlace(); place.directory) {
        instance = std::make_unique<SingleInstance>(*place.directory);
        switch (instance->claim()) {
        case SingleInstance::Role::primary:
            break;
        case SingleInstance::Role::secondary:
            if (urls.empty())
                return 0;
            if (auto failed = SingleInstance::send(*place.directory, urls)) {
                writeTo(stderr, "cannot reach the running Vantrel: " + *failed + "\n");
                return 1;
            }
            return 0;
        case SingleInstance::Role::failed: // said in one warning line
            instance.reset();
            break;
        }
    } else {
        Log::write("single instance: no private place for its lock and socket (" + place.error +
                   "); running without the check, so another Vantrel may run beside this one");
    }
    return std::nullopt;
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

    // Launching: a running instance takes the URL arguments (no display
    // needed for that); Qt would abort without a display: say so in one
    // line instead.
    std::unique_ptr<SingleInstance> instance;
    const std::vector<std::string> urls = UrlCommand::urlArguments(arguments);
    if (parsed.outcome == CommandLineParse::Outcome::launch) {
        Log::setEnabled(parsed.options.debugLogging);
        if (auto handedOver = claimInstance(urls, instance))
            return *handedOver;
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
    // The running application saves its settings on a thread of their own,
    // so the main thread never waits for the file lock (it outlives the store).
    SerialExecutor settingsSaver("vantrel-settings");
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

    // Large blocks (a read's records, the day lists, images) come from and go
    // back to the system on their own. Left to itself, the allocator raises
    // this threshold to the largest block freed so far, and the next reads'
    // blocks then stay in its arenas when freed: with the panel open over
    // 10,000 events about 11 MB more resident (bench/memory-vs-minimal.sh).
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);

    // Windows are placed under the tray item, which needs X11 (XWayland on
    // Wayland sessions).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vantrel"));
    QApplication::setQuitOnLastWindowClosed(false);

    QuitSignals quitSignals(application);
    settings.saveInBackground(settingsSaver);
    settings.startWatching();

    AppDelegate delegate(parsed.options, {settings, JsonFileSettingsStore::defaultDirectory(), {}});
    if (instance) {
        if (instance->listen()) // else said in one warning line
            instance->setHandler(
                [&delegate](std::vector<std::string> received) { delegate.openUrls(std::move(received)); });
    }
    if (!urls.empty())
        delegate.openUrls(urls);
    delegate.mainQueue().post([&delegate] { delegate.finishLaunching(); });

    const int status = application.exec();
    delegate.willTerminate();
    return status;
}
