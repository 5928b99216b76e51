#pragma once

// Flashes the agenda row of a just-saved item as soon as the panel model
// shows it: the row usually appears only after the new snapshot has been
// published and the agenda rebuilt. Waits at most 3 s; one row at a time.
// Main thread only.

#include "CalendarCore/Time/Instant.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/Signal.h"
#include "Vantrel/Panel/Model/PanelModel.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class PanelRowFlasher {
public:
    static constexpr std::chrono::milliseconds waitLimit{3000};

    PanelRowFlasher(PanelModel& model, Executor& main, std::function<Instant()> clock);
    ~PanelRowFlasher();
    PanelRowFlasher(const PanelRowFlasher&) = delete;
    PanelRowFlasher& operator=(const PanelRowFlasher&) = delete;

    // Waits for the row (replacing any row waited for) and flashes it once.
    void flash(const std::string& rowID);

    const std::optional<std::string>& pendingRowID() const { return pendingID_; }

private:
    void flashIfPresent();

    PanelModel& model_;
    Executor& main_;
    std::function<Instant()> clock_;
    std::optional<std::string> pendingID_;
    Instant until_{};
    Connection observerID_;
    LifetimeGuard guard_;
};

} // namespace vantrel
