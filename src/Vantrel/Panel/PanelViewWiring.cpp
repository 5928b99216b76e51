/*
 * Connects the panel's controller with its widgets: the panel view, the day tooltip, the event
 * detail and the go-to-date popover. Requests from the grid, the detail and the key commands
 * arrive here and go on to the model, the actions or the controller, while requests to show
 * something go to the widget concerned. The view doesn't exist until the controller runs the
 * factory set in the constructor, so the methods that need view_ check it and otherwise do nothing
 * or return an empty answer. The controller must outlive this object, whose destructor still calls
 * it.
 */
#include "Vantrel/Panel/PanelViewWiring.h"

#include "Platform/Log.h"
#include "Vantrel/Panel/PanelHelpers.h"
#include "Vantrel/Panel/PanelKeyCommands.h"
#include "Vantrel/Panel/Views/AgendaView.h"
#include "Vantrel/Panel/Views/DayTooltip.h"
#include "Vantrel/Panel/Views/EventDetailPopover.h"
#include "Vantrel/Panel/Views/GoToDatePopover.h"
#include "Vantrel/Panel/Views/NotesRenderer.h"
#include "Vantrel/Panel/Views/PanelChrome.h"
#include "Vantrel/Panel/Views/PanelView.h"

#include <QCursor>
#include <QDesktopServices>
#include <QToolButton>
#include <QUrl>

