#pragma once

// Connects the application's event data to the menu-bar item:
//  - SnapshotNextEvents answers the item's next-event questions from the
//    snapshot model's current snapshot (nothing without full event access;
//    the items of the instant's day and of the next day that start on them);
//  - NextEventChangeRelay tells the item to ask again for every new snapshot
//    the model publishes (a snapshot equal to the one before is skipped).
// Main thread only.

#include "EventService/Service/EventSnapshotModel.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/Signal.h"
#include "Vantrel/MenuBar/NextEventSource.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace vantrel {

class SnapshotNextEvents final : public NextEventSource {
public:
    // `calendar` gives the current calendar at the time of each question.
    SnapshotNextEvents(const EventSnapshotModel& model, std::function<PlatformCalendar()> calendar);
    void nextEventItems(Instant around, Completion done) override;

private:
    const EventSnapshotModel& model_;
    std::function<PlatformCalendar()> calendar_;
};

class NextEventChangeRelay {
public:
    // `didChange` runs on the main executor, in a step after the model's
    // publication, so the model already holds the new snapshot.
    NextEventChangeRelay(EventSnapshotModel& model, Executor& main, std::function<void()> didChange);
    ~NextEventChangeRelay();
    NextEventChangeRelay(const NextEventChangeRelay&) = delete;
    NextEventChangeRelay& operator=(const NextEventChangeRelay&) = delete;

private:
    EventSnapshotModel& model_;
    Executor& main_;
    std::function<void()> didChange_;
    EventSnapshotModel::SnapshotPtr last_;
    Connection observer_;
    LifetimeGuard guard_;
};

} // namespace vantrel
