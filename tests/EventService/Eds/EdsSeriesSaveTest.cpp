// A change to this and later occurrences of a series that repeats every
// minute a million times, saved through the EDS store on a private
// Evolution Data Server as the service saves it: the occurrence looked up,
// saved, the shown days read again (the write's refetch), the view's report
// of the write, the days read again (the refetch the report causes), and
// every occurrence the panel listed looked up (its details). The save splits
// the series at the occurrence, and all of it reads the series once: no
// occurrence looked up alone expands the series again. (Before, a lookup of
// an occurrence found the series' first one instead, so the save changed the
// whole series; EDS then stepped through its million occurrences to store
// it; and the report of the save made every later lookup expand the series
// anew, one occurrence after another.)
#include "EventService/Eds/EdsEventStore.h"

#include "CalendarCore/Time/DayDate.h"
#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Eds/EdsConversions.h"
#include "EventService/Eds/EdsGlib.h"
#include "EventService/Eds/EdsReads.h"
#include "support/EdsChangeNotifications.h"
#include "support/EdsTestCalendars.h"
#include "support/EdsTestSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <string>
#include <vector>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {
namespace VANTREL_TEST_FILE {

[[maybe_unused]] auto* const bus =
    static_cast<EdsTestBus*>(::testing::AddGlobalTestEnvironment(new EdsTestBus("vantrel-eds-series-save")));

// The end EDS keeps with a rule's COUNT ("X-EVOLUTION-ENDDATE=...").
std::string storedEnd(const std::string& text)
{
    const std::string name = "X-EVOLUTION-ENDDATE=";
    const auto at = text.find(name);
    if (at == std::string::npos)
        return "";
    return text.substr(at + name.size(), 16);
}

TEST(EdsSeriesSaveTest, SavingLaterOccurrencesOfAMinutelySeriesSplitsItAtTheOccurrenceAndReadsTheSeriesOnce)
{
    EdsEventStore::Options options;
    options.makeCalendar = edsTestCalendar;
    // Storing a rule of a million occurrences keeps the calendar service
    // busy for a few seconds, and for well over half a minute when a dozen
    // test programs share two cores. No limit is under test here: each is
    // far above that, the store's own (a read's, which bounds each write)
    // below the caller's.
    options.readTimeout = 100s;
    options.connectTimeout = 30s;
    options.callTimeout = 120s;
    auto store = std::make_shared<EdsEventStore>(options);
    ASSERT_EQ(store->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess)
        << store->connectionProblem();
    EdsChangeNotifications reports(*store);
    const PlatformCalendar calendar = edsTestCalendar();
    const DayDate today = DayDate::containing(eds::systemNow(), calendar);
    const std::string calendarID = store->addLocalCalendar("Every minute", "#cc3333", EventEntity::event);
    const Instant first = today.addingDays(-10).startOfDay(calendar);
    // The day the panel shows, read while the calendar's view watches.
    const Instant from = today.startOfDay(calendar);
    const Instant to = today.addingDays(1).startOfDay(calendar);
    // Once the view watches, the window read before is read again and kept.
    // That sends no change notification (nothing changed), so this waits for
    // it as a turn of the store's own loop each check; on a loaded machine
    // the view takes a while.
    (void)store->events(from, to, std::vector<std::string>{calendarID});
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!EdsTestCalendars::keepsEvents(*store, calendarID, from, to) &&
           std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_TRUE(EdsTestCalendars::keepsEvents(*store, calendarID, from, to)) << "the calendar's view does not watch";
    const std::uint64_t beforeImport = reports.reported();
    EdsTestCalendars::importICalendar(
        *store, calendarID,
        "BEGIN:VEVENT\r\nUID:minutely\r\nDTSTAMP:20260101T000000Z\r\nDTSTART:" + eds::isoTime(first) +
            "\r\nDTEND:" + eds::isoTime(addingSeconds(first, std::int64_t{30})) +
            "\r\nSUMMARY:Every minute\r\nRRULE:FREQ=MINUTELY;COUNT=1000000\r\n"
            "END:VEVENT\r\n",
        EventEntity::event);
    ASSERT_TRUE(reports.waitBeyond(beforeImport)) << "the series was not reported";
    const std::string seriesID = eds::itemIdentifier(calendarID, "minutely");
    const std::string seriesEnd =
        storedEnd(EdsTestCalendars::storedICalendar(*store, seriesID, EventEntity::event).value_or(""));
    ASSERT_FALSE(seriesEnd.empty());

    // It lists the series' first occurrences of the day.
    auto shown = store->events(from, to, std::vector<std::string>{calendarID});
    std::sort(shown.begin(), shown.end(), [](const EventRecord& a, const EventRecord& b) { return a.start < b.start; });
    ASSERT_EQ(shown.size(), eds::Reads::occurrenceLimit(from, to));
    const Instant date = shown[30].start;

    const auto before = EdsTestCalendars::readCounts(*store);
    const auto started = std::chrono::steady_clock::now();
    const auto occurrence = store->eventRecord(ItemKey(seriesID, date));
    ASSERT_TRUE(occurrence.has_value());
    EXPECT_EQ(occurrence->occurrenceDate, date);
    EXPECT_EQ(occurrence->start, date);
    EventRecord changed = *occurrence;
    changed.location = "Room 1";
    const std::uint64_t reported = reports.reported();
    const std::string savedID = store->saveEvent(changed, EventSpan::futureEvents);
    const auto saved =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);

