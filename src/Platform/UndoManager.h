#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vantrel {

// The application's undo manager: two stacks of named steps.
//
// A step registered while the manager undoes goes to the redo stack; one
// registered while it redoes goes to the undo stack (the redo stack stays);
// any other registration goes to the undo stack and clears the redo stack.
// setActionName() names the step registered last. Performing a step pops it
// and runs its handler, which normally registers the opposite step.
//
// Not thread-safe: use it from one thread (the main queue).
class UndoManager {
public:
    using Handler = std::function<void()>;

    UndoManager() = default;
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    void registerUndo(Handler handler);
    void setActionName(std::string name);

    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    // The name of the step undo()/redo() would perform ("" when none).
    std::string undoActionName() const;
    std::string redoActionName() const;
    std::size_t undoCount() const { return undoStack_.size(); }
    std::size_t redoCount() const { return redoStack_.size(); }

    // Performs the top step; false when there is none or a step is running.
    bool undo();
    bool redo();
    bool isUndoing() const { return mode_ == Mode::undoing; }
    bool isRedoing() const { return mode_ == Mode::redoing; }

    void removeAllActions();

private:
    struct Step {
        Handler handler;
        std::string name;
    };
    enum class Mode { idle, undoing, redoing };
    bool perform(std::vector<Step>& stack, Mode mode);

    std::vector<Step> undoStack_;
    std::vector<Step> redoStack_;
    std::vector<Step>* lastStack_ = nullptr;
    Mode mode_ = Mode::idle;
};

} // namespace vantrel
