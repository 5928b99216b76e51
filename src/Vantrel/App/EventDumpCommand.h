#pragma once

// The --dump-events command: prints the calendar grants and, with access,
// the coming days' events and reminders, then returns the exit status.

#include "Platform/SettingsStore.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vantrel {

class EventDumpCommand {
public:
    EventDumpCommand() = delete;

    // The exit status of a report that names a calendar it could not read
    // (the calendar service did not answer for it in time): its events may
    // be missing.
    static constexpr int incompleteStatus = 3;

    // Builds the report for `days` days (values below 2: today only) over the
    // system calendar store, never asking for access, writes it and a line
    // break through `writeOut` and returns 0; 1 when the report is the one
    // without event access (the calendar service cannot be reached);
    // incompleteStatus when a calendar could not be read.
    static int run(std::int64_t days, SettingsStore& settings, const std::function<void(std::string_view)>& writeOut);

    // The report's lines when event access is not granted.
    static std::string noAccessReport(std::string_view eventsAccess, std::string_view remindersAccess);
};

} // namespace vantrel
