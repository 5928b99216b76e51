#pragma once

// Puts the panel's view tree into the controller's window and connects the
// two: the grid's and the agenda's callbacks go to the controller, and this
// object answers the controller's questions to its views
// (PanelController::Views) with the detail popover, the go-to-date popover
// and the day tooltip, which it owns, the month grid's input
// (MonthGridDelegate) and the detail popover's actions (DetailActions). An
// open detail popover follows the panel view's look.
// Main thread only.

#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Vantrel/Panel/PanelController.h"
#include "Vantrel/Panel/Views/EventDetailPopover.h"
#include "Vantrel/Panel/Views/MonthGridView.h"

#include <functional>
#include <memory>

namespace vantrel {

class DayTooltipController;
class GoToDatePopover;
class PanelView;

class PanelViewWiring final : private PanelController::Views, private MonthGridDelegate, private DetailActions {
public:
    PanelViewWiring(PanelController& controller, Executor& main, std::function<double()> clockSeconds);
    ~PanelViewWiring() override;
    PanelViewWiring(const PanelViewWiring&) = delete;
    PanelViewWiring& operator=(const PanelViewWiring&) = delete;

    PanelView* view() const { return view_; }
    EventDetailPopover& detail() const { return *detail_; }
    GoToDatePopover& goToDate() const { return *goToDate_; }
    DayTooltipController& tooltip() const { return *tooltip_; }

private:
    // What the controller asks of its views.
    bool isDetailShown() const override;
    bool isGoToDateShown() const override;
    bool detailHandleKey(QKeyEvent& event) override;
    bool goToDateHandleKey(QKeyEvent& event) override;
    void closeDetail() override;
    void closeGoToDate() override;
    void hideTooltip() override;
    void showDetail(AgendaRow row, PanelEventDetail detail, bool confirmDelete) override;
    void showGoToDate(DayDate initial) override;
    std::optional<QRect> hoverDay(DayDate day) override;
    bool openMoreActions() override;
    bool moreActionsHasFocus() const override;
    std::optional<QRect> agendaRowRect(const std::string& rowID) const override;

    // What the month grid asks for.
    void selectDay(DayDate day) override;
    void doubleClickDay(DayDate day) override;
    std::unique_ptr<QMenu> dayMenu(DayDate day) override;
    void changeRowCount(std::int64_t rows) override;
    void swipeMonth(int months) override;
    void hoverCell(std::optional<DayCell> cell, QRect rect) override;
    void pressGrid() override;

    // What the detail popover asks for.
    void join(DayItem item) override;
    void copyLink(DayItem item) override;
    void copyText(DayItem item) override;
    void edit(DayItem item) override;
    void remove(DayItem item, std::optional<PanelActions::DeleteSpan> span) override;
    void respond(DayItem item, DayItem::ParticipationStatus status) override;
    void setCompleted(DayItem item, bool completed) override;
    bool isRecurring(DayItem item) const override;
    void openURL(const QUrl& url) override;
    void onClose() override;
    bool onUnhandledKey(QKeyEvent& event) override;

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
