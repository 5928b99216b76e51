// The panel's context menus and the item actions they, the agenda's rows,
// the key commands and the detail popover run. Menus are built anew on
// each request and run with the panel kept open; their closures hold the
// controller weakly. A read-only item's menu shows Edit and Delete disabled
// and offers no reply, and editing or deleting one beeps. Deleting a
// repeating item opens its detail on the choice of occurrences. Joining
// hides the panel unless it is pinned; the next meeting is joinable from
// ten minutes before its start until its end.

#include "Vantrel/Panel/PanelController.h"

#include "Platform/Log.h"
#include "Vantrel/Panel/Model/ItemClipboard.h"
#include "Vantrel/Panel/PanelHelpers.h"

#include <QCursor>
#include <QMenu>

namespace vantrel {

std::unique_ptr<QMenu> PanelController::dayMenu(DayDate day)
{
    auto menu = std::make_unique<QMenu>();
    const auto formatting = model_.formatting();
    addClosureItem(*menu,
                   QString::fromStdString("New event on " + formatting.shortDateString(day, model_.today()) + "…"),
                   true, guard_.wrap([this, day] { actions_->newEvent(day); }));
    addClosureItem(*menu, QString::fromUtf8(openInCalendarTitle), true,
                   guard_.wrap([this, day] { openInCalendar(day); }));
    addClosureItem(*menu, QStringLiteral("Copy date"), true,
                   guard_.wrap([text = formatting.longDateString(day)] { copyToClipboard(text); }));
    return menu;
}

std::unique_ptr<QMenu> PanelController::rowMenu(AgendaRow row)
{
    const DayItem* found = row.item();
    if (!found)
        return nullptr;
    const DayItem item = *found;
    const PanelEventDetail detail = model_.dataSource().detail(item);
    const bool editable = !detail.isReadOnly;
    const auto run = [this](auto f) { return guard_.wrap([this, f] { f(*this); }); };
    auto menu = std::make_unique<QMenu>();
    addClosureItem(*menu, QStringLiteral("Open"), true, run([row](PanelController& c) { c.openDetail(row); }));
    QAction* editAction =
        addClosureItem(*menu, QStringLiteral("Edit…"), editable, run([item](PanelController& c) { c.edit(item); }));
    if (!editable)
        editAction->setToolTip(QStringLiteral("This calendar is read-only."));
    if (item.meetingLink) {
        addClosureItem(*menu, QStringLiteral("Join meeting"), true, run([item](PanelController& c) { c.join(item); }));
        addClosureItem(*menu, QStringLiteral("Copy"), true, run([item](PanelController& c) { c.copyText(item); }));
        addClosureItem(*menu, QStringLiteral("Copy meeting link"), true,
                       run([item](PanelController& c) { c.copyMeetingLink(item); }));
    } else {
        addClosureItem(*menu, QStringLiteral("Copy"), true, run([item](PanelController& c) { c.copyText(item); }));
    }
    addClosureItem(*menu, QString::fromUtf8(openInCalendarTitle), true,
                   run([day = item.day](PanelController& c) { c.openInCalendar(day); }));
    if (detail.canRespond && editable && !item.isReminder) {
        menu->addSeparator();
        const std::pair<const char*, DayItem::ParticipationStatus> replies[] = {
            {"Accept", DayItem::ParticipationStatus::accepted},
            {"Maybe", DayItem::ParticipationStatus::tentative},
            {"Decline", DayItem::ParticipationStatus::declined},
        };
        for (const auto& [title, status] : replies) {
            QAction* reply =
                addClosureItem(*menu, QString::fromUtf8(title), true,
                               run([item, status = status](PanelController& c) { c.actions_->respond(item, status); }));
            reply->setCheckable(true);
            reply->setChecked(item.participationStatus == status);
        }
    }
    if (item.isReminder) {
        menu->addSeparator();
        addClosureItem(*menu,
                       item.isCompleted ? QStringLiteral("Mark as not completed") : QStringLiteral("Mark as completed"),
                       !item.isFutureOccurrence,
                       run([item](PanelController& c) { c.model_.setCompleted(item, !item.isCompleted); }));
    }
    menu->addSeparator();
    QAction* deleteAction = addClosureItem(*menu, QStringLiteral("Delete…"), editable,
                                           run([item, row](PanelController& c) { c.deleteItem(item, row); }));
    if (!editable)
        deleteAction->setToolTip(QStringLiteral("This calendar is read-only."));
    menu->setToolTipsVisible(true);
    return menu;
}

bool PanelController::showFocusedRowMenu()
{
    const AgendaRow* focused = model_.focusedRow();
    if (!focused || !focused->item())
        return false;
    const AgendaRow row = *focused; // the menu's commands may rebuild the rows
    auto menu = rowMenu(row);
    if (!menu)
        return false;
    QPoint at = QCursor::pos();
    if (views_) {
        // Under the row's start, where a pointer's press would open it.
        if (const auto rect = views_->agendaRowRect(row.id()))
            at = QPoint(rect->left() + rect->height() / 2, rect->bottom());
    }
    execMenu(*menu, at);
    return true;
}

void PanelController::execMenu(QMenu& menu, const QPoint& globalPosition)
{
    ++menusOpen_;
    // The menu runs its own event loop, in which the controller may go.
    const auto afterMenu = guard_.wrap([this] {
        --menusOpen_;
        if (isShown_ && !panel_->isActiveWindow())
            activatePanel();
    });
    menu.exec(globalPosition);
    afterMenu();
}

void PanelController::openDetail(AgendaRow row)
{
    const DayItem* item = row.item();
    if (!item)
        return;
    if (!views_) {
        Log::debug([&] { return "detail: no anchor for " + row.id(); });
        return;
    }
    views_->hideTooltip();
    resignTextField();
    model_.setFocusedRowID(row.id());
    model_.setFocus(PanelKeyMap::Focus::agenda);
    views_->showDetail(row, model_.dataSource().detail(*item), false);
}

std::unique_ptr<QMenu> PanelController::contextMenu(AgendaRow row)
{
    if (auto menu = rowMenu(std::move(row)))
        execMenu(*menu, QCursor::pos());
    return nullptr;
}

void PanelController::deleteItem(DayItem item, AgendaRow row)
{
    // A read-only item cannot be deleted: say so now instead of failing later.
    const PanelEventDetail detail = model_.dataSource().detail(item);
    if (detail.isReadOnly) {
        beep();
        return;
    }
    if (!actions_->isRecurring(item)) {
        actions_->deleteItem(item, std::nullopt);
        return;
    }
    // The delete intent goes with the detail request, so it survives the
    // popover's deferred opening.
    model_.setFocusedRowID(row.id());
    model_.setFocus(PanelKeyMap::Focus::agenda);
    if (views_)
        views_->showDetail(row, detail, true);
    else
        beep();
}

void PanelController::copyText(const DayItem& item)
{
    copyToClipboard(ItemClipboard::text(item, model_.formatting(), model_.today()));
}

void PanelController::copyMeetingLink(const DayItem& item)
{
    if (item.meetingLink)
        copyToClipboard(item.meetingLink->url);
}

void PanelController::join(DayItem item)
{
    if (!item.meetingLink) {
        beep();
        return;
    }
    actions_->openMeeting(*item.meetingLink);
    if (!model_.isPinned())
        hide();
}

void PanelController::joinNextMeeting()
{
    const Instant now = model_.now();
    for (const auto& row : model_.agendaRows()) {
        const DayItem* item = row.item();
        if (!item || item->isReminder || !item->meetingLink)
            continue;
        if (item->start - std::chrono::seconds(600) <= now && now < item->end) {
            const DayItem chosen = *item;
            actions_->openMeeting(*chosen.meetingLink);
            if (!model_.isPinned())
                hide();
            return;
        }
    }
    beep();
}

void PanelController::edit(DayItem item)
{
    // A read-only item cannot be edited: say so now instead of failing later.
    if (model_.dataSource().detail(item).isReadOnly) {
        beep();
        return;
    }
    if (views_)
        views_->closeDetail();
    actions_->editItem(item);
}

void PanelController::showGoToDate()
{
    if (views_)
        views_->showGoToDate(model_.selectedDate());
}

void PanelController::selectFromGrid(DayDate day)
{
    model_.select(day);
    resignTextField();
    model_.setFocus(PanelKeyMap::Focus::grid);
    model_.setFocusedRowID(std::nullopt);
    if (views_)
        views_->hideTooltip();
}

void PanelController::openInCalendar(DayDate day)
{
    actions_->openDay(day);
}

void PanelController::refresh()
{
    commands_->refresh();
    model_.reload();
}

} // namespace vantrel
