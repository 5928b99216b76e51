// The --dump-events report when the calendar store loses its service while
// the report is read: it says that there is no access instead of showing
// empty calendars.
#include "EventService/Service/EventDumpReport.h"
#include "EventService/Service/EventService.h"

#include "support/ForwardingEventStore.h"
#include "support/InMemoryEventService.h"
#include "support/UtcTime.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace vantrel;

namespace {
namespace VANTREL_TEST_FILE {

using testsupport::at;
using testsupport::utc;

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

// The dump's report over `wrap` of an in-memory store with a Work calendar.
template <typename Wrap>
std::string dumpOver(Wrap wrap)
{
    testsupport::InMemoryEventService world(at(2026, 3, 10, 9),
                                            {utc(),
                                             {CalendarInfo{"work", "Work", RGBAColor::make(1, 0, 0), "Local",
                                                           CalendarInfo::SourceKind::local, true, false}}});
    EventService& service =
        world.makeService(world.configuration([] { return utc(); }, wrap(world.store), world.serviceQueue.get()));
    std::optional<std::string> report;
    service.dump(2, "en_US", [&](std::string text) { report = std::move(text); });
    world.serviceQueue->runUntilIdle();
    return report.value_or("(no report)");
}

// A store that loses its service after `answers` access questions.
auto losingAfter(int answers)
{
    return [answers](std::shared_ptr<InMemoryEventStore> inner) {
        return std::make_shared<LosingStore>(std::move(inner), answers);
    };
}

TEST(EventDumpOutageTest, AServiceLostWhileTheReportIsReadGivesTheNoAccessReport)
{
    // Access is granted when the report starts (its first two questions),
    // then the service goes before anything was read.
    const std::string report = dumpOver(losingAfter(2));
    EXPECT_EQ(report, "events: calendar service not available\nreminders: calendar service not available\n" +
                          std::string(EventDumpReport::noAccessLine));
}

TEST(EventDumpOutageTest, AStoreThatKeepsItsServiceGivesTheFullReport)
{
    const std::string report = dumpOver(losingAfter(1'000'000));
    EXPECT_EQ(report.rfind("events: fullAccess\nreminders: fullAccess\ncalendars: 1 event, 0 reminder lists", 0), 0u)
        << report;
}

} // namespace VANTREL_TEST_FILE
} // namespace
