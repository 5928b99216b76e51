#pragma once

// The event draft a part of the composer's model edits, as its owner lends
// it: the repeat editor and the zone search read the draft, replace it
// through setDraft() (which tells the owner's observers when it differs),
// and report changes of their own state with stateChanged(). The draft's
// days are counted in the host's calendar(), which may move to another zone
// while the draft is open (the host then moves the draft with it). The
// composer's form model is the host; tests use a plain draft.
//
// Main executor only, like the form model.

#include "CalendarCore/Drafts/EventDraft.h"
#include "CalendarCore/Time/PlatformCalendar.h"

namespace vantrel {

class EventDraftHost {
public:
    virtual const EventDraft& draft() const = 0;
    // The calendar the draft's days are counted in, as it is now.
    virtual const PlatformCalendar& calendar() const = 0;
    // Replaces the whole draft; a different draft is announced.
    virtual void setDraft(EventDraft draft) = 0;
    // Announces a change of state kept beside the draft.
    virtual void stateChanged() = 0;

protected:
    ~EventDraftHost() = default;
};

} // namespace vantrel
