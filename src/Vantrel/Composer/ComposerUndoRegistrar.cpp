/*
 * Turns the undo handles of an asynchronous store into steps on a synchronous undo manager.
 * Running a step registers its counterpart at once with an empty box, then starts the store's
 * work; the answer fills that box with the handle for the opposite direction. A step run before
 * its box is filled queues itself there, so quick undo and redo presses run in order.
 */
#include "Vantrel/Composer/ComposerUndoRegistrar.h"

#include "Platform/Log.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vantrel {

namespace {

// The handle of the next step, filled in when the store answers.
struct HandleBox {
    std::optional<ComposerUndoHandle> handle;
    bool failed = false;
    std::vector<std::function<void(const ComposerUndoHandle&)>> waiting;

    void fill(ComposerUndoHandle h)
    {
        handle = std::move(h);
        // The list is emptied before the waiters run, so one that reaches this box again cannot
        // disturb the loop.
        auto waiters = std::move(waiting);
        waiting.clear();
        for (auto& w : waiters)
            w(*handle);
    }
    void fail()
    {
        failed = true;
        waiting.clear();
    }
};

// Shared unchanged by each later undo and redo of one change. The manager is not owned and must
// outlive the registered steps and the store operations under way.
struct Entry {
    std::string actionName;
    UndoManager* manager;
    ComposerUndoRegistrar::Report report;
};

void registerStep(std::shared_ptr<HandleBox> box, std::shared_ptr<const Entry> entry);

void perform(const ComposerUndoHandle& handle, std::shared_ptr<HandleBox> next, std::shared_ptr<const Entry> entry,
             bool wasUndo)
{
    // Copied because the completion runs later and may need this same handle to offer the undo
    // again.
    ComposerUndoHandle original = handle;
    handle.perform([next, entry, wasUndo, original](ComposerResult<ComposerUndoHandle> result) {
        const std::string& name = entry->actionName;
        if (result.succeeded()) {
            Log::debug([&] { return "undo/redo performed: " + name; });
            next->fill(std::move(result.value()));
            if (entry->report)
                entry->report(std::nullopt);
            return;
        }
        const ComposerStoreError error = result.error();
        Log::debug([&] { return "undo/redo failed: " + error.description(); });
        next->fail();
        // Applies to a failed undo only. Registering while the manager is itself undoing or
        // redoing would file the step as part of that operation, so it is skipped then.
        if (wasUndo && !entry->manager->isUndoing() && !entry->manager->isRedoing()) {
            // The change is still there: offer its undo again.
            auto again = std::make_shared<HandleBox>();
            again->handle = original;
            registerStep(again, entry);
        }
        if (entry->report)
            entry->report(error);
    });
}

void registerStep(std::shared_ptr<HandleBox> box, std::shared_ptr<const Entry> entry)
{
    UndoManager& manager = *entry->manager;
    manager.registerUndo([box, entry] {
        UndoManager& m = *entry->manager;
        if (box->failed) {
            Log::debug([] { return std::string("undo: nothing to perform yet"); });
            return;
        }
        const bool wasUndo = m.isUndoing();
        auto next = std::make_shared<HandleBox>();
        // Must happen inside the manager's callback, while it still knows whether it is undoing or
        // redoing; the store answers only after that callback has returned. For the same reason
        // wasUndo is read here and carried along.
        registerStep(next, entry);
        if (box->handle) {
            perform(*box->handle, next, entry, wasUndo);
        } else {
            Log::debug([] { return std::string("undo: waiting for the previous step"); });
            // Undo followed at once by redo lands here: the redo waits until the undo's answer
            // supplies its handle.
            box->waiting.push_back(
                [next, entry, wasUndo](const ComposerUndoHandle& h) { perform(h, next, entry, wasUndo); });
        }
    });
    manager.setActionName(entry->actionName);
}

} // namespace

void ComposerUndoRegistrar::registerChange(ComposerUndoHandle handle, const ComposerFeedback& feedback,
                                           UndoManager& manager, Report report)
{
    registerChange(std::move(handle), std::string(feedback.actionName()), manager, std::move(report));
}

void ComposerUndoRegistrar::registerChange(ComposerUndoHandle handle, std::string actionName, UndoManager& manager,
                                           Report report)
{
    auto box = std::make_shared<HandleBox>();
    box->handle = std::move(handle);
    registerStep(std::move(box),
                 std::make_shared<const Entry>(Entry{std::move(actionName), &manager, std::move(report)}));
}

} // namespace vantrel
