#include "Vantrel/App/QuitAfterChanges.h"

#include "support/EventRecords.h"
#include "support/HangingEventStore.h"
#include "support/InMemoryEventService.h"
#include "support/UtcTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

using testsupport::at;
using testsupport::event;
using testsupport::utc;

// What the user sees of a Quit: the toasts, and whether the application
// ended.
struct QuitWorld : testsupport::InMemoryEventService {
    std::shared_ptr<testsupport::HangingEventStore> hanging;
    std::string standup;
    std::vector<std::string> told;
    int ended = 0;
    std::unique_ptr<QuitAfterChanges> quit;

    QuitWorld()
        : InMemoryEventService(at(2026, 3, 10, 9), {utc(),
                                                    {CalendarInfo{"work", "Work", RGBAColor::neutral, "Local",
                                                                  CalendarInfo::SourceKind::local, true, false}}})
    {
        standup = store->seedEvent(event("Standup", at(2026, 3, 10, 10), at(2026, 3, 10, 11)));
        hanging = std::make_shared<testsupport::HangingEventStore>(store, clock);
        makeService(configuration([] { return utc(); }, hanging));
        service->snapshot(DayRange::single(DayDate::containing(at(2026, 3, 10, 9), utc())), {});
        run();
        quit = std::make_unique<QuitAfterChanges>(QuitAfterChanges::Dependencies{
            .events = [this] { return service.get(); },
            .main = main,
            .tell = [this](std::string text, std::string) { told.push_back(std::move(text)); },
            .endEventLoop = [this] { ++ended; },
        });
    }
    ~QuitWorld()
    {
        quit.reset();
        service.reset();
    }

    // The user deletes the event; the calendar service hangs when `hangs`.
    void deleteStandup(bool hangs)
    {
        if (hangs)
            hanging->hangAfter(0);
        service->deleteEvent(ItemKey(standup), EventSpan::thisEvent, [](UndoOutcome) {});
    }
};

TEST(QuitAfterChangesTest, NothingUnderWayEndsAtOnceAndSaysNothing)
{
    QuitWorld w;
    w.quit->request(false);
    EXPECT_EQ(w.ended, 1);
    w.main.advance(QuitAfterChanges::noticeDelay * 2);
    EXPECT_TRUE(w.told.empty());
}

// A change that is stored soon: the Quit ends with it, before a moment has
// passed, without a word.
TEST(QuitAfterChangesTest, AChangeStoredSoonEndsTheQuitQuietly)
{
    QuitWorld w;
    w.deleteStandup(false);
    w.quit->request(false);
    EXPECT_EQ(w.ended, 0) << "the change is under way";
    w.run();
    EXPECT_EQ(w.ended, 1);
    EXPECT_TRUE(w.told.empty());
    EXPECT_FALSE(w.store->eventRecord(ItemKey(w.standup)));
}

// While the Quit waits past a moment the user is told it saves their change;
// when the change fails the application stays, and says so and why.
TEST(QuitAfterChangesTest, AWaitingQuitSaysSoAndItsFailureSaysVantrelStayedOpenAndWhy)
{
    QuitWorld w;
    w.deleteStandup(true);
    w.quit->request(false);
    w.main.advance(QuitAfterChanges::noticeDelay - 0.001);
    EXPECT_TRUE(w.told.empty()) << "not before a moment has passed";
    w.main.advance(0.001);
    EXPECT_EQ(w.told, std::vector<std::string>{std::string(QuitAfterChanges::savingNotice)});
    EXPECT_TRUE(w.quit->isWaiting());

    w.run(); // the calendar service does not answer: the delete fails
    EXPECT_EQ(w.ended, 0) << "Vantrel stays open";
    EXPECT_FALSE(w.quit->isWaiting());
    ASSERT_EQ(w.told.size(), 2u);
    const std::optional<std::string> failure = w.service->lastWriteFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(w.told[1], std::string(QuitAfterChanges::stayedOpen) + *failure);
    EXPECT_NE(w.told[1].find("did not answer in time"), std::string::npos) << w.told[1];

    // A Quit again, once the service answers, ends.
    w.hanging->answer();
    w.quit->request(false);
    EXPECT_EQ(w.ended, 1);
}

// A signal's way out ends even when the change fails; one that comes while
// a Quit waits makes that Quit end too.
TEST(QuitAfterChangesTest, ASignalEndsEvenAfterAFailure)
{
    for (const bool quitFirst : {false, true}) {
        SCOPED_TRACE(quitFirst ? "a Quit, then a signal" : "a signal");
        QuitWorld w;
        w.deleteStandup(true);
        if (quitFirst)
            w.quit->request(false);
        w.quit->request(true);
        w.run();
        EXPECT_EQ(w.ended, 1);
        EXPECT_EQ(std::count(w.told.begin(), w.told.end(), std::string(QuitAfterChanges::savingNotice)), 1)
            << "told once, however many ways out";
    }
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
