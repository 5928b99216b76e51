#pragma once
// A store for tests that passes every call on to another store. A test
// derives from it and overrides only the calls it changes (to fail them,
// count them, or edit what they answer); the rest reach the inner store
// unchanged, including calls the store protocol gains later.

#include "EventService/Store/EventStoreProtocol.h"

#include <memory>

namespace vantrel::testsupport {

class ForwardingEventStore : public EventStoreProtocol {
public:
    explicit ForwardingEventStore(std::shared_ptr<EventStoreProtocol> inner) : inner_(std::move(inner)) {}

    AccessState authorizationStatus(EventEntity e) override { return inner_->authorizationStatus(e); }
    bool requestFullAccess(EventEntity e) override { return inner_->requestFullAccess(e); }
    std::vector<CalendarInfo> calendarInfos(EventEntity e) override { return inner_->calendarInfos(e); }
    std::optional<std::string> defaultCalendarID(EventEntity e) override { return inner_->defaultCalendarID(e); }
    std::vector<EventRecord> events(Instant from, Instant to,
                                    const std::optional<std::vector<std::string>>& ids) override
    {
        return inner_->events(from, to, ids);
    }
    // sharedEvents() is left to its default, which answers events(): a
    // test's events() holds for both.
    std::optional<EventRecord> eventRecord(const ItemKey& key) override { return inner_->eventRecord(key); }
    std::string saveEvent(const EventRecord& r, EventSpan span) override { return inner_->saveEvent(r, span); }
    void removeEvent(const ItemKey& key, EventSpan span) override { inner_->removeEvent(key, span); }
    std::optional<StoredEvent> storedEvent(const std::string& id) override { return inner_->storedEvent(id); }
    void restoreEvent(const StoredEvent& stored) override { inner_->restoreEvent(stored); }
    std::vector<ReminderRecord> incompleteReminders(const std::vector<std::string>& ids) override
    {
        return inner_->incompleteReminders(ids);
    }
    std::vector<ReminderRecord> completedReminders(std::optional<Instant> from, std::optional<Instant> to,
                                                   const std::vector<std::string>& ids) override
    {
        return inner_->completedReminders(from, to, ids);
    }
    std::optional<ReminderRecord> reminderRecord(const std::string& id) override { return inner_->reminderRecord(id); }
    SavedReminder writeReminder(const ReminderRecord& r) override { return inner_->writeReminder(r); }
    void removeReminder(const std::string& id) override { inner_->removeReminder(id); }
    void reset() override { inner_->reset(); }
    void setRemindersInUse(bool inUse) override { inner_->setRemindersInUse(inUse); }
    void expectEvents(Instant from, Instant to) override { inner_->expectEvents(from, to); }
    void beginChange() override { inner_->beginChange(); }
    void endChange() override { inner_->endChange(); }
    bool close(std::chrono::steady_clock::time_point deadline) override { return inner_->close(deadline); }
    ChangeBroadcaster::Subscription changeNotifications(std::function<void()> f) override
    {
        return inner_->changeNotifications(std::move(f));
    }

protected:
    EventStoreProtocol& inner() { return *inner_; }

private:
    std::shared_ptr<EventStoreProtocol> inner_;
};

} // namespace vantrel::testsupport
