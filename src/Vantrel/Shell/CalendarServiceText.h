#pragma once

// What every window says while the calendar service cannot be reached. The
// desktop gives no application a calendar permission of its own: calendar
// access reads as denied only while Evolution Data Server is missing or not
// running, or while the session has no session bus to reach it on. So no
// window then speaks of a permission: each says the service is not
// available, gives the same cure for the same cause, and offers the same
// button, which reads the access again (and so connects afresh).

#include <QString>

namespace vantrel {

class CalendarServiceText {
public:
    CalendarServiceText() = delete;

    // Why the service cannot be reached, as far as the cure goes.
    enum class Cause {
        // The session has a session bus: Evolution Data Server is missing,
        // not running, or not answering on it.
        serviceAway,
        // The session set up no D-Bus session bus (SessionBus), so the
        // calendar store asks for none and the service is out of reach.
        noSessionBus,
    };
    // The cause in this process now: noSessionBus while SessionBus finds no
    // bus set up for the session, the rule by which the calendar store
    // gives up on connecting.
    static Cause currentCause();

    // "Calendar service not available"
    static QString title();
    // serviceAway: "Make sure Evolution Data Server is installed and
    // running, then try again."
    // noSessionBus: "This session has no D-Bus session bus. Start Vantrel
    // in a session with one."
    static QString cure(Cause cause = currentCause());
    // "Try Again"
    static QString tryAgain();
    // The title as a sentence, then the cure: where a window has one text.
    static QString sentence(Cause cause = currentCause());
};

} // namespace vantrel
