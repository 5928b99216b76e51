/*
 * Follows calendar data from an in-memory event service through EventSnapshotModel to the code
 * that wants the next events. The relay calls back when the model has a new snapshot, and
 * SnapshotNextEvents then answers from that snapshot; the sample and empty sources answer without
 * a model. Model and relay share the harness's main executor, so a test changes something, calls
 * run(), and only then reads the outcome.
 */
#include "Vantrel/Integration/NextEventChangeRelay.h"

#include "support/InMemoryEventService.h"
#include "support/UtcTime.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using AccessState = EventSnapshot::AccessState;

using testsupport::at;
using testsupport::utc;

const Instant origin = at(2026, 3, 10, 9);

// Holds one calendar, "work", and a clock origin of 9:00 UTC on 10 March 2026. The access state is
// a parameter so that a test can build a harness whose events are denied.
struct Harness : testsupport::InMemoryEventService {
    explicit Harness(AccessState events = AccessState::fullAccess)
        : InMemoryEventService(origin, {utc(),
                                        {CalendarInfo{"work", "Work", RGBAColor::neutral, "Local",
                                                      CalendarInfo::SourceKind::local, true, false}},
                                        events})
    {
        makeService(configuration([] { return utc(); }));
    }

    void seed(const std::string& title, Instant start, Instant end)
    {
        // The identifier has to match the harness's only calendar. Records go straight into the
        // store, so the tests seed before they create the model and let it load.
        EventRecord record;
        record.calendarIdentifier = "work";
        record.title = title;
        record.start = start;
        record.end = end;
        store->seedEvent(record);
    }
};

TEST(NextEventChangeRelayTest, AsksAgainAfterEachNewSnapshotWithTheModelAlreadyUpdated)
{
    Harness h;
    EventSnapshotModel model(*h.service, h.main, utc(), origin);
    std::vector<std::int64_t> seen;
    // The generation is read inside the callback on purpose: a relay that called back before the
    // model had switched snapshots would record the old number here.
    NextEventChangeRelay relay(model, h.main, [&] { seen.push_back(model.snapshot()->generation()); });
    h.run();
    const auto before = seen.size(); // the service's placeholder, when it differs from ours
    model.show(DayRange::single(DayDate::containing(origin, utc())));
    h.run();
    model.refresh();
    h.run();
    ASSERT_EQ(seen.size(), before + 2);
    EXPECT_EQ(seen[before], 1);
    EXPECT_EQ(seen[before + 1], 2);
}

TEST(NextEventChangeRelayTest, SnapshotSourceGivesTheItemsThatStartOnTodayAndTomorrow)
{
    Harness h;
    h.seed("Lunch", at(2026, 3, 10, 12), at(2026, 3, 10, 13));
    h.seed("Late", at(2026, 3, 10, 23, 30), at(2026, 3, 11, 0, 30));
    h.seed("Breakfast", at(2026, 3, 11, 8), at(2026, 3, 11, 9));
    h.seed("Old", at(2026, 3, 9, 8), at(2026, 3, 9, 9));
    EventSnapshotModel model(*h.service, h.main, utc(), origin);
    // The range starts on 9 March, so "Old" lies within what the model loads, and its absence
    // below is the work of SnapshotNextEvents.
    model.show(
        DayRange{DayDate::containing(origin, utc()).addingDays(-1), DayDate::containing(origin, utc()).addingDays(2)});
    h.run();
    SnapshotNextEvents source(model, [] { return utc(); });
    std::vector<std::string> titles;
    // At 22:00 "Lunch" is long over but still listed, because the choice goes by the day an item
    // starts. "Late" runs past midnight and appears once. The answer arrives before the call
    // returns, so no run() is needed.
    source.nextEventItems(at(2026, 3, 10, 22), [&](std::vector<DayItem> items) {
        for (const auto& item : items)
            titles.push_back(item.title);
    });
    EXPECT_EQ(titles, (std::vector<std::string>{"Lunch", "Late", "Breakfast"}));

    Harness denied(AccessState::denied);
    denied.seed("Lunch", at(2026, 3, 10, 12), at(2026, 3, 10, 13));
    EventSnapshotModel deniedModel(*denied.service, denied.main, utc(), origin);
    denied.run();
    SnapshotNextEvents none(deniedModel, [] { return utc(); });
    // Without this flag a source that never called back would pass, since the expectation inside
    // the callback would not run.
    bool answered = false;
    none.nextEventItems(at(2026, 3, 10, 10), [&](std::vector<DayItem> items) {
        answered = true;
        EXPECT_TRUE(items.empty());
    });
    EXPECT_TRUE(answered);
}

TEST(NextEventChangeRelayTest, SampleMeetingsAreFixed)
{
    const SampleNextEvents sample(at(2026, 3, 10, 10), utc());
    const auto items = sample.items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].title, "Standup");
    EXPECT_TRUE(items[0].meetingLink);
    // The second meeting covers a long title and a missing link together.
    EXPECT_EQ(items[1].title.size(), 53u);
    EXPECT_FALSE(items[1].meetingLink);
    EXPECT_EQ(items[1].start, at(2026, 3, 10, 10, 50));
    EXPECT_EQ(items[2].end, at(2026, 3, 10, 13, 30));
    EXPECT_EQ(sample.items(), items);
    NoNextEvents nothing;
    nothing.nextEventItems(origin, [](std::vector<DayItem> got) { EXPECT_TRUE(got.empty()); });
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
