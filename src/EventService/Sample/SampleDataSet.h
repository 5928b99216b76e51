#pragma once
// The sample data: five calendars and reminder lists, 27 events and 6
// reminders laid out around the current day, so that every screen of the
// application can be shown without calendar access and without touching the
// user's calendars. Only dates depend on the moment of seeding; everything
// else is fixed.
//
// The set holds, within the weeks around today: a meeting in progress and one
// starting within minutes; meeting links in a location, a URL and notes (once
// inside HTML notes); accepted, declined, tentative and unanswered
// invitations; a meeting with 26 attendees; a day with nine events; a timed
// event over three days; one-day and five-day all-day events; repeating
// events; the same event in two calendars twice; and open, completed, overdue,
// timed, untimed and repeating reminders.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "CalendarCore/Items/CalendarInfo.h"
#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Records/EventRecord.h"
#include "EventService/Records/ReminderRecord.h"

namespace vantrel {

class SampleDataSet {
public:
    SampleDataSet() = delete;

    // Every sample e-mail address is at this domain, which is reserved for examples.
    static constexpr std::string_view exampleDomain = "example.com";

    // The calendars; all but the reminder list are event calendars, and
    // "holidays" is read-only.
    static const CalendarInfo& work();
    static const CalendarInfo& personal();
    static const CalendarInfo& family();
    static const CalendarInfo& holidays();
    static const CalendarInfo& reminders();
    // The five, in the order work, personal, family, holidays, reminders.
    static const std::vector<CalendarInfo>& calendars();

    // The user as an attendee: accepted, role unknown, a person.
    static const EventRecord::Attendee& me();

    // An attendee other than the user: the name, an address made of the name
    // (lower-cased, blanks replaced by ".") at the example domain, a person.
    static EventRecord::Attendee person(std::string_view fullName,
                                        DayItem::ParticipationStatus status = DayItem::ParticipationStatus::accepted);

    using Record = std::variant<EventRecord, ReminderRecord>;

    // The events and reminders in seeding order, every identifier empty (the
    // store numbers them "evt-1" ... "evt-27" and "rem-1" ... "rem-6"). Dates
    // are laid out from the day and the minute that contain `now` in `calendar`.
    static std::vector<Record> records(const PlatformCalendar& calendar, Instant now);
};

} // namespace vantrel
