/*
 * Drives the second-to-duration conversion, the hand-moved FakeClock and an executor that runs
 * tasks only when told to. Tasks are queued with post or postAfter and then run by runUntilIdle,
 * advance or advanceToNext, which report how many they ran. The executor reads time from a
 * FakeClock, its own or one shared with others, and advancing moves that clock as tasks fall due.
 * No test here sleeps, so due times can be compared exactly.
 */
#include "Platform/ManualExecutor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using vantrel::Executor;
using vantrel::FakeClock;
using vantrel::ManualExecutor;

TEST(ExecutorDuration, SecondsConvertSaturatingAndIgnoreNonsense)
{
    struct Case {
        double seconds;
        Executor::Duration expected;
    };
    // Negative values and NaN become zero, and values too large become the longest duration. The
    // range has to be settled before the conversion, because casting an out-of-range double to an
    // integer is undefined in C++. The last row is a tenth of a nanosecond, so it comes out as 0.
    const Case cases[] = {
        {0.25, 250ms},
        {1.0, 1s},
        {0.0, 0ns},
        {-3.0, 0ns},
        {std::nan(""), 0ns},
        {-std::numeric_limits<double>::infinity(), 0ns},
        {std::numeric_limits<double>::infinity(), Executor::Duration::max()},
        {1e300, Executor::Duration::max()},
        {1e-10, 0ns}, // below a nanosecond truncates
    };
    for (const auto& c : cases)
        EXPECT_EQ(Executor::durationFromSeconds(c.seconds), c.expected) << c.seconds;
}

TEST(FakeClockTest, MovesOnlyForwardAndSaturates)
{
    FakeClock clock;
    EXPECT_EQ(clock.now(), 0ns);
    clock.advance(1.5);
    EXPECT_EQ(clock.now(), 1500ms);
    // Neither a negative step nor a target in the past turns the clock back: it stays at 1.5 s.
    clock.advance(-2s);
    clock.advanceTo(1s);
    EXPECT_EQ(clock.now(), 1500ms);
    // 1.5 s plus the longest duration would overflow the signed count, so the sum stops at the
    // maximum instead of wrapping to a negative time.
    clock.advance(Executor::Duration::max());
    EXPECT_EQ(clock.now(), Executor::Duration::max());
}

TEST(ManualExecutorTest, NothingRunsUntilDriven)
{
    ManualExecutor executor;
    int runs = 0;
    executor.post([&] { ++runs; });
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(executor.pendingCount(), 1u);
    EXPECT_EQ(executor.runUntilIdle(), 1u);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(executor.pendingCount(), 0u);
}

TEST(ManualExecutorTest, RunsByDueTimeThenPostingOrder)
{
    ManualExecutor executor;
    std::vector<std::string> order;
    executor.postAfter(0.5, [&] { order.push_back("b@0.5"); });
    executor.post([&] { order.push_back("first"); });
    executor.postAfter(0.25, [&] { order.push_back("a@0.25"); });
    executor.postAfter(0.5, [&] { order.push_back("c@0.5"); });
    executor.post([&] { order.push_back("second"); });

    // The clock still stands at zero, so only the two immediate tasks are due.
    EXPECT_EQ(executor.runUntilIdle(), 2u);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second"}));
    ASSERT_TRUE(executor.nextDelay().has_value());
    // The delay is counted from the clock's present time to the earliest waiting task: 250 ms - 0.
    EXPECT_EQ(*executor.nextDelay(), 250ms);

    EXPECT_EQ(executor.advance(1.0), 3u);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "a@0.25", "b@0.5", "c@0.5"}));
    // The clock ends at the full second asked for, not at 0.5 s where the last task ran.
    EXPECT_EQ(executor.clock()->now(), 1s);
    EXPECT_FALSE(executor.nextDelay().has_value());
}

TEST(ManualExecutorTest, AdvanceSetsTheClockToEachDueTimeAndRunsFollowUps)
{
    ManualExecutor executor;
    std::vector<Executor::Duration> seen;
    // Runs at 100 ms. The immediate post inside it also runs at 100 ms, and the delayed one at 100
    // + 200 = 300 ms, counted from the clock as it stands inside the task. A clock that jumped
    // straight to 1 s would give other times.
    executor.postAfter(100ms, [&] {
        seen.push_back(executor.clock()->now());
        // A follow-up that falls due within the same advance runs too.
        executor.postAfter(200ms, [&] { seen.push_back(executor.clock()->now()); });
        executor.post([&] { seen.push_back(executor.clock()->now()); });
    });
    executor.advance(1s);
    EXPECT_EQ(seen, (std::vector<Executor::Duration>{100ms, 100ms, 300ms}));
    EXPECT_EQ(executor.clock()->now(), 1s);
}

