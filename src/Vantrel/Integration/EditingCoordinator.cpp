/*
 * Turns requests from the panel, the composer and quick entry into calls on the composer store,
 * the application's windows and the undo stack. A delete runs from the panel through the store and
 * back into a completion, which registers the undo and then confirms the change. Saves arrive
 * already finished, so here they are only confirmed and their row revealed. Feedback and the
 * clearing of quick entry both depend on whether the panel is shown at that moment.
 */
#include "Vantrel/Integration/EditingCoordinator.h"

#include "EventService/Records/UndoAction.h"
#include "Platform/Log.h"
#include "Vantrel/Composer/ComposerUndoRegistrar.h"
#include "Vantrel/Integration/EventComposerStore.h"
#include "Vantrel/Integration/EventPanelDataSource.h"
#include "Vantrel/Integration/PanelRowFlasher.h"

namespace vantrel {

namespace {
// The toasts' symbols: a finished change, a failure.
constexpr const char* doneSymbol = "checkmark.circle.fill";
constexpr const char* failureSymbol = "exclamationmark.circle.fill";
} // namespace

EditingCoordinator::EditingCoordinator(Dependencies dependencies)
    : application_(dependencies.application), panel_(dependencies.panel), flasher_(dependencies.flasher),
      quickEntry_(dependencies.quickEntry), composerStore_(dependencies.composerStore), undo_(dependencies.undo),
      dataSource_(dependencies.dataSource), defaults_(std::move(dependencies.defaults)),
      clock_(std::move(dependencies.clock)), calendar_(std::move(dependencies.calendar))
{
    // From here on quick entry and the data source can call back into this object, so the
    // registration comes after all members are initialised.
    quickEntry_.setHost(this);
    if (dataSource_)
        dataSource_->setHost(this);
}

EditingCoordinator::~EditingCoordinator()
{
    // Both hosts are withdrawn while the members still exist, so neither object keeps a pointer to
    // a coordinator that is gone.
    quickEntry_.setHost(nullptr);
    if (dataSource_)
        dataSource_->setHost(nullptr);
}

// Errors of writes reach the user as a toast at the menu-bar item.
void EditingCoordinator::reportFailure(const std::string& message)
{
    Log::debug([&] { return "write failed: " + message; });
    application_.showToast(message, failureSymbol);
}

void EditingCoordinator::completionFailed(EventServiceError error)
{
    reportFailure(error.errorDescription());
}

EventDraft EditingCoordinator::newDraft(std::optional<DayDate> day) const
{
    // The calendar and the time are each read once, so the fallback day and the draft rest on the
    // same instant even around midnight.
    const PlatformCalendar calendar = calendar_();
    const Instant now = clock_();
    return EventDraft::newDraft(day ? *day : DayDate::containing(now, calendar), now, calendar, defaults_());
}

void EditingCoordinator::showFeedback(const ComposerFeedback& feedback)
{
    if (application_.isPanelShown())
        quickEntry_.showFeedback(feedback);
    else
        application_.showToast(feedback.toastText(), doneSymbol);
}

void EditingCoordinator::revealSaved(DayDate day, const std::string& rowID)
{
    // The day is selected first because the row to flash belongs to that day's list.
    panel_.select(day);
    flasher_.flash(rowID);
}

// MARK: the panel's actions

void EditingCoordinator::newEvent(DayDate day)
{
    application_.openComposer(newDraft(day), std::nullopt);
}

// Reminders stop here with a beep and a toast; other items are passed on by id alone, so the
// composer does not work from the panel's copy.
void EditingCoordinator::editItem(DayItem item)
{
    if (item.isReminder) {
        PanelActions::beep();
        application_.showToast("Reminders can be edited in your tasks app", "checklist");
        return;
    }
    application_.openComposerEdit(item.id());
}

// Both kinds go through the composer store: a reminder whatever the span,
// an event one occurrence or it and the later ones. The undo is named after
// the kind; one that fails stays offered (the registrar's rule).
void EditingCoordinator::deleteItem(DayItem item, std::optional<DeleteSpan> span)
{
    // Built before the request because the completion needs the title after the item itself is
    // gone. An item without a calendar title leaves that part of the feedback unset.
    ComposerFeedback feedback{ComposerFeedback::Kind::deleted, item.title, std::nullopt};
    if (!item.calendarTitle.empty())
        feedback.calendarTitle = item.calendarTitle;
    std::string actionName(item.isReminder ? UndoAction::actionName(UndoAction::Kind::deleteReminder)
                                           : feedback.actionName());
    // The guard drops the completion if the coordinator has gone by the time the store answers.
    auto done = guard_.wrap([this, feedback, actionName](ComposerResult<ComposerUndoHandle> result) {
        if (!result.succeeded()) {
            reportFailure(result.error().description());
            return;
        }
        // Registered only after the store has succeeded, so a failed delete leaves no undo behind.
        // The handler passed along has its own guard, since an undo may be run long after this
        // completion has returned.
        ComposerUndoRegistrar::registerChange(result.value(), actionName, undo_,
                                              guard_.wrap([this](const std::optional<ComposerStoreError>& error) {
                                                  // An empty error means that the undo worked, and
                                                  // nothing is shown for it.
                                                  if (error)
                                                      reportFailure(error->description());
                                              }));
        showFeedback(feedback);
    });
    // The span is ignored for reminders, which are deleted by id alone.
    if (item.isReminder) {
        composerStore_.deleteReminder(item.id(), std::move(done));
        return;
    }
    // A missing span counts as this event only, so the later occurrences go only when the future
    // span was explicitly chosen.
    const ComposerSpan composerSpan = span == DeleteSpan::future ? ComposerSpan::futureEvents : ComposerSpan::thisEvent;
    composerStore_.deleteEvent(item.id(), composerSpan, std::move(done));
}

// Answering an invitation happens in the calendar application: the store
// offers no way to change one's own participation.
void EditingCoordinator::respond(DayItem item, DayItem::ParticipationStatus)
{
    application_.openDay(item.day);
}

bool EditingCoordinator::isRecurring(DayItem item) const
{
    return EventPanelDataSource::isRecurringEvent(item);
}

void EditingCoordinator::openMeeting(MeetingLink link)
{
    application_.openMeeting(std::move(link));
}

void EditingCoordinator::openDay(DayDate day)
{
    application_.openDay(day);
}

// MARK: the composer's host

// A pinned panel stays open beside the composer.
void EditingCoordinator::willOpen()
{
    if (!panel_.isPinned())
        application_.hidePanel();
}

void EditingCoordinator::didSave(std::string id, std::optional<DayDate> day, ComposerFeedback feedback)
{
    // With the panel hidden, text already typed into quick entry is left alone.
    if (application_.isPanelShown())
        quickEntry_.clear();
    showFeedback(feedback);
    // The store's last saved id is preferred because an update can change the id: it contains the
    // day, and the composer may still hold the one it opened with. The id passed in serves when
    // the store has recorded none.
    if (day)
        revealSaved(*day, composerStore_.lastSavedID().value_or(id));
}

void EditingCoordinator::tryServiceAgain()
{
    application_.requestCalendarAccess();
}

void EditingCoordinator::beep()
{
    PanelActions::beep();
}

void EditingCoordinator::openAccessSettings()
{
    application_.openAccessSettings();
}

void EditingCoordinator::didDelete(ComposerFeedback feedback)
{
    showFeedback(feedback);
}

void EditingCoordinator::didFail(std::string message)
{
    // Shown as it comes, without the "write failed" log line that reportFailure adds.
    application_.showToast(std::move(message), failureSymbol);
}

std::vector<std::string> EditingCoordinator::extraTimeZoneIdentifiers() const
{
    std::vector<std::string> identifiers;
    for (const auto& entry : panel_.timeZones().entries())
        identifiers.push_back(entry.identifier);
    return identifiers;
}

// MARK: quick entry's host

void EditingCoordinator::onSaved(QuickEntrySave save)
{
    // A save without a day has no day to select, so its row is not flashed either.
    if (save.day)
        revealSaved(*save.day, save.id);
}

void EditingCoordinator::onOpenFullForm(EventDraft draft)
{
    application_.openComposer(std::move(draft), std::nullopt);
}

void EditingCoordinator::onOpenReminderForm(ReminderDraft reminder)
{
    // The event draft takes its day from the reminder, so it is built before the reminder is moved
    // away in the next statement. A reminder with no due day gets a draft for today.
    EventDraft draft = newDraft(reminder.dueDay);
    application_.openComposer(std::move(draft), std::move(reminder));
}

// The keyboard leaves quick entry for the month grid.
void EditingCoordinator::onFocusGrid()
{
    // The text field gives up the keyboard before the model's focus moves to the grid, so the two
    // do not both claim the keys.
    application_.resignPanelTextFocus();
    panel_.setFocus(PanelKeyMap::Focus::grid);
}

} // namespace vantrel
