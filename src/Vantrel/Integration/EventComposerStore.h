#pragma once

// The composer store the application uses: the composer window, the panel's
// quick-entry field and the panel's delete action save, fetch and delete
// through it. It answers the questions about writable calendars, reminder
// lists and reminder access from the snapshot model's latest snapshot (reminder
// access before the first snapshot: the system's current reading), and
// translates writes into event-service requests, keys, spans and undo
// actions and back.
//
// Composer item ids are DayItem::makeID of the ItemKey text and the item's
// first day (an undated reminder: the bare key text), the same form as the
// panel's day-item ids.
//
// Main executor only. The snapshot model's service must deliver its
// completions on the main executor given at construction (its deliverOn):
// the store hands them on as they come, and posts there itself only the
// failures it finds before asking the service. The snapshot model (and its
// service) must outlive the store, and the store its pending completions and
// undo handles (the application keeps it for life).

#include "CalendarCore/Items/CalendarInfo.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Records/EventRecord.h"
#include "EventService/Records/EventServiceError.h"
#include "EventService/Records/EventWriteRequest.h"
#include "EventService/Records/ItemKey.h"
#include "EventService/Records/UndoAction.h"
#include "EventService/Service/EventSnapshotModel.h"
#include "Platform/CurrentCalendar.h"
#include "Platform/Executor.h"
#include "Vantrel/Composer/ComposerStore.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class EventComposerStore final : public ComposerStore {
public:
    // The system's current access, read without asking and without a fetch.
    using AuthorizationSource = std::function<EventSnapshot::Authorization()>;

    // Dates become days in `calendar` as it is at each call (the
    // application's follows the system's time zone). `currentAuthorization`
    // answers reminderAccess until the first snapshot arrives.
    EventComposerStore(EventSnapshotModel& events, CurrentCalendar calendar, Executor& main,
                       AuthorizationSource currentAuthorization);

    std::vector<ComposerCalendarGroup> calendarGroups() const override;
    std::optional<std::string> defaultCalendarIdentifier() const override;
    void create(EventDraft draft, Completion<ComposerSaveResult> done) override;
    void update(std::string id, EventDraft draft, ComposerSpan span, Completion<ComposerUndoHandle> done) override;
    void deleteEvent(std::string id, ComposerSpan span, Completion<ComposerUndoHandle> done) override;
    void fetch(std::string id, Completion<std::optional<ComposerStoredEvent>> done) override;
    std::vector<ComposerCalendarGroup> reminderListGroups() const override;
    std::optional<std::string> defaultReminderListIdentifier() const override;
    ComposerReminderAccess reminderAccess() const override;
    void requestReminderAccess(std::function<void(bool)> done) override;
    void createReminder(ReminderDraft draft, Completion<ComposerSaveResult> done) override;

    // The panel's delete of a reminder (of that composer item id): its undo
    // handle, or the failure in the event service's words.
    void deleteReminder(std::string id, Completion<ComposerUndoHandle> done);

    // The id of the item last saved by create, update or createReminder.
    const std::optional<std::string>& lastSavedID() const { return *lastSavedID_; }

    // Helpers, public for tests.
    ComposerResult<EventWriteRequest> request(const EventDraft& draft) const;
    std::string itemID(const ItemKey& key, Instant start) const;
    static ItemKey key(std::string_view itemID);
    static EventDraft draft(const EventRecord& record, const PlatformCalendar& calendar);
    // Linux: an untitled local account reads "On This Computer".
    static std::vector<ComposerCalendarGroup> groups(const std::vector<CalendarInfo>& calendars, bool reminderLists);
    // What a failure of the event service says, for the kind of item it
    // touched: a missing event is the composer's notFound, a missing
    // reminder keeps the service's words; a failure without words reads
    // "The change could not be saved.".
    enum class Subject { event, reminder };
    static ComposerStoreError mapped(const EventServiceError& error, Subject subject = Subject::event);
    ComposerUndoHandle handle(UndoAction action) const;

private:
    EventSnapshotModel& events_;
    CurrentCalendar calendar_;
    Executor& main_;
    AuthorizationSource currentAuthorization_;
    // Shared with completions, which may outlive a call.
    std::shared_ptr<std::optional<std::string>> lastSavedID_;
};

} // namespace vantrel
