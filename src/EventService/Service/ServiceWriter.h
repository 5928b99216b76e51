#pragma once

// The event service's writes and their undo: each write checks access (for
// its kind of item) and the target calendar or list (it must exist and be
// writable; a missing item is explained by its calendar's state when it can
// be), changes the store once, has the service refetch and publish, reads
// back what the store now holds and returns the undo action of the change.
//
// An undo action's revert runs on the service's executor and completes on
// the service's delivery executor with the inverse action (redo) or an
// error: stale when the item changed since the action was made (its
// fingerprint, or for a truncated series its title and calendar), and "The
// calendar service has stopped." once the service is gone. The undo of a
// change or removal of an occurrence and all later ones that cut its series
// puts the series back as the store held it before (EventStoreProtocol::
// storedEvent), exceptions and detached occurrences included. Writes that
// replace one stored item by another save the new one before removing the
// old one.
//
// Store failures other than EventServiceError become store errors with
// their description. Private to the event service; everything but a
// revert's start runs on the service's executor.

#include "CalendarCore/Items/CalendarInfo.h"
#include "CalendarCore/Time/Instant.h"
#include "EventService/Records/EventEntity.h"
#include "EventService/Records/EventRecord.h"
#include "EventService/Records/EventWriteRequest.h"
#include "EventService/Records/ItemKey.h"
#include "EventService/Records/ReminderRecord.h"
#include "EventService/Records/ReminderWriteRequest.h"
#include "EventService/Records/UndoAction.h"
#include "EventService/Service/UserWrites.h"
#include "EventService/Store/EventStoreProtocol.h"
#include "Platform/Executor.h"
#include "Platform/ServiceClock.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

class ServiceFetcher;

class ServiceWriter {
public:
    struct Dependencies {
        EventStoreProtocol& store;
        // The catalogue the guards check, and where a missing item was shown.
        ServiceFetcher& fetched;
        const ServiceClock& clock;
        // The service's executor (reverts run there; held weakly) and the
        // executor reverts complete on (outlives every undo action).
        std::weak_ptr<Executor> executor;
        Executor& deliverOn;
        // The full refetch and publish that follow every store change.
        std::function<void()> refetch;
        // Where the reverts count as the user's writes under way.
        std::shared_ptr<UserWrites> userWrites;
        // Tells the user what became of a change settled on its own
        // (settleHalfDoneSplit), in a text of its own.
        std::function<void(const std::string&)> tell;
    };

    explicit ServiceWriter(Dependencies dependencies);
    ServiceWriter(const ServiceWriter&) = delete;
    ServiceWriter& operator=(const ServiceWriter&) = delete;

    // The handle the reverts hold: an aliasing pointer into the state that
    // owns this writer, so that a running revert keeps all of it alive. Set
    // once, before the first write.
    void bind(std::weak_ptr<ServiceWriter> self) { self_ = std::move(self); }

    // Runs `body` as one change the user made: the store's calls in it (the
    // write's reads, its writes, the refetch and the read-back) share the
    // one time limit a single call has (EventStoreProtocol::beginChange).
    template <typename Body>
    auto asOneChange(Body&& body) -> decltype(body())
    {
        const ChangeScope scope(dependencies_.store);
        return body();
    }

    // Writes (throw EventServiceError).
    WriteResult create(const EventWriteRequest& request);
    WriteResult update(const ItemKey& key, const EventWriteRequest& request, EventSpan span);
    UndoAction deleteEvent(const ItemKey& key, EventSpan span);
    WriteResult createReminder(const ReminderWriteRequest& request);
    WriteResult updateReminder(const std::string& identifier, const ReminderWriteRequest& request);
    UndoAction deleteReminder(const std::string& identifier);
    UndoAction setReminderCompleted(const std::string& identifier, bool completed);

    // A split (a change to an occurrence and all later ones) whose store
    // write failed as a store error may have stored its new series without
    // ending the old one yet, so that every later occurrence shows twice.
    // Once the store tells of a change (the calendar service answers again),
    // this saves that split again under the identity of its first attempt
    // (which changes that new series, or stores it, and ends the old one:
    // EventStoreProtocol::saveEvent), refetches, and tells the user that the
    // change is saved after all. When its occurrence was changed since, or
    // its whole series deleted, the change the user made no longer applies:
    // the new series goes (the old one stays as stored) and the user is
    // told the change was not saved, and why. Nothing happens when no such
    // split is pending, when the user saved it again meanwhile, or when the
    // occurrence alone is gone (the old series was ended after all). A
    // write that fails again as a store error stays pending.
    void settleHalfDoneSplit();

private:
    class ChangeScope {
    public:
        explicit ChangeScope(EventStoreProtocol& store) : store_(store) { store_.beginChange(); }
        ~ChangeScope() { store_.endChange(); }
        ChangeScope(const ChangeScope&) = delete;
        ChangeScope& operator=(const ChangeScope&) = delete;

