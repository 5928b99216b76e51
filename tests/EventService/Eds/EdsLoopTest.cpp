// The EDS store's loop thread: work queued there runs on a turn of its own,
// after the work that was running when it was queued, never inside it.
#include "EventService/Eds/EdsLoop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {
namespace VANTREL_TEST_FILE {

TEST(EdsLoopTest, WorkQueuedByWorkOnTheLoopRunsAfterIt)
{
    eds::Loop loop(10s, {});
    // Touched on the loop thread only (the calls hand it over).
    std::vector<std::string> order;
    loop.run([&] {
        loop.post([&] { order.push_back("queued"); });
        order.push_back("queuing");
    });
    loop.run([] {});
    EXPECT_EQ(order, (std::vector<std::string>{"queuing", "queued"}));
}

// A call that waits on the loop for an answer (as a read waits for the
// calendars it asked) lets the loop handle that answer, and no other work.
TEST(EdsLoopTest, WorkQueuedWhileACallWaitsForAnAnswerRunsAfterThatCall)
{
    eds::Loop loop(10s, {});
    std::vector<std::string> order;
    bool answered = false;
    std::promise<void> waiting;
    std::thread other([&] {
        waiting.get_future().wait();
        loop.post([&] { order.push_back("queued"); });
        GSource* answer = g_idle_source_new();
        g_source_set_callback(
            answer,
            [](gpointer flag) -> gboolean {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &answered, nullptr);
        g_source_attach(answer, loop.context());
        g_source_unref(answer);
    });
    loop.run([&] {
        order.push_back("asked");
        waiting.set_value();
        loop.iterateUntil([&] { return answered; });
        order.push_back("answered");
    });
    other.join();
    loop.run([] {});
    EXPECT_EQ(order, (std::vector<std::string>{"asked", "answered", "queued"}));
}

// The end of a loop whose owner was let go while a call was still on its
// way back (detachAndEndWith): its thread ends, and lets the owner go, only
// once the process's static objects are being destroyed. Made before any
// loop, so destroyed after every object of static storage duration made
// later.
class LoopEndingLate {
public:
    void hold(eds::Loop& loop, std::function<void()> end)
    {
        std::lock_guard lock(mutex_);
        loop_ = &loop;
        end_ = std::move(end);
        changed_.notify_all();
    }

    void waitUntilHeld()
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return loop_ != nullptr; });
    }

    void ownerGone()
    {
        std::lock_guard lock(mutex_);
        ownerGone_ = true;
        changed_.notify_all();
    }

    ~LoopEndingLate()
    {
        std::unique_lock lock(mutex_);
        loop_->post(std::move(end_));
        changed_.wait(lock, [this] { return ownerGone_; });
        std::fputs("detached loop ended\n", stderr);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    eds::Loop* loop_ = nullptr;
    std::function<void()> end_;
    bool ownerGone_ = false;
};

struct LoopOwner {
    struct SaysWhenGone {
        LoopEndingLate& late;
        ~SaysWhenGone() { late.ownerGone(); }
    };

    explicit LoopOwner(LoopEndingLate& late) : gone{late} {}

    SaysWhenGone gone; // destroyed after the loop
    eds::Loop loop{10s, {}};
};

[[noreturn]] void exitWhileADetachedLoopRuns()
{
    static LoopEndingLate late;
    auto owner = std::make_shared<LoopOwner>(late);
    eds::Loop& loop = owner->loop;
    loop.detachAndEndWith([&loop](std::function<void()> end) { late.hold(loop, std::move(end)); }, std::move(owner));
    late.waitUntilHeld();
    std::exit(0);
}

// A call its caller stopped waiting for still runs to its end; then the loop
// says so (the store asks its readers to read again), and only then.
TEST(EdsLoopTest, WorkWhoseCallerGaveUpIsToldWhenItEnds)
{
    std::atomic<int> told{0};
    std::promise<bool> toldOnLoop;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    eds::Loop* current = nullptr;
    eds::Loop loop(100ms, {}, [&] {
        if (told++ == 0)
            toldOnLoop.set_value(current->isCurrent());
    });
    current = &loop;
    // The calls that must be answered wait longer than the loop's limit.
    const auto answered = [&loop] { loop.runUntil(std::chrono::steady_clock::now() + 120s, [] {}); };

    answered();
    EXPECT_EQ(told.load(), 0) << "a call answered in time";
    EXPECT_THROW(loop.run([released] { released.wait(); }), eds::Loop::CallTimedOut);
    EXPECT_EQ(told.load(), 0) << "told before the work ended";
    release.set_value();
    auto answer = toldOnLoop.get_future();
    ASSERT_EQ(answer.wait_for(120s), std::future_status::ready);
    EXPECT_TRUE(answer.get());
    answered();
    EXPECT_EQ(told.load(), 1);
}

// The process may end while a loop it let go still runs: that loop's thread
// then lets its owner go while, or after, the static objects are destroyed.
TEST(EdsLoopTest, ALoopLetGoMayEndAfterTheProcessBeganToExit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWhileADetachedLoopRuns(), ::testing::ExitedWithCode(0),
                ::testing::HasSubstr("detached loop ended\n"));
}

} // namespace VANTREL_TEST_FILE
} // namespace
