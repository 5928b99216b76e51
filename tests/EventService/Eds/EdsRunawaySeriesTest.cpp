// Hostile repeating events through the EDS store on a private Evolution Data
// Server: rules that repeat by the second or the minute for ever, or a
// million times. Each calendar holds such series and a plain event beside
// them; the plain event must be listed, the calendar read, and each series
// cut at what a window can show, in about a second per case. (Before, the
// calendar service expanded such a series for minutes to answer one read,
// and the whole calendar came back empty.)
#include "EventService/Eds/EdsEventStore.h"

#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Eds/EdsGlib.h"
#include "EventService/Eds/EdsReads.h"
#include "support/EdsTestCalendars.h"
#include "support/EdsTestSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {
namespace VANTREL_TEST_FILE {

[[maybe_unused]] auto* const bus =
    static_cast<EdsTestBus*>(::testing::AddGlobalTestEnvironment(new EdsTestBus("vantrel-eds-runaway")));

struct Series {
    const char* rule;
    // Days before today that the series starts, at midnight UTC.
    int startDaysAgo;
};

struct RunawayCase {
    const char* name;
    std::vector<Series> series;
};

void PrintTo(const RunawayCase& runaway, std::ostream* out)
{
    *out << runaway.name;
}

Instant systemNow()
{
    return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
}

std::string seriesText(const std::string& uid, const Series& series, DayDate today)
{
    const Instant start = today.addingDays(-series.startDaysAgo).startOfDay(PlatformCalendar::gregorian());
    return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:" + eds::isoTime(start) +
           "\r\nDTEND:" + eds::isoTime(addingSeconds(start, std::int64_t{1})) + "\r\nSUMMARY:" + uid +
           "\r\nRRULE:" + series.rule + "\r\nEND:VEVENT\r\n";
}

class EdsRunawaySeriesTest : public ::testing::TestWithParam<RunawayCase> {
protected:
    // One store for the whole table: EDS starts once.
    static void SetUpTestSuite()
    {
        EdsEventStore::Options options;
        options.makeCalendar = edsTestCalendar;
        // Long enough that a calendar counts as read only when it answers,
        // not because it gave up: storing a rule of a million instances
        // keeps the calendar service busy for a few seconds.
        options.readTimeout = 30s;
        options.connectTimeout = 30s;
        options.callTimeout = 120s;
        store_ = std::make_shared<EdsEventStore>(options);
    }
    static void TearDownTestSuite() { store_.reset(); }

    static std::shared_ptr<EdsEventStore> store_;
};

std::shared_ptr<EdsEventStore> EdsRunawaySeriesTest::store_;

TEST_P(EdsRunawaySeriesTest, APlainEventBesideRunawaySeriesIsListedAndEachSeriesIsCut)
{
    const RunawayCase& runaway = GetParam();
    ASSERT_EQ(store_->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess)
        << store_->connectionProblem();
    const PlatformCalendar calendar = edsTestCalendar();
    const DayDate today = DayDate::containing(systemNow(), calendar);
    const std::string identifier = store_->addLocalCalendar(runaway.name, "#cc3333", EventEntity::event);
    const Instant plainStart = today.addingDays(1).date(calendar, std::nullopt, 10, 0);
    store_->saveEvent(edsTestEvent(identifier, "Plain", plainStart, addingSeconds(plainStart, std::int64_t{3600})),
                      EventSpan::thisEvent);
    for (std::size_t i = 0; i < runaway.series.size(); ++i)
        EdsTestCalendars::importICalendar(*store_, identifier,
                                          seriesText("runaway-" + std::to_string(i), runaway.series[i], today),
                                          EventEntity::event);

    const Instant from = today.startOfDay(calendar);
    const Instant to = today.addingDays(3).startOfDay(calendar);
    const auto started = std::chrono::steady_clock::now();
    const auto records = store_->events(from, to, std::vector<std::string>{identifier});
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::cout << runaway.name << ": read in " << took.count() << " ms" << std::endl;
    RecordProperty("readMilliseconds", static_cast<int>(took.count()));

    EXPECT_TRUE(store_->unreadCalendars().empty()) << "the calendar could not be read";
    std::map<std::string, std::size_t> counts;
    for (const auto& record : records)
        ++counts[record.title];
    EXPECT_EQ(counts["Plain"], 1u);
    for (std::size_t i = 0; i < runaway.series.size(); ++i) {
        const std::string title = "runaway-" + std::to_string(i);
        EXPECT_GT(counts[title], 0u) << title << " (" << runaway.series[i].rule << ") lists nothing";
        EXPECT_LE(counts[title], eds::Reads::occurrenceLimit(from, to))
            << title << " (" << runaway.series[i].rule << ") is not cut";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, EdsRunawaySeriesTest,
    ::testing::Values(RunawayCase{"SecondlyWithoutEnd", {{"FREQ=SECONDLY", 700}}},
                      RunawayCase{"MinutelyCountMillion", {{"FREQ=MINUTELY;COUNT=1000000", 10}}},
                      RunawayCase{"BySecondList", {{"FREQ=MINUTELY;BYSECOND=0,5,10,15,20,25,30,35,40,45,50,55", 700}}},
                      RunawayCase{"ByMinuteAndSecondLists",
                                  {{"FREQ=HOURLY;BYMINUTE=0,10,20,30,40,50;BYSECOND=0,20,40", 700}}},
                      RunawayCase{"DailyCountMillionFromLongAgo", {{"FREQ=DAILY;COUNT=1000000", 20'000}}},
                      RunawayCase{"SeveralTogether",
                                  {{"FREQ=SECONDLY", 400},
                                   {"FREQ=MINUTELY;INTERVAL=2;COUNT=1000000", 5},
                                   {"FREQ=SECONDLY;BYSECOND=1,2,3", 300},
                                   {"FREQ=HOURLY;BYSECOND=0,1,2,3,4,5", 900}}}),
    [](const ::testing::TestParamInfo<RunawayCase>& test) { return std::string(test.param.name); });

} // namespace VANTREL_TEST_FILE
} // namespace
