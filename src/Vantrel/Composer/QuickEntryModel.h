#pragma once

// The state behind the panel's quick-entry field. While the user types it
// parses the line 60 ms after the last change and shows what was recognised
// (chips); Return writes the event or reminder through the composer store,
// registers its undo, clears the field and shows a confirmation with an Undo
// button for 5 s; Shift-Return hands the draft to the full composer; Escape
// clears the field, or, when it is empty, hands focus to the month grid.
//
// Main executor only. Timers and store completions hold the model weakly and
// do nothing once it is gone. Views observe it with observe() and are
// called after every change of the published state.

#include "CalendarCore/Drafts/EventDraft.h"
#include "CalendarCore/Drafts/ReminderDraft.h"
#include "CalendarCore/Planning/PanelMetrics.h"
#include "CalendarCore/QuickEntry/ParsedEvent.h"
#include "CalendarCore/QuickEntry/QuickEntryIntent.h"
#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "Platform/CurrentCalendar.h"
#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Platform/Signal.h"
#include "Platform/UndoManager.h"
#include "Vantrel/Composer/ComposerFeedback.h"
#include "Vantrel/Composer/ComposerStore.h"
#include "Vantrel/Composer/QuickEntryChips.h"
#include "Vantrel/Composer/SystemTimeZoneFollower.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// What the row under the field shows.
struct QuickEntryHint {
    enum class Kind { hidden, tip, chips, error, feedback, noTitle };

    Kind kind = Kind::hidden;
    std::vector<QuickEntryChip> chips; // chips
    std::string text;                  // chips: the spoken sentence; error: the message
    ComposerFeedback feedback;         // feedback

    static QuickEntryHint hidden() { return {}; }
    static QuickEntryHint tip() { return {Kind::tip, {}, {}, {}}; }
    static QuickEntryHint noTitle() { return {Kind::noTitle, {}, {}, {}}; }
    static QuickEntryHint error(std::string message) { return {Kind::error, {}, std::move(message), {}}; }
    static QuickEntryHint confirmation(ComposerFeedback f) { return {Kind::feedback, {}, {}, std::move(f)}; }
    static QuickEntryHint recognised(std::vector<QuickEntryChip> chips, std::string spoken)
    {
        return {Kind::chips, std::move(chips), std::move(spoken), {}};
    }

    friend bool operator==(const QuickEntryHint&, const QuickEntryHint&) = default;
};

// noService: the calendar service cannot be reached (what denied access
// means with the desktop's calendar store).
enum class QuickEntryAvailability { enabled, noAccess, noService };
enum class QuickEntryScale { small, medium, large };
std::string_view rawValue(QuickEntryScale scale) noexcept;
std::optional<QuickEntryScale> quickEntryScaleFromRawValue(std::string_view raw) noexcept;
// The field's scale in a panel of that size: the same name.
QuickEntryScale quickEntryScale(PanelMetrics::SizeClass size) noexcept;

// What onSaved receives.
struct QuickEntrySave {
    std::string id;
    std::optional<DayDate> day; // the event's start day; the reminder's due day
    ComposerFeedback feedback;
};

// What quick entry asks of the application: to show a saved item, to open
// the full composer with what was typed (Shift-Return), to take the
// keyboard to the month grid (after a save, and Escape in the empty field),
// and to sound the system beep (a reminder that cannot be made). The
// application answers in the running program; tests record. Main executor
// only; arguments are copies.
class QuickEntryHost {
public:
    virtual ~QuickEntryHost() = default;

    // After a successful save, once the field is cleared and confirms it.
    virtual void onSaved(QuickEntrySave save) = 0;
    virtual void onOpenFullForm(EventDraft draft) = 0;
    virtual void onOpenReminderForm(ReminderDraft reminder) = 0;
    virtual void onFocusGrid() = 0;
    virtual void beep() = 0;

protected:
    QuickEntryHost() = default;
    QuickEntryHost(const QuickEntryHost&) = default;
    QuickEntryHost& operator=(const QuickEntryHost&) = default;
};

class QuickEntryModel {
public:
    using DefaultsProvider = std::function<EventDraft::Defaults()>;
    using UndoManagerProvider = std::function<UndoManager*()>;

    // Stores the values; parses nothing. The store must outlive the model.
    // Lines are read in `calendar` as it is at each parse and save (the
    // application's follows the system's time zone).
    QuickEntryModel(std::shared_ptr<ComposerStore> store, CurrentCalendar calendar, QuickEntryScale scale,
                    DefaultsProvider defaults, UndoManagerProvider undoManager, Executor& main);
    ~QuickEntryModel();
    QuickEntryModel(const QuickEntryModel&) = delete;
    QuickEntryModel& operator=(const QuickEntryModel&) = delete;

