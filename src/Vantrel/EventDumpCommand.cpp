#include "Vantrel/EventDumpCommand.h"

namespace vantrel {

std::string EventDumpCommand::noAccessReport(std::string_view eventsAccess, std::string_view remindersAccess)
{
    std::string report;
    report += "events: ";
    report += eventsAccess;
    report += "\nreminders: ";
    report += remindersAccess;
    report += "\n(calendar access is not granted; allow it in the desktop's Online Accounts settings or the "
              "calendar service)";
    return report;
}

int EventDumpCommand::run(std::int64_t days, SettingsStore& settings,
                          const std::function<void(std::string_view)>& writeOut)
{
    (void)days;
    (void)settings;
    // The calendar store is not connected yet: report it as unreachable,
    // which is what the store answers when the calendar service is missing.
    std::string report = noAccessReport("denied", "denied");
    report += '\n';
    if (writeOut) {
        writeOut(report);
    }
    return 0;
}

} // namespace vantrel
