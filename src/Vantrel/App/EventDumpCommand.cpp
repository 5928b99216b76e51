#include "Vantrel/App/EventDumpCommand.h"

#include "EventService/Service/EventDumpReport.h"
#include "EventService/Service/EventService.h"
#include "EventService/Store/SystemEventStore.h"

#include <unicode/locid.h>

#include <future>

namespace vantrel {

std::string EventDumpCommand::noAccessReport(std::string_view eventsAccess, std::string_view remindersAccess)
{
    std::string report;
    report += "events: ";
    report += eventsAccess;
    report += "\nreminders: ";
    report += remindersAccess;
    report += '\n';
    report += EventDumpReport::noAccessLine;
    return report;
}

int EventDumpCommand::run(std::int64_t days, SettingsStore& settings,
                          const std::function<void(std::string_view)>& writeOut)
{
    EventService::Configuration configuration;
    configuration.store = makeSystemEventStore();
    configuration.settings = &settings;
    EventService service(std::move(configuration));
    std::promise<std::string> promise;
    auto report = promise.get_future();
    service.dump(days, icu::Locale::getDefault().getName(),
                 [&promise](std::string text) { promise.set_value(std::move(text)); });
    std::string text = report.get();
    text += '\n';
    if (writeOut) {
        writeOut(text);
    }
    return 0;
}

} // namespace vantrel
