/*
 * Turns a kind of change into the fixed words that go with it, and builds the sentence that tells
 * the user what was done. Both switches return views of string literals, so the results stay valid
 * for the whole run. Reading a raw name back goes through the same switch that writes it, so the
 * two directions cannot drift apart.
 */
#include "EventService/Records/UndoAction.h"

#include "CalendarCore/Support/UntrustedText.h"

namespace vantrel {

std::string UndoAction::makeFeedback(std::string_view verb, std::string_view title,
                                     const std::optional<std::string>& calendarTitle)
{
    std::string text(verb);
    text += " \u201C";
    text += title.empty() ? std::string("Untitled") : isolatedText(title);
    text += "\u201D";
    // A missing and an empty calendar title are treated alike: the text then ends at the closing
    // quote, with no dangling "to".
    if (calendarTitle && !calendarTitle->empty()) {
        text += " to ";
        text += isolatedText(*calendarTitle);
    }
    return text;
}

std::string_view UndoAction::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::addEvent:
        return "addEvent";
    case Kind::editEvent:
        return "editEvent";
    case Kind::deleteEvent:
        return "deleteEvent";
    case Kind::addReminder:
        return "addReminder";
    case Kind::editReminder:
        return "editReminder";
    case Kind::deleteReminder:
        return "deleteReminder";
    case Kind::completeReminder:
        return "completeReminder";
    case Kind::reopenReminder:
        return "reopenReminder";
    }
    return {};
}

std::optional<UndoAction::Kind> UndoAction::kindFromRawValue(std::string_view raw)
{
    // The match is exact and case-sensitive. A kind left out of allKinds would never be found
    // here, even with a case in rawValue().
    for (Kind kind : allKinds)
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

std::string_view UndoAction::actionName(Kind kind)
{
    switch (kind) {
    case Kind::addEvent:
        return "Add Event";
    case Kind::editEvent:
        return "Edit Event";
    case Kind::deleteEvent:
        return "Delete Event";
    case Kind::addReminder:
        return "Add Reminder";
    case Kind::editReminder:
        return "Edit Reminder";
    case Kind::deleteReminder:
        return "Delete Reminder";
    case Kind::completeReminder:
        return "Complete Reminder";
    case Kind::reopenReminder:
        return "Reopen Reminder";
    }
    return {};
}

} // namespace vantrel
