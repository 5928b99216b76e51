#pragma once

#include "CalendarCore/Items/DayItem.h"
#include "CalendarCore/Items/EventSnapshot.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"

#include <set>
#include <string>
#include <string_view>

namespace vantrel {

// The text of the --dump-events report: the grants, the calendars, the
// overdue reminders and every item of the days asked for. Lines are joined
// by "\n" with no final line break. Text that comes from calendar data has
// its control characters replaced and its directional controls neutralised,
// so a shared calendar cannot steer the terminal, reorder a line or break
// the line format.
struct EventDumpReport {
    // The line printed when event access is not granted: with the calendar
    // store of the desktop, the calendar service cannot be reached.
    static constexpr std::string_view noAccessLine =
        "(the calendar service is not available; make sure Evolution Data Server is installed and running, then "
        "try again)";
    // The line instead where the session set up no D-Bus session bus, which
    // the desktop's calendar store then does not ask for (SessionBus).
    static constexpr std::string_view noSessionBusLine =
        "(the calendar service is not available; this session has no D-Bus session bus, so start Vantrel in a "
        "session with one)";

    // The status a grants line gives for `denied`, which the desktop's
    // calendar store answers only while the calendar service cannot be
    // reached: the words every window uses, not a permission's name.
    static constexpr std::string_view unavailableStatus = "calendar service not available";

    // A calendar the report could not read from the calendar service is
    // tagged so in the calendar list and named on a line of its own:
    // "(calendar \"" + title + unreadLineEnd; its events may be missing.
    static constexpr std::string_view unreadTag = "not read";
    static constexpr std::string_view unreadLineEnd = "\" could not be read; its events may be missing or out of date)";

    // A grants line's status: the case name, unavailableStatus for denied.
    static std::string statusText(EventSnapshot::AccessState state);

    // The three lines of a report without full event access: "events: " and
    // "reminders: " with statusText, then noAccessLine.
    static std::string noAccess(const EventSnapshot::Authorization& authorization);
    // The report as it reads in a session without a session bus: its
    // noAccessLine (a line of its own) becomes noSessionBusLine; any other
    // report is returned as it is.
    static std::string withoutSessionBus(std::string report);
    // Whether the line is the last of a report without access, either form.
    static bool isNoAccessLine(std::string_view line);

    // The whole report with access: `authorization` as read before fetching,
    // the snapshot of today...lastDay, its calendar and the locale of the
    // day and time texts.
    // `unreadCalendarIDs`: the calendars whose events could not be read.
    static std::string make(const EventSnapshot::Authorization& authorization, const EventSnapshot& snapshot,
                            DayDate today, DayDate lastDay, const PlatformCalendar& calendar, std::string_view localeId,
                            const std::set<std::string>& unreadCalendarIDs = {});

    // Whether a report names a calendar it could not read: it is incomplete.
    static bool isIncomplete(std::string_view report);

    // Text from calendar data as the report prints it: neutralisedText(),
    // the rule of every message and log line that quotes text from outside
    // (control characters and broken bytes become U+FFFD, directional
    // controls are neutralised and right-to-left text isolated).
    static std::string terminalSafe(std::string_view text);
};

} // namespace vantrel
