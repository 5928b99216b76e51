#pragma once

// What every window says while the calendar service cannot be reached. The
// desktop gives no application a calendar permission of its own: calendar
// access reads as denied only while Evolution Data Server is missing or not
// running. So no window then speaks of a permission: each says the service
// is not available, gives the same cure, and offers the same button, which
// reads the access again (and so connects afresh).

#include <QString>

namespace vantrel {

class CalendarServiceText {
public:
    CalendarServiceText() = delete;

    // "Calendar service not available"
    static QString title();
    // "Make sure Evolution Data Server is installed and running, then try
    // again."
    static QString cure();
    // "Try Again"
    static QString tryAgain();
    // The title as a sentence, then the cure: where a window has one text.
    static QString sentence();
};

} // namespace vantrel
