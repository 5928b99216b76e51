/*
 * Answers next-event questions straight from the snapshot model, and turns the model's
 * publications into posted calls of didChange_.
 */
#include "Vantrel/Integration/NextEventChangeRelay.h"

namespace vantrel {

SnapshotNextEvents::SnapshotNextEvents(const EventSnapshotModel& model, std::function<PlatformCalendar()> calendar)
    : model_(model), calendar_(std::move(calendar))
{}

void SnapshotNextEvents::nextEventItems(Instant around, Completion done)
{
    // `done` runs before this method returns.
    done(model_.nextEventItems(around, calendar_()));
}

NextEventChangeRelay::NextEventChangeRelay(EventSnapshotModel& model, Executor& main, std::function<void()> didChange)
    : model_(model), main_(main), didChange_(std::move(didChange)), last_(model.snapshot())
{
    observer_ = model_.observe([this](const EventSnapshotModel::SnapshotPtr& next) {
        // Two nulls are the same by the pointer test; a null against a snapshot is a change, and
        // two snapshots are compared by content.
        const bool same = next == last_ || (next && last_ && *next == *last_);
        last_ = next;
        if (same)
            return;
        main_.post(guard_.wrap([this] {
            if (didChange_)
                didChange_();
        }));
    });
}

NextEventChangeRelay::~NextEventChangeRelay() = default;

} // namespace vantrel
