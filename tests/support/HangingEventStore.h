#pragma once
// A store for tests whose calendar service answers a number of calls and
// then hangs, as a calendar factory stopped in the middle of a change does:
// every later call that would wait on the service takes its whole time limit
// on the test's fake clock and then gives up as the real store does (a
// write or a read of one item fails with a time-out, a read of many items
// answers nothing and names every calendar unread). The time limits are the
// real store's: each call has its own, and the calls of one change share one
// (ChangeTimeLimit). The catalogue and the access state do not wait (the
// source registry answers them).

#include "EventService/Store/ChangeTimeLimit.h"
#include "Platform/FakeClock.h"
#include "support/ForwardingEventStore.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>

namespace vantrel::testsupport {

class HangingEventStore final : public ForwardingEventStore {
public:
    HangingEventStore(std::shared_ptr<EventStoreProtocol> inner, std::shared_ptr<FakeClock> clock,
                      std::chrono::milliseconds callLimit = std::chrono::seconds(20))
        : ForwardingEventStore(std::move(inner)), clock_(std::move(clock)), callLimit_(callLimit), limits_(callLimit)
    {}

    // The service answers this many more calls, then hangs.
    void hangAfter(std::int64_t answered)
    {
        std::lock_guard lock(mutex_);
        answersLeft_ = answered;
    }
    // The service answers again.
    void answer() { hangAfter(std::numeric_limits<std::int64_t>::max()); }
    // Calls the service answered / gave up on since made.
    std::int64_t answeredCalls() const
    {
        std::lock_guard lock(mutex_);
        return answered_;
    }

    void beginChange() override { limits_.beginChange(now()); }
    void endChange() override { limits_.endChange(); }

    std::vector<EventRecord> events(Instant from, Instant to,
                                    const std::optional<std::vector<std::string>>& ids) override
    {
        if (hangs()) {
            unread_ = true;
            return {};
        }
        unread_ = false;
        return inner().events(from, to, ids);
    }
    std::vector<std::string> unreadCalendars() override
    {
        if (!unread_)
            return inner().unreadCalendars();
        std::vector<std::string> all;
        for (const CalendarInfo& info : inner().calendarInfos(EventEntity::event))
            all.push_back(info.id);
        return all;
    }
    std::optional<EventRecord> eventRecord(const ItemKey& key) override
    {
        if (hangs())
            throw readTimedOut();
        return inner().eventRecord(key);
    }
    std::string saveEvent(const EventRecord& record, EventSpan span) override
    {
        if (hangs())
            throw writeTimedOut();
        return inner().saveEvent(record, span);
    }
    void removeEvent(const ItemKey& key, EventSpan span) override
    {
        if (hangs())
            throw writeTimedOut();
        inner().removeEvent(key, span);
    }
    std::vector<ReminderRecord> incompleteReminders(const std::vector<std::string>& ids) override
    {
        return hangs() ? std::vector<ReminderRecord>{} : inner().incompleteReminders(ids);
    }
    std::vector<ReminderRecord> completedReminders(std::optional<Instant> from, std::optional<Instant> to,
                                                   const std::vector<std::string>& ids) override
    {
        return hangs() ? std::vector<ReminderRecord>{} : inner().completedReminders(from, to, ids);
    }
    std::optional<ReminderRecord> reminderRecord(const std::string& id) override
    {
        if (hangs())
            throw readTimedOut();
        return inner().reminderRecord(id);
    }
    SavedReminder writeReminder(const ReminderRecord& r) override
    {
        if (hangs())
            throw writeTimedOut();
        return inner().writeReminder(r);
    }
    void removeReminder(const std::string& id) override
    {
        if (hangs())
            throw writeTimedOut();
        inner().removeReminder(id);
    }

private:
    ChangeTimeLimit::TimePoint now() const { return ChangeTimeLimit::TimePoint(clock_->now()); }

    // Counts the call; when the service hangs, waits out the call's limit
    // on the fake clock and answers true.
    bool hangs()
    {
        {
            std::lock_guard lock(mutex_);
            ++answered_;
            if (answersLeft_ > 0) {
                --answersLeft_;
                return false;
            }
        }
        const auto start = now();
        const auto deadline = limits_.deadline(start, callLimit_);
        if (start < deadline)
            clock_->advance(deadline - start);
        return true;
    }
    static EventServiceError writeTimedOut()
    {
        return EventServiceError::store("The calendar service did not answer in time; the change may not be saved.");
    }
    static EventServiceError readTimedOut()
    {
        return EventServiceError::store("The calendar service did not answer in time; nothing was changed.");
    }

    std::shared_ptr<FakeClock> clock_;
    const std::chrono::milliseconds callLimit_;
    ChangeTimeLimit limits_;
    mutable std::mutex mutex_;
    std::int64_t answersLeft_ = std::numeric_limits<std::int64_t>::max();
    std::int64_t answered_ = 0;
    bool unread_ = false;
};

} // namespace vantrel::testsupport
