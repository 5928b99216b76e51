#pragma once

// Shows a day in the user's calendar application: the desktop's default
// application for text/calendar (found through GIO, DesktopApp). GNOME
// Calendar is started with the day (--date YYYY-MM-DD) from an argument list,
// never through a shell; any other application is started through GIO as
// the desktop starts it. Main thread only.

#include "CalendarCore/Time/DayDate.h"

#include <string>
#include <vector>

namespace vantrel {

class DesktopApp;

class CalendarAppOpener {
public:
    CalendarAppOpener() = delete;

    // The argument list that shows the day in the application with this
    // desktop identifier and Exec line: Exec split by the Desktop Entry
    // quoting rules with field codes dropped, plus the day where the
    // application takes one (GNOME Calendar). Empty when the application
    // takes no day or the Exec line cannot be read.
    static std::vector<std::string> dayCommand(const std::string& desktopID, const std::string& exec, DayDate day);
    // Starts the default calendar application; false when the desktop has
    // none or it could not be started.
    static bool open(DayDate day);
};

} // namespace vantrel
