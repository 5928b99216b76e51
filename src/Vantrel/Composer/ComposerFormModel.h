#pragma once

// The model behind the composer window: the one event draft or reminder
// draft being edited, the state of the form around it (validation, the
// question which occurrences a save or delete touches, a busy flag while the
// store works) and the operations the form's controls call. Every derived
// rule lives here or in the two parts it owns: the end follows the start,
// all-day on and off remembers the times, repeat rules are edited through
// presets and custom rows (repeat(), a RepeatEditModel), a zone is found by
// typing (zoneSearch(), a ZoneSearchModel), alerts are chosen by key, and a
// save or delete goes through the composer store and ends in one outcome for
// the window.
//
// Days and times are counted in the user's current calendar. The form keeps
// the calendar its dates are expressed in until followCurrentCalendar() moves
// it to the current one (after a change of the system's time zone): the open
// form then shows, and saves, the same days in the new zone.
//
// Main executor only. Owned through a shared_ptr: a write that has started
// keeps the model alive until it has registered its undo and reported its
// outcome, even when the window closed meanwhile; the reminder-access request
// holds it weakly. Views observe it with observe().

#include "CalendarCore/Drafts/EventDraft.h"
#include "CalendarCore/Drafts/ReminderDraft.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "Platform/CurrentCalendar.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/Signal.h"
#include "Platform/UndoManager.h"
#include "Vantrel/Composer/ComposerFeedback.h"
#include "Vantrel/Composer/ComposerStore.h"
#include "Vantrel/Composer/EventDraftHost.h"
#include "Vantrel/Composer/RepeatEditModel.h"
#include "Vantrel/Composer/ZoneSearchModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class ComposerFormModel : public std::enable_shared_from_this<ComposerFormModel>, private EventDraftHost {
public:
    struct Mode {
        // Empty for a new item; the store's id of the edited event otherwise.
        std::optional<std::string> editID;
        bool isRecurring = false;
        static Mode newItem() { return {}; }
        static Mode edit(std::string id, bool isRecurring) { return {std::move(id), isRecurring}; }
        bool isEdit() const { return editID.has_value(); }
        friend bool operator==(const Mode&, const Mode&) = default;
    };
    enum class Kind { event, reminder };
    enum class Pending { none, saveSpan, deleteSpan };
    struct Outcome {
        enum class Type { saved, deleted, cancelled };
        Type type = Type::cancelled;
        std::string id;
        std::optional<DayDate> day;
        ComposerFeedback feedback;
    };
    using TimeZoneOption = ZoneSearchModel::Option;
    using UndoManagerProvider = std::function<UndoManager*()>;

    // The form opens in `calendar` as it is now.
    ComposerFormModel(Mode mode, const EventDraft& draft, std::shared_ptr<ComposerStore> store,
                      CurrentCalendar calendar, EventDraft::Defaults defaults,
                      std::vector<std::string> extraTimeZoneIdentifiers, UndoManagerProvider undoManager,
                      std::optional<ReminderDraft> reminder, Kind kind, Executor& main);
    ~ComposerFormModel();
    ComposerFormModel(const ComposerFormModel&) = delete;
    ComposerFormModel& operator=(const ComposerFormModel&) = delete;

    // Calls the observer after every change until the connection ends.
    [[nodiscard]] Connection observe(std::function<void()> observer) { return observers_.connect(std::move(observer)); }

    // Published state.
    const EventDraft& draft() const override { return draft_; }
    // Replaces the whole draft; a different draft recomputes the issues.
    void setDraft(EventDraft draft) override;
    const std::string& urlText() const { return urlText_; }
    void setURLText(std::string text);
    const std::vector<EventDraft::Issue>& issues() const { return issues_; }
    Pending pending() const { return pending_; }
    void setPending(Pending pending);
    bool isBusy() const { return isBusy_; }
    // What the form says while a save or delete has run past a moment
    // (busyNoticeDelay): "Saving…" or "Deleting…"; none otherwise.
    const std::optional<std::string>& busyNotice() const { return busyNotice_; }
    static constexpr double busyNoticeDelay = 1.0;
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    void clearErrorMessage();
    bool attemptedSave() const { return attemptedSave_; }
    bool confirmingDiscard() const { return confirmingDiscard_; }
    void setConfirmingDiscard(bool on);
    RepeatEditModel& repeat() { return repeat_; }
    const RepeatEditModel& repeat() const { return repeat_; }
    ZoneSearchModel& zoneSearch() { return zoneSearch_; }
    const ZoneSearchModel& zoneSearch() const { return zoneSearch_; }
    Kind kind() const { return kind_; }
    const ReminderDraft& reminder() const { return reminder_; }
    void setReminder(ReminderDraft reminder);
    bool isRequestingReminderAccess() const { return isRequestingReminderAccess_; }
    // Whether the calendar service can be reached (true until told
    // otherwise). While it cannot, nothing can be saved and the form says
    // so. When it comes back, a draft without a calendar takes the default
    // one, as when the form opened.
    bool serviceAvailable() const { return serviceAvailable_; }
    void setServiceAvailable(bool available);

    const Mode& mode() const { return mode_; }
    const ComposerStore& store() const { return *store_; }
    // The calendar the form's dates are expressed in (and shown in).
    const PlatformCalendar& calendar() const override { return calendar_; }
    const EventDraft::Defaults& defaults() const { return defaults_; }
    // Takes the current calendar when it moved to another zone. An all-day
    // event keeps its days: its start and end (and those it opened with)
    // become the bounds of the same days in the new zone. A timed event keeps
    // its instants and its own zone; the defaults' zone, when it was the old
    // one, becomes the new one. Not an edit: a clean form stays clean, an
    // edited one keeps its edits. The window calls it when the system's zone
    // changes; a save takes it first, so it saves the days the form shows
    // even when it comes before the window heard of the change.
    void followCurrentCalendar();

    std::string windowTitle() const;
    bool isDirty() const;
    bool titleIsMissing() const;

    void save();
    bool cancel();
    // The Delete button: clears the message; asks for the span of a
    // repeating event, else deletes at once.
    void requestDelete();
    void setKind(Kind kind);
    void toggleKind();

    void setAllDay(bool on);
    Instant startDayDate() const;
    void setStartDay(Instant date);
    void setLastDay(Instant date);
    void setStart(Instant date);
    void setEnd(Instant date);

    std::string timeZoneIdentifier() const;
    void setTimeZoneIdentifier(std::string identifier);
    // The calendar in which the timed Starts and Ends pickers show their
    // times: the model's calendar in the zone of timeZoneIdentifier(), so the
    // times beside "New York (UTC-5)" are New York's. The model's calendar
    // itself when that zone is unknown.
    PlatformCalendar timeZoneCalendar() const;
    // The picker's zones: the current one, the extra ones, the draft's.
    std::vector<TimeZoneOption> timeZoneOptions() const;

    std::string calendarIdentifier() const;
    void setCalendarIdentifier(std::string identifier);
    std::string alertKey() const;
    void setAlertKey(std::string_view key);
    std::vector<std::optional<double>> alertOptions() const;

    bool reminderHasDay() const;
    void setReminderHasDay(bool on);
    Instant reminderDayDate() const;
    void setReminderDayDate(Instant date);
    bool reminderHasTime() const;
    void setReminderHasTime(bool on);
    Instant reminderTimeDate() const;
    void setReminderTimeDate(Instant date);
    std::string reminderListIdentifier() const;
    void setReminderListIdentifier(std::string identifier);
    void requestReminderAccess();

    // The validation line: an error, a validation message, or the busy
    // notice (not an error).
    std::optional<std::string> validationMessage() const;
    bool validationIsError() const;
    bool canSave() const;
    void performSave(ComposerSpan span);
    void performDelete(ComposerSpan span);
    // Busy from now; past a moment the form says `notice`.
    void beginBusy(std::string notice);
    void endBusy();

    static std::string alertKey(std::optional<double> offset);
    // New - old of exactly one minute becomes a five-minute step.
    Instant stepped(Instant date, Instant old) const;

    // What the model tells the one owner that opened it: how the composer
    // ended (saved, deleted, cancelled) and a request it refused (the system
    // beep). Held weakly: once the owner is gone, a write that still ends
    // tells nobody.
    class Host {
    public:
        virtual ~Host() = default;
        virtual void onOutcome(const ComposerFormModel& model, Outcome outcome) = 0;
        virtual void beep() = 0;

    protected:
        Host() = default;
        Host(const Host&) = default;
        Host& operator=(const Host&) = default;
    };
    void setHost(std::weak_ptr<Host> host) { host_ = std::move(host); }
    // The discard question's "Discard": closes the question and reports
    // the composer cancelled.
    void discard();

    std::function<Instant()> now;
    // The zone of timeZoneIdentifier() when the draft has none.
    std::function<std::string()> currentTimeZoneIdentifier;

