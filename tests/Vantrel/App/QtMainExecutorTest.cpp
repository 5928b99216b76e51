/*
 * Exercises QtMainExecutor through the Qt event loop: tasks are posted from the main thread or
 * from others, and run on the main thread by due time and then posting order. The tests post
 * lambdas that write into locals, then turn the loop until a recorded condition holds, since
 * posting alone runs nothing. What must not run is checked by waiting for a later task and then
 * looking at the flag or counter. The last tests cover destroying the executor with tasks pending,
 * even from inside one of its own tasks, and posting empty tasks.
 */
#include "support/QtTestApplication.h"

#include "Vantrel/App/QtMainExecutor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {
namespace {
namespace VANTREL_TEST_FILE {

const bool withApplication = test::wantApplication(__FILE__);

using namespace std::chrono_literals;
using test::processEventsUntil;

TEST(QtMainExecutorTest, RunsPostedTasksInOrderOnTheMainThread)
{
    QtMainExecutor executor;
    std::vector<int> order;
    bool allOnMain = true;
    for (int i = 0; i < 5; ++i) {
        // i is captured by value because the loop variable is gone by the time the task runs.
        executor.post([&, i] {
            order.push_back(i);
            allOnMain = allOnMain && executor.isCurrent();
        });
    }
    EXPECT_TRUE(order.empty()) << "post never runs the task inline";
    ASSERT_TRUE(processEventsUntil([&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(allOnMain);
}

TEST(QtMainExecutorTest, RunsByDueTimeThenPostingOrder)
{
    QtMainExecutor executor;
    std::vector<std::string> order;
    QEventLoop loop;
    // Posted first but due last, so its quit ends the loop only after the other four have run.
    executor.postAfter(60ms, [&] {
        order.push_back("late");
        loop.quit();
    });
    // Read before "soon" is posted, so the span measured below is never shorter than the real one.
    // Under 20ms means that the later posts were all made before "soon" fell due.
    const auto soonPosted = std::chrono::steady_clock::now();
    executor.postAfter(20ms, [&] { order.push_back("soon"); });
    executor.post([&] { order.push_back("now-1"); });
    // A negative delay counts as no delay: the task keeps its place between "now-1" and "now-2"
    // instead of jumping ahead as if due a second ago.
    executor.postAfter(-1s, [&] { order.push_back("negative"); });
    executor.post([&] { order.push_back("now-2"); });
    const bool postedInTime = std::chrono::steady_clock::now() - soonPosted < 20ms;
    loop.exec();
    if (postedInTime) {
        EXPECT_EQ(order, (std::vector<std::string>{"now-1", "negative", "now-2", "soon", "late"}));
    } else {
        // A machine that stalled this thread while it posted made "soon"
        // due before some of the tasks posted after it, so where it comes
        // depends on the stall; the others keep their order.
        std::vector<std::string> others = order;
        std::erase(others, "soon");
        EXPECT_EQ(others, (std::vector<std::string>{"now-1", "negative", "now-2", "late"}));
        // With the four others matched above, a total of five means "soon" ran exactly once.
        EXPECT_EQ(order.size(), 5u);
    }
}

TEST(QtMainExecutorTest, CancelDropsADelayedTaskOnlyBeforeItRuns)
{
    QtMainExecutor executor;
    bool cancelledRan = false;
    int keptRuns = 0;
    const auto cancelled = executor.postAfter(1ms, [&] { cancelledRan = true; });
    // Due after the cancelled task, so once this one has run, the other would have had its turn
    // too.
    const auto kept = executor.postAfter(2ms, [&] { ++keptRuns; });
    EXPECT_NE(cancelled, 0u);
    EXPECT_NE(kept, cancelled);
    EXPECT_TRUE(executor.cancel(cancelled));
    EXPECT_FALSE(executor.cancel(cancelled)) << "a second cancel finds nothing";
    EXPECT_FALSE(executor.cancel(0));
    EXPECT_FALSE(executor.cancel(987654));
    ASSERT_TRUE(processEventsUntil([&] { return keptRuns == 1; }));
    EXPECT_FALSE(executor.cancel(kept)) << "a task that ran cannot be cancelled";
    EXPECT_FALSE(cancelledRan);
}

TEST(QtMainExecutorTest, ATaskCanCancelALaterTaskOfTheSameTurn)
{
    QtMainExecutor executor;
    Executor::TaskId second = 0;
    bool secondRan = false;
    bool cancelledFromTask = false;
    bool done = false;
    // second is captured by reference: it is still 0 here and holds the real id by the time the
    // loop runs this task.
    executor.postAfter(0ms, [&] { cancelledFromTask = executor.cancel(second); });
    second = executor.postAfter(0ms, [&] { secondRan = true; });
    executor.postAfter(1ms, [&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_TRUE(cancelledFromTask);
    EXPECT_FALSE(secondRan);
}

TEST(QtMainExecutorTest, TasksPostedFromTasksRunInALaterTurn)
{
    QtMainExecutor executor;
    int depth = 0;
    bool timerRanBetween = false;
    std::function<void()> again = [&] {
        ++depth;
        if (depth < 50)
            executor.post(again);
    };
    // A zero timer posted before the chain must get its turn before the
    // chain ends: the executor yields to the event loop between turns.
    executor.post([&] {
        // Reads depth when it fires. If the executor ran the whole chain in one turn, depth would
        // already be 50 and the flag would stay false.
        QTimer::singleShot(0, [&] { timerRanBetween = depth < 50; });
        again();
    });
    ASSERT_TRUE(processEventsUntil([&] { return depth == 50; }));
    EXPECT_TRUE(timerRanBetween);
}

TEST(QtMainExecutorTest, PostsFromManyThreadsAllRunInEachThreadsOrder)
{
    QtMainExecutor executor;
    constexpr int threads = 4;
    constexpr int perThread = 500;
    std::vector<std::vector<int>> seen(threads);
    int total = 0;
    bool allOnMain = true;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&, t] {
            EXPECT_FALSE(executor.isCurrent());
            for (int i = 0; i < perThread; ++i) {
                executor.post([&, t, i] {
                    // seen and total need no lock, because the tasks run on the main thread and
                    // the posting threads never touch them.
                    seen[static_cast<std::size_t>(t)].push_back(i);
                    ++total;
                    allOnMain = allOnMain && executor.isCurrent();
                });
            }
        });
    }
    for (auto& poster : posters)
        poster.join();
    ASSERT_TRUE(processEventsUntil([&] { return total == threads * perThread; }));
    EXPECT_TRUE(allOnMain);
    // Only the order within each poster is checked; how the four threads interleave is left open.
    for (const auto& perPoster : seen) {
        ASSERT_EQ(perPoster.size(), static_cast<std::size_t>(perThread));
        for (int i = 0; i < perThread; ++i)
            EXPECT_EQ(perPoster[static_cast<std::size_t>(i)], i);
    }
}

TEST(QtMainExecutorTest, IsCurrentOnTheMainThreadOnly)
{
    QtMainExecutor executor;
    EXPECT_TRUE(executor.isCurrent());
    // Starts true so that the false expected below can only come from the other thread.
    bool onOther = true;
    std::thread([&] { onOther = executor.isCurrent(); }).join();
    EXPECT_FALSE(onOther);
}

TEST(QtMainExecutorTest, DestructionDropsPendingTasksAndLaterPosts)
{
    auto executor = std::make_unique<QtMainExecutor>();
    // Shared and captured by value, so a task that wrongly outlived the executor would still count
    // into valid memory.
    auto ran = std::make_shared<std::atomic<int>>(0);
    executor->post([ran] { ++*ran; });
    executor->postAfter(1ms, [ran] { ++*ran; });
    executor.reset();
    QtMainExecutor probe;
    bool probed = false;
    // Due later than the dropped 1ms task, so that task's time has passed before the count is
    // read.
    probe.postAfter(5ms, [&] { probed = true; });
    ASSERT_TRUE(processEventsUntil([&] { return probed; }));
    EXPECT_EQ(ran->load(), 0);
}

TEST(QtMainExecutorTest, ATaskMayDestroyTheExecutor)
{
    auto executor = std::make_unique<QtMainExecutor>();
    bool laterRan = false;
    bool destroyed = false;
    executor->post([&] {
        // The task goes on to write through its captures after this, so it has to outlive the
        // executor that is running it.
        executor.reset();
        destroyed = true;
    });
    executor->post([&] { laterRan = true; });
    ASSERT_TRUE(processEventsUntil([&] { return destroyed; }));
    QtMainExecutor probe;
    bool probed = false;
    probe.post([&] { probed = true; });
    ASSERT_TRUE(processEventsUntil([&] { return probed; }));
    EXPECT_FALSE(laterRan);
}

TEST(QtMainExecutorTest, EmptyTasksAreIgnored)
{
    QtMainExecutor executor;
    executor.post({});
    // An id of 0 means nothing was scheduled, which fits cancel(0) finding nothing.
    EXPECT_EQ(executor.postAfter(1ms, {}), 0u);
}

} // namespace VANTREL_TEST_FILE
} // namespace
} // namespace vantrel
