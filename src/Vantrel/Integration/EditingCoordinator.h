#pragma once

// What follows the user's changes to the calendars, wherever they start: the
// panel's item actions (new, edit, delete, answer), quick entry's saves and
// its Shift-Return, and the composer's saves and deletes.
//
// - New items open the composer with a draft for the day (a reminder typed
//   into quick entry: for its due day, else today); stored events open by id;
//   reminders are not edited here (a beep and a toast say so).
// - Deletes from the panel go through the composer store (an event: one
//   occurrence, or it and the later ones); the undo goes on the
//   application's one undo stack, and an undo that fails stays there.
// - A finished change is confirmed under quick entry while the panel shows,
//   else in a toast at the menu-bar item; a composer save also empties quick
//   entry while the panel shows.
// - A saved item's day is selected and its row flashed once it is shown
//   (after a composer save, the row of the store's last saved item).
// - Failures of writes and of undo are logged ("write failed: ...") and told
//   in a toast; an event the composer cannot open is told in a toast. So are
//   those of a reminder completed from the panel.
//
// It answers the panel's item actions (PanelActions), the composer
// (ComposerHost), and quick entry (QuickEntryHost) and the panel's data
// source (EventPanelDataSource::Host) from construction to destruction. The
// windows it does not own (the panel's, the composer's, the toasts), the
// desktop (meetings, the calendar application) and the composer's asks that
// are the application's own (calendar access, its settings) it reaches
// through Application. The application's commands
// (ApplicationCommands) and the panel's quick-entry field (PanelQuickEntry)
// are answered elsewhere.
//
// Main thread only. Store completions hold the coordinator weakly and do
// nothing once it is gone.

#include "CalendarCore/Drafts/EventDraft.h"
#include "CalendarCore/Drafts/ReminderDraft.h"
#include "CalendarCore/Time/Instant.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/UndoManager.h"
#include "Vantrel/Composer/ComposerHost.h"
#include "Vantrel/Composer/QuickEntryModel.h"
#include "Vantrel/Integration/EventPanelDataSource.h"
#include "Vantrel/Panel/Model/PanelModel.h"
#include "Vantrel/Panel/PanelActions.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class EventComposerStore;
class PanelRowFlasher;

class EditingCoordinator final : public PanelActions,
                                 public ComposerHost,
                                 public QuickEntryHost,
                                 public EventPanelDataSource::Host {
public:
    // What the coordinator asks of the application around it. The
    // application delegate answers in the running program; tests record.
    class Application {
    public:
        virtual ~Application() = default;

        // A toast at the menu-bar item: the text beside the symbol.
        virtual void showToast(std::string text, std::string symbol) = 0;

        // The panel's window.
        virtual bool isPanelShown() const = 0;
        virtual void hidePanel() = 0;
        // Takes the keyboard from a text field of the panel; true when one held it.
        virtual bool resignPanelTextFocus() = 0;
        // Shows the day in the calendar application.
        virtual void openDay(DayDate day) = 0;
        // Hands a meeting link to the desktop; one that nothing opens is told.
        virtual void openMeeting(MeetingLink link) = 0;

        // The composer window, on the panel's screen: a new item (a reminder
        // when one is given), or the stored event of that id.
        virtual void openComposer(EventDraft draft, std::optional<ReminderDraft> reminder) = 0;
        virtual void openComposerEdit(std::string id) = 0;

        // The composer's ways out of an unusable calendar service: read the
        // calendar access again; open the desktop's settings where calendar
        // access is given (its Online Accounts), else the Calendars settings tab.
        virtual void requestCalendarAccess() = 0;
        virtual void openAccessSettings() = 0;

    protected:
        Application() = default;
        Application(const Application&) = default;
        Application& operator=(const Application&) = default;
    };

    struct Dependencies {
        Application& application;
        PanelModel& panel;
        PanelRowFlasher& flasher;
        QuickEntryModel& quickEntry;
        EventComposerStore& composerStore;
        // The application's one undo stack.
        UndoManager& undo;
        // The defaults, the current time and the calendar of a new draft,
        // read at each opening.
        std::function<EventDraft::Defaults()> defaults;
        std::function<Instant()> clock;
        std::function<PlatformCalendar()> calendar;
        // The panel's data source over the event service, when the panel
        // has one: its reminder completions register their undo on `undo`
        // and report their failures here.
        EventPanelDataSource* dataSource = nullptr;
    };

    explicit EditingCoordinator(Dependencies dependencies);
    ~EditingCoordinator() override;
    EditingCoordinator(const EditingCoordinator&) = delete;
    EditingCoordinator& operator=(const EditingCoordinator&) = delete;

    // A write failed: the debug log and a toast.
    void reportFailure(const std::string& message);

    // The panel's actions.
    void newEvent(DayDate day) override;
    void editItem(DayItem item) override;
    void deleteItem(DayItem item, std::optional<DeleteSpan> span) override;
    void respond(DayItem item, DayItem::ParticipationStatus status) override;
    bool isRecurring(DayItem item) const override;
    void openMeeting(MeetingLink link) override;
    void openDay(DayDate day) override;

    // The composer's host (and the data source's: the undo stack).
    UndoManager* undoManager() override { return &undo_; }
    void willOpen() override;
    void didSave(std::string id, std::optional<DayDate> day, ComposerFeedback feedback) override;
    void didDelete(ComposerFeedback feedback) override;
    void didFail(std::string message) override;
    std::vector<std::string> extraTimeZoneIdentifiers() const override;
    void tryServiceAgain() override;
    void openAccessSettings() override;
    // The system beep, for the composer and quick entry alike.
    void beep() override;

    // Quick entry's host.
    void onSaved(QuickEntrySave save) override;
    void onOpenFullForm(EventDraft draft) override;
    void onOpenReminderForm(ReminderDraft reminder) override;
    void onFocusGrid() override;

    // The data source's host: a reminder's completion, or its undo or redo,
    // failed.
    void completionFailed(EventServiceError error) override;

private:
    // A new event draft on the day (none: today).
    EventDraft newDraft(std::optional<DayDate> day) const;
    // A finished change: inline under quick entry while the panel shows, else a toast.
    void showFeedback(const ComposerFeedback& feedback);
    // Selects the saved item's day and flashes its row once it is shown.
    void revealSaved(DayDate day, const std::string& rowID);

    Application& application_;
    PanelModel& panel_;
    PanelRowFlasher& flasher_;
    QuickEntryModel& quickEntry_;
    EventComposerStore& composerStore_;
    UndoManager& undo_;
    EventPanelDataSource* dataSource_;
    std::function<EventDraft::Defaults()> defaults_;
    std::function<Instant()> clock_;
    std::function<PlatformCalendar()> calendar_;
    LifetimeGuard guard_;
};

} // namespace vantrel
