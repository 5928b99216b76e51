#pragma once

// A composer store without the event service: events and reminders in maps,
// every change written as a line to `log`, one failure that can be armed for
// the next write (before or after it stores), and a settable answer to
// reminder-access requests. A new item's identity is kept as a store keeps
// it: a create under an identity it created before replaces that item. It
// drives the composer and quick entry in tests and demonstrations; the
// running application uses the store over the event service.
//
// Every completion is posted to the main executor given at construction.
// Undo handles hold the store weakly (they fail with notFound once it is
// gone). Owned through a shared_ptr (use make()).

#include "Platform/Executor.h"
#include "Platform/LifetimeGuard.h"
#include "Vantrel/Composer/ComposerStore.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class InMemoryComposerStore final : public ComposerStore {
public:
    static std::shared_ptr<InMemoryComposerStore> make(Executor& main);

    // State; the owner reads and sets it freely.
    std::map<std::string, EventDraft> events;
    std::vector<std::string> log;
    std::map<std::string, ReminderDraft> reminders;
    std::vector<ComposerCalendarGroup> groups;
    std::optional<std::string> defaultCalendarID;
    std::vector<ComposerCalendarGroup> allReminderListGroups;
    std::optional<std::string> defaultReminderListID;
    ComposerReminderAccess access = ComposerReminderAccess::granted;
    bool grantsReminderAccessWhenAsked = true;
    // Thrown (once) by the next create, update, deleteEvent or createReminder.
    std::optional<ComposerStoreError> failNextWrite;
    // How long (on the main executor's clock) every completion takes to
    // come: a slow calendar service.
    double answerDelay = 0;
    // Reported (once) by the next create or createReminder after it stored
    // the item: a write that ran out of time but reached the store.
    std::optional<ComposerStoreError> failNextCreateAfterStoring;
    // The identity each update was sent with, failed ones included.
    std::vector<std::optional<std::string>> updateIdentities;
    // The ids of the items created under each new item's identity.
    std::map<std::string, std::string> createdUnder;
    int nextIdentifier = 1;

    std::vector<ComposerCalendarGroup> calendarGroups() const override { return groups; }
    std::optional<std::string> defaultCalendarIdentifier() const override { return defaultCalendarID; }
    void create(EventDraft draft, Completion<ComposerSaveResult> done) override;
    void update(std::string id, EventDraft draft, ComposerSpan span, Completion<ComposerUndoHandle> done) override;
    void deleteEvent(std::string id, ComposerSpan span, Completion<ComposerUndoHandle> done) override;
    void fetch(std::string id, Completion<std::optional<ComposerStoredEvent>> done) override;
    std::vector<ComposerCalendarGroup> reminderListGroups() const override;
    std::optional<std::string> defaultReminderListIdentifier() const override { return defaultReminderListID; }
    ComposerReminderAccess reminderAccess() const override { return access; }
    void requestReminderAccess(std::function<void(bool)> done) override;
    void createReminder(ReminderDraft draft, Completion<ComposerSaveResult> done) override;

private:
    explicit InMemoryComposerStore(Executor& main) : main_(main) {}

    template <typename T>
    void finish(Completion<T> done, ComposerResult<T> result);

    ComposerUndoHandle removal(std::string id);
    ComposerUndoHandle restoration(std::string id, EventDraft draft);
    ComposerUndoHandle replacement(std::string id, EventDraft draft);
    ComposerUndoHandle reminderRemoval(std::string id);
    ComposerUndoHandle reminderRestoration(std::string id, ReminderDraft draft);

    Executor& main_;
    LifetimeGuard guard_;
};

} // namespace vantrel
