// The --dump-events report when the calendar store loses its service while
// the report is read: it says that there is no access instead of showing
// empty calendars.
#include "EventService/Service/EventDumpReport.h"
#include "EventService/Service/EventService.h"
#include "EventService/Store/InMemoryEventStore.h"
#include "Platform/ManualExecutor.h"
#include "Platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace vantrel;

namespace {

const PlatformCalendar& utc()
{
    static const PlatformCalendar calendar = PlatformCalendar::gregorian(PlatformTimeZone::utc());
    return calendar;
}

// An in-memory store that loses its service after a number of access
// questions: from then on it answers as a store without access does.
class LosingStore final : public EventStoreProtocol {
public:
    LosingStore(std::shared_ptr<InMemoryEventStore> inner, int answersBeforeLoss)
        : inner_(std::move(inner)), answersLeft_(answersBeforeLoss)
    {}

    AccessState authorizationStatus(EventEntity e) override
    {
        if (answersLeft_.fetch_sub(1) <= 0)
            return AccessState::denied;
        return inner_->authorizationStatus(e);
    }
    bool requestFullAccess(EventEntity e) override { return inner_->requestFullAccess(e); }
    std::vector<CalendarInfo> calendarInfos(EventEntity e) override
    {
        return answersLeft_ > 0 ? inner_->calendarInfos(e) : std::vector<CalendarInfo>{};
    }
    std::optional<std::string> defaultCalendarID(EventEntity e) override { return inner_->defaultCalendarID(e); }
    std::vector<EventRecord> events(Instant from, Instant to,
                                    const std::optional<std::vector<std::string>>& ids) override
    {
        return answersLeft_ > 0 ? inner_->events(from, to, ids) : std::vector<EventRecord>{};
    }
    std::optional<EventRecord> eventRecord(const ItemKey& key) override { return inner_->eventRecord(key); }
    std::string saveEvent(const EventRecord& r, EventSpan span) override { return inner_->saveEvent(r, span); }
    void removeEvent(const ItemKey& key, EventSpan span) override { inner_->removeEvent(key, span); }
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
    ChangeBroadcaster::Subscription changeNotifications(std::function<void()> f) override
    {
        return inner_->changeNotifications(std::move(f));
    }

private:
    std::shared_ptr<InMemoryEventStore> inner_;
    std::atomic<int> answersLeft_;
};

std::string dumpOver(std::shared_ptr<EventStoreProtocol> store)
{
    MemorySettingsStore settings;
    auto executor = std::make_shared<ManualExecutor>();
    EventService::Configuration configuration;
    configuration.store = std::move(store);
    configuration.settings = &settings;
    configuration.makeCalendar = [] { return utc(); };
    configuration.executor = executor;
    EventService service(std::move(configuration));
    std::optional<std::string> report;
    service.dump(2, "en_US", [&](std::string text) { report = std::move(text); });
    executor->runUntilIdle();
    return report.value_or("(no report)");
}

std::shared_ptr<InMemoryEventStore> storeWithAWorkCalendar()
{
    return std::make_shared<InMemoryEventStore>(
        utc(), EventStoreProtocol::AccessState::fullAccess, EventStoreProtocol::AccessState::fullAccess,
        std::vector<CalendarInfo>{CalendarInfo{"work", "Work", RGBAColor::make(1, 0, 0), "Local",
                                               CalendarInfo::SourceKind::local, true, false}});
}

TEST(EventDumpOutageTest, AServiceLostWhileTheReportIsReadGivesTheNoAccessReport)
{
    // Access is granted when the report starts (its first two questions),
    // then the service goes before anything was read.
    const std::string report = dumpOver(std::make_shared<LosingStore>(storeWithAWorkCalendar(), 2));
    EXPECT_EQ(report, "events: denied\nreminders: denied\n" + std::string(EventDumpReport::noAccessLine));
}

TEST(EventDumpOutageTest, AStoreThatKeepsItsServiceGivesTheFullReport)
{
    const std::string report = dumpOver(std::make_shared<LosingStore>(storeWithAWorkCalendar(), 1'000'000));
    EXPECT_EQ(report.rfind("events: fullAccess\nreminders: fullAccess\ncalendars: 1 event, 0 reminder lists", 0), 0u)
        << report;
}

} // namespace
