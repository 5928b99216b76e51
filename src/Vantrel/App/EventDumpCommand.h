#pragma once

// The --dump-events command: prints the calendar grants and, with access,
// the coming days' events and reminders, then returns the exit status.
//
// One command holds an event service over the system calendar store, made
// for its first report and used for the next ones (--dump-events given
// twice). The store comes from where the program starts
// (makeSystemEventStore); an empty maker is std::invalid_argument.

#include "Platform/SettingsStore.h"
#include "Vantrel/App/OneShotCommands.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace vantrel {

class EventService;
class EventStoreProtocol;
class SerialExecutor;

class EventDumpCommand {
public:
    using MakeStore = std::function<std::shared_ptr<EventStoreProtocol>()>;

    EventDumpCommand(SettingsStore& settings, MakeStore makeStore);
    ~EventDumpCommand();
    EventDumpCommand(const EventDumpCommand&) = delete;
    EventDumpCommand& operator=(const EventDumpCommand&) = delete;

    // The exit status of a report that names a calendar it could not read
    // (the calendar service did not answer for it in time): its events may
    // be missing.
    static constexpr int incompleteStatus = 3;

    // Builds the report for `days` days (values below 2: today only) over the
    // system calendar store, never asking for access, writes it and a line
    // break through `writeOut` and returns 0; 1 when the report is the one
    // without event access (the calendar service cannot be reached);
    // incompleteStatus when a calendar could not be read.
    int run(std::int64_t days, const std::function<void(std::string_view)>& writeOut);

    // The one-shot actions' --dump-events: a command over the settings and
    // the store `makeStore` makes, writing to standard output.
    static OneShotCommands::MakeEventDump toStandardOutput(MakeStore makeStore);

private:
    SettingsStore& settings_;
    MakeStore makeStore_;
    // The report is read and handed over on the service's own thread.
    std::shared_ptr<SerialExecutor> executor_;
    std::unique_ptr<EventService> service_;
};

} // namespace vantrel
