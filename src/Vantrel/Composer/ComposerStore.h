#pragma once

// The one seam between the editing surfaces (the composer window and its form
// model, the panel's quick-entry field) and calendar storage: the writable
// calendars and reminder lists, reminder access, and writes that each return
// the undo of the change.
//
// Contract for implementations and callers:
// - Everything is used on the main executor. Asynchronous operations take a
//   completion that the store calls exactly once, on the main executor, and
//   never inside the call that started the operation.
// - Item ids are opaque texts chosen by the store; callers pass them back
//   unchanged and never build or parse one.
// - Every failure reaches the completion as a ComposerStoreError; its
//   description() is the text every surface shows unchanged.
// - The property-like requirements are read afresh on each call; nothing is
//   cached by the helpers at the end of the class.

#include "CalendarCore/Drafts/EventDraft.h"
#include "CalendarCore/Drafts/ReminderDraft.h"
#include "CalendarCore/Items/RGBAColor.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vantrel {

// One calendar or reminder list that can be written to.
struct ComposerCalendar {
    std::string id;
    std::string title;
    RGBAColor color;
    std::string sourceTitle;
    friend bool operator==(const ComposerCalendar&, const ComposerCalendar&) = default;
};

// The writable calendars or lists of one account.
struct ComposerCalendarGroup {
    std::string id;
    std::string title;
    std::vector<ComposerCalendar> calendars;
    friend bool operator==(const ComposerCalendarGroup&, const ComposerCalendarGroup&) = default;
};

enum class ComposerSpan { thisEvent, futureEvents };
// "thisEvent" or "futureEvents".
std::string_view spanName(ComposerSpan span) noexcept;

enum class ComposerReminderAccess { granted, notDetermined, denied, writeOnly };
std::string_view accessName(ComposerReminderAccess access) noexcept;

// The failures of a composer store.
class ComposerStoreError {
public:
    enum class Kind { failed, notFound, noWritableCalendar };

    static ComposerStoreError failed(std::string message) { return {Kind::failed, std::move(message)}; }
    static ComposerStoreError notFound() { return {Kind::notFound, {}}; }
    static ComposerStoreError noWritableCalendar() { return {Kind::noWritableCalendar, {}}; }

    Kind kind() const noexcept { return kind_; }
    // failed: its message; notFound: "That event is no longer in the
    // calendar."; noWritableCalendar: "None of your calendars can be edited
    // here."
    std::string description() const;

    friend bool operator==(const ComposerStoreError&, const ComposerStoreError&) = default;

private:
    ComposerStoreError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
    Kind kind_;
    std::string message_;
};

// A value or the error that stopped the operation.
template <typename T>
class ComposerResult {
public:
    ComposerResult(T value) : value_(std::move(value)) {}
    ComposerResult(ComposerStoreError error) : value_(std::move(error)) {}
    bool succeeded() const noexcept { return std::holds_alternative<T>(value_); }
    const T& value() const { return std::get<T>(value_); }
    T& value() { return std::get<T>(value_); }
    const ComposerStoreError& error() const { return std::get<ComposerStoreError>(value_); }

private:
    std::variant<T, ComposerStoreError> value_;
};

// The undo of one composer write. perform() reverts the change (on the main
// executor) and completes with the handle that reverts the reversion, so
// undo and redo alternate forever through fresh handles. Callers keep
// handles as plain values and never look inside.
struct ComposerUndoHandle {
    using Completion = std::function<void(ComposerResult<ComposerUndoHandle>)>;
    std::function<void(Completion)> perform;
};

// What the two create operations return.
struct ComposerSaveResult {
    std::string id;
    ComposerUndoHandle undo;
};

// What fetch() returns.
struct ComposerStoredEvent {
    std::string id;
    EventDraft draft;
    bool isRecurring = false;
};

class ComposerStore {
public:
    template <typename T>
    using Completion = std::function<void(ComposerResult<T>)>;

    virtual ~ComposerStore() = default;

    // The writable event calendars grouped by account, in display order.
    virtual std::vector<ComposerCalendarGroup> calendarGroups() const = 0;
    // May name a calendar that is not in calendarGroups().
    virtual std::optional<std::string> defaultCalendarIdentifier() const = 0;
    // A draft without a calendar goes to the default calendar; none at all
    // fails with noWritableCalendar. The undo deletes the event again.
    virtual void create(EventDraft draft, Completion<ComposerSaveResult> done) = 0;
    // Replaces the event; the caller keeps using its id.
    virtual void update(std::string id, EventDraft draft, ComposerSpan span, Completion<ComposerUndoHandle> done) = 0;
    virtual void deleteEvent(std::string id, ComposerSpan span, Completion<ComposerUndoHandle> done) = 0;
    // None when the event no longer exists.
    virtual void fetch(std::string id, Completion<std::optional<ComposerStoredEvent>> done) = 0;
    // Empty unless reminder access is granted.
    virtual std::vector<ComposerCalendarGroup> reminderListGroups() const = 0;
    virtual std::optional<std::string> defaultReminderListIdentifier() const = 0;
    virtual ComposerReminderAccess reminderAccess() const = 0;
    // True when access is granted afterwards; never fails.
    virtual void requestReminderAccess(std::function<void(bool)> done) = 0;
    virtual void createReminder(ReminderDraft draft, Completion<ComposerSaveResult> done) = 0;

    // Helpers over the requirements.
    std::vector<ComposerCalendar> calendars() const;
    std::vector<ComposerCalendar> reminderLists() const;
    std::optional<ComposerCalendar> calendar(const std::optional<std::string>& id) const;
    std::optional<ComposerCalendar> reminderList(const std::optional<std::string>& id) const;
    std::optional<ComposerCalendar> defaultCalendar() const;
    std::optional<ComposerCalendar> defaultReminderList() const;
    bool canCreateReminders() const;
    // The calendar a "/" hint names (EventDraft::calendarIndex over the
    // titles); none for no hint or no single match.
    std::optional<ComposerCalendar> calendarMatchingHint(const std::optional<std::string>& hint) const;
    std::optional<ComposerCalendar> reminderListMatchingHint(const std::optional<std::string>& hint) const;
};

} // namespace vantrel