    // A series of its own from the occurrence on, ending where the series
    // ended; the series ends before it.
    EXPECT_NE(savedID, seriesID);
    const std::string savedText = EdsTestCalendars::storedICalendar(*store, savedID, EventEntity::event).value_or("");
    EXPECT_NE(savedText.find("DTSTART:" + eds::isoTime(date)), std::string::npos) << savedText;
    EXPECT_EQ(storedEnd(savedText), seriesEnd) << savedText;
    const std::int64_t earlier = (wholeSecondsSince1970(date) - wholeSecondsSince1970(first)) / 60;
    EXPECT_NE(savedText.find("COUNT=" + std::to_string(1'000'000 - earlier)), std::string::npos) << savedText;

    // The service's refetch, the view's report of the save and the refetch
    // it causes, and the details of every occurrence listed before and after.
    auto after = store->events(from, to, std::vector<std::string>{calendarID});
    ASSERT_TRUE(reports.waitUntil([&] { return reports.reported() >= reported + 2; })) << "the save was not reported";
    after = store->events(from, to, std::vector<std::string>{calendarID});
    std::size_t found = 0;
    for (const auto& record : shown) {
        const auto looked = store->eventRecord(record.itemKey());
        EXPECT_EQ(looked.has_value(), record.start < date) << eds::isoTime(record.start);
        found += looked.has_value() ? 1u : 0u;
    }
    for (const auto& record : after) {
        const auto looked = store->eventRecord(record.itemKey());
        ASSERT_TRUE(looked.has_value()) << eds::isoTime(record.start);
        EXPECT_EQ(looked->location, record.location);
    }
    EXPECT_EQ(found, 30u);
    const auto counts = EdsTestCalendars::readCounts(*store);
    std::cout << "saved in " << saved.count() << " ms; afterwards " << counts.calendarsRead - before.calendarsRead
              << " calendar reads, " << counts.seriesExpanded - before.seriesExpanded << " series expanded for "
              << shown.size() + after.size() << " occurrences looked up" << std::endl;
    RecordProperty("saveMilliseconds", static_cast<int>(saved.count()));
    // The occurrence looked up for the save, and the two series read again
    // once (the changed items alone).
    EXPECT_EQ(counts.seriesExpanded - before.seriesExpanded, 3);
    EXPECT_EQ(counts.calendarsRead - before.calendarsRead, 1);
    EXPECT_EQ(counts.calendarsReadWhole, before.calendarsReadWhole);
}

} // namespace VANTREL_TEST_FILE
} // namespace
