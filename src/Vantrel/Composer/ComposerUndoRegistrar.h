#pragma once

// Turns the undo handle of a composer write into an entry of the
// application's undo manager, so that Undo and Redo revert and re-apply the
// change without limit.
//
// Each time the manager performs the entry, the opposite entry is registered
// at once (named by the feedback's kind) and the handle's perform starts; the
// manager never waits for the store. The opposite entry's handle becomes
// known when the store answers; performing it earlier waits for that answer
// instead of being lost. When an undo fails, the change is still in the
// calendar, so the undo entry is registered again (and the now meaningless
// redo dropped) after `report` has been told; a failed redo ends its chain.
//
// Main executor only. The undo manager must outlive every entry made here.

#include "Platform/UndoManager.h"
#include "Vantrel/Composer/ComposerFeedback.h"
#include "Vantrel/Composer/ComposerStore.h"

#include <functional>
#include <optional>
#include <string>

namespace vantrel {

class ComposerUndoRegistrar {
public:
    ComposerUndoRegistrar() = delete;

    // Called after each undo or redo of the entry: nothing on success, the
    // error on failure.
    using Report = std::function<void(const std::optional<ComposerStoreError>& error)>;

    // The entry is named after the feedback's kind ("Delete Event", ...),
    // or by `actionName`.
    static void registerChange(ComposerUndoHandle handle, const ComposerFeedback& feedback, UndoManager& manager,
                               Report report);
    static void registerChange(ComposerUndoHandle handle, std::string actionName, UndoManager& manager, Report report);
};

} // namespace vantrel