private:
    void report(Outcome outcome);
    void refuse();
    DayDate dayOf(Instant date) const { return DayDate::containing(date, calendar_); }
    void changed() { observers_.notify(); }
    void stateChanged() override { changed(); }
    void performSaveReminder();
    const std::string& identityForNewItem();
    void registerUndo(const ComposerUndoHandle& handle, const ComposerFeedback& feedback);

    EventDraft draft_;
    std::string urlText_;
    std::vector<EventDraft::Issue> issues_;
    Pending pending_ = Pending::none;
    bool isBusy_ = false;
    std::optional<std::string> busyNotice_;
    std::uint64_t busyCount_ = 0;
    std::optional<std::string> errorMessage_;
    bool attemptedSave_ = false;
    bool confirmingDiscard_ = false;
    std::weak_ptr<Host> host_;
    Kind kind_;
    ReminderDraft reminder_;
    bool isRequestingReminderAccess_ = false;
    bool serviceAvailable_ = true;
    Mode mode_;
    std::shared_ptr<ComposerStore> store_;
    CurrentCalendar current_;
    PlatformCalendar calendar_;
    RepeatEditModel repeat_{*this};
    ZoneSearchModel zoneSearch_{*this};
    EventDraft::Defaults defaults_;
    std::vector<std::string> extraTimeZoneIdentifiers_;
    EventDraft original_;
    ReminderDraft originalReminder_;
    std::string originalURLText_;
    std::optional<EventDraft::TimeRange> rememberedTimes_;
    // The identity the new item (or the new series of a split) is saved
    // under, chosen at the first attempt and kept for every later one
    // (EventDraft::newItemIdentity).
    std::optional<std::string> newItemIdentity_;
    UndoManagerProvider undoManager_;
    Executor& main_;
    Signal<> observers_;
    LifetimeGuard guard_;
};

std::string_view rawValue(ComposerFormModel::Kind kind) noexcept;

} // namespace vantrel
