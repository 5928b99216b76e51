#pragma once

#include "EventService/Records/EventServiceError.h"
#include "EventService/Records/ItemKey.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace vantrel {

class UndoOutcome;

// The undo of one change that the event service made to the calendar store:
// what it was, a short text for the user, and an operation that takes it
// back. Taking it back is itself a change, so the revert hands over a new
// action that describes the revert (the redo).
struct UndoAction {
    enum class Kind {
        addEvent,
        editEvent,
        deleteEvent,
        addReminder,
        editReminder,
        deleteReminder,
        completeReminder,
        reopenReminder,
    };

    // Called exactly once with the inverse action or the error. The event
    // service calls it on the executor its completions are delivered on (the
    // main executor in the application), else on its own executor.
    using Completion = std::function<void(UndoOutcome)>;
    // Starts the revert; may be called from any thread.
    using Revert = std::function<void(Completion)>;

    Kind kind = Kind::addEvent;
    // Past tense, e.g. Added “Lunch” to Work.
    std::string feedback;
    Revert revert;

    // verb, " “", the title ("Untitled" when empty, never trimmed), "”",
    // and " to " with the calendar title when there is a non-empty one.
    static std::string makeFeedback(std::string_view verb, std::string_view title,
                                    const std::optional<std::string>& calendarTitle = std::nullopt);

    // "addEvent" ... : the case names.
    static std::string_view rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(std::string_view raw);
    // What the undo manager shows: "Add Event", "Edit Event", "Delete Event",
    // "Add Reminder", "Edit Reminder", "Delete Reminder", "Complete Reminder",
    // "Reopen Reminder".
    static std::string_view actionName(Kind kind);

    static constexpr std::array<Kind, 8> allKinds{Kind::addEvent,         Kind::editEvent,     Kind::deleteEvent,
                                                  Kind::addReminder,      Kind::editReminder,  Kind::deleteReminder,
                                                  Kind::completeReminder, Kind::reopenReminder};
};

// The result of a revert: the inverse action, or the error that stopped it
// (a failed revert has nothing to redo).
class UndoOutcome {
public:
    UndoOutcome(UndoAction inverse) : value_(std::move(inverse)) {}
    UndoOutcome(EventServiceError error) : value_(std::move(error)) {}

    bool succeeded() const noexcept { return std::holds_alternative<UndoAction>(value_); }
    // Only when succeeded().
    const UndoAction& inverse() const { return std::get<UndoAction>(value_); }
    UndoAction& inverse() { return std::get<UndoAction>(value_); }
    // Only when !succeeded().
    const EventServiceError& error() const { return std::get<EventServiceError>(value_); }

private:
    std::variant<UndoAction, EventServiceError> value_;
};

// What creating or updating an item returns: the item as the store knows it
// after the write, and the undo of the write.
struct WriteResult {
    ItemKey key;
    UndoAction undo;
};

} // namespace vantrel
