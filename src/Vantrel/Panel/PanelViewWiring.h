#pragma once

// Puts the panel's view tree into the controller's window and connects the
// two: the grid's and the agenda's callbacks go to the controller, and the
// controller's view hooks reach the detail popover, the go-to-date popover
// and the day tooltip, which this object owns. Main thread only.

#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Vantrel/Panel/PanelController.h"

#include <functional>
#include <memory>

namespace vantrel {

class DayTooltipController;
class EventDetailPopover;
class GoToDatePopover;
class PanelView;

class PanelViewWiring {
public:
    PanelViewWiring(PanelController& controller, Executor& main, std::function<double()> clockSeconds);
    ~PanelViewWiring();
    PanelViewWiring(const PanelViewWiring&) = delete;
    PanelViewWiring& operator=(const PanelViewWiring&) = delete;

    PanelView* view() const { return view_; }
    EventDetailPopover& detail() const { return *detail_; }
    GoToDatePopover& goToDate() const { return *goToDate_; }
    DayTooltipController& tooltip() const { return *tooltip_; }

private:
    void showDetail(AgendaRow row, PanelEventDetail detail, bool confirmDelete, bool retrying);

    PanelController& controller_;
    Executor& main_;
    std::unique_ptr<DayTooltipController> tooltip_;
    std::unique_ptr<EventDetailPopover> detail_;
    std::unique_ptr<GoToDatePopover> goToDate_;
    PanelView* view_ = nullptr;
    LifetimeGuard guard_;
};

} // namespace vantrel