TEST(ManualExecutorTest, AdvanceStopsShortOfLaterTasks)
{
    ManualExecutor executor;
    int runs = 0;
    executor.postAfter(2s, [&] { ++runs; });
    // One millisecond short of the due time, so nothing runs yet.
    EXPECT_EQ(executor.advance(1999ms), 0u);
    EXPECT_EQ(runs, 0);
    // Moves the clock from 1.999 s to exactly 2 s and runs what is due there. With nothing left,
    // the second call below returns 0.
    EXPECT_EQ(executor.advanceToNext(), 1u);
    EXPECT_EQ(executor.clock()->now(), 2s);
    EXPECT_EQ(executor.advanceToNext(), 0u);
}

TEST(ManualExecutorTest, CancelDropsOnlyPendingDelayedTasks)
{
    ManualExecutor executor;
    int runs = 0;
    // The two tasks add different amounts, so the total tells which ran: 1 means only the kept
    // one, 11 would mean both.
    const auto dropped = executor.postAfter(1s, [&] { runs += 10; });
    const auto kept = executor.postAfter(1s, [&] { runs += 1; });
    // An id of 0 stands for no task, so a queued task must get another value.
    EXPECT_NE(dropped, 0u);
    EXPECT_NE(dropped, kept);
    EXPECT_TRUE(executor.cancel(dropped));
    // The result is true only when a waiting task was removed. A repeated id, 0 and an id not
    // handed out all give false.
    EXPECT_FALSE(executor.cancel(dropped));
    EXPECT_FALSE(executor.cancel(0));
    EXPECT_FALSE(executor.cancel(9999));
    executor.advance(1s);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(executor.cancel(kept)); // already ran
}

TEST(ManualExecutorTest, CancelFromInsideAnEarlierTask)
{
    ManualExecutor executor;
    bool laterRan = false;
    Executor::TaskId later = executor.postAfter(2s, [&] { laterRan = true; });
    // This runs at 1 s and withdraws a task due at 2 s within the same advance, so advance must
    // not work from a list of due tasks collected at its start.
    executor.postAfter(1s, [&] { EXPECT_TRUE(executor.cancel(later)); });
    executor.advance(5s);
    EXPECT_FALSE(laterRan);
}

TEST(ManualExecutorTest, SharedClockLetsSeveralExecutorsAgreeOnTime)
{
    auto clock = std::make_shared<FakeClock>();
    ManualExecutor main(clock);
    ManualExecutor service(clock);
    int mainRuns = 0;
    main.postAfter(1s, [&] { ++mainRuns; });
    // Moves the shared clock to 1 s, which makes main's task due without running it.
    service.advance(1s);
    EXPECT_EQ(mainRuns, 0); // each executor runs only when driven
    EXPECT_EQ(main.runUntilIdle(), 1u);
    EXPECT_EQ(mainRuns, 1);
}

TEST(ManualExecutorTest, IsCurrentOnlyInsideItsTasks)
{
    ManualExecutor a;
    ManualExecutor b;
    EXPECT_FALSE(a.isCurrent());
    bool insideA = false;
    // This flag and the next start out true, so a false at the end proves that the tasks ran and
    // wrote them.
    bool bInsideA = true;
    bool aInsideB = true;
    a.post([&] {
        insideA = a.isCurrent();
        bInsideA = b.isCurrent();
        b.post([&] { aInsideB = a.isCurrent(); });
        // Drives b from within a's task. While b's task runs, a is no longer current, although its
        // own task has not returned yet.
        b.runUntilIdle();
    });
    a.runUntilIdle();
    EXPECT_TRUE(insideA);
    EXPECT_FALSE(bInsideA);
    EXPECT_FALSE(aInsideB);
    EXPECT_FALSE(a.isCurrent());
}

TEST(ManualExecutorTest, PostsFromOtherThreadsArriveInOrder)
{
    ManualExecutor executor;
    std::vector<int> seen;
    std::thread producer([&] {
        for (int i = 0; i < 100; ++i)
            executor.post([&seen, i] { seen.push_back(i); });
    });
    // All hundred posts are queued before the executor is driven. The producer only posts and
    // never touches the vector, so no lock is needed.
    producer.join();
    executor.runUntilIdle();
    std::vector<int> expected(100);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(seen, expected);
}

TEST(ManualExecutorTest, EmptyTasksAreIgnored)
{
    ManualExecutor executor;
    executor.post(nullptr);
    // An empty delayed task is answered with id 0 and leaves nothing in the queue.
    EXPECT_EQ(executor.postAfter(1s, nullptr), 0u);
    EXPECT_EQ(executor.pendingCount(), 0u);
}