    private:
        EventStoreProtocol& store_;
    };

    // Guards (throw EventServiceError).
    void requireAccess(EventEntity entity);
    CalendarInfo writableEventCalendar(const std::string& identifier);
    CalendarInfo writableReminderList(const std::string& identifier);
    // An event that cannot be read any more: throws calendarNotFound or
    // calendarReadOnly when the calendar it was in (given, or the one it was
    // shown in) is gone or no longer writable; returns otherwise.
    void explainMissingEvent(const ItemKey& key, std::optional<std::string> calendarIdentifier);
    // The same for a reminder and its list.
    void explainMissingReminder(const std::string& identifier, std::optional<std::string> listIdentifier);
    // The occurrence a key names as its series had it, for a change of it
    // and all later ones saved again after an attempt whose answer was lost:
    // that attempt may have ended the series before it already (the store
    // then finds the new series by the request's identity). None when the
    // key names no later occurrence of a series.
    std::optional<EventRecord> occurrenceBeforeSplit(const ItemKey& key);
    struct HalfDoneSplit;
    // Removes the new series a half-done split stored (throws
    // EventServiceError).
    void takeBackNewSeries(const HalfDoneSplit& split);
    EventRecord readBackEvent(const std::string& identifier, std::optional<Instant> occurrenceDate,
                              EventRecord fallback);
    ReminderRecord readBackReminder(const std::string& identifier, ReminderRecord fallback);

    // Reverts (throw EventServiceError); ServiceWriterUndo.cpp.
    UndoAction revertAdd(const EventRecord& record, const std::string& calendarTitle);
    UndoAction revertDelete(const EventRecord& record, const std::string& calendarTitle);
    UndoAction revertUpdate(const EventRecord& from, const EventRecord& to, EventSpan span,
                            const std::string& calendarTitle);
    UndoAction revertTruncate(const EventRecord& series, const EventRecord& occurrence,
                              const EventStoreProtocol::StoredEvent& stored, const std::string& calendarTitle);
    // The undo of a split (a change to an occurrence and all later ones
    // that made a new series): the old series goes back as it was stored
    // (`stored`), then the new one (`written`, read back at its first
    // occurrence) goes. Stale when the new series changed since, or the old
    // one is gone or has another title or calendar than `series`.
    UndoAction revertSplit(const EventRecord& written, const EventRecord& request, const EventRecord& occurrence,
                           const EventRecord& series, const EventStoreProtocol::StoredEvent& stored,
                           const std::string& calendarTitle);
    // The redo of a split: `request` (the record the split saved, at the
    // occurrence, with the new series' identity) saved again, while the
    // occurrence is as it was before (`occurrence`, else stale).
    UndoAction splitAgain(const EventRecord& request, const EventRecord& occurrence, const std::string& calendarTitle);
    UndoAction revertAddReminder(const ReminderRecord& reminder, const std::string& listTitle);
    UndoAction revertReminderUpdate(const ReminderRecord& from, const ReminderRecord& to, const std::string& listTitle);
    UndoAction revertDeleteReminder(const ReminderRecord& reminder, const std::string& listTitle);
    UndoAction revertCompletion(const ReminderRecord& before, const ReminderRecord& after, bool completed,
                                const std::optional<std::string>& completedCopyID);

    // The actions the writes and reverts return.
    UndoAction undoForAdd(const EventRecord& record, const std::string& calendarTitle);
    UndoAction undoForDelete(const EventRecord& record, const std::string& calendarTitle);
    UndoAction undoForUpdate(const EventRecord& from, const EventRecord& to, EventSpan span,
                             const std::string& calendarTitle);
    UndoAction undoForSplit(const EventRecord& written, const EventRecord& request, const EventRecord& occurrence,
                            const EventRecord& series, const EventStoreProtocol::StoredEvent& stored,
                            const std::string& calendarTitle);
    UndoAction undoForAddReminder(const ReminderRecord& reminder, const std::string& listTitle);
    UndoAction undoForReminderUpdate(const ReminderRecord& from, const ReminderRecord& to,
                                     const std::string& listTitle);
    UndoAction undoForDeleteReminder(const ReminderRecord& reminder, const std::string& listTitle);
    // A revert that runs `body` on the service's executor and completes
    // with its action or error.
    UndoAction::Revert makeRevert(std::function<UndoAction(ServiceWriter&)> body) const;

    // A split whose store write failed, as settleHalfDoneSplit() takes it
    // up: the record it saved (with the new series' identity) and its
    // occurrence as it was, and the calendar's title.
    struct HalfDoneSplit {
        EventRecord request;
        EventRecord occurrence;
        std::string calendarTitle;
    };

    Dependencies dependencies_;
    std::weak_ptr<ServiceWriter> self_;
    std::optional<HalfDoneSplit> halfDoneSplit_;
};

} // namespace vantrel
