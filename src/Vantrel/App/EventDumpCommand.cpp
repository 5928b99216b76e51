#include "Vantrel/App/EventDumpCommand.h"

#include "EventService/Service/EventDumpReport.h"
#include "EventService/Service/EventService.h"
#include "EventService/Store/EventStoreProtocol.h"
#include "Platform/SerialExecutor.h"
#include "Platform/SessionBus.h"

#include <unicode/locid.h>

#include <algorithm>
#include <future>
#include <memory>
#include <stdexcept>
#include <utility>

namespace vantrel {

namespace {

// True for the report without event access: its no-access line stands on a
// line of its own (calendar and item lines are indented).
bool reportsNoAccess(std::string_view report)
{
    for (std::size_t start = 0; start <= report.size();) {
        const std::size_t end = std::min(report.find('\n', start), report.size());
        if (EventDumpReport::isNoAccessLine(report.substr(start, end - start))) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

EventDumpCommand::EventDumpCommand(SettingsStore& settings, MakeStore makeStore)
    : settings_(settings), makeStore_(std::move(makeStore))
{
    if (!makeStore_)
        throw std::invalid_argument("EventDumpCommand has no store maker: pass the calendar store "
                                    "(makeSystemEventStore where the program starts, a stand-in in a test)");
}

OneShotCommands::MakeEventDump EventDumpCommand::toStandardOutput(MakeStore makeStore)
{
    return [makeStore = std::move(makeStore)](SettingsStore& settings) -> OneShotCommands::EventDump {
        auto command = std::make_shared<EventDumpCommand>(settings, makeStore);
        return [command](std::int64_t days) {
            return command->run(days, [](std::string_view text) { OneShotCommands::writeTo(stdout, text); });
        };
    };
}

EventDumpCommand::~EventDumpCommand() = default;

int EventDumpCommand::run(std::int64_t days, const std::function<void(std::string_view)>& writeOut)
{
    // The report is read and handed over on the service's own thread; this
    // thread only waits for it.
    if (!service_) {
        executor_ = std::make_shared<SerialExecutor>("vantrel-events");
        EventService::Configuration configuration{.store = makeStore_(), .deliverOn = *executor_};
        configuration.settings = &settings_;
        configuration.executor = executor_;
        service_ = std::make_unique<EventService>(std::move(configuration));
    }
    std::promise<std::string> promise;
    auto report = promise.get_future();
    service_->dump(days, icu::Locale::getDefault().getName(),
                   [&promise](std::string text) { promise.set_value(std::move(text)); });
    // Where the session set up no session bus, the store asked for none:
    // the report says so rather than blame the calendar service.
    std::string text = SessionBus::isSetUp() ? report.get() : EventDumpReport::withoutSessionBus(report.get());
    text += '\n';
    if (writeOut) {
        writeOut(text);
    }
    // Without access (here: the calendar service could not be reached) the
    // report holds no calendar data, and one that names a calendar it could
    // not read may lack its events: scripts must not take either for an
    // empty calendar.
    if (reportsNoAccess(text)) {
        return 1;
    }
    return EventDumpReport::isIncomplete(text) ? incompleteStatus : 0;
}

} // namespace vantrel
