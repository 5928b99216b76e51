#pragma once

// Small helpers the panel's menus, keyboard commands and detail popover use to
// hand work to other applications and to the clipboard.
//  - CalendarAppOpener: shows a day in the desktop's default handler of
//    text/calendar, started with an argument list (never a shell).
//  - MeetingJoiner: opens a meeting link when it is one we allow.
//  - copyToClipboard: plain text onto the clipboard.
//  - addClosureItem: a context-menu entry that runs a closure.

#include "CalendarCore/Links/MeetingLink.h"
#include "CalendarCore/Time/DayDate.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QString;

namespace vantrel {

class CalendarAppOpener {
public:
    CalendarAppOpener() = delete;

    struct Handler {
        std::string desktopID; // e.g. "org.gnome.Calendar.desktop"
        std::string exec;      // the entry's Exec line
    };

    // The default handler of text/calendar from the XDG mimeapps.list files
    // and the desktop entry it names; none when there is none.
    static std::optional<Handler> defaultHandler();
    // The argument list for showing the day: Exec split by the Desktop Entry
    // quoting rules with field codes dropped, plus the day where the
    // application takes one (GNOME Calendar: --date YYYY-MM-DD). Empty when
    // the Exec line cannot be read.
    static std::vector<std::string> command(const Handler& handler, DayDate day);
    // The menu title: "Open in Calendar".
    static std::string title();
    // Starts the handler detached; false when there is none or it failed to start.
    static bool open(DayDate day);
};

class MeetingJoiner {
public:
    MeetingJoiner() = delete;
    // The link that would be opened: the application link when one exists,
    // else the web link; none when the scheme is not allowed (http, https,
    // mailto, or an application link the detector built).
    static std::optional<std::string> target(const MeetingLink& link);
    static bool join(const MeetingLink& link);
};

void copyToClipboard(const std::string& text);

QAction* addClosureItem(QMenu& menu, const QString& title, bool enabled, std::function<void()> handler);

} // namespace vantrel
