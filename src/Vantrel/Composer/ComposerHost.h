#pragma once

// What the composer window asks of the application that opens it: the undo
// stack its changes go on, the moments a window opens and closes, how each
// composer ended (saved, deleted), why one could not open, the extra time
// zones its zone menu offers, and the two ways out of a calendar service that
// cannot be used (try again, open the settings that grant access). The application answers in the running
// program; tests record. The host outlives the window controller.
//
// Main thread only. Arguments are copies.

#include "CalendarCore/Time/DayDate.h"
#include "Platform/UndoManager.h"
#include "Vantrel/Composer/ComposerFeedback.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class ComposerHost {
public:
    virtual ~ComposerHost() = default;

    // Where the composer's saves and deletes register their undo; null: not undoable.
    virtual UndoManager* undoManager() = 0;
    // Just before a window shows.
    virtual void willOpen() = 0;
    // After a window closed, however it ended; nothing by default.
    virtual void didClose() {}
    // A saved item: its id, the day to show it on (none for an undated
    // reminder), and the confirmation to give.
    virtual void didSave(std::string id, std::optional<DayDate> day, ComposerFeedback feedback) = 0;
    virtual void didDelete(ComposerFeedback feedback) = 0;
    // An item could not be opened for editing.
    virtual void didFail(std::string message) = 0;
    // The zones the zone menu offers beside the draft's, read at each opening.
    virtual std::vector<std::string> extraTimeZoneIdentifiers() const = 0;
    // The form's "Try Again": reads the calendar access again, which connects
    // to the calendar service afresh.
    virtual void tryServiceAgain() = 0;
    // Opens the desktop's settings where calendar and task-list access is given.
    virtual void openAccessSettings() = 0;
    // A request the composer refused (a save of an invalid form, a second
    // composer over a changed one, nothing to undo): the system beep.
    virtual void beep() = 0;

protected:
    ComposerHost() = default;
    ComposerHost(const ComposerHost&) = default;
    ComposerHost& operator=(const ComposerHost&) = default;
};

} // namespace vantrel
