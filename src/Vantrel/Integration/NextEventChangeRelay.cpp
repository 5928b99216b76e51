#include "Vantrel/Integration/NextEventChangeRelay.h"

namespace vantrel {

SnapshotNextEvents::SnapshotNextEvents(const EventSnapshotModel& model, std::function<PlatformCalendar()> calendar)
    : model_(model), calendar_(std::move(calendar))
{}

void SnapshotNextEvents::nextEventItems(Instant around, Completion done)
{
    done(model_.nextEventItems(around, calendar_()));
}

NextEventChangeRelay::NextEventChangeRelay(EventSnapshotModel& model, Executor& main, std::function<void()> didChange)
    : model_(model), main_(main), didChange_(std::move(didChange)), last_(model.snapshot()),
      alive_(std::make_shared<NextEventChangeRelay*>(this))
{
    std::weak_ptr<NextEventChangeRelay*> weak = alive_;
    observer_ = model_.observe([weak](const EventSnapshotModel::SnapshotPtr& next) {
        auto alive = weak.lock();
        if (!alive)
            return;
        auto& self = **alive;
        const bool same = next == self.last_ || (next && self.last_ && *next == *self.last_);
        self.last_ = next;
        if (same)
            return;
        self.main_.post([weak] {
            if (auto still = weak.lock(); still && (*still)->didChange_)
                (*still)->didChange_();
        });
    });
}

NextEventChangeRelay::~NextEventChangeRelay()
{
    alive_.reset();
}

} // namespace vantrel
