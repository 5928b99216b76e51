#pragma once

// The composer's keys: every key the composer window answers is a row of one
// key table (keyTable()), by command. The window looks a pressed key up in
// it, and whatever shows a command's key (a button's description) takes the
// text from it (shownKey()), so that a key and its text cannot part.
//
// A key matches on its key and its exact modifiers (the keypad's modifier
// ignored); a row marked `outsideTextArea` does not match while a multi-line
// text field has the focus (Return there starts a new line). Main thread only.

#include <QKeyCombination>
#include <QString>

#include <optional>
#include <span>

namespace vantrel {

struct ComposerKeys {
    enum class Command {
        save,
        cancel,
        deleteEvent,
        undo,
        redo,
        // Event to task and back, where the kind can change.
        toggleKind,
    };

    struct Binding {
        Command command;
        QKeyCombination key;
        bool outsideTextArea = false;
    };

    // Every key, by command; the first row of a command is the one shown.
    static std::span<const Binding> keyTable();
    // The command of a key pressed; none for a key the composer leaves alone.
    static std::optional<Command> commandFor(QKeyCombination pressed, bool inTextArea);
    // A command's key as the composer shows it ("Ctrl+Z").
    static QString shownKey(Command command);
};

} // namespace vantrel
