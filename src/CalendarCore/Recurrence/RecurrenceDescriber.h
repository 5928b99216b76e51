#pragma once
// The English sentence for a repeat rule, as shown in an event's detail:
// "Every 2 weeks on Monday and Friday, 5 times".
//
// The fixed words are English; weekday and month names, ordinals and dates
// come from the locale and calendar the caller passes, so a German locale
// gives "Every week on Montag and Freitag".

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
