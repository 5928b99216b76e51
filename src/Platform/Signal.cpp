#include "Platform/Signal.h"

namespace vantrel {

void Connection::reset()
{
    if (!state_) {
        return;
    }
    auto state = std::move(state_);
    if (auto registry = registry_.lock()) {
        registry->remove(state.get());
    }
    registry_.reset();
    // Waits for a call running on another thread; re-entrant on this one.
    std::lock_guard calling(state->calling);
    state->active = false;
}

} // namespace vantrel
