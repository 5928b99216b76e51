// A series split at one of its later occurrences through the EDS store (a
// change to it and all later ones, or their removal), read back by a calendar
// service started afresh from the calendar's file: the series keeps its
// earlier occurrences, and after a change the new series holds the later
// ones, each once. The live service alone cannot tell: EDS's local calendar
// has answered from what it holds in memory while its file lost the series.
#include "EventService/Eds/EdsEventStore.h"

#include "CalendarCore/Time/PlatformCalendar.h"
#include "EventService/Eds/EdsConversions.h"
#include "EventService/Service/EventService.h"
#include "Platform/MemorySettingsStore.h"
#include "Platform/SerialExecutor.h"
#include "support/EdsProcesses.h"
#include "support/EdsTestCalendars.h"
#include "support/EdsTestSession.h"
#include "support/ForwardingEventStore.h"
#include "support/ServiceAnswer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {
namespace VANTREL_TEST_FILE {

auto* const bus =
    static_cast<EdsTestBus*>(::testing::AddGlobalTestEnvironment(new EdsTestBus("vantrel-eds-series-split")));

EdsEventStore::Options options()
{
    EdsEventStore::Options result;
    result.makeCalendar = edsTestCalendar;
    result.connectTimeout = test::edsConnectTimeout;
    result.callTimeout = std::chrono::minutes(3);
    return result;
}

Instant in(const char* zone, int year, int month, int day, int hour = 0, int minute = 0)
{
    return *PlatformCalendar("en_US", *PlatformTimeZone::named(zone)).instant(year, month, day, hour, minute);
}

Instant berlin(int year, int month, int day, int hour = 0, int minute = 0)
{
    return in("Europe/Berlin", year, month, day, hour, minute);
}

// The processes of the private bus's calendar service: the factory and the
// subprocesses it started for calendars.
std::vector<pid_t> calendarServices()
{
    return test::edsProcesses(bus->pid(), test::calendarServiceName);
}

std::string fileText(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A series of the table and what a split keeps of it.
struct SplitCase {
    const char* name;
    // The series' own lines between BEGIN:VEVENT and END:VEVENT, UID and
    // SUMMARY left out, and any detached occurrences after it.
    const char* series;
    const char* detached;
    // The occurrences of the series in the window, in order, and the one it
    // is split at (an index into them).
    std::vector<Instant> occurrences;
    std::size_t splitAt;
    // The old series' rule after the split: a COUNT of the occurrences
    // before it, or an UNTIL in the form its DTSTART asks for.
    const char* until;
};

const Instant windowStart = berlin(2026, 3, 1);
const Instant windowEnd = berlin(2026, 5, 1);

const SplitCase splitCases[] = {
    {"NoEnd",
     "DTSTART;TZID=Europe/Berlin:20260302T090000\r\nDTEND;TZID=Europe/Berlin:20260302T100000\r\n"
     "RRULE:FREQ=WEEKLY\r\nEXDATE;TZID=Europe/Berlin:20260309T090000\r\n"
     "EXDATE;TZID=Europe/Berlin:20260406T090000\r\nRDATE;TZID=Europe/Berlin:20260311T150000\r\n"
     "RDATE;TZID=Europe/Berlin:20260408T150000\r\n",
     // A later occurrence changed on its own, and an earlier one.
     "RECURRENCE-ID;TZID=Europe/Berlin:20260330T090000\r\nDTSTART;TZID=Europe/Berlin:20260330T110000\r\n"
     "DTEND;TZID=Europe/Berlin:20260330T120000\r\n",
     {berlin(2026, 3, 2, 9), berlin(2026, 3, 11, 15), berlin(2026, 3, 16, 9), berlin(2026, 3, 23, 9),
      berlin(2026, 3, 30, 11), berlin(2026, 4, 8, 15), berlin(2026, 4, 13, 9), berlin(2026, 4, 20, 9),
      berlin(2026, 4, 27, 9)},
     3,
     "UNTIL=20260323T075959Z"},
    {"Count",
     "DTSTART:20260302T080000Z\r\nDTEND:20260302T083000Z\r\nRRULE:FREQ=WEEKLY;COUNT=6\r\n",
     nullptr,
     {in("UTC", 2026, 3, 2, 8), in("UTC", 2026, 3, 9, 8), in("UTC", 2026, 3, 16, 8), in("UTC", 2026, 3, 23, 8),
      in("UTC", 2026, 3, 30, 8), in("UTC", 2026, 4, 6, 8)},
     2,
     "FREQ=WEEKLY;COUNT=2"},
    {"Until",
     "DTSTART;TZID=Europe/Berlin:20260302T090000\r\nDTEND;TZID=Europe/Berlin:20260302T100000\r\n"
     "RRULE:FREQ=WEEKLY;UNTIL=20260413T070000Z\r\n",
     nullptr,
     {berlin(2026, 3, 2, 9), berlin(2026, 3, 9, 9), berlin(2026, 3, 16, 9), berlin(2026, 3, 23, 9),
      berlin(2026, 3, 30, 9), berlin(2026, 4, 6, 9), berlin(2026, 4, 13, 9)},
     4,
     "UNTIL=20260330T065959Z"},
    {"AllDay",
     "DTSTART;VALUE=DATE:20260302\r\nDTEND;VALUE=DATE:20260303\r\nRRULE:FREQ=WEEKLY;BYDAY=MO\r\n",
     nullptr,
     {berlin(2026, 3, 2), berlin(2026, 3, 9), berlin(2026, 3, 16), berlin(2026, 3, 23), berlin(2026, 3, 30),
      berlin(2026, 4, 6), berlin(2026, 4, 13), berlin(2026, 4, 20), berlin(2026, 4, 27)},
     2,
     "UNTIL=20260315;"},
    // In a zone of its own whose clocks change on another day than the
    // calendar's.
    {"Zoned",
     "DTSTART;TZID=America/New_York:20260302T080000\r\nDTEND;TZID=America/New_York:20260302T090000\r\n"
     "RRULE:FREQ=WEEKLY;COUNT=8\r\n",
     nullptr,
     {in("America/New_York", 2026, 3, 2, 8), in("America/New_York", 2026, 3, 9, 8),
      in("America/New_York", 2026, 3, 16, 8), in("America/New_York", 2026, 3, 23, 8),
      in("America/New_York", 2026, 3, 30, 8), in("America/New_York", 2026, 4, 6, 8),
      in("America/New_York", 2026, 4, 13, 8), in("America/New_York", 2026, 4, 20, 8)},
     3,
     "FREQ=WEEKLY;COUNT=3"},
};

// Series whose UNTIL falls before, at (the "Until" case above) and after the
// last day's time, and a date UNTIL: a change splits each into series that
// have exactly its occurrences between them.
const SplitCase endCases[] = {
    {"UntilBeforeTheLastDaysTime",
     "DTSTART;TZID=Europe/Berlin:20260302T090000\r\nDTEND;TZID=Europe/Berlin:20260302T100000\r\n"
     "RRULE:FREQ=WEEKLY;UNTIL=20260413T065959Z\r\n",
     nullptr,
     {berlin(2026, 3, 2, 9), berlin(2026, 3, 9, 9), berlin(2026, 3, 16, 9), berlin(2026, 3, 23, 9),
      berlin(2026, 3, 30, 9), berlin(2026, 4, 6, 9)},
     2,
     "UNTIL=20260316T075959Z"},
    {"UntilAfterTheLastDaysTime",
     "DTSTART;TZID=Europe/Berlin:20260302T090000\r\nDTEND;TZID=Europe/Berlin:20260302T100000\r\n"
     "RRULE:FREQ=WEEKLY;UNTIL=20260413T215959Z\r\n",
     nullptr,
     {berlin(2026, 3, 2, 9), berlin(2026, 3, 9, 9), berlin(2026, 3, 16, 9), berlin(2026, 3, 23, 9),
      berlin(2026, 3, 30, 9), berlin(2026, 4, 6, 9), berlin(2026, 4, 13, 9)},
     4,
     "UNTIL=20260330T065959Z"},
    {"DateUntil",
     "DTSTART;VALUE=DATE:20260302\r\nDTEND;VALUE=DATE:20260303\r\nRRULE:FREQ=WEEKLY;UNTIL=20260413\r\n",
     nullptr,
     {berlin(2026, 3, 2), berlin(2026, 3, 9), berlin(2026, 3, 16), berlin(2026, 3, 23), berlin(2026, 3, 30),
      berlin(2026, 4, 6), berlin(2026, 4, 13)},
     2,
     "UNTIL=20260315"},
};

enum class Split { change, removal };

void PrintTo(const SplitCase& splitCase, std::ostream* out)
{
    *out << splitCase.name;
}

class EdsSeriesSplitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store_ = std::make_shared<EdsEventStore>(options());
        ASSERT_EQ(store_->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess)
            << store_->connectionProblem();
        file_ = std::filesystem::path(std::getenv("HOME")) / ("split-" + std::to_string(++calendars_) + ".ics");
        calendar_ = EdsTestCalendars::addFileCalendar(*store_, "Split", "#cc6633", EventEntity::event, file_);
    }

