#pragma once

// Opens a meeting link: in the meeting service's own application when the
// desktop has a handler for the application link's scheme, else the web
// link. Only links we allow are opened: http, https and mailto, and the
// application links the meeting-link detector built itself. Main thread only.

#include "CalendarCore/Links/MeetingLink.h"
#include "Vantrel/Integration/DesktopApp.h"

#include <functional>
#include <optional>
#include <string>

namespace vantrel {

class MeetingJoiner {
public:
    MeetingJoiner() = delete;

    // Whether the desktop has a handler for a URI scheme.
    using SchemeHandled = std::function<bool(const std::string& scheme)>;

    // The address join opens: the application link when there is one and
    // its scheme is handled, else the web link when it is allowed; none
    // when neither may be opened.
    static std::optional<std::string> target(const MeetingLink& link, const SchemeHandled& handled);
    // The same with the desktop's handlers.
    static std::optional<std::string> target(const MeetingLink& link);
    // Opens target(link); false when there is nothing to open. `failed`
    // hears when the meeting cannot be opened: at once when there is nothing
    // to open, later when nothing on the desktop could open it.
    static bool join(const MeetingLink& link, const DesktopApp::Failure& failed = {});
};

} // namespace vantrel
