#pragma once

// The chips under the quick-entry field: one per recognised part of the line
// (day, time or all-day, calendar or reminder list, location, alert), marked
// as a default when the part was filled in rather than typed, and the
// sentence that reads the row out to assistive technology.

#include "CalendarCore/Drafts/EventDraft.h"
#include "CalendarCore/Drafts/ReminderDraft.h"
#include "CalendarCore/QuickEntry/ParsedEvent.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"

#include <string>
#include <vector>

namespace vantrel {

class ComposerStore;

struct QuickEntryChip {
    int id = 0; // position in the row, from 0
    std::string text;
    bool isDefault = false;
    std::string spoken;
    friend bool operator==(const QuickEntryChip&, const QuickEntryChip&) = default;
};

class QuickEntryChips {
public:
    QuickEntryChips() = delete;

    // The chips of a line read as an event; `draft` is the event the line
    // would create now. `today` only decides whether dates name the year.
    static std::vector<QuickEntryChip> make(const ParsedEvent& parsed, const EventDraft& draft,
                                            const ComposerStore& store, const PlatformCalendar& calendar,
                                            DayDate today);
    // The chips of a line read as a reminder.
    static std::vector<QuickEntryChip> make(const ReminderDraft& reminder, const ParsedEvent& parsed,
                                            const ComposerStore& store, const PlatformCalendar& calendar,
                                            DayDate today);
    // "Recognised: " and the chips' spoken texts joined by ", ".
    static std::string spoken(const std::vector<QuickEntryChip>& chips);
};

} // namespace vantrel
