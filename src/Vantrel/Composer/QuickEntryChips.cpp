/*
 * Turns a parsed line and the draft it would create into an ordered row of chips, and that row
 * into one spoken sentence. Most chip texts come from the draft and the store, while the parse
 * result mainly decides which chips count as defaults. Both make() overloads append through add()
 * in row order, which is what gives the chips their ids.
 */
#include "Vantrel/Composer/QuickEntryChips.h"

#include "CalendarCore/Time/DateRangeFormatting.h"
#include "Vantrel/Composer/ComposerStore.h"

namespace vantrel {

namespace {

DateRangeFormatting formattingFor(const PlatformCalendar& calendar)
{
    return DateRangeFormatting(calendar.localeId(), calendar.timeZone(), calendar);
}

std::string longDay(DayDate day, const DateRangeFormatting& formatting)
{
    // Noon lies well inside the day, so a clock change around midnight cannot push the instant
    // into a neighbouring day.
    return formatting.format(day.noon(formatting.calendar()), "EEEEdMMMM");
}

void add(std::vector<QuickEntryChip>& chips, std::string text, bool isDefault, std::string spoken)
{
    // The id is the size before the push, so chips have to be appended in the order they are
    // shown.
    chips.push_back(QuickEntryChip{static_cast<int>(chips.size()), std::move(text), isDefault, std::move(spoken)});
}

} // namespace

std::vector<QuickEntryChip> QuickEntryChips::make(const ParsedEvent& parsed, const EventDraft& draft,
                                                  const ComposerStore& store, const PlatformCalendar& calendar,
                                                  DayDate today)
{
    const DateRangeFormatting formatting = formattingFor(calendar);
    const DayDate startDay = DayDate::containing(draft.start, calendar);
    const DayDate lastDay = draft.lastDay(calendar);
    // A typed time counts for the day as well: with a time alone, the day chip is not marked as a
    // default.
    const bool typed = parsed.hasExplicitDate || parsed.hasExplicitTime;
    std::vector<QuickEntryChip> chips;

    // A timed draft that runs past midnight names its first day here; its last day follows the end
    // time below.
    if (draft.isAllDay && startDay < lastDay)
        add(chips, formatting.dateRangeString(startDay, lastDay, today), !typed,
            longDay(startDay, formatting) + " to " + longDay(lastDay, formatting));
    else
        add(chips, formatting.shortDateString(startDay, today), !typed, longDay(startDay, formatting));

    if (draft.isAllDay) {
        add(chips, "All day", !(parsed.isAllDay || parsed.hasExplicitDate), "All day");
    } else {
        std::string text = formatting.timeString(draft.start, true) + " to " + formatting.timeString(draft.end, true);
        // Without the day, "23:00 to 01:00" would not say that the end falls on a later day.
        if (startDay < lastDay)
            text += " " + formatting.shortDateString(lastDay, today);
        add(chips, text, !parsed.hasExplicitTime, text);
    }

    // A draft whose calendar the store does not find falls back to the default calendar; with
    // neither, the row has no calendar chip.
    auto target = store.calendar(draft.calendarIdentifier);
    if (!target)
        target = store.defaultCalendar();
    if (target) {
        if (!parsed.calendarHint)
            add(chips, target->title, true, target->title);
        else if (store.calendarMatchingHint(parsed.calendarHint))
            add(chips, target->title, false, target->title);
        else
            add(chips, target->title, true, target->title + ", no calendar called " + *parsed.calendarHint);
    }

    if (parsed.location)
        add(chips, *parsed.location, false, "at " + *parsed.location);

    if (draft.alertOffset) {
        std::string label = EventDraft::alertLabel(draft.alertOffset, draft.isAllDay);
        add(chips, label, !parsed.alertOffset.has_value(), "alert " + label);
    }
    return chips;
}

std::vector<QuickEntryChip> QuickEntryChips::make(const ReminderDraft& reminder, const ParsedEvent& parsed,
                                                  const ComposerStore& store, const PlatformCalendar& calendar,
                                                  DayDate today)
{
    const DateRangeFormatting formatting = formattingFor(calendar);
    std::vector<QuickEntryChip> chips;

    std::optional<ComposerCalendar> list;
    // The list stays empty without access, and also when neither lookup finds one; both cases lead
    // to the access chip.
    if (store.canCreateReminders()) {
        list = store.reminderList(reminder.listIdentifier);
        if (!list)
            list = store.defaultReminderList();
    }
    if (list)
        add(chips, "Reminder \u00B7 " + list->title, !parsed.calendarHint.has_value(), "reminder in " + list->title);
    else
        add(chips, "Reminder \u00B7 access needed", false, "reminder, reminders access is needed");

    if (reminder.dueDay) {
        const bool typed = parsed.hasExplicitDate || parsed.hasExplicitTime;
        add(chips, formatting.shortDateString(*reminder.dueDay, today), !typed, longDay(*reminder.dueDay, formatting));
        // A time needs its day to become an instant, hence the nesting.
        if (reminder.dueTime) {
            std::string text = formatting.timeString(reminder.dueTime->date(*reminder.dueDay, calendar), true);
            add(chips, text, false, text);
        }
    }
    return chips;
}

std::string QuickEntryChips::spoken(const std::vector<QuickEntryChip>& chips)
{
    std::string result = "Recognised: ";
    for (std::size_t i = 0; i < chips.size(); ++i) {
        if (i > 0)
            result += ", ";
        result += chips[i].spoken;
    }
    return result;
}

} // namespace vantrel