    // Published state.
    const std::string& text() const { return text_; }
    const QuickEntryHint& hint() const { return hint_; }
    QuickEntryAvailability availability() const { return availability_; }
    bool isFocused() const { return isFocused_; }
    double shakeOffset() const { return shakeOffset_; }
    bool isSaving() const { return isSaving_; }
    std::int64_t focusRequest() const { return focusRequest_; }
    QuickEntryScale scale() const { return scale_; }
    const std::optional<DayDate>& referenceDay() const { return referenceDay_; }

    // Calls the observer after every change until the connection ends.
    [[nodiscard]] Connection observe(std::function<void()> observer) { return observers_.connect(std::move(observer)); }

    // A different text schedules a parse 60 ms later.
    void setText(std::string text);
    void setAvailability(QuickEntryAvailability availability);
    // A different day parses at the next turn of the main executor.
    void setReferenceDay(std::optional<DayDate> day);
    // The field's focus; a change refreshes the hint.
    void setFocused(bool focused);
    void setScale(QuickEntryScale scale);
    // Asks the field to take keyboard focus.
    void requestFocus();

    // Return (false) or Shift-Return (true).
    void submit(bool openingFullForm);
    // Escape: true when the key was used.
    bool escape();
    void clear();
    void showFeedback(ComposerFeedback feedback);
    void undoLastChange();
    void refreshHint();

    // After each time-zone change the source reports, the typed text is
    // understood again, in the calendar as it is then.
    void followTimeZoneChanges(SystemEventSource& events);
    PlatformCalendar calendar() const { return calendar_.calendar(); }

    QuickEntryIntent::Kind kind(const ParsedEvent& parsed, const QuickEntryIntent& intent) const;
    EventDraft draft(const ParsedEvent& parsed) const;
    ReminderDraft reminderDraft(const ParsedEvent& parsed) const;

    // What the model asks of the application; none until set (null: none
    // again). The host outlives the model or unsets itself.
    void setHost(QuickEntryHost* host) { host_ = host; }
    // The model's clock and the reduced-motion test.
    std::function<Instant()> now;
    std::function<bool()> reducesMotion;

private:
    struct Parse {
        QuickEntryIntent intent;
        std::optional<ParsedEvent> parsed;
    };
    Parse parseText() const;
    Instant referenceNow() const;
    DayDate today() const;
    void scheduleParse(std::int64_t milliseconds);
    void parseNow();
    void submitReminder(const ReminderDraft& draft, bool openingFullForm);
    void save(const EventDraft& draft);
    void saveReminder(const ReminderDraft& draft);
    void finishSave(const ComposerSaveResult& result, const ComposerFeedback& feedback, std::optional<DayDate> day,
                    std::string_view logPrefix);
    void showError(const ComposerStoreError& error);
    // The identity to save what the field holds under: the failed attempt's
    // while the field still holds its text (Return again retries it; if the
    // failed attempt was stored after all, the retry changes that item), a
    // new one otherwise.
    std::string identityForText();
    void shake();
    void setHint(QuickEntryHint hint);
    void changed() { observers_.notify(); }

    std::string text_;
    QuickEntryHint hint_;
    QuickEntryAvailability availability_ = QuickEntryAvailability::enabled;
    bool isFocused_ = false;
    double shakeOffset_ = 0;
    bool isSaving_ = false;
    std::int64_t focusRequest_ = 0;
    QuickEntryScale scale_;
    std::optional<DayDate> referenceDay_;
    std::shared_ptr<ComposerStore> store_;
    QuickEntryHost* host_ = nullptr;
    CurrentCalendar calendar_;
    DefaultsProvider defaults_;
    UndoManagerProvider undoManager_;
    Executor& main_;
    Executor::TaskId parseTask_ = 0;
    // The feedback timer; stays set (as pending) after typing cancels it.
    std::optional<Executor::TaskId> feedbackTask_;
    std::optional<ParsedEvent> lastParse_;
    QuickEntryIntent lastIntent_{""};
    // The text of the last attempt to save and its identity, until a save
    // succeeds.
    struct Attempt {
        std::string text;
        std::string identity;
    };
    std::optional<Attempt> attempt_;
    Signal<> observers_;
    std::unique_ptr<SystemTimeZoneFollower> zoneFollower_;
    LifetimeGuard guard_;
};

} // namespace vantrel
