#pragma once

// What the settings transfer reads and writes of the calendar settings: the
// persisted event-service options, the writable calendars known now, and the
// setters that apply an imported file. The calendars settings model of the
// Calendars tab is one implementation; ServiceCalendarSettings (over the
// event service, for a window without that model) is another.
//
// Main thread only.

#include "CalendarCore/Items/CalendarInfo.h"
#include "EventService/Service/EventServiceOptions.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

class CalendarSettingsAccess {
public:
    virtual ~CalendarSettingsAccess() = default;

    // The options as stored.
    virtual EventServiceOptions flags() const = 0;
    // Whether real calendar data has arrived (false before the first fetch).
    virtual bool isLoaded() const = 0;
    // The event calendars that accept new events, in display order.
    virtual std::vector<CalendarInfo> writableCalendars() const = 0;

    // Replaces each selection that is given as a whole; none leaves that
    // selection alone (see selectionToApply()).
    virtual void replaceSelection(std::optional<std::vector<std::string>> calendarIDs,
                                  std::optional<std::vector<std::string>> reminderListIDs) = 0;
    virtual void setShowsReminders(bool on) = 0;
    virtual void setShowsCompletedReminders(bool on) = 0;
    virtual void setShowsOverdue(bool on) = 0;
    virtual void setShowsDeclined(bool on) = 0;
    virtual void setMergesDuplicates(bool on) = 0;
    virtual void setDefaultCalendar(std::optional<std::string> identifier) = 0;

    // The selection an imported list of identifiers becomes.
    //  - Calendars not known yet (`known` is none: nothing fetched so far, or
    //    no access): the list as it is, so an import made before the
    //    calendars arrive does not empty the selection.
    //  - An empty list: nothing selected.
    //  - Otherwise the identifiers that exist here; when none exists, none
    //    (the current selection stays).
    static std::optional<std::set<std::string>> selectionToApply(const std::vector<std::string>& requested,
                                                                 const std::optional<std::set<std::string>>& known);
};

} // namespace vantrel