    // Stores the series (and its detached occurrences) as another client
    // would; returns its identifier.
    std::string importSeries(const SplitCase& splitCase)
    {
        std::string text = std::string("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:series\r\nSUMMARY:Weekly\r\n") +
                           splitCase.series + "END:VEVENT\r\n";
        if (splitCase.detached != nullptr)
            text +=
                std::string("BEGIN:VEVENT\r\nUID:series\r\nSUMMARY:Weekly\r\n") + splitCase.detached + "END:VEVENT\r\n";
        text += "END:VCALENDAR\r\n";
        return EdsTestCalendars::importICalendar(*store_, calendar_, text, EventEntity::event);
    }

    // The occurrences of the window as (start, title), in order of start.
    std::vector<std::pair<Instant, std::string>> occurrences(EdsEventStore& store)
    {
        std::vector<std::pair<Instant, std::string>> result;
        for (const EventRecord& record : store.events(windowStart, windowEnd, std::vector{calendar_}))
            result.emplace_back(record.start, record.title);
        std::sort(result.begin(), result.end());
        return result;
    }

    // Ends the calendar service once its file holds what it was last told
    // (it writes the file a moment after answering), and answers a new store,
    // whose reads start the service again from the file.
    std::unique_ptr<EdsEventStore> restartedService()
    {
        store_.reset();
        std::string last = fileText(file_);
        for (auto steady = std::chrono::steady_clock::now(), until = steady + 30s;
             std::chrono::steady_clock::now() < until && std::chrono::steady_clock::now() - steady < 1s;) {
            std::this_thread::sleep_for(50ms);
            std::string now = fileText(file_);
            if (now != last) {
                last = std::move(now);
                steady = std::chrono::steady_clock::now();
            }
        }
        auto services = calendarServices();
        for (pid_t pid : services)
            kill(pid, SIGKILL);
        for (auto until = std::chrono::steady_clock::now() + 30s;
             !calendarServices().empty() && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(calendarServices().empty()) << "the calendar service did not end";
        auto fresh = std::make_unique<EdsEventStore>(options());
        EXPECT_EQ(fresh->authorizationStatus(EventEntity::event), EventStoreProtocol::AccessState::fullAccess)
            << fresh->connectionProblem();
        return fresh;
    }

    static inline int calendars_ = 0;
    std::shared_ptr<EdsEventStore> store_;
    std::filesystem::path file_;
    std::string calendar_;
};

class EdsSeriesSplitCaseTest : public EdsSeriesSplitTest,
                               public ::testing::WithParamInterface<std::tuple<SplitCase, Split>> {};

TEST_P(EdsSeriesSplitCaseTest, TheSeriesKeepsItsEarlierOccurrencesInItsFile)
{
    const auto& [splitCase, split] = GetParam();
    const std::string id = importSeries(splitCase);
    const auto before = occurrences(*store_);
    std::vector<std::pair<Instant, std::string>> original;
    for (Instant start : splitCase.occurrences)
        original.emplace_back(start, "Weekly");
    ASSERT_EQ(before, original);

    const Instant date = splitCase.occurrences[splitCase.splitAt];
    const auto occurrence = store_->eventRecord(ItemKey(id, date));
    ASSERT_TRUE(occurrence) << "no occurrence at the split";
    std::string newSeries;
    if (split == Split::change) {
        EventRecord renamed = *occurrence;
        renamed.title = "Renamed";
        newSeries = store_->saveEvent(renamed, EventSpan::futureEvents);
        EXPECT_NE(newSeries, id);
    } else {
        store_->removeEvent(ItemKey(id, date), EventSpan::futureEvents);
    }

    std::vector<std::pair<Instant, std::string>> expected;
    for (std::size_t k = 0; k < splitCase.occurrences.size(); ++k)
        if (k < splitCase.splitAt || split == Split::change)
            expected.emplace_back(splitCase.occurrences[k], k < splitCase.splitAt ? "Weekly" : "Renamed");
    // What a detached occurrence changed stays with the old series only
    // before the split; the new series is the record's rule as it stands.
    if (split == Split::change && splitCase.detached != nullptr) {
        expected.clear();
        for (Instant start : {berlin(2026, 3, 2, 9), berlin(2026, 3, 11, 15), berlin(2026, 3, 16, 9)})
            expected.emplace_back(start, "Weekly");
        for (int day : {23, 30})
            expected.emplace_back(berlin(2026, 3, day, 9), "Renamed");
        for (int day : {6, 13, 20, 27})
            expected.emplace_back(berlin(2026, 4, day, 9), "Renamed");
    }
    EXPECT_EQ(occurrences(*store_), expected) << "as the live service has it";

    auto fresh = restartedService();
    EXPECT_EQ(occurrences(*fresh), expected) << "as the calendar's file has it:\n" << fileText(file_);
    const auto first = fresh->eventRecord(ItemKey(id));
    ASSERT_TRUE(first) << "the series is gone";
    EXPECT_EQ(first->start, splitCase.occurrences[0]);
    EXPECT_EQ(first->title, "Weekly");
    // Its rule ends before the split, and nothing of its later occurrences
    // (EXDATEs, RDATEs, detached ones) stays with it.
    const std::string text = EdsTestCalendars::storedICalendar(*fresh, id, EventEntity::event).value_or("");
    EXPECT_NE(text.find(splitCase.until), std::string::npos) << text;
    for (const char* later : {"EXDATE;TZID=Europe/Berlin:20260406", "RDATE;TZID=Europe/Berlin:20260408",
                              "RECURRENCE-ID;TZID=Europe/Berlin:20260330"})
        EXPECT_EQ(text.find(later), std::string::npos) << later << " in\n" << text;
    if (splitCase.detached != nullptr) {
        for (const char* earlier : {"EXDATE;TZID=Europe/Berlin:20260309", "RDATE;TZID=Europe/Berlin:20260311"})
            EXPECT_NE(text.find(earlier), std::string::npos) << earlier << " in\n" << text;
    }
    if (!newSeries.empty()) {
        const auto later = fresh->eventRecord(ItemKey(newSeries));
        ASSERT_TRUE(later) << "the new series is gone";
        EXPECT_EQ(later->start, date);
    }
}

INSTANTIATE_TEST_SUITE_P(Series, EdsSeriesSplitCaseTest,
                         ::testing::Combine(::testing::ValuesIn(splitCases),
                                            ::testing::Values(Split::change, Split::removal)),
                         [](const auto& test) {
                             return std::string(std::get<0>(test.param).name) +
                                    (std::get<1>(test.param) == Split::change ? "_Changed" : "_Removed");
                         });

INSTANTIATE_TEST_SUITE_P(Ends, EdsSeriesSplitCaseTest,
                         ::testing::Combine(::testing::ValuesIn(endCases), ::testing::Values(Split::change)),
                         [](const auto& test) { return std::string(std::get<0>(test.param).name) + "_Changed"; });

// A daily standup from 6 to 10 July with what Vantrel does not show (a
// property of another client's), its 7th changed on its own (before a cut on
// the 8th), its 9th removed and its 10th moved to 14:00 as "Moved" (after
// the cut). The undo of a removal from the 8th on, and of a change from the
// 8th on, each through the event service, puts the series back as it was
// stored: the calendar's file holds it so.
TEST_F(EdsSeriesSplitTest, UndoPutsTheSeriesBackAsItWasStored)
{
    const std::string text =
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Standup\r\nX-OTHER-CLIENT:kept\r\n"
        "DTSTART;TZID=Europe/Berlin:20260706T090000\r\nDTEND;TZID=Europe/Berlin:20260706T091500\r\n"
        "RRULE:FREQ=DAILY;UNTIL=20260710T215959Z\r\nEXDATE;TZID=Europe/Berlin:20260709T090000\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Early\r\nRECURRENCE-ID;TZID=Europe/Berlin:20260707T090000\r\n"
        "DTSTART;TZID=Europe/Berlin:20260707T080000\r\nDTEND;TZID=Europe/Berlin:20260707T081500\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Moved\r\nRECURRENCE-ID;TZID=Europe/Berlin:20260710T090000\r\n"
        "DTSTART;TZID=Europe/Berlin:20260710T140000\r\nDTEND;TZID=Europe/Berlin:20260710T150000\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    const std::string id = EdsTestCalendars::importICalendar(*store_, calendar_, text, EventEntity::event);
    const auto week = [&](EdsEventStore& store) {
        std::vector<std::pair<Instant, std::string>> result;
        for (const EventRecord& record : store.events(berlin(2026, 7, 6), berlin(2026, 7, 13), std::vector{calendar_}))
            result.emplace_back(record.start, record.title);
        std::sort(result.begin(), result.end());
        return result;
    };
    const std::vector<std::pair<Instant, std::string>> original{{berlin(2026, 7, 6, 9), "Standup"},
                                                                {berlin(2026, 7, 7, 8), "Early"},
                                                                {berlin(2026, 7, 8, 9), "Standup"},
                                                                {berlin(2026, 7, 10, 14), "Moved"}};
    ASSERT_EQ(week(*store_), original);

    // Each change through a service of its own, then its undo.
    const auto changeAndUndo = [&](bool removal) {
        SerialExecutor completions("eds-split-undo");
        MemorySettingsStore settings;
        EventService::Configuration configuration{.store = store_, .deliverOn = completions};
        configuration.settings = &settings;
        configuration.makeCalendar = edsTestCalendar;
        EventService service(std::move(configuration));
        service.start();
        const ItemKey eighth(id, berlin(2026, 7, 8, 9));
        UndoAction undo;
        if (removal) {
            UndoOutcome cut = test::awaitAnswer<UndoOutcome>(
                [&](auto done) { service.deleteEvent(eighth, EventSpan::futureEvents, done); });
            ASSERT_TRUE(cut.succeeded()) << cut.error().errorDescription();
            undo = cut.inverse();
        } else {
            EventWriteRequest renamed;
            renamed.title = "Renamed";
            renamed.calendarIdentifier = calendar_;
            renamed.start = berlin(2026, 7, 8, 9);
            renamed.end = berlin(2026, 7, 8, 9, 15);
            renamed.timeZoneIdentifier = "Europe/Berlin";
            renamed.recurrence = store_->eventRecord(eighth)->recurrenceRule;
            renamed.newItemIdentity = "0d9e8f7a-6b5c-4d3e-8f2a-1b0c9d8e7f6a";
            auto split = test::awaitAnswer<ServiceResult<WriteResult>>(
                [&](auto done) { service.update(eighth, renamed, EventSpan::futureEvents, done); });
            ASSERT_TRUE(split.succeeded()) << split.error().errorDescription();
            undo = split.value().undo;
        }
        EXPECT_NE(week(*store_), original);
        UndoOutcome undone = test::awaitAnswer<UndoOutcome>([&](UndoAction::Completion done) { undo.revert(done); });
        ASSERT_TRUE(undone.succeeded()) << undone.error().errorDescription();
        EXPECT_EQ(week(*store_), original) << "as the live service has it";
    };
    for (const bool removal : {true, false}) {
        SCOPED_TRACE(removal ? "removed from the 8th on" : "changed from the 8th on");
        changeAndUndo(removal);
        store_ = restartedService();
        EXPECT_EQ(week(*store_), original) << "as the calendar's file has it:\n" << fileText(file_);
        const std::string file = fileText(file_);
        for (const char* kept :
             {"X-OTHER-CLIENT:kept", "RRULE:FREQ=DAILY;UNTIL=20260710T215959Z",
              "EXDATE;TZID=Europe/Berlin:20260709T090000", "RECURRENCE-ID;TZID=Europe/Berlin:20260707T090000",
              "RECURRENCE-ID;TZID=Europe/Berlin:20260710T090000", "DTSTART;TZID=Europe/Berlin:20260710T140000"})
            EXPECT_NE(file.find(kept), std::string::npos) << kept << " in\n" << file;
        EXPECT_EQ(file.find("Renamed"), std::string::npos) << file;
    }
}

// Answers the first split it is asked for only halfway, as a calendar
// service that stops answering once it has stored the new series: the new
// series is stored, the old one is not ended, and the write times out.
class HalfwaySplitStore final : public testsupport::ForwardingEventStore {
public:
    using ForwardingEventStore::ForwardingEventStore;

