/*
 * Checks how CalendarAccess reads the authorization for events, turns it into its own state and
 * reports it. The fake source holds back its answers, so one arrives in two steps: a test releases
 * it, which posts it to the manual executor, and running the executor delivers it. That lets the
 * tests look at the state in between, or destroy the object while a read is still open.
 */
#include "support/QtTestApplication.h"
#include "support/StderrCapture.h"

#include "Platform/Log.h"
#include "Platform/ManualExecutor.h"
#include "Vantrel/App/CalendarAccess.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

using AccessState = EventSnapshot::AccessState;
using State = CalendarAccess::State;

// A store whose authorization the test sets; answers come when released,
// posted to the main queue as the event service posts them.
class FakeAccessSource final : public CalendarAccessSource {
public:
    // Only a reference is kept, so the executor must outlive the source; the tests declare it
    // first.
    explicit FakeAccessSource(Executor& queue) : main(queue) {}

    void authorization(std::function<void(EventSnapshot::Authorization)> done) override
    {
        reads.push_back(std::move(done));
    }
    void requestEventsAccess(std::function<void(bool)> done) override { requests.push_back(std::move(done)); }

    void answerReads()
    {
        // Empties the member before answering, so a read is answered once and one started later
        // waits for the next release.
        auto waiting = std::exchange(reads, {});
        // The answer is fixed at release: changing events afterwards does not alter one already
        // posted. Its second value stays denied, so a granted state below cannot come from there.
        for (auto& done : waiting)
            main.post([done, answer = EventSnapshot::Authorization{events, AccessState::denied}] { done(answer); });
    }
    void answerRequest(std::size_t index, bool granted)
    {
        // at() throws for an index with no request. The callback is copied and stays in the list.
        main.post([done = requests.at(index), granted] { done(granted); });
    }

    Executor& main;
    AccessState events = AccessState::notDetermined;
    std::vector<std::function<void(EventSnapshot::Authorization)>> reads;
    std::vector<std::function<void(bool)>> requests;
};

TEST(CalendarAccessTest, EveryEventsStateMapsAndRemindersAreIgnored)
{
    EXPECT_EQ(CalendarAccess::stateFor(AccessState::notDetermined), State::notAsked);
    EXPECT_EQ(CalendarAccess::stateFor(AccessState::fullAccess), State::granted);
    // Permission to write alone counts as denied.
    EXPECT_EQ(CalendarAccess::stateFor(AccessState::writeOnly), State::denied);
    EXPECT_EQ(CalendarAccess::stateFor(AccessState::denied), State::denied);
    EXPECT_EQ(CalendarAccess::stateFor(AccessState::restricted), State::denied);
    EXPECT_EQ(CalendarAccess::name(State::notAsked), "notAsked");
}

TEST(CalendarAccessTest, ReadsAtCreationAndAssignsOnTheMainQueue)
{
    ManualExecutor main;
    FakeAccessSource source(main);
    source.events = AccessState::fullAccess;
    CalendarAccess access(source);
    int assignments = 0;
    QObject::connect(&access, &CalendarAccess::stateChanged, [&] { ++assignments; });
    EXPECT_EQ(access.state(), State::notAsked);
    // The state is notAsked both before the first answer and when the service says so; hasRead
    // tells the two apart.
    EXPECT_FALSE(access.hasRead());
    source.answerReads();
    EXPECT_EQ(access.state(), State::notAsked) << "not before the main queue runs";
    main.runUntilIdle();
    EXPECT_EQ(access.state(), State::granted);
    EXPECT_TRUE(access.hasRead());
    access.refresh();
    source.answerReads();
    main.runUntilIdle();
    // One signal for the read at creation and one for refresh(), although the second went from
    // granted to granted.
    EXPECT_EQ(assignments, 2) << "every assignment is told, also without a change";
}

TEST(CalendarAccessTest, RequestLogsTheAnswerAndReadsAgain)
{
    ManualExecutor main;
    FakeAccessSource source(main);
    CalendarAccess access(source);
    source.answerReads();
    main.runUntilIdle();
    Log::setEnabled(true);
    test::StderrCapture capture;
    access.request();
    ASSERT_EQ(source.requests.size(), 1u);
    // Changed before the request is answered, so the read that follows finds the new value.
    source.events = AccessState::denied;
    source.answerRequest(0, false);
    main.runUntilIdle();
    EXPECT_EQ(capture.text(), "calendar access request: granted=false\n");
    // Has something to release only if the answer started a new read; otherwise the state would
    // remain notAsked and the check below would fail.
    source.answerReads();
    main.runUntilIdle();
    EXPECT_EQ(access.state(), State::denied);
    Log::setEnabled(false);
}

TEST(CalendarAccessTest, AnswersAfterDestructionAreDropped)
{
    ManualExecutor main;
    FakeAccessSource source(main);
    auto access = std::make_unique<CalendarAccess>(source);
    // The read begun at creation is still open here. There is no value to compare afterwards: the
    // test passes if the late answer runs without reaching the destroyed object.
    access.reset();
    source.answerReads();
    main.runUntilIdle();
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
