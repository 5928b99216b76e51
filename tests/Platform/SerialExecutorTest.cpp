/*
 * Exercises an executor that runs its tasks one after another on a thread of its own. Tests post
 * work, then wait with sync or a future before they look at the results. The order of posting,
 * cancelling, destruction with work still queued, and calls made from the executor's own thread
 * are covered.
 */
#include "Platform/SerialExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using vantrel::Executor;
using vantrel::SerialExecutor;

TEST(SerialExecutorTest, RunsTasksInPostingOrderOnItsOwnThread)
{
    SerialExecutor executor("test-serial");
    // Written by the tasks without a lock. The tasks run on one thread, and the test reads the
    // results only after sync has waited for them.
    std::vector<int> seen;
    std::thread::id taskThread;
    bool current = false;
    for (int i = 0; i < 50; ++i)
        executor.post([&, i] {
            seen.push_back(i);
            taskThread = std::this_thread::get_id();
            current = executor.isCurrent();
        });
    executor.sync();
    std::vector<int> expected(50);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(seen, expected);
    EXPECT_NE(taskThread, std::this_thread::get_id());
    EXPECT_TRUE(current);
    EXPECT_FALSE(executor.isCurrent());
}

TEST(SerialExecutorTest, DelayedTaskRunsAfterImmediateOnes)
{
    SerialExecutor executor;
    std::promise<std::vector<int>> result;
    auto future = result.get_future();
    auto seen = std::make_shared<std::vector<int>>();
    // Posted first but due later, so the result {1, 2} shows that the immediate task overtook it.
    executor.postAfter(100ms, [seen, &result] {
        seen->push_back(2);
        result.set_value(*seen);
    });
    executor.post([seen] { seen->push_back(1); });
    EXPECT_EQ(future.get(), (std::vector<int>{1, 2}));
}

TEST(SerialExecutorTest, CancelDropsAPendingDelayedTask)
{
    SerialExecutor executor;
    std::atomic<bool> ran{false};
    // An hour cannot pass during the test, so the task is certainly still waiting when it is
    // cancelled.
    const auto id = executor.postAfter(1h, [&] { ran = true; });
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(executor.cancel(id));
    EXPECT_FALSE(executor.cancel(id));
    executor.sync();
    EXPECT_FALSE(ran);
}

TEST(SerialExecutorTest, CancelOfARunningOrFinishedTaskIsFalse)
{
    SerialExecutor executor;
    std::promise<void> ran;
    const auto id = executor.postAfter(0s, [&] { ran.set_value(); });
    ran.get_future().wait();
    // The promise is fulfilled from inside the task, which may still be running when the wait
    // ends. After sync it has returned, so cancel meets a finished task.
    executor.sync();
    EXPECT_FALSE(executor.cancel(id));
}

TEST(SerialExecutorTest, DestructionRunsDueTasksAndDropsLaterOnes)
{
    std::atomic<int> dueRuns{0};
    std::atomic<bool> laterRan{false};
    {
        SerialExecutor executor;
        std::promise<void> release;
        auto gate = release.get_future().share();
        // The task holds its own copy of the shared future, because the promise and the gate are
        // local to this block and are destroyed before the executor.
        executor.post([gate] { gate.wait(); }); // hold the thread while we queue
        for (int i = 0; i < 10; ++i)
            executor.post([&] { ++dueRuns; });
        executor.postAfter(1h, [&] { laterRan = true; });
        // Opening the gate just before the block ends lets the destructor meet work still in the
        // queue. The ten due tasks must run all the same, and the one due in an hour must neither
        // run nor hold up the destructor.
        release.set_value();
    }
    EXPECT_EQ(dueRuns.load(), 10);
    EXPECT_FALSE(laterRan.load());
}

TEST(SerialExecutorTest, DestroyingFromItsOwnTaskDoesNotDeadlock)
{
    auto executor = std::make_unique<SerialExecutor>();
    // Kept for the post below, since the unique_ptr is moved away before then.
    auto* raw = executor.get();
    std::promise<void> done;
    auto finished = done.get_future();
    auto holder = std::make_shared<std::unique_ptr<SerialExecutor>>(std::move(executor));
    raw->post([holder, &done] {
        // Runs the destructor on the executor's own thread, which cannot join itself. The promise
        // is fulfilled afterwards, so the wait below ends only if the destructor returned.
        holder->reset();
        done.set_value();
    });
    // Gives up the test's share, leaving the executor to be destroyed by its own task.
    holder.reset();
    finished.wait();
}

TEST(SerialExecutorTest, ConcurrentPostersKeepTheirOwnOrder)
{
    SerialExecutor executor;
    constexpr std::size_t threads = 4;
    constexpr int perThread = 500;
    std::vector<std::vector<int>> seen(threads);
    std::vector<std::thread> posters;
    for (std::size_t t = 0; t < threads; ++t)
        posters.emplace_back([&, t] {
            // Posts from different threads may interleave freely, and only the order within one
            // poster is fixed. Each poster has its own list, and the lists are filled on the
            // executor's single thread.
            for (int i = 0; i < perThread; ++i)
                executor.post([&seen, t, i] { seen[t].push_back(i); });
        });
    for (auto& poster : posters)
        poster.join();
    executor.sync();
    std::vector<int> expected(perThread);
    std::iota(expected.begin(), expected.end(), 0);
    for (const auto& own : seen)
        EXPECT_EQ(own, expected);
}

TEST(SerialExecutorTest, SyncFromItsOwnThreadReturns)
{
    SerialExecutor executor;
    std::promise<void> done;
    executor.post([&] {
        // Waiting here for queued work would mean waiting for the very task that makes the call,
        // so sync has to return instead.
        executor.sync();
        done.set_value();
    });
    done.get_future().wait();
}