namespace vantrel {

// Builds the tooltip and popovers at once but only registers how to build the view. The tooltip
// gets callbacks instead of values, so it reads the model's current metrics, formatting and
// content each time it asks.
PanelViewWiring::PanelViewWiring(PanelController& controller, Executor& main, std::function<double()> clockSeconds)
    : controller_(controller), main_(main), tooltip_(std::make_unique<DayTooltipController>(main, clockSeconds)),
      detail_(std::make_unique<EventDetailPopover>(static_cast<DetailActions&>(*this))),
      goToDate_(std::make_unique<GoToDatePopover>())
{
    PanelModel& model = controller.model();
    PanelController* c = &controller;
    PanelModel* m = &model;

    tooltip_->content = [m](DayDate day) { return m->tooltip(day); };
    tooltip_->metrics = [m] { return m->metrics(); };
    tooltip_->formatting = [m] { return m->formatting(); };
    // The card takes the panel's look (light or dark, and its accent).
    tooltip_->palette = [this] { return view_ != nullptr ? view_->panelPalette() : PanelPalette::light(); };

    // Runs when the controller wants its root view. The view is a child of the parent passed in,
    // and view_ keeps a pointer to it for the other methods here.
    controller.setRootView([this, &main, clockSeconds](PanelController& owner, QWidget* parent) {
        view_ = new PanelView(owner.model(),
                              PanelView::Reach{.commands = owner.commands(),
                                               .panelCommands = &owner.keys(),
                                               .grid = this,
                                               .agenda = &owner,
                                               .quickEntry = owner.quickEntry()},
                              parent);
        if (MonthGridView* grid = view_->gridView())
            grid->setAnimationDriver(main, clockSeconds);
        // The window draws the panel's background edge to edge, so that
        // nothing else shows while it moves to a new height; an open detail
        // takes the panel's new look with it.
        view_->setDrawsBackground(false);
        // Captures the view and the panel themselves, not this object, since the palette
        // connection below keeps a copy.
        const auto paintWindow = [panel = &owner.panel(), view = view_] {
            panel->setBackground(view->panelPalette().windowBackground, view->panelPalette().primary(0.12));
        };
        // The signal below reports only later changes, so the first colours have to be set by
        // hand.
        paintWindow();
        // The popover is the connection's context, so the connection ends when either the view or
        // the popover is destroyed.
        QObject::connect(view_, &PanelView::panelPaletteChanged, detail_.get(),
                         [popover = detail_.get(), view = view_, paintWindow] {
                             popover->setPanelPalette(view->panelPalette());
                             paintWindow();
                         });
        return view_;
    });

    controller.setViews(this);
    // Gives the keyboard back to the panel once the popover closes, as onClose() does for the
    // detail.
    goToDate_->onClose = [c] { c->takeKey(); };
    QObject::connect(&controller, &PanelController::didShow, &controller, [this] {
        if (view_)
            view_->scrollAgendaToTop();
    });
    NotesRenderer::warmUp(main);
}

PanelViewWiring::~PanelViewWiring()
{
    // Clears the controller's pointer before the popovers and the tooltip are destroyed, so it
    // can't call into a half-destroyed object.
    controller_.setViews(nullptr);
}

bool PanelViewWiring::isDetailShown() const
{
    return detail_->isOpen();
}

bool PanelViewWiring::isGoToDateShown() const
{
    return goToDate_->isOpen();
}

bool PanelViewWiring::detailHandleKey(QKeyEvent& event)
{
    return detail_->handle(event);
}

bool PanelViewWiring::goToDateHandleKey(QKeyEvent& event)
{
    return goToDate_->handle(event);
}

void PanelViewWiring::closeDetail()
{
    detail_->close();
}

void PanelViewWiring::closeGoToDate()
{
    goToDate_->hide();
}

void PanelViewWiring::hideTooltip()
{
    tooltip_->hide();
}

// Shows the tooltip for a day as if the pointer were over its cell, and returns the cell's screen
// rectangle. Empty, with the tooltip left alone, when there is no grid or the grid's layout
// doesn't contain the day.
std::optional<QRect> PanelViewWiring::hoverDay(DayDate day)
{
    MonthGridView* grid = view_ ? view_->gridView() : nullptr;
    if (!grid)
        return std::nullopt;
    const auto cell = grid->content().layout.cell(day);
    if (!cell)
        return std::nullopt;
    // toAlignedRect rounds outwards to whole pixels so that the cell is fully covered: a left edge
    // of 10.4 and a right edge of 30.6 become 10 and 31.
    const QRect local = grid->geometry().cellRect(cell->row, cell->column).toAlignedRect();
    // Only the corner needs mapping to the screen; the size stays the same.
    const QRect global(grid->mapToGlobal(local.topLeft()), local.size());
    tooltip_->hover(day, global);
    return global;
}

// True when there was a top bar to open the menu on, whatever is then chosen in it.
bool PanelViewWiring::openMoreActions()
{
    TopBarView* bar = view_ ? view_->topBar() : nullptr;
    if (!bar)
        return false;
    bar->openMenu();
    return true;
}

bool PanelViewWiring::moreActionsHasFocus() const
{
    const TopBarView* bar = view_ ? view_->topBar() : nullptr;
    return bar && bar->gearButton()->hasFocus();
}

std::optional<QRect> PanelViewWiring::agendaRowRect(const std::string& rowID) const
{
    const AgendaView* agenda = view_ ? view_->agendaView() : nullptr;
    return agenda ? agenda->anchor(rowID) : std::nullopt;
}

void PanelViewWiring::selectDay(DayDate day)
{
    controller_.selectFromGrid(day);
    tooltip_->suppressedDay = day;
    tooltip_->hide();
}

void PanelViewWiring::doubleClickDay(DayDate day)
{
    controller_.model().select(day);
    controller_.actions().newEvent(day);
}

// Runs the menu here, at the pointer, and returns null so that the caller has no menu left to
// show. The menu object lives until execMenu returns.
std::unique_ptr<QMenu> PanelViewWiring::dayMenu(DayDate day)
{
    if (auto menu = controller_.dayMenu(day))
        controller_.execMenu(*menu, QCursor::pos());
    return nullptr;
}

void PanelViewWiring::changeRowCount(std::int64_t rows)
{
    controller_.model().setRowCount(rows);
}

void PanelViewWiring::swipeMonth(int months)
{
    PanelModel& model = controller_.model();
    // Counts from the month on display, not from the selected day: with March shown, -1 leads to
    // February and 2 to May.
    model.showMonth(model.displayedMonth().addingMonths(months));
}

void PanelViewWiring::hoverCell(std::optional<DayCell> cell, QRect rect)
{
    // Without a cell the tooltip is still told, with no day, so it learns that the pointer has
    // left the days.
    tooltip_->hover(cell ? std::optional<DayDate>(cell->date) : std::nullopt, rect);
}

void PanelViewWiring::pressGrid()
{
    tooltip_->hide();
}

void PanelViewWiring::showGoToDate(DayDate initial)
{
    if (!view_)
        return;
    PanelModel* m = &controller_.model();
    // Picking a day also moves the focus to the grid, so the next keys act on the day just chosen.
    goToDate_->show(view_->monthTitleRect(), initial, m->formatting(), [m](DayDate day) {
        m->select(day);
        m->setFocus(PanelKeyMap::Focus::grid);
    });
}

void PanelViewWiring::showDetail(AgendaRow row, PanelEventDetail value, bool confirmDelete)
{
    showDetail(std::move(row), std::move(value), confirmDelete, false);
}

// Opens the detail beside its agenda row, trying at most twice. retrying marks the second attempt,
// which checks the row and the view afresh because either may have changed during the wait. Rows
// that carry no item are ignored.
void PanelViewWiring::showDetail(AgendaRow row, PanelEventDetail value, bool confirmDelete, bool retrying)
{
    const DayItem* found = row.item();
    if (!found || !view_)
        return;
    const auto anchor = view_->agendaView() ? view_->agendaView()->anchor(row.id()) : std::nullopt;
    if (!anchor) {
        // A second miss is logged and dropped; without this test, a row that never appears would
        // be retried forever.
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
    PanelModel* m = &controller_.model();
    DetailContext context{
        m->formatting(), m->today(), m->metrics(), view_->panelPalette(), m->calendar(item.calendarIdentifier),
        "Calendar"};
    detail_->show(value, *anchor, std::move(context));
    // The delete question belongs to an open popover, so it is asked only after show() and only if
    // that left the detail open.
    if (confirmDelete && detail_->isOpen())
        detail_->setConfirmingDelete(true);
}

void PanelViewWiring::join(DayItem item)
{
    controller_.join(std::move(item));
}

void PanelViewWiring::copyLink(DayItem item)
{
    // An item without a meeting link leaves the clipboard as it was.
    if (item.meetingLink)
        copyToClipboard(item.meetingLink->url);
}

void PanelViewWiring::copyText(DayItem item)
{
    controller_.copyText(item);
}

void PanelViewWiring::edit(DayItem item)
{
    controller_.edit(std::move(item));
}

void PanelViewWiring::remove(DayItem item, std::optional<PanelActions::DeleteSpan> span)
{
    // The detail goes first, so it doesn't stay open over an item that is being deleted.
    detail_->close();
    controller_.actions().deleteItem(std::move(item), span);
}

void PanelViewWiring::respond(DayItem item, DayItem::ParticipationStatus status)
{
    controller_.actions().respond(std::move(item), status);
}

void PanelViewWiring::setCompleted(DayItem item, bool completed)
{
    controller_.model().setCompleted(item, completed);
    detail_->close();
}

bool PanelViewWiring::isRecurring(DayItem item) const
{
    return controller_.actions().isRecurring(std::move(item));
}

void PanelViewWiring::openURL(const QUrl& url)
{
    // Only web and mail links go to the desktop; any other scheme, such as file, is ignored
    // silently. The scheme is lowered first, so the comparison doesn't depend on case.
    const QString scheme = url.scheme().toLower();
    if (scheme == "http" || scheme == "https" || scheme == "mailto")
        QDesktopServices::openUrl(url);
}

void PanelViewWiring::onClose()
{
    controller_.takeKey();
}

// The popover window has the keyboard while it is open: what it and its
// controls decline is the panel's (Down moves through the agenda, ...).
bool PanelViewWiring::onUnhandledKey(QKeyEvent& event)
{
    // Passes back handleKey's answer, true when the panel consumed the key.
    return controller_.keys().handleKey(event);
}

} // namespace vantrel
