/*
 * Undo and redo share perform(), which sets the mode while a step's handler runs; registerUndo()
 * reads that mode to pick the stack. With undo steps A and B, undo() pops B, and what B's handler
 * registers lands on the redo stack, leaving A.
 */
#include "Platform/UndoManager.h"

#include <utility>

namespace vantrel {

void UndoManager::registerUndo(Handler handler)
{
    Step step{std::move(handler), std::string()};
    switch (mode_) {
    case Mode::undoing:
        redoStack_.push_back(std::move(step));
        lastStack_ = &redoStack_;
        break;
    case Mode::redoing:
        undoStack_.push_back(std::move(step));
        lastStack_ = &undoStack_;
        break;
    case Mode::idle:
        undoStack_.push_back(std::move(step));
        redoStack_.clear();
        lastStack_ = &undoStack_;
        break;
    }
}

void UndoManager::setActionName(std::string name)
{
    if (lastStack_ && !lastStack_->empty()) {
        lastStack_->back().name = std::move(name);
    }
}

std::string UndoManager::undoActionName() const
{
    return undoStack_.empty() ? std::string() : undoStack_.back().name;
}

std::string UndoManager::redoActionName() const
{
    return redoStack_.empty() ? std::string() : redoStack_.back().name;
}

bool UndoManager::perform(std::vector<Step>& stack, Mode mode)
{
    if (stack.empty() || mode_ != Mode::idle) {
        return false;
    }
    // Moved out and popped before the call, since the handler may push to these same vectors.
    Step step = std::move(stack.back());
    stack.pop_back();
    // Until the handler registers a step, setActionName() then does nothing instead of renaming an
    // older one.
    lastStack_ = nullptr;
    mode_ = mode;
    // Puts the mode back to idle even when the handler throws.
    struct Restore {
        Mode& mode;
        ~Restore() { mode = Mode::idle; }
    } restore{mode_};
    if (step.handler) {
        step.handler();
    }
    return true;
}

bool UndoManager::undo()
{
    return perform(undoStack_, Mode::undoing);
}

bool UndoManager::redo()
{
    return perform(redoStack_, Mode::redoing);
}

void UndoManager::removeAllActions()
{
    undoStack_.clear();
    redoStack_.clear();
    lastStack_ = nullptr;
}

} // namespace vantrel
