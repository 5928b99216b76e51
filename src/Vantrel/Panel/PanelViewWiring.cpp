#include "Vantrel/Panel/PanelViewWiring.h"

#include "Platform/Log.h"
#include "Vantrel/Panel/PanelHelpers.h"
#include "Vantrel/Panel/Views/AgendaView.h"
#include "Vantrel/Panel/Views/DayTooltip.h"
#include "Vantrel/Panel/Views/EventDetailPopover.h"
#include "Vantrel/Panel/Views/GoToDatePopover.h"
#include "Vantrel/Panel/Views/NotesRenderer.h"
#include "Vantrel/Panel/Views/PanelView.h"

#include <QCursor>
#include <QDesktopServices>
#include <QUrl>

namespace vantrel {

PanelViewWiring::PanelViewWiring(PanelController& controller, Executor& main, std::function<double()> clockSeconds)
    : controller_(controller), main_(main), tooltip_(std::make_unique<DayTooltipController>(main, clockSeconds)),
      detail_(std::make_unique<EventDetailPopover>()), goToDate_(std::make_unique<GoToDatePopover>())
{
    PanelModel& model = controller.model();
    PanelController* c = &controller;
    PanelModel* m = &model;

    tooltip_->content = [m](DayDate day) { return m->tooltip(day); };
    tooltip_->metrics = [m] { return m->metrics(); };
    tooltip_->formatting = [m] { return m->formatting(); };

    PanelViewHooks hooks;
    DayTooltipController* tip = tooltip_.get();
    hooks.gridCallbacks.onSelect = [c, tip](DayDate day) {
        c->selectFromGrid(day);
        tip->suppressedDay = day;
        tip->hide();
    };
    hooks.gridCallbacks.onDoubleClick = [c, m](DayDate day) {
        m->select(day);
        c->actions().newEvent(day);
    };
    hooks.gridCallbacks.menu = [c](DayDate day) {
        if (auto menu = c->dayMenu(day))
            c->execMenu(*menu, QCursor::pos());
        return std::unique_ptr<QMenu>();
    };
    hooks.gridCallbacks.onRowCountChange = [m](std::int64_t rows) { m->setRowCount(rows); };
    hooks.gridCallbacks.onMonthSwipe = [m](int months) { m->showMonth(m->displayedMonth().addingMonths(months)); };
    hooks.gridCallbacks.onHover = [tip](std::optional<DayCell> cell, QRect rect) {
        tip->hover(cell ? std::optional<DayDate>(cell->date) : std::nullopt, rect);
    };
    hooks.gridCallbacks.onClick = [tip] { tip->hide(); };
    hooks.goToDate = [c] { c->showGoToDate(); };
    hooks.openInCalendar = [c, m] { c->openInCalendar(m->selectedDate()); };
    hooks.openInCalendarTitle = PanelController::openInCalendarTitle;

    AgendaInteraction interaction;
    interaction.openDetail = [c](AgendaRow row) { c->openDetail(std::move(row)); };
    interaction.contextMenu = [c](AgendaRow row) {
        if (auto menu = c->rowMenu(std::move(row)))
            c->execMenu(*menu, QCursor::pos());
        return std::unique_ptr<QMenu>();
    };
    interaction.join = [c](DayItem item) { c->join(std::move(item)); };
    interaction.edit = [c](DayItem item) { c->edit(std::move(item)); };

    controller.setRootView([this, hooks, interaction, &main, clockSeconds](PanelController& owner, QWidget* parent) {
        view_ = new PanelView(owner.model(), owner.actions(), hooks, interaction, parent);
        if (MonthGridView* grid = view_->gridView())
            grid->setAnimationDriver(main, clockSeconds);
        return view_;
    });

    EventDetailPopover* detail = detail_.get();
    GoToDatePopover* goToDate = goToDate_.get();
    auto& viewHooks = controller.hooks();
    viewHooks.isDetailShown = [detail] { return detail->isOpen(); };
    viewHooks.isGoToDateShown = [goToDate] { return goToDate->isOpen(); };
    viewHooks.detailHandleKey = [detail](QKeyEvent& event) { return detail->handle(event); };
    viewHooks.goToDateHandleKey = [goToDate](QKeyEvent& event) { return goToDate->handle(event); };
    viewHooks.closeDetail = [detail] { detail->close(); };
    viewHooks.closeGoToDate = [goToDate] { goToDate->hide(); };
    viewHooks.hideTooltip = [tip] { tip->hide(); };
    viewHooks.hoverDay = [this, tip](DayDate day) -> std::optional<QRect> {
        MonthGridView* grid = view_ ? view_->gridView() : nullptr;
        if (!grid)
            return std::nullopt;
        const auto cell = grid->content().layout.cell(day);
        if (!cell)
            return std::nullopt;
        const QRect local = grid->geometry().cellRect(cell->row, cell->column).toAlignedRect();
        const QRect global(grid->mapToGlobal(local.topLeft()), local.size());
        tip->hover(day, global);
        return global;
    };
    viewHooks.showDetail = [this](AgendaRow row, PanelEventDetail value, bool confirmDelete) {
        showDetail(std::move(row), std::move(value), confirmDelete, false);
    };
    viewHooks.showGoToDate = [this, m](DayDate initial) {
        if (!view_)
            return;
        goToDate_->show(view_->monthTitleRect(), initial, m->formatting(), [m](DayDate day) {
            m->select(day);
            m->setFocus(PanelKeyMap::Focus::grid);
        });
    };
    detail_->onClose = [c] { c->takeKey(); };
    // The popover window has the keyboard while it is open: what it and its
    // controls decline is the panel's (Down moves through the agenda, ...).
    detail_->onUnhandledKey = [c](QKeyEvent& event) { return c->handleKey(event); };
    goToDate_->onClose = [c] { c->takeKey(); };
    QObject::connect(&controller, &PanelController::didShow, &controller, [this] {
        if (view_)
            view_->scrollAgendaToTop();
    });
    NotesRenderer::warmUp(main);
}

PanelViewWiring::~PanelViewWiring()
{
    auto& hooks = controller_.hooks();
    hooks = PanelController::ViewHooks{};
}

void PanelViewWiring::showDetail(AgendaRow row, PanelEventDetail value, bool confirmDelete, bool retrying)
{
    const DayItem* found = row.item();
    if (!found || !view_)
        return;
    const auto anchor = view_->agendaView() ? view_->agendaView()->anchor(row.id()) : std::nullopt;
    if (!anchor) {
        if (retrying) {
            Log::debug([&] { return "detail: no anchor for " + row.id(); });
            return;
        }
        // The agenda scrolls the newly focused row into view first.
        main_.postAfter(detailRetrySeconds, guard_.wrap([this, row, value, confirmDelete] {
            showDetail(row, value, confirmDelete, true);
        }));
        return;
    }
    const DayItem item = *found;
    PanelController* c = &controller_;
    PanelModel* m = &controller_.model();
    EventDetailPopover* popover = detail_.get();
    DetailContext context{
        m->formatting(), m->today(), m->metrics(), view_->panelPalette(), m->calendar(item.calendarIdentifier),
        "Calendar"};
    DetailActions actions;
    actions.join = [c, item] { c->join(item); };
    actions.copyLink = [item] {
        if (item.meetingLink)
            copyToClipboard(item.meetingLink->url);
    };
    actions.copyText = [c, item] { c->copyText(item); };
    actions.edit = [c, item] { c->edit(item); };
    actions.remove = [c, popover, item](std::optional<PanelActions::DeleteSpan> span) {
        popover->close();
        c->actions().deleteItem(item, span);
    };
    actions.respond = [c, item](DayItem::ParticipationStatus status) { c->actions().respond(item, status); };
    actions.setCompleted = [m, popover, item](bool completed) {
        m->setCompleted(item, completed);
        popover->close();
    };
    actions.openURL = [](const QUrl& url) {
        const QString scheme = url.scheme().toLower();
        if (scheme == "http" || scheme == "https" || scheme == "mailto")
            QDesktopServices::openUrl(url);
    };
    actions.isRecurring = c->actions().isRecurring(item);
    detail_->show(value, *anchor, std::move(context), std::move(actions));
    if (confirmDelete && detail_->isOpen())
        detail_->setConfirmingDelete(true);
}

} // namespace vantrel
