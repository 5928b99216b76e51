#pragma once
// The English sentence for a repeat rule, as shown in an event's detail:
// "Every 2 weeks on Monday and Friday, 5 times".
//
// The fixed words are English; weekday and month names, ordinals and dates
// come from the locale and calendar the caller passes, so a German locale
// gives "Every week on Montag and Freitag".
//
// A rule the calendar store holds in a form the rule's fields cannot (see
// RecurrenceRule::Unread) is told no further than it is known: "Every 15
// minutes, 10 times" for a rule that only repeats more often than daily,
// "Custom repeat" and its end otherwise, without the end when further rules
// add their own occurrences.

#include <string>
#include <string_view>
#include <vector>

#include "CalendarCore/Recurrence/RecurrenceRule.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"

namespace vantrel {

class RecurrenceDescriber {
public:
    RecurrenceDescriber() = delete;

    // The sentence for `rule`. `start` is the series' first day and fills in
    // what the rule leaves open (the weekday of a weekly rule, the day of a
    // monthly one, the day and month of a yearly one). `calendar` gives the
    // week's first day and the formatters' calendar and time zone; `localeId`
    // (an ICU locale such as "en_GB") the names, ordinals and date patterns.
    static std::string describe(const RecurrenceRule& rule, DayDate start, const PlatformCalendar& calendar,
                                std::string_view localeId);

    // "" / "a" / "a and b" / "a, b and c" (no comma before "and").
    static std::string list(const std::vector<std::string>& items);
};

} // namespace vantrel
