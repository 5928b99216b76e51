// The --dump-events report when the calendar store loses its service while
// the report is read: it says that there is no access instead of showing
// empty calendars.
#include "EventService/Service/EventDumpReport.h"
#include "EventService/Service/EventService.h"
#include "EventService/Store/InMemoryEventStore.h"
#include "Platform/ManualExecutor.h"
#include "Platform/MemorySettingsStore.h"

#include "support/ForwardingEventStore.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace vantrel;

namespace {
namespace VANTREL_TEST_FILE {

const PlatformCalendar& utc()
{
    static const PlatformCalendar calendar = PlatformCalendar::gregorian(PlatformTimeZone::utc());
    return calendar;
}

// An in-memory store that loses its service after a number of access
// questions: from then on it answers as a store without access does.
class LosingStore final : public testsupport::ForwardingEventStore {
public:
    LosingStore(std::shared_ptr<InMemoryEventStore> inner, int answersBeforeLoss)
        : ForwardingEventStore(std::move(inner)), answersLeft_(answersBeforeLoss)
    {}

    AccessState authorizationStatus(EventEntity e) override
    {
        if (answersLeft_.fetch_sub(1) <= 0)
            return AccessState::denied;
        return inner().authorizationStatus(e);
    }
    std::vector<CalendarInfo> calendarInfos(EventEntity e) override
    {
        return answersLeft_ > 0 ? inner().calendarInfos(e) : std::vector<CalendarInfo>{};
    }
    std::vector<EventRecord> events(Instant from, Instant to,
                                    const std::optional<std::vector<std::string>>& ids) override
    {
        return answersLeft_ > 0 ? inner().events(from, to, ids) : std::vector<EventRecord>{};
    }

private:
    std::atomic<int> answersLeft_;
};

std::string dumpOver(std::shared_ptr<EventStoreProtocol> store)
{
    MemorySettingsStore settings;
    auto executor = std::make_shared<ManualExecutor>();
    EventService::Configuration configuration{.store = std::move(store), .deliverOn = *executor};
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
    EXPECT_EQ(report, "events: calendar service not available\nreminders: calendar service not available\n" +
                          std::string(EventDumpReport::noAccessLine));
}

TEST(EventDumpOutageTest, AStoreThatKeepsItsServiceGivesTheFullReport)
{
    const std::string report = dumpOver(std::make_shared<LosingStore>(storeWithAWorkCalendar(), 1'000'000));
    EXPECT_EQ(report.rfind("events: fullAccess\nreminders: fullAccess\ncalendars: 1 event, 0 reminder lists", 0), 0u)
        << report;
}

} // namespace VANTREL_TEST_FILE
} // namespace