    std::string saveEvent(const EventRecord& record, EventSpan span) override
    {
        if (!halfway_ && span == EventSpan::futureEvents && record.newItemIdentity) {
            halfway_ = true;
            EventRecord newSeries = record;
            newSeries.identifier.clear();
            newSeries.occurrenceDate.reset();
            inner().saveEvent(newSeries, EventSpan::thisEvent);
            throw EventServiceError::store("The calendar service did not answer in time; the change may not be saved.");
        }
        return inner().saveEvent(record, span);
    }

private:
    bool halfway_ = false;
};

// The split of a daily standup from the 8th on, left half done: once the
// calendar service tells of its change the event service completes it on its
// own and tells the user, and the calendar's file holds each day once.
TEST_F(EdsSeriesSplitTest, ASplitLeftHalfDoneIsCompletedOnItsOwn)
{
    const std::string id = EdsTestCalendars::importICalendar(
        *store_, calendar_,
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:standup\r\nSUMMARY:Standup\r\n"
        "DTSTART;TZID=Europe/Berlin:20260706T090000\r\nDTEND;TZID=Europe/Berlin:20260706T091500\r\n"
        "RRULE:FREQ=DAILY;UNTIL=20260710T215959Z\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
        EventEntity::event);
    const auto week = [&](EdsEventStore& store) {
        std::vector<std::pair<Instant, std::string>> result;
        for (const EventRecord& record : store.events(berlin(2026, 7, 6), berlin(2026, 7, 13), std::vector{calendar_}))
            result.emplace_back(record.start, record.title);
        std::sort(result.begin(), result.end());
        return result;
    };
    {
        SerialExecutor completions("eds-split-halfway");
        MemorySettingsStore settings;
        EventService::Configuration configuration{.store = std::make_shared<HalfwaySplitStore>(store_),
                                                  .deliverOn = completions};
        configuration.settings = &settings;
        configuration.makeCalendar = edsTestCalendar;
        EventService service(std::move(configuration));
        service.start();
        const ItemKey eighth(id, berlin(2026, 7, 8, 9));
        EventWriteRequest renamed;
        renamed.title = "Renamed";
        renamed.calendarIdentifier = calendar_;
        renamed.start = berlin(2026, 7, 8, 9);
        renamed.end = berlin(2026, 7, 8, 9, 15);
        renamed.timeZoneIdentifier = "Europe/Berlin";
        renamed.recurrence = store_->eventRecord(eighth)->recurrenceRule;
        renamed.newItemIdentity = "3f4e5d6c-7b8a-4c9d-8e0f-1a2b3c4d5e6f";
        // Told once, when it is completed (the service's own limit ends a
        // test whose service never answers).
        auto told = std::make_shared<std::promise<std::string>>();
        auto tellings = std::make_shared<int>(0);
        const Connection telling = service.observeSettledChanges(completions, [told, tellings](std::string text) {
            if ((*tellings)++ == 0)
                told->set_value(std::move(text));
        });
        const auto split = test::awaitAnswer<ServiceResult<WriteResult>>(
            [&](auto done) { service.update(eighth, renamed, EventSpan::futureEvents, done); });
        EXPECT_FALSE(split.succeeded());
        auto completed = told->get_future();
        ASSERT_EQ(completed.wait_for(std::chrono::minutes(3)), std::future_status::ready) << "not completed";
        const std::string text = completed.get();
        EXPECT_NE(text.find("\u201cRenamed\u201d"), std::string::npos) << text;
    }
    const std::vector<std::pair<Instant, std::string>> expected{{berlin(2026, 7, 6, 9), "Standup"},
                                                                {berlin(2026, 7, 7, 9), "Standup"},
                                                                {berlin(2026, 7, 8, 9), "Renamed"},
                                                                {berlin(2026, 7, 9, 9), "Renamed"},
                                                                {berlin(2026, 7, 10, 9), "Renamed"}};
    EXPECT_EQ(week(*store_), expected) << "as the live service has it";
    store_ = restartedService();
    EXPECT_EQ(week(*store_), expected) << "as the calendar's file has it:\n" << fileText(file_);
}

// A split saved again under the identity it was first saved under: after
// one whose answer was lost once it had stored everything, and after one
// that stored only the new series before it failed. Either way the retry
// changes that series, the old one ends once, and nothing is there twice.
TEST_F(EdsSeriesSplitTest, ASplitSavedAgainUnderItsIdentityIsOneNewSeries)
{
    const std::string identity = "7a6b5c4d-3e2f-4a1b-8c9d-0e1f2a3b4c5d";
    for (const bool firstStoredAll : {true, false}) {
        SCOPED_TRACE(firstStoredAll ? "the first attempt stored all of it" : "it stored only the new series");
        const SplitCase& weekly = splitCases[1]; // six Mondays from 2 March, split at the third
        const std::string id = importSeries(weekly);
        const Instant date = weekly.occurrences[weekly.splitAt];
        EventRecord renamed = store_->eventRecord(ItemKey(id, date)).value();
        renamed.title = "Renamed";
        renamed.newItemIdentity = identity;
        std::string first;
        if (firstStoredAll) {
            first = store_->saveEvent(renamed, EventSpan::futureEvents);
        } else {
            first = EdsTestCalendars::importICalendar(
                *store_, calendar_,
                "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:" + identity +
                    "\r\nSUMMARY:Renamed\r\nDTSTART:20260316T080000Z\r\nDTEND:20260316T083000Z\r\n"
                    "RRULE:FREQ=WEEKLY;COUNT=4\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
                EventEntity::event);
        }
        EXPECT_EQ(first, eds::itemIdentifier(calendar_, identity));

        // Saved again as the user has it now.
        renamed.title = "Renamed again";
        EXPECT_EQ(store_->saveEvent(renamed, EventSpan::futureEvents), first);
        std::vector<std::pair<Instant, std::string>> expected;
        for (std::size_t k = 0; k < weekly.occurrences.size(); ++k)
            expected.emplace_back(weekly.occurrences[k], k < weekly.splitAt ? "Weekly" : "Renamed again");
        EXPECT_EQ(occurrences(*store_), expected);
        auto fresh = restartedService();
        EXPECT_EQ(occurrences(*fresh), expected) << fileText(file_);
        const std::string later = EdsTestCalendars::storedICalendar(*fresh, first, EventEntity::event).value_or("");
        EXPECT_NE(later.find("COUNT=4"), std::string::npos) << later;

        // The next round in a calendar of its own.
        store_ = std::move(fresh);
        file_ = std::filesystem::path(std::getenv("HOME")) / ("split-" + std::to_string(++calendars_) + ".ics");
        calendar_ = EdsTestCalendars::addFileCalendar(*store_, "Split", "#cc6633", EventEntity::event, file_);
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
